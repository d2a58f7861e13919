#pragma once
// Lua bindings and component types of the toolkit's skeleton skins, under host.*:
// SkelvaAttachmentChange, SkelvaAttachmentChange2, SkelvaClothRender, and the
// skeleton runtime they work on: engine.SkeletonAnimation / engine.SkeletonRenderer
// (components), engine.Skeleton, engine.Skin, engine.Attachment, engine.AtlasRegion,
// engine.SkeletonDataAsset, engine.SkeletonAtlasAsset.
//
//   local anim = girl:GetComponent("SkeletonAnimation")
//   local change = girl:GetComponent("SkelvaAttachmentChange2")
//   change:ChangeTexture(anim, "hat", hatTexture, 8, 0, false)
//   change:ChangeSkin(anim, "winter", true, true)
//   print(anim.Skeleton:GetAttachmentName("hat"), anim.Skeleton.Skin.Name)
//
// SkelvaAttachmentChange2.m_AttachmentDict reads as a table "slotIndex:attachmentName" -> slot name.
// Idempotent; runs again after engine::lua::ResetBindings().
void RegisterToolkitSkinsBindings();
void RegisterToolkitSkinsTypes();

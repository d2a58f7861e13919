/*
 * Holds a skeleton's pose and chooses what its slots show. Local bone values come from the setup
 * data, and reach the world matrices only when UpdateWorldTransform runs. Bones are built and
 * updated in one pass in data order, so a parent must come before its children. Attachments are
 * looked up by slot index and name, in the current skin first and then in the default one.
 */
#include "engine/skeleton/Skeleton.h"

#include <cmath>

namespace engine::skeleton {

void Bone::SetToSetupPose() {
  x = data.x;
  y = data.y;
  rotation = data.rotation;
  scaleX = data.scaleX;
  scaleY = data.scaleY;
}

void Bone::UpdateWorldTransform() {
  const float rad = rotation * 3.14159265358979f / 180.f;
  const float cs = std::cos(rad), sn = std::sin(rad);
  // Rotation times scale, as rows (la, lb) and (lc, ld). At 90 degrees and scale 1 this is about
  // (0, -1) and (1, 0), which turns the x axis onto y.
  const float la = cs * scaleX, lb = -sn * scaleY, lc = sn * scaleX, ld = cs * scaleY;
  if (!parent) {
    a = la, b = lb, c = lc, d = ld, worldX = x, worldY = y;
    return;
  }
  const Bone& p = *parent;
  a = p.a * la + p.b * lc;
  b = p.a * lb + p.b * ld;
  c = p.c * la + p.d * lc;
  d = p.c * lb + p.d * ld;
  // The bone's origin goes through the parent's matrix only, so its own rotation and scale do not
  // move it.
  worldX = p.a * x + p.b * y + p.worldX;
  worldY = p.c * x + p.d * y + p.worldY;
}

Skeleton::Skeleton(std::shared_ptr<const SkeletonData> data) : data_(std::move(data)) {
  // Bones live behind unique_ptr, so the parent pointers and the slots' references stay valid
  // while the vector grows.
  for (const BoneData& b : data_->bones)
    bones_.push_back(std::make_unique<Bone>(b, b.parent >= 0 ? bones_[static_cast<std::size_t>(b.parent)].get() : nullptr));
  for (const SlotData& s : data_->slots) slots_.push_back(std::make_unique<Slot>(s, *bones_[static_cast<std::size_t>(s.bone)]));
  SetToSetupPose();
  UpdateWorldTransform();
}

Slot* Skeleton::FindSlot(const std::string& name) const {
  for (const auto& s : slots_)
    if (s->data.name == name) return s.get();
  return nullptr;
}

void Skeleton::SetSkin(std::shared_ptr<Skin> skin) {
  if (skin == skin_) return;
  if (skin) {
    for (const auto& slot : slots_) {
      const int index = slot->data.index;
      // With no skin before, slots take the new skin's attachment for their setup name. Otherwise
      // only slots showing something from the old skin change, to the entry of the same name;
      // where the new skin has none, the slot keeps what it shows.
      if (!skin_) {
        if (slot->data.attachmentName.empty()) continue;
        if (auto a = skin->GetAttachment(index, slot->data.attachmentName)) slot->SetAttachment(a);
        continue;
      }
      if (!slot->attachment()) continue;
      for (const std::string& name : skin_->AttachmentNamesForSlot(index)) {
        if (skin_->GetAttachment(index, name) != slot->attachment()) continue;
        if (auto a = skin->GetAttachment(index, name)) slot->SetAttachment(a);
        break;
      }
    }
  }
  // Assigned last because the loop still needs the old skin. A null skin just clears it and leaves
  // the slots alone.
  skin_ = std::move(skin);
}

bool Skeleton::SetSkin(const std::string& name) {
  auto skin = data_->FindSkin(name);
  if (!skin) return false;
  SetSkin(skin);
  return true;
}

std::shared_ptr<Attachment> Skeleton::GetAttachment(int slotIndex, const std::string& name) const {
  if (skin_)
    if (auto a = skin_->GetAttachment(slotIndex, name)) return a;
  return data_->defaultSkin ? data_->defaultSkin->GetAttachment(slotIndex, name) : nullptr;
}

void Skeleton::SetBonesToSetupPose() {
  for (const auto& b : bones_) b->SetToSetupPose();
}

void Skeleton::SetSlotsToSetupPose() {
  for (const auto& s : slots_) SetSlotToSetupPose(*s);
}

void Skeleton::SetSlotToSetupPose(Slot& slot) const {
  slot.color = slot.data.color;
  const std::string& name = slot.data.attachmentName;
  // A name found in neither skin gives null, so the slot is emptied.
  slot.SetAttachment(name.empty() ? nullptr : GetAttachment(slot.data.index, name));
}

void Skeleton::UpdateWorldTransform() {
  for (const auto& b : bones_) b->UpdateWorldTransform();
}

std::shared_ptr<Skin> Skeleton::UnshareSkin(bool includeDefaultSkin, bool unshareAttachments, AnimationState* state) {
  auto custom = std::make_shared<Skin>("custom skin");
  if (includeDefaultSkin && data_->defaultSkin) custom->AddAttachments(*data_->defaultSkin);
  if (skin_) custom->AddAttachments(*skin_);
  if (unshareAttachments)
    for (const auto& [key, a] : custom->entries())
      if (a) custom->SetAttachment(key.first, key.second, a->Copy());
  SetSkin(custom);
  // Looks up every slot's setup attachment again, now through the custom skin; this also resets
  // slot colours and drops attachments set since.
  SetSlotsToSetupPose();
  if (state) state->Apply(*this);
  return custom;
}

void AnimationState::Apply(Skeleton& /*skeleton*/) { ++applyCount_; }

}  // namespace engine::skeleton

#pragma once
// Lua bindings and component types of the toolkit's inverse kinematics, under host.*:
//   KPIK.Bone (a record), KPIK.IKTailType, KPIK.IKProcessor, KPIK.IKCCD,
//   KPIK.IKAnim, KPIK.IKLookAt, and the joint limits engine.RotationLimitAngle,
//   engine.RotationLimitHinge, engine.RotationLimitPolygonal, engine.RotationLimitSpline.
//
//   local ik = root:AddComponent("KPIK.IKAnim")
//   ik.Bones = {{Trans = arm.transform}, {Trans = hand.transform}, {Trans = tip.transform}}
//   ik.IKTailTarget = cup.transform
//   ik:Play(0.3, 0.5)                       -- blend in over 0.3 s
//   elbow:AddComponent("RotationLimitHinge").axis = {x = 0, y = 0, z = 1}
//
// Idempotent; runs again after engine::lua::ResetBindings().
void RegisterToolkitIKBindings();
void RegisterToolkitIKTypes();

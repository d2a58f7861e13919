#pragma once
// A skeleton made from its setup: bones with their world placement, slots
// showing attachments, the skin in use. Bones are placed in the skeleton's
// own space (the object's local space).
#include <memory>
#include <string>
#include <vector>

#include "engine/skeleton/SkeletonData.h"

namespace engine::skeleton {

class Skeleton;
class AnimationState;

class Bone {
 public:
  Bone(const BoneData& data, Bone* parent) : data(data), parent(parent) { SetToSetupPose(); }
  const BoneData& data;
  Bone* parent;
  float x = 0.f, y = 0.f, rotation = 0.f, scaleX = 1.f, scaleY = 1.f;
  // The world transform: world = (a b; c d) * local + (worldX, worldY).
  float a = 1.f, b = 0.f, c = 0.f, d = 1.f, worldX = 0.f, worldY = 0.f;

  void SetToSetupPose();
  void UpdateWorldTransform();
  Vector2 LocalToWorld(float lx, float ly) const { return Vector2(a * lx + b * ly + worldX, c * lx + d * ly + worldY); }
};

class Slot {
 public:
  Slot(const SlotData& data, Bone& bone) : data(data), bone(bone) {}
  const SlotData& data;
  Bone& bone;
  Color color = Color::white;

  const std::shared_ptr<Attachment>& attachment() const { return attachment_; }
  void SetAttachment(std::shared_ptr<Attachment> attachment) { attachment_ = std::move(attachment); }

 private:
  std::shared_ptr<Attachment> attachment_;
};

class Skeleton {
 public:
  explicit Skeleton(std::shared_ptr<const SkeletonData> data);
  const std::shared_ptr<const SkeletonData>& data() const { return data_; }
  const std::vector<std::unique_ptr<Bone>>& bones() const { return bones_; }
  const std::vector<std::unique_ptr<Slot>>& slots() const { return slots_; }
  Slot* FindSlot(const std::string& name) const;

  const std::shared_ptr<Skin>& skin() const { return skin_; }
  // Shows the skin. Without a skin before, slots take their setup-pose
  // attachment from it; otherwise a slot whose attachment came from the old
  // skin takes the new skin's attachment of the same name (kept when it has none).
  void SetSkin(std::shared_ptr<Skin> skin);
  // False when the data has no skin of that name.
  bool SetSkin(const std::string& name);
  // The skin's attachment, else the default skin's; null when neither has it.
  std::shared_ptr<Attachment> GetAttachment(int slotIndex, const std::string& name) const;

  void SetBonesToSetupPose();
  // Every slot back to its setup colour and attachment.
  void SetSlotsToSetupPose();
  void SetSlotToSetupPose(Slot& slot) const;
  void SetToSetupPose() {
    SetBonesToSetupPose();
    SetSlotsToSetupPose();
  }
  void UpdateWorldTransform();

  // A private skin to edit: a new skin holding the default skin's entries
  // (when asked) and the current skin's, sharing their attachments (or
  // copies of them). It is shown at once, the slots go back to the setup
  // pose and the animation state (when given) is applied again.
  std::shared_ptr<Skin> UnshareSkin(bool includeDefaultSkin, bool unshareAttachments, AnimationState* state);

 private:
  std::shared_ptr<const SkeletonData> data_;
  std::vector<std::unique_ptr<Bone>> bones_;
  std::vector<std::unique_ptr<Slot>> slots_;
  std::shared_ptr<Skin> skin_;
};

// What poses the skeleton each frame. Only what skin changes need is here:
// applying it again after the slots were reset.
class AnimationState {
 public:
  // Poses the skeleton for the current animation (none here) and counts it.
  void Apply(Skeleton& skeleton);
  int applyCount() const { return applyCount_; }

 private:
  int applyCount_ = 0;
};

}  // namespace engine::skeleton

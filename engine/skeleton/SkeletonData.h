#pragma once
// A skeleton's setup: bones, slots, skins, read from the skeleton JSON form
// (README "Skeletons and skin swapping"). Shared by every skeleton made from it.
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/math/Math.h"
#include "engine/skeleton/Attachments.h"

namespace engine::skeleton {

struct BoneData {
  int index = 0;
  std::string name;
  int parent = -1;  // index of the parent bone; -1 for the root
  float x = 0.f, y = 0.f, rotation = 0.f, scaleX = 1.f, scaleY = 1.f;
};

struct SlotData {
  int index = 0;
  std::string name;
  int bone = 0;
  std::string attachmentName;  // shown in the setup pose; empty: nothing
  Color color = Color::white;
};

// (slot index, attachment name) -> attachment.
class Skin {
 public:
  using Key = std::pair<int, std::string>;
  explicit Skin(std::string name) : name_(std::move(name)) {}
  const std::string& name() const { return name_; }

  void SetAttachment(int slotIndex, const std::string& name, std::shared_ptr<Attachment> attachment);
  std::shared_ptr<Attachment> GetAttachment(int slotIndex, const std::string& name) const;
  void RemoveAttachment(int slotIndex, const std::string& name);
  // The names held for the slot, in name order.
  std::vector<std::string> AttachmentNamesForSlot(int slotIndex) const;
  // Every entry of the other skin, sharing its attachments (replacing entries of the same key).
  void AddAttachments(const Skin& other);
  const std::map<Key, std::shared_ptr<Attachment>>& entries() const { return entries_; }

 private:
  std::string name_;
  std::map<Key, std::shared_ptr<Attachment>> entries_;
};

class SkeletonData {
 public:
  std::string name;
  std::vector<BoneData> bones;
  std::vector<SlotData> slots;  // in draw order
  std::vector<std::shared_ptr<Skin>> skins;
  std::shared_ptr<Skin> defaultSkin;  // the skin named "default", or null
  std::vector<std::shared_ptr<Atlas>> atlases;  // where the attachments' regions come from

  const SlotData* FindSlot(const std::string& slotName) const;
  int FindBoneIndex(const std::string& boneName) const;
  std::shared_ptr<Skin> FindSkin(const std::string& skinName) const;

  // Reads the skeleton JSON form; the attachments find their regions in the
  // atlases (by path, else by name) and are scaled by `scale`. On bad input:
  // null and a message in `error`.
  static std::shared_ptr<SkeletonData> FromJson(const std::string& text,
                                                const std::vector<std::shared_ptr<Atlas>>& atlases, float scale,
                                                std::string& error);
};

}  // namespace engine::skeleton

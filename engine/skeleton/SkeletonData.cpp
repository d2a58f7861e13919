/*
 * Reads skeleton JSON into bones, slots and skins, in that order, because slots look up bones, and
 * skin entries look up slots, bones and atlas regions. The small readers at the top give a
 * fallback for a missing member and throw BadData for one of the wrong kind; FromJson catches it,
 * so the caller gets null and a message. Positions and sizes are multiplied by the scale while
 * reading, but rotations, scale factors and weights are not. Skins key their entries by slot
 * index, so an entry only makes sense for skeletons with the same slot order.
 */
#include "engine/skeleton/SkeletonData.h"

#include <nlohmann/json.hpp>

namespace engine::skeleton {

using nlohmann::json;

// Replaces an entry with the same key. A null attachment is stored too: GetAttachment then returns
// null as for a missing entry, but the name is still listed for the slot.
void Skin::SetAttachment(int slotIndex, const std::string& name, std::shared_ptr<Attachment> attachment) {
  entries_[{slotIndex, name}] = std::move(attachment);
}

std::shared_ptr<Attachment> Skin::GetAttachment(int slotIndex, const std::string& name) const {
  auto it = entries_.find({slotIndex, name});
  return it == entries_.end() ? nullptr : it->second;
}

void Skin::RemoveAttachment(int slotIndex, const std::string& name) { entries_.erase({slotIndex, name}); }

std::vector<std::string> Skin::AttachmentNamesForSlot(int slotIndex) const {
  std::vector<std::string> names;
  // Keys sort by slot index, then name, and the empty string sorts before other names, so this
  // starts at the slot's first entry and stops at the next slot's.
  for (auto it = entries_.lower_bound({slotIndex, std::string()}); it != entries_.end() && it->first.first == slotIndex; ++it)
    names.push_back(it->first.second);
  return names;
}

void Skin::AddAttachments(const Skin& other) {
  for (const auto& [key, attachment] : other.entries_) entries_[key] = attachment;
}

const SlotData* SkeletonData::FindSlot(const std::string& slotName) const {
  for (const SlotData& s : slots)
    if (s.name == slotName) return &s;
  return nullptr;
}

int SkeletonData::FindBoneIndex(const std::string& boneName) const {
  for (const BoneData& b : bones)
    if (b.name == boneName) return b.index;
  return -1;
}

std::shared_ptr<Skin> SkeletonData::FindSkin(const std::string& skinName) const {
  for (const auto& s : skins)
    if (s->name() == skinName) return s;
  return nullptr;
}

namespace {

struct BadData : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// An explicit JSON null is refused here as not a number, while Text treats null like a missing
// member.
float Num(const json& o, const char* key, float fallback) {
  auto it = o.find(key);
  if (it == o.end()) return fallback;
  if (!it->is_number()) throw BadData(std::string("\"") + key + "\" must be a number");
  return it->get<float>();
}

std::string Text(const json& o, const char* key, const std::string& fallback = {}) {
  auto it = o.find(key);
  if (it == o.end() || it->is_null()) return fallback;
  if (!it->is_string()) throw BadData(std::string("\"") + key + "\" must be text");
  return it->get<std::string>();
}

template <typename T>
std::vector<T> List(const json& o, const char* key) {
  std::vector<T> out;
  auto it = o.find(key);
  if (it == o.end()) return out;
  if (!it->is_array()) throw BadData(std::string("\"") + key + "\" must be a list");
  for (const json& v : *it) {
    if (!v.is_number()) throw BadData(std::string("\"") + key + "\" must hold numbers");
    out.push_back(v.get<T>());
  }
  return out;
}

// The member when it is of the kind, else an empty one.
const json& Member(const json& o, const char* key, bool array) {
  // Static, because the function returns a reference that must outlive the call; the caller
  // iterates over it.
  static const json emptyArray = json::array(), emptyObject = json::object();
  auto it = o.find(key);
  if (it == o.end()) return array ? emptyArray : emptyObject;
  if (array ? !it->is_array() : !it->is_object())
    throw BadData(std::string("\"") + key + "\" must be " + (array ? "a list" : "an object"));
  return *it;
}

// Atlases are searched in the order given, so when two hold the same region name the earlier one
// wins.
std::shared_ptr<AtlasRegion> FindRegion(const std::vector<std::shared_ptr<Atlas>>& atlases, const std::string& name) {
  for (const auto& a : atlases)
    if (a)
      if (auto r = a->FindRegion(name)) return r;
  return nullptr;
}

std::shared_ptr<Attachment> ReadAttachment(const std::string& name, const json& o, const SkeletonData& data,
                                           const std::vector<std::shared_ptr<Atlas>>& atlases, float scale) {
  if (!o.is_object()) throw BadData("attachment \"" + name + "\" must be an object");
  const std::string type = Text(o, "type", "region");
  const std::string path = Text(o, "path", name);
  // Handled before the region lookup, since a bounding box has no picture and would otherwise fail
  // for lack of one.
  if (type == "boundingbox") {
    auto box = std::make_shared<BoundingBoxAttachment>(name);
    box->vertices = List<float>(o, "vertices");
    for (float& v : box->vertices) v *= scale;
    return box;
  }
  auto region = FindRegion(atlases, path);
  if (!region) throw BadData("no atlas region \"" + path + "\" for attachment \"" + name + "\"");
  if (type == "region") {
    auto r = std::make_shared<RegionAttachment>(name);
    r->path = path;
    r->x = Num(o, "x", 0.f) * scale;
    r->y = Num(o, "y", 0.f) * scale;
    r->rotation = Num(o, "rotation", 0.f);
    r->scaleX = Num(o, "scaleX", 1.f);
    r->scaleY = Num(o, "scaleY", 1.f);
    // The default size is the region's unpacked size in pixels, scaled like an explicit one: 200
    // pixels at scale 0.01 become 2 units.
    r->width = Num(o, "width", static_cast<float>(region->originalWidth > 0 ? region->originalWidth : region->width)) * scale;
    r->height = Num(o, "height", static_cast<float>(region->originalHeight > 0 ? region->originalHeight : region->height)) * scale;
    r->SetRegion(region);
    return r;
  }
  if (type != "mesh") throw BadData("attachment \"" + name + "\" has an unknown type \"" + type + "\"");
  auto m = std::make_shared<MeshAttachment>(name);
  m->path = path;
  m->regionUVs = List<float>(o, "uvs");
  m->triangles = List<int>(o, "triangles");
  m->edges = List<int>(o, "edges");
  m->hullLength = static_cast<int>(Num(o, "hull", 0.f));
  m->vertices = List<float>(o, "vertices");
  const int count = static_cast<int>(m->regionUVs.size() / 2);
  if (m->regionUVs.size() % 2 != 0) throw BadData("mesh \"" + name + "\" has an odd number of uvs");
  // Drawing uses these numbers as indexes into the mesh's vertices, so a bad one fails the load
  // here.
  for (int t : m->triangles)
    if (t < 0 || t >= count) throw BadData("mesh \"" + name + "\" has a triangle naming a vertex it does not have");
  // This list maps the mesh's own bone numbers to skeleton bone indexes. The weighted vertices
  // below refer to positions in this list, not to skeleton indexes: with the list holding 4 and 7,
  // bone 1 in a vertex means skeleton bone 7.
  if (auto it = o.find("bones"); it != o.end()) {
    if (!it->is_array()) throw BadData("\"bones\" must be a list");
    for (const json& b : *it) {
      const int index = b.is_string() ? data.FindBoneIndex(b.get<std::string>()) : -1;
      if (index < 0) throw BadData("mesh \"" + name + "\" names a bone the skeleton does not have");
      m->bones.push_back(index);
    }
  }
  // Without bones the vertices are plain x, y pairs, as many numbers as the uvs; with bones the
  // array has a variable length and has to be walked.
  if (m->bones.empty()) {
    if (m->vertices.size() != m->regionUVs.size()) throw BadData("mesh \"" + name + "\" needs one x, y per uv");
    for (float& v : m->vertices) v *= scale;
  } else {
    // count, then (bone, x, y, weight) per bone, for each vertex
    std::size_t i = 0;
    int seen = 0;
    while (i < m->vertices.size()) {
      // Example at scale 0.01 with the numbers 1, 0, 50, 20, 1: n is 1 and i moves to 1, the four
      // numbers left fit exactly, x and y become 0.5 and 0.2, the weight stays 1, and i ends at 5.
      // The length check comes before the inner loop so that it cannot read past the end.
      const int n = static_cast<int>(m->vertices[i++]);
      if (n < 0 || i + static_cast<std::size_t>(n) * 4 > m->vertices.size())
        throw BadData("mesh \"" + name + "\" has truncated weighted vertices");
      for (int k = 0; k < n; ++k, i += 4) {
        const int b = static_cast<int>(m->vertices[i]);
        if (b < 0 || static_cast<std::size_t>(b) >= m->bones.size())
          throw BadData("mesh \"" + name + "\" weights a bone it does not list");
        m->vertices[i + 1] *= scale;
        m->vertices[i + 2] *= scale;
      }
      ++seen;
    }
    // The array's length does not tell how many vertices it holds, so they are counted during the
    // walk and compared with the uv pairs.
    if (seen != count) throw BadData("mesh \"" + name + "\" needs one weighted vertex per uv");
  }
  m->worldVerticesLength = count * 2;
  m->SetRegion(region);
  return m;
}

}  // namespace

std::shared_ptr<SkeletonData> SkeletonData::FromJson(const std::string& text,
                                                     const std::vector<std::shared_ptr<Atlas>>& atlases, float scale,
                                                     std::string& error) {
  // With exceptions switched off, a syntax error gives a discarded value, which the next line
  // turns into an error message; the try block below covers only the contents.
  json doc = json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) {
    error = "not a JSON object";
    return nullptr;
  }
  auto data = std::make_shared<SkeletonData>();
  data->atlases = atlases;
  // The skeleton is returned only after everything was read; on an exception the half-filled one
  // is released and the caller sees null.
  try {
    if (auto it = doc.find("skeleton"); it != doc.end() && it->is_object()) data->name = Text(*it, "name");
    for (const json& b : Member(doc, "bones", true)) {
      BoneData bone;
      // The index is the bone's position in the list. Attachments and slots store it, so the list
      // must not be reordered later.
      bone.index = static_cast<int>(data->bones.size());
      bone.name = Text(b, "name");
      const std::string parent = Text(b, "parent");
      if (!parent.empty()) {
        // Only bones already read are found, so a parent precedes its children and a bone cannot
        // be its own ancestor. A pass in list order therefore meets each parent first.
        bone.parent = data->FindBoneIndex(parent);
        if (bone.parent < 0) throw BadData("bone \"" + bone.name + "\" names a parent that comes later or not at all");
      }
      bone.x = Num(b, "x", 0.f) * scale;
      bone.y = Num(b, "y", 0.f) * scale;
      bone.rotation = Num(b, "rotation", 0.f);
      bone.scaleX = Num(b, "scaleX", 1.f);
      bone.scaleY = Num(b, "scaleY", 1.f);
      data->bones.push_back(bone);
    }
    if (data->bones.empty()) throw BadData("a skeleton needs at least one bone");
    for (const json& s : Member(doc, "slots", true)) {
      SlotData slot;
      slot.index = static_cast<int>(data->slots.size());
      slot.name = Text(s, "name");
      // A slot that names no bone hangs on the first one, which exists because an empty bone list
      // was refused above.
      slot.bone = data->FindBoneIndex(Text(s, "bone", data->bones.front().name));
      if (slot.bone < 0) throw BadData("slot \"" + slot.name + "\" names a bone the skeleton does not have");
      slot.attachmentName = Text(s, "attachment");
      const auto c = List<float>(s, "color");
      // A missing list, or one without exactly four numbers, leaves the slot white.
      if (c.size() == 4) slot.color = Color(c[0], c[1], c[2], c[3]);
      data->slots.push_back(slot);
    }
    for (const json& k : Member(doc, "skins", true)) {
      auto skin = std::make_shared<Skin>(Text(k, "name"));
      for (const auto& [slotName, byName] : Member(k, "attachments", false).items()) {
        // Points into data->slots, which is complete by now; adding slots while skins are read
        // could move the elements and leave this dangling.
        const SlotData* slot = data->FindSlot(slotName);
        if (!slot) throw BadData("skin \"" + skin->name() + "\" names a slot \"" + slotName + "\" the skeleton does not have");
        if (!byName.is_object()) throw BadData("skin \"" + skin->name() + "\" slot \"" + slotName + "\" must be an object");
        for (const auto& [name, a] : byName.items())
          skin->SetAttachment(slot->index, name, ReadAttachment(name, a, *data, atlases, scale));
      }
      // The default skin also stays in the skins list, so FindSkin can find it by name. If several
      // have this name, the last becomes defaultSkin.
      if (skin->name() == "default") data->defaultSkin = skin;
      data->skins.push_back(skin);
    }
  } catch (const std::exception& e) {  // BadData, or a value of the wrong JSON kind
    error = e.what();
    return nullptr;
  }
  return data;
}

}  // namespace engine::skeleton

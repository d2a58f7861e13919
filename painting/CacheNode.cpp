#include "painting/CacheNode.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <system_error>
#include <utility>

#include "engine/core/Component.h"
#include "painting/Texture2DIO.h"

namespace SkeletonPainter {

void CacheNode::Destroy() {
  if (Main) engine::DestroyImmediate(Main.get());
  if (Mask) engine::DestroyImmediate(Mask.get());
  Main.reset();
  Mask.reset();
}

namespace {

// A snapshot's texture, which can hand its pixel storage on to the next
// snapshot when it is dropped: a new snapshot then costs one copy of the
// pixels, with no allocation and no clearing.
class SnapshotTexture : public engine::Texture2D {
 public:
  // A copy of the pixels, written once (no clearing first).
  explicit SnapshotTexture(const engine::RenderTexture& rt) : Texture2D(0, 0, engine::TextureFormat::RGBA32, false) {
    const auto from = rt.pixelData();
    pixels_.assign(from.begin(), from.end());
    width_ = rt.width();
    height_ = rt.height();
  }
  // Takes over the pixels of dropped, which is left without any.
  explicit SnapshotTexture(SnapshotTexture& dropped) : Texture2D(0, 0, engine::TextureFormat::RGBA32, false) {
    width_ = std::exchange(dropped.width_, 0);
    height_ = std::exchange(dropped.height_, 0);
    pixels_ = std::move(dropped.pixels_);
    dropped.pixels_.clear();
  }
  // A copy of the pixels into storage made ready for them (of their size).
  SnapshotTexture(const engine::RenderTexture& rt, std::vector<engine::Color32>&& storage)
      : Texture2D(0, 0, engine::TextureFormat::RGBA32, false) {
    pixels_ = std::move(storage);
    CopyPixels(rt);
    width_ = rt.width();
    height_ = rt.height();
  }
  // RGBA32 keeps every pixel as it is, so a copy of the bytes is the read-back.
  void CopyPixels(const engine::RenderTexture& rt) {
    const auto from = rt.pixelData();
    if (!from.empty()) std::memcpy(pixels_.data(), from.data(), from.size_bytes());
  }
};

std::size_t Bytes(const std::shared_ptr<engine::Texture2D>& t) { return t ? t->pixelData().size_bytes() : 0; }
std::size_t Bytes(const CacheNode& n) { return Bytes(n.Main) + Bytes(n.Mask); }
std::size_t Bytes(const engine::RenderTexture* rt) {
  return engine::IsAlive(rt) ? static_cast<std::size_t>(rt->width()) * static_cast<std::size_t>(rt->height()) * 4u
                             : 0u;
}

}  // namespace

void CanvasRecording::Clear() {
  for (auto& n : nodes_) n.Destroy();
  nodes_.clear();
  spare_.Destroy();
  cursor_ = -1;
  // The worker, if busy, is waited for: its storage goes with the rest.
  if (making_.valid()) making_.wait();
  making_ = {};
  makingBytes_ = 0;
  ready_ = {};
}

std::size_t CanvasRecording::bytesHeld() const {
  std::size_t bytes = Bytes(spare_);
  for (const auto& n : nodes_) bytes += Bytes(n);
  return bytes;
}

std::size_t CanvasRecording::readyBytes() const {
  return (ready_.main.size() + ready_.mask.size()) * sizeof(engine::Color32) + (making_.valid() ? makingBytes_ : 0);
}

std::size_t CanvasRecording::OldestToDrop(std::size_t incoming) const {
  std::size_t drop = 0;
  if (recordingMaxNum > 0 && count() >= recordingMaxNum)
    drop = static_cast<std::size_t>(count() - (recordingMaxNum - 1));
  drop = std::min(drop, nodes_.size());
  if (byteBudget > 0) {
    std::size_t held = 0;
    for (std::size_t i = drop; i < nodes_.size(); ++i) held += Bytes(nodes_[i]);
    while (drop < nodes_.size() && held + incoming > byteBudget) held -= Bytes(nodes_[drop++]);
  }
  return drop;
}

CanvasRecording::Storage CanvasRecording::TakeReady() {
  Storage storage = std::move(ready_);
  ready_ = {};
  if (making_.valid()) {
    try {
      storage = making_.get();
    } catch (const std::exception&) {
      // Out of memory on the worker: the push allocates for itself.
    }
    makingBytes_ = 0;
  }
  return storage;
}

void CanvasRecording::PrepareNext(const engine::RenderTexture* main, const engine::RenderTexture* mask,
                                  Storage unused) {
  const std::size_t mainPixels = Bytes(main) / sizeof(engine::Color32);
  const std::size_t maskPixels = Bytes(mask) / sizeof(engine::Color32);
  const std::size_t incoming = Bytes(main) + Bytes(mask);
  // Nothing to copy, or the next push drops a snapshot of this size and reuses it.
  const bool reuses = OldestToDrop(incoming) > 0 && Bytes(nodes_.front()) == incoming;
  if (!readyAhead || incoming == 0 || reuses) return;
  if (unused.main.size() == mainPixels && unused.mask.size() == maskPixels) {
    ready_ = std::move(unused);
    return;
  }
  try {
    making_ = std::async(std::launch::async, [mainPixels, maskPixels, old = std::move(unused)]() mutable {
      old = {};  // storage of the wrong size is freed here too, off the caller's thread
      Storage s;
      // Value-initialised: every page is written, so none faults during the copy.
      s.main.resize(mainPixels);
      s.mask.resize(maskPixels);
      return s;
    });
    makingBytes_ = incoming;
  } catch (const std::system_error&) {
    // No thread to be had: the next push allocates for itself.
  }
}

void CanvasRecording::Drop(std::size_t index) {
  CacheNode& n = nodes_[index];
  if (!spare_.Main && !spare_.Mask)
    spare_ = std::move(n);
  else
    n.Destroy();
  nodes_.erase(nodes_.begin() + static_cast<std::ptrdiff_t>(index));
}

std::shared_ptr<engine::Texture2D> CanvasRecording::Copy(engine::RenderTexture* rt,
                                                         std::shared_ptr<engine::Texture2D>& spare,
                                                         std::vector<engine::Color32>& ready) {
  if (!engine::IsAlive(rt)) return nullptr;
  auto* old = dynamic_cast<SnapshotTexture*>(spare.get());
  std::shared_ptr<engine::Texture2D> tex;
  const auto from = rt->pixelData();
  if (old && old->IsAlive() && old->width() == rt->width() && old->height() == rt->height() &&
      old->pixelData().size() == from.size()) {
    auto reused = std::make_shared<SnapshotTexture>(*old);
    reused->CopyPixels(*rt);
    tex = std::move(reused);
  } else if (!ready.empty() && ready.size() == from.size()) {
    tex = std::make_shared<SnapshotTexture>(*rt, std::move(ready));
    ready = {};
  } else {
    tex = std::make_shared<SnapshotTexture>(*rt);
  }
  if (spare) engine::DestroyImmediate(spare.get());
  spare.reset();
  return tex;
}

void CanvasRecording::PushRecording(engine::RenderTexture* main, engine::RenderTexture* mask, bool isEmptyCanvas,
                                    int& undoNum, int& redoNum) {
  while (count() > cursor_ + 1) Drop(nodes_.size() - 1);
  for (std::size_t drop = OldestToDrop(Bytes(main) + Bytes(mask)); drop > 0; --drop) Drop(0);
  Storage ready = TakeReady();
  CacheNode node;
  node.Main = Copy(main, spare_.Main, ready.main);
  node.Mask = Copy(mask, spare_.Mask, ready.mask);
  // A spare lives only within a push: what the new snapshot did not take goes.
  spare_.Destroy();
  node.IsEmpty = isEmptyCanvas;
  nodes_.push_back(std::move(node));
  cursor_ = count() - 1;
  undoNum = cursor_;
  redoNum = 0;
  PrepareNext(main, mask, std::move(ready));
}

bool CanvasRecording::Restore(engine::Material* canvasMat, int& undoNum, int& redoNum) {
  const CacheNode& node = nodes_[static_cast<std::size_t>(cursor_)];
  if (canvasMat) {
    auto mask = std::dynamic_pointer_cast<engine::RenderTexture>(canvasMat->GetTexture("_ParticleMaskTex"));
    if (node.Mask && mask) Texture2DIO::RenderingTexture2D(node.Mask.get(), mask.get());
    auto main = std::dynamic_pointer_cast<engine::RenderTexture>(canvasMat->mainTexture());
    if (node.Main && main) Texture2DIO::RenderingTexture2D(node.Main.get(), main.get());
    engine::RenderTexture::set_active(nullptr);
  }
  undoNum = cursor_;
  redoNum = count() - 1 - cursor_;
  return node.IsEmpty;
}

bool CanvasRecording::PopUndoRecording(engine::Material* canvasMat, int& undoNum, int& redoNum) {
  if (nodes_.empty()) {
    undoNum = redoNum = 0;
    return true;
  }
  --cursor_;
  if (cursor_ < 0) {
    cursor_ = 0;
    undoNum = 0;
    redoNum = count() - 1;
    return true;
  }
  return Restore(canvasMat, undoNum, redoNum);
}

bool CanvasRecording::PopRedoRecording(engine::Material* canvasMat, int& undoNum, int& redoNum) {
  if (nodes_.empty()) {
    undoNum = redoNum = 0;
    return true;
  }
  ++cursor_;
  if (cursor_ > count() - 1) {
    cursor_ = count() - 1;
    undoNum = count() - 1;
    redoNum = 0;
    return true;
  }
  return Restore(canvasMat, undoNum, redoNum);
}

}  // namespace SkeletonPainter

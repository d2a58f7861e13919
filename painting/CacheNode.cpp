#include "painting/CacheNode.h"

#include "engine/core/Component.h"
#include "painting/Texture2DIO.h"

namespace SkeletonPainter {

void CacheNode::Destroy() {
  if (Main) engine::DestroyImmediate(Main.get());
  if (Mask) engine::DestroyImmediate(Mask.get());
  Main.reset();
  Mask.reset();
}

void CanvasRecording::Clear() {
  for (auto& n : nodes_) n.Destroy();
  nodes_.clear();
  cursor_ = -1;
}

void CanvasRecording::PushRecording(engine::RenderTexture* main, engine::RenderTexture* mask, bool isEmptyCanvas,
                                    int& undoNum, int& redoNum) {
  while (count() > cursor_ + 1) {
    nodes_.back().Destroy();
    nodes_.pop_back();
  }
  if (recordingMaxNum > 0) {
    const int drop = count() - (recordingMaxNum - 1);
    if (drop > 0) {
      for (int i = 0; i < drop; ++i) nodes_[static_cast<std::size_t>(i)].Destroy();
      nodes_.erase(nodes_.begin(), nodes_.begin() + drop);
    }
  }
  CacheNode node;
  node.Main = Texture2DIO::RenderTextureToTexture2D(main, engine::TextureFormat::RGBA32);
  node.Mask = Texture2DIO::RenderTextureToTexture2D(mask, engine::TextureFormat::RGBA32);
  node.IsEmpty = isEmptyCanvas;
  nodes_.push_back(std::move(node));
  cursor_ = count() - 1;
  undoNum = cursor_;
  redoNum = 0;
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

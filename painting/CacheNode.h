#pragma once
// Undo and redo snapshots of a canvas: each CacheNode holds copies of the
// colour canvas and the particle mask. CanvasRecording keeps them oldest
// first with a cursor on the one shown, for the painting front's
// PushRecording, PopUndoRecording and PopRedoRecording.
//
// A push copies the two targets' pixels as they are (one memcpy each), into
// the textures of a snapshot dropped before when their size fits. Besides the
// count cap, a byte budget bounds what the recording holds: the oldest
// snapshots go first, and the newest is always kept.
//
// While the recording grows (no snapshot to drop and reuse), the storage of
// the next snapshot is allocated and touched on a worker thread after each
// push, so that the push copies into memory already there instead of paying
// the first touch of fresh pages.
#include <cstddef>
#include <future>
#include <memory>
#include <vector>

#include "engine/render/Material.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Texture2D.h"

namespace SkeletonPainter {

struct CacheNode {
  std::shared_ptr<engine::Texture2D> Main;
  std::shared_ptr<engine::Texture2D> Mask;
  bool IsEmpty = false;

  // Destroys both textures and forgets them.
  void Destroy();
};

class CanvasRecording {
 public:
  CanvasRecording() = default;
  CanvasRecording(const CanvasRecording&) = delete;
  CanvasRecording& operator=(const CanvasRecording&) = delete;
  ~CanvasRecording() { Clear(); }

  // The cap on snapshots; 0 or less means none. The cap holds whatever the
  // count: a push with as many or more snapshots drops the oldest down to it.
  int recordingMaxNum = 0;
  // The most bytes of pixels the snapshots hold; 0 means no budget. 128 MiB keeps 16 snapshots of a 1024 x 1024 canvas.
  static constexpr std::size_t kDefaultByteBudget = std::size_t{128} << 20;
  std::size_t byteBudget = kDefaultByteBudget;
  // Whether the next snapshot's storage is made ready on a worker thread.
  bool readyAhead = true;

  // Drops the redo branch, trims to the cap and appends copies of the two
  // textures (either may be null: that part is not kept).
  void PushRecording(engine::RenderTexture* main, engine::RenderTexture* mask, bool isEmptyCanvas, int& undoNum,
                     int& redoNum);
  // Moves the cursor and copies its snapshot into the render textures the
  // canvas material shows ("_MainTex", "_ParticleMaskTex"). At either end
  // nothing is restored and the result is true.
  bool PopUndoRecording(engine::Material* canvasMat, int& undoNum, int& redoNum);
  bool PopRedoRecording(engine::Material* canvasMat, int& undoNum, int& redoNum);

  void Clear();
  int count() const { return static_cast<int>(nodes_.size()); }
  int cursor() const { return cursor_; }
  const std::vector<CacheNode>& nodes() const { return nodes_; }
  // The bytes of pixels the snapshots hold.
  std::size_t bytesHeld() const;
  // The bytes made ready (or being made ready) for the next push, outside
  // bytesHeld and the budget: at most one snapshot's worth, none once the
  // recording is full and reuses what it drops.
  std::size_t readyBytes() const;

 private:
  // Pixel storage for the two copies of the next push.
  struct Storage {
    std::vector<engine::Color32> main, mask;
  };
  // How many of the oldest snapshots a push of `incoming` bytes drops (the
  // redo branch already gone), by the cap and then the budget.
  std::size_t OldestToDrop(std::size_t incoming) const;
  // The storage made ready ahead, waiting for the worker if it is still busy.
  Storage TakeReady();
  // After a push: when the next push of the same targets will find nothing
  // to reuse, makes its storage ready on a worker (keeping `unused` if it fits).
  void PrepareNext(const engine::RenderTexture* main, const engine::RenderTexture* mask, Storage unused);

  bool Restore(engine::Material* canvasMat, int& undoNum, int& redoNum);
  // Drops the snapshot at index; during a push its textures become the
  // spare that the new snapshot reuses, when there is none yet.
  void Drop(std::size_t index);
  // A copy of rt's pixels, in the spare texture when it fits.
  // Else in `ready` when it has the size, else in new storage.
  std::shared_ptr<engine::Texture2D> Copy(engine::RenderTexture* rt, std::shared_ptr<engine::Texture2D>& spare,
                                          std::vector<engine::Color32>& ready);

  std::vector<CacheNode> nodes_;
  CacheNode spare_;
  int cursor_ = -1;
  Storage ready_;
  // The worker making storage ready, and the bytes it makes.
  std::future<Storage> making_;
  std::size_t makingBytes_ = 0;
};

}  // namespace SkeletonPainter

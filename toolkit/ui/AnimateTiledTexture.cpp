/*
 * Steps a material's texture window over a grid of tiles from a coroutine. Awake sets up the
 * material, OnEnable works out the window size and may start Play, and updateTiling then calls
 * ApplyOffset for each frame. The shared state is _index, which counts tiles from the bottom row
 * first and then from the top row downwards.
 */
#include "toolkit/ui/AnimateTiledTexture.h"

#include <cmath>

#include "engine/core/Log.h"
#include "engine/render/Renderer.h"

engine::Renderer* AnimateTiledTexture::TargetRenderer() const { return GetComponent<engine::Renderer>(); }

void AnimateTiledTexture::Awake() {
  if (_enableEvents) _voidEventCallbackList = std::make_unique<engine::Event<>>();
  if (engine::Renderer* r = TargetRenderer()) ChangeMaterial(r->sharedMaterial(), _newMaterialInstance);
}

void AnimateTiledTexture::OnEnable() {
  CalcTextureSize();
  if (_playOnEnable) Play();
}

void AnimateTiledTexture::OnDestroy() { DropOwnedMaterial(); }

void AnimateTiledTexture::DropOwnedMaterial() {
  // Without an owned copy this does nothing, so callers need no check of their own.
  if (!_hasMaterialInstance) return;
  if (_materialInstance) engine::Destroy(_materialInstance.get());
  _materialInstance.reset();
  _hasMaterialInstance = false;
}

void AnimateTiledTexture::CalcTextureSize() {
  // Four columns with a scale of 1 and a buffer of 0.01 give a width of 0.25 - 0.01 = 0.24.
  _textureSize = engine::Vector2(1.f / static_cast<float>(_columns) / _scale.x - _buffer.x,
                                 1.f / static_cast<float>(_rows) / _scale.y - _buffer.y);
}

void AnimateTiledTexture::ApplyOffset() {
  const int k = _columns != 0 ? _index / _columns : 0;
  const float columns = static_cast<float>(_columns), rows = static_cast<float>(_rows);
  // With 4 columns and 2 rows, index 5 gives k = 1 and the offset (0.25, 0.5), the second tile of
  // the top row. Indices 0 to 3 give y = 1, which is turned into 0, the bottom row.
  engine::Vector2 offset(static_cast<float>(_index) / columns - static_cast<float>(k),
                         1.f - static_cast<float>(k) / rows);
  if (offset.y == 1.f) offset.y = 0.f;
  // Half of what the window leaves free in its tile is added, which centres a window made smaller
  // by _scale or _buffer.
  offset = offset + (engine::Vector2(1.f / columns, 1.f / rows) - _textureSize) * 0.5f + _offset;
  engine::Renderer* r = TargetRenderer();
  if (auto material = r ? r->sharedMaterial() : nullptr) material->SetTextureOffset("_MainTex", offset);
}

void AnimateTiledTexture::Play() {
  // Two routines running at once would both advance _index.
  if (_isPlaying) {
    StopRoutine(tiling_);
    _isPlaying = false;
  }
  if (engine::Renderer* r = TargetRenderer()) r->set_enabled(true);
  // The first index of row k = 1, the top row, since the indices below _columns belong to the
  // bottom row.
  _index = _columns;
  tiling_ = StartRoutine(updateTiling());
}

engine::Routine AnimateTiledTexture::updateTiling() {
  int limit = _rows * _columns;
  _isPlaying = true;
  for (;;) {
    if (_index >= limit) {
      _index = 0;
      if (_playOnce) {
        if (limit == _columns) break;
        // On a 4 by 2 sheet a single play shows 4 to 7, wraps to 0, shows 0 to 3 under the new
        // limit and then breaks.
        limit = _columns;  // the bottom row still plays
      }
    }
    ApplyOffset();
    _index += 1;
    co_await engine::WaitForSeconds(1.f / _framesPerSecond);
  }
  // Callbacks run before the renderer is disabled and _isPlaying is cleared.
  if (_enableEvents && _voidEventCallbackList) _voidEventCallbackList->Raise();
  if (_disableUponCompletion)
    if (engine::Renderer* r = TargetRenderer()) r->set_enabled(false);
  _isPlaying = false;
}

void AnimateTiledTexture::ChangeMaterial(const std::shared_ptr<engine::Material>& m, bool copy) {
  engine::Renderer* r = TargetRenderer();
  if (!r) return;
  if (copy && m) {
    auto own = std::make_shared<engine::Material>(*m);  // before the old copy goes: m may be it
    DropOwnedMaterial();
    _materialInstance = std::move(own);
    _hasMaterialInstance = true;
    r->set_sharedMaterial(_materialInstance);
  } else {
    // The copy owned so far is drawn by nobody once replaced.
    DropOwnedMaterial();
    r->set_sharedMaterial(m);
  }
  CalcTextureSize();
  if (auto material = r->sharedMaterial()) material->SetTextureScale("_MainTex", _textureSize);
}

engine::HandlerId AnimateTiledTexture::RegisterCallback(VoidEvent callback) {
  if (!_enableEvents) {
    engine::Log::Warning(
        "AnimateTiledTexture: You are attempting to register a callback but the events of this object are not enabled!");
    return 0;
  }
  // Events may have been enabled after Awake, when no list was made.
  if (!_voidEventCallbackList) _voidEventCallbackList = std::make_unique<engine::Event<>>();
  return _voidEventCallbackList->Add(std::move(callback));
}

void AnimateTiledTexture::UnRegisterCallback(engine::HandlerId id) {
  if (!_enableEvents) {
    engine::Log::Warning(
        "AnimateTiledTexture: You are attempting to un-register a callback but the events of this object are not "
        "enabled!");
    return;
  }
  if (_voidEventCallbackList) _voidEventCallbackList->Remove(id);
}

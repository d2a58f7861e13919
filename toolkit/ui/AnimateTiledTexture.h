#pragma once
// Plays a sprite sheet on the renderer beside it by moving the texture
// window ("_MainTex" scale and offset) of the renderer's material over the
// sheet's tiles, in reading order from the top-left tile, at a frame rate.
// Played once it can raise callbacks and disable the renderer at the end.
#include <functional>
#include <memory>

#include "engine/assets/Serialization.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Routine.h"
#include "engine/math/Math.h"
#include "engine/render/Material.h"

namespace engine {
class Renderer;
}

class AnimateTiledTexture : public engine::Component {
 public:
  using VoidEvent = std::function<void()>;

  int _columns = 2;
  int _rows = 2;
  engine::Vector2 _scale = engine::Vector2(1, 1);   // divides the window taken from one tile
  engine::Vector2 _offset = engine::Vector2(0, 0);  // added to the window's offset
  engine::Vector2 _buffer = engine::Vector2(0, 0);  // taken off the window's size
  float _framesPerSecond = 10.f;
  bool _playOnce = false;
  bool _disableUponCompletion = false;
  bool _enableEvents = false;
  bool _playOnEnable = true;
  bool _newMaterialInstance = false;

  int _index = 0;
  engine::Vector2 _textureSize;
  std::shared_ptr<engine::Material> _materialInstance;
  bool _hasMaterialInstance = false;
  bool _isPlaying = false;

  // Restarts from the top-left tile.
  void Play();
  // The renderer draws m (or a copy of it the component owns).
  void ChangeMaterial(const std::shared_ptr<engine::Material>& m, bool copy);
  // Called in order when a single play ends; the id removes it again.
  engine::HandlerId RegisterCallback(VoidEvent callback);
  void UnRegisterCallback(engine::HandlerId id);

  void CalcTextureSize();
  void ApplyOffset();

  void Awake() override;
  void OnEnable() override;
  void OnDestroy() override;

  static void Describe(engine::Fields<AnimateTiledTexture>& f) {
    f.Field("_columns", &AnimateTiledTexture::_columns)
        .Field("_rows", &AnimateTiledTexture::_rows)
        .Field("_scale", &AnimateTiledTexture::_scale)
        .Field("_offset", &AnimateTiledTexture::_offset)
        .Field("_buffer", &AnimateTiledTexture::_buffer)
        .Field("_framesPerSecond", &AnimateTiledTexture::_framesPerSecond)
        .Field("_playOnce", &AnimateTiledTexture::_playOnce)
        .Field("_disableUponCompletion", &AnimateTiledTexture::_disableUponCompletion)
        .Field("_enableEvents", &AnimateTiledTexture::_enableEvents)
        .Field("_playOnEnable", &AnimateTiledTexture::_playOnEnable)
        .Field("_newMaterialInstance", &AnimateTiledTexture::_newMaterialInstance);
  }

 private:
  engine::Renderer* TargetRenderer() const;
  void DropOwnedMaterial();
  engine::Routine updateTiling();

  std::unique_ptr<engine::Event<>> _voidEventCallbackList;  // made while events are enabled
  engine::RoutineHandle tiling_;
};

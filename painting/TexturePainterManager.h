#pragma once
// The painting front that scripts drive. It sits on the scene object that
// shows the picture and keeps one painter (a brush type) at a time as a
// second component of that object. Every brush change makes a new painter
// that takes over the colour canvas, the particle mask and the canvas
// material of the one before, so the picture stays.
//
// Calling order: choose a brush (PType or InitPainterType) and give it its
// brush textures and colours; a tap is ClickDraw; while a finger is down
// Drawing every frame (the first call of a stroke only records the point);
// on release EndDraw; PushRecording after a change that should be undoable;
// PopUndoRecording / PopRedoRecording; ClearCanvas to start again.
// SaveDrawing / LoadDrawing keep the colour canvas as a PNG file.
//
// Parameter setters store the value here and hand it to the painter when
// there is one; getters answer the value stored here (the painter clamps
// BrushScale and DrawLerpDamp on its side). Input without a painter is
// ignored. Main thread only.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/Serialization.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "engine/math/Math.h"
#include "engine/render/Material.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Texture.h"
#include "engine/render/Texture2D.h"
#include "painting/BrushParams.h"
#include "painting/CacheNode.h"
#include "painting/IPainter.h"
#include "painting/PaintTypes.h"
#include "painting/SkelvaParticleSetting.h"
#include "painting/TexturePainter.h"

namespace SkeletonPainter {

// The front keeps its brush parameters as a BrushParams record.
class TexturePainterManager : public engine::Component, private BrushParams {
 public:
  using PaintTypes = SkeletonPainter::PaintTypes;

  // The built-in settings record handed to every painter, and the error
  // logged (at each attempt) while it is missing.
  static constexpr const char* kParticleSettingPath = "SkelvaParticleSetting";
  static constexpr const char* kMissingSettingError = "Resources 资源目录中无法找到 配置文件 -> SkelvaParticleSetting";

  TexturePainterManager() = default;
  ~TexturePainterManager() override;

  // ---- brushes ----
  // Makes (or keeps) the painter of the type and returns it. Any value
  // outside Line..DottedImageLine removes the painter component (the object
  // and its quad stay) and gives null.
  TexturePainter* InitPainterType(PaintTypes type);
  // The generic forms: a painter of class T with the parameters of this
  // front, or copied from another painter. The current type is not changed.
  template <typename T>
  T* InitPainterType() {
    return static_cast<T*>(MakePainter([this] { return static_cast<TexturePainter*>(AddPainterOf<T>()); }, nullptr));
  }
  template <typename T>
  T* InitPainterType(IPainter* painterParam) {
    return static_cast<T*>(
        MakePainter([this] { return static_cast<TexturePainter*>(AddPainterOf<T>()); }, painterParam));
  }
  PaintTypes PType() const { return _pType; }
  // Nothing for the current type. Line..DottedImageLine make that painter;
  // any other value (None included) destroys this scene object when a
  // painter exists (quad and front go with it).
  void set_PType(PaintTypes value);
  // The current painter; null before the first brush.
  TexturePainter* Painter() const { return _iPainter.get(); }

  // ---- input, forwarded to the painter ----
  void ClickDraw(const engine::Vector3& screenPos, engine::Camera* camera = nullptr);
  void Drawing(const engine::Vector3& screenPos, engine::Camera* camera = nullptr, bool drawOutside = false);
  void EndDraw();
  void ClearCanvas();

  // ---- undo and redo ----
  // Drops the redo branch, keeps at most RecordingMaxNum snapshots (the
  // oldest go) and appends copies of the colour canvas and the particle mask.
  void PushRecording(bool isEmptyCanvas, int& undoNum, int& redoNum);
  // Restore the previous / next snapshot and answer its empty flag; at
  // either end nothing is restored and the answer is true.
  bool PopUndoRecording(int& undoNum, int& redoNum);
  bool PopRedoRecording(int& undoNum, int& redoNum);
  const CanvasRecording& recording() const { return recording_; }

  // ---- pictures ----
  // Copies tex (and maskTex, when given) into the canvas textures, making
  // them first (canvas size, whole pixels) when there are none yet: called
  // before the first brush it starts the painting from a saved picture.
  void SetRtFromTex(engine::Texture* tex, engine::Texture* maskTex = nullptr);
  // The colour canvas as a PNG file at url (folders made as needed, written
  // whole). False, logged, without a canvas or when the file cannot be written.
  bool SaveDrawing(const std::string& url);
  // The PNG or JPEG file at url into the colour canvas (SetRtFromTex), scaled
  // to the canvas. False, logged and the canvas unchanged, for a missing,
  // unreadable or undecodable file.
  bool LoadDrawing(const std::string& url);

  // ---- parameters ----
  // Any parameter of the record: the value stored here; setting stores it
  // and, when there is a painter, sets the painter's property of that entry.
  template <typename V>
  const V& Param(V BrushParams::*field) const {
    return this->*field;
  }
  template <typename V>
  void SetParam(V BrushParams::*field, V value) {
    this->*field = std::move(value);
    TexturePainter* p = _iPainter.get();
    if (!p) return;
    ForEachBrushParam([&](const auto& param) {
      if constexpr (std::is_same_v<typename std::decay_t<decltype(param)>::Value, V>)
        if (param.field == field) (p->*param.set)(this->*field);
    });
  }

  std::string LayerName() const;
  // Moves the object to the layer of that name; an unknown name is logged and ignored.
  void set_LayerName(const std::string& value);
  std::string SortingLayerName() const { return sortingLayerName; }
  void set_SortingLayerName(const std::string& value) { SetParam(&BrushParams::sortingLayerName, value); }
  int SortingOrder() const { return sortingOrder; }
  void set_SortingOrder(int value) { SetParam(&BrushParams::sortingOrder, value); }
  engine::Vector2 CanvasSize() const { return canvasSize; }
  void set_CanvasSize(const engine::Vector2& value) { SetParam(&BrushParams::canvasSize, value); }
  engine::Color CanvasColor() const { return canvasColor; }
  void set_CanvasColor(const engine::Color& value) { SetParam(&BrushParams::canvasColor, value); }
  SkeletonPainter::CullMode CullMode() const { return cullMode; }
  void set_CullMode(SkeletonPainter::CullMode value) { SetParam(&BrushParams::cullMode, value); }
  std::shared_ptr<engine::RenderTexture> Rt() const { return rt; }
  void set_Rt(std::shared_ptr<engine::RenderTexture> value) { SetParam(&BrushParams::rt, std::move(value)); }
  std::shared_ptr<engine::Material> CanvasMat() const { return canvasMat; }
  void set_CanvasMat(std::shared_ptr<engine::Material> value) { SetParam(&BrushParams::canvasMat, std::move(value)); }
  std::shared_ptr<engine::RenderTexture> PMRt() const { return pMRt; }
  void set_PMRt(std::shared_ptr<engine::RenderTexture> value) { SetParam(&BrushParams::pMRt, std::move(value)); }
  std::vector<engine::Color> PenColors() const { return penColors; }
  void set_PenColors(std::vector<engine::Color> value) { SetParam(&BrushParams::penColors, std::move(value)); }
  std::vector<std::shared_ptr<engine::Texture>> PenTextures() const { return penTexs; }
  void set_PenTextures(std::vector<std::shared_ptr<engine::Texture>> value) {
    SetParam(&BrushParams::penTexs, std::move(value));
  }
  std::shared_ptr<engine::Texture> MaskTex() const { return maskTex; }
  void set_MaskTex(std::shared_ptr<engine::Texture> value) { SetParam(&BrushParams::maskTex, std::move(value)); }
  std::shared_ptr<engine::Texture> SourceTex() const { return sourceTex; }
  void set_SourceTex(std::shared_ptr<engine::Texture> value) { SetParam(&BrushParams::sourceTex, std::move(value)); }
  bool DrawParticle() const { return drawParticle; }
  void set_DrawParticle(bool value) { SetParam(&BrushParams::drawParticle, value); }
  float BrushScale() const { return brushScale; }
  void set_BrushScale(float value) { SetParam(&BrushParams::brushScale, value); }
  float DrawLerpDamp() const { return drawLerpDamp; }
  void set_DrawLerpDamp(float value) { SetParam(&BrushParams::drawLerpDamp, value); }
  float ChangeRate() const { return changeRate; }
  void set_ChangeRate(float value) { SetParam(&BrushParams::changeRate, value); }
  engine::Vector2 Discrete() const { return discrete; }
  void set_Discrete(const engine::Vector2& value) { SetParam(&BrushParams::discrete, value); }
  bool IsAutoInit() const { return isAutoInit; }
  void set_IsAutoInit(bool value) { SetParam(&BrushParams::isAutoInit, value); }
  int RecordingMaxNum() const { return recordingMaxNum; }
  void set_RecordingMaxNum(int value) { recordingMaxNum = value; }

  // The settings record all fronts share (null until a painter was made, or
  // when the resource is missing).
  static std::shared_ptr<SkelvaParticleSetting> particleSetting() { return particleSetting_; }

  void OnDestroy() override;

  static void Describe(engine::Fields<TexturePainterManager>& f) {
    f.Field("recordingMaxNum", &TexturePainterManager::recordingMaxNum);
    ForEachBrushParam([&](const auto& param) {
      if (param.key) f.Field(param.key, param.field);
    });
  }

  // The snapshot cap; 0 or less means none. Scripts reach it as the field
  // and as RecordingMaxNum.
  int recordingMaxNum = 0;

 private:
  // Documents read and write the record's fields.
  friend class engine::Fields<TexturePainterManager>;

  template <typename T>
  T* AddPainterOf() {
    return gameObject() ? gameObject()->template AddComponent<T>() : nullptr;
  }
  // The painter made by add, given the parameters (from this front, or from
  // painterParam when given), initialised, its textures taken back.
  TexturePainter* MakePainter(const std::function<TexturePainter*()>& add, IPainter* painterParam);
  // Sets the painter's parameters from this front (the list's order), the
  // shared settings record included.
  void CopyParam();
  // From another painter instead; false (nothing copied) when either is missing.
  bool CopyParam(IPainter* painterParam);
  static void LoadParticleSetting();
  // The canvas textures a snapshot is taken from, and the material that
  // says which render textures a restore writes into.
  engine::Material* RestoreTarget();

  PaintTypes _pType = PaintTypes::None;
  engine::Ref<TexturePainter> _iPainter;
  bool m_inited = false;
  CanvasRecording recording_;
  // Stands in for the canvas material when textures exist without a painter.
  std::shared_ptr<engine::Material> restoreMat_;

  static inline std::shared_ptr<SkelvaParticleSetting> particleSetting_;
};

}  // namespace SkeletonPainter

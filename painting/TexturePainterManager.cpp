/*
 * Keeps one brush painter at a time on a game object, along with the canvas, particle mask and
 * canvas material it draws with. Choosing a brush type replaces the old painter with a new one,
 * fills in its parameters, runs Init and then takes over the surfaces. Taps, moves and clears go
 * on to the painter, while undo, redo, saving and loading work on the surfaces held here, so a
 * picture can be set before there is a painter.
 */
#include "painting/TexturePainterManager.h"

#include <exception>

#include "engine/assets/Resources.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/physics/LayerMask.h"
#include "painting/Texture2DIO.h"

namespace SkeletonPainter {

using engine::Log;

namespace {

// A range test on the enumerator values: a new brush type must be declared between Line and
// DottedImageLine, or the setters will treat it as no brush.
bool IsBrushType(PaintTypes type) {
  const int v = static_cast<int>(type);
  return v >= static_cast<int>(PaintTypes::Line) && v <= static_cast<int>(PaintTypes::DottedImageLine);
}

}  // namespace

TexturePainterManager::~TexturePainterManager() = default;

// Drops the undo and redo snapshots as soon as the component is destroyed, without waiting for the
// destructor.
void TexturePainterManager::OnDestroy() { recording_.Clear(); }

// ---------------------------------------------------------------- brushes

void TexturePainterManager::LoadParticleSetting() {
  // One record for every front; a new world (tests) loads it afresh.
  static const bool hooked = [] {
    // The static initialiser adds this hook once per process, however many managers are created.
    engine::World::hooks().reset.Add([] { particleSetting_.reset(); });
    return true;
  }();
  (void)hooked;
  // A record that was destroyed while still referenced counts as absent and is loaded again. After
  // a failed load the pointer stays null, so the next painter made tries again and logs again.
  if (particleSetting_ && particleSetting_->IsAlive()) return;
  particleSetting_ = engine::Resources::Load<SkelvaParticleSetting>(kParticleSettingPath);
  if (!particleSetting_) Log::Error(kMissingSettingError);
}

// Swaps the painter in a fixed order: destroy the old, add the new, copy parameters, Init, fetch
// surfaces. Parameters come from painterParam when given, else from this object. Null means that
// add supplied no painter.
TexturePainter* TexturePainterManager::MakePainter(const std::function<TexturePainter*()>& add,
                                                   IPainter* painterParam) {
  LoadParticleSetting();
  if (m_inited) {
    if (TexturePainter* old = _iPainter.get()) engine::Destroy(old);
    _iPainter.reset();
  }
  TexturePainter* painter = add();
  if (!painter) {
    Log::Error("TexturePainterManager: no scene object to add a painter to");
    return nullptr;
  }
  // Must precede CopyParam, as both overloads find their destination through _iPainter.
  _iPainter = painter;
  if (painterParam)
    CopyParam(painterParam);
  else
    CopyParam();
  painter->Init();
  // Read only after Init, so that undo, saving and loading here share the new painter's surfaces.
  rt = painter->Rt();
  canvasMat = painter->CanvasMat();
  pMRt = painter->PMRt();
  m_inited = true;
  return painter;
}

void TexturePainterManager::CopyParam() {
  TexturePainter* p = _iPainter.get();
  if (!p) return;
  // Puts the shared particle record among this object's own parameters first, so the copy below
  // carries it to the painter.
  BrushParams::particleSetting = particleSetting_;
  CopyBrushParams(static_cast<const BrushParams&>(*this), *p);
}

// Takes the parameters from another painter instead of this object; false when either side is
// missing, with nothing copied.
bool TexturePainterManager::CopyParam(IPainter* from) {
  TexturePainter* p = _iPainter.get();
  if (!p || !from) return false;
  CopyBrushParams(*from, *p);
  return true;
}

TexturePainter* TexturePainterManager::InitPainterType(PaintTypes type) {
  if (type == _pType) return _iPainter.get();
  if (IsBrushType(type)) {
    TexturePainter* painter = MakePainter([&] { return AddPainter(gameObject(), type); }, nullptr);
    // The type is recorded only once a painter exists.
    if (painter) _pType = type;
    return painter;
  }
  if (TexturePainter* p = _iPainter.get()) engine::Destroy(p);
  _iPainter.reset();
  _pType = PaintTypes::None;
  return nullptr;
}

void TexturePainterManager::set_PType(PaintTypes value) {
  if (value == _pType) return;
  _pType = value;
  if (IsBrushType(value)) {
    // The type was stored before the attempt, so a failure puts it back to None; otherwise asking
    // for the same brush again would return early above.
    if (!MakePainter([&] { return AddPainter(gameObject(), value); }, nullptr)) _pType = PaintTypes::None;
    return;
  }
  if (_iPainter) engine::Destroy(gameObject());
  _iPainter.reset();
  _pType = PaintTypes::None;
}

// ---------------------------------------------------------------- input

void TexturePainterManager::ClickDraw(const engine::Vector3& screenPos, engine::Camera* camera) {
  // Without a painter the tap is ignored, as are the moves, stroke ends and clears below.
  if (TexturePainter* p = _iPainter.get()) p->ClickDraw(screenPos, camera);
}

void TexturePainterManager::Drawing(const engine::Vector3& screenPos, engine::Camera* camera, bool drawOutside) {
  if (TexturePainter* p = _iPainter.get()) p->Drawing(screenPos, camera, drawOutside);
}

void TexturePainterManager::EndDraw() {
  if (TexturePainter* p = _iPainter.get()) p->EndDraw();
}

void TexturePainterManager::ClearCanvas() {
  if (TexturePainter* p = _iPainter.get()) p->ClearCanvas();
}

// ---------------------------------------------------------------- undo and redo

engine::Material* TexturePainterManager::RestoreTarget() {
  // Snapshots are restored through a material. Without a canvas material, a private one stands in,
  // given the current surfaces on every call because they may have been replaced since; with no
  // surface either, the answer is null.
  if (canvasMat) return canvasMat.get();
  if (!rt && !pMRt) return nullptr;
  if (!restoreMat_) restoreMat_ = std::make_shared<engine::Material>();
  restoreMat_->SetTexture("_MainTex", rt);
  restoreMat_->SetTexture("_ParticleMaskTex", pMRt);
  return restoreMat_.get();
}

void TexturePainterManager::PushRecording(bool isEmptyCanvas, int& undoNum, int& redoNum) {
  // Only a warning: the push below still goes ahead with null surfaces.
  if (!rt && !pMRt) Log::Warning("TexturePainterManager: no canvas yet; the snapshot holds no picture");
  // Copied at each push, so a changed limit takes effect with the next snapshot.
  recording_.recordingMaxNum = recordingMaxNum;
  recording_.PushRecording(rt.get(), pMRt.get(), isEmptyCanvas, undoNum, redoNum);
}

bool TexturePainterManager::PopUndoRecording(int& undoNum, int& redoNum) {
  return recording_.PopUndoRecording(RestoreTarget(), undoNum, redoNum);
}

bool TexturePainterManager::PopRedoRecording(int& undoNum, int& redoNum) {
  return recording_.PopRedoRecording(RestoreTarget(), undoNum, redoNum);
}

// ---------------------------------------------------------------- pictures

void TexturePainterManager::SetRtFromTex(engine::Texture* tex, engine::Texture* mask) {
  if (!engine::IsAlive(tex)) return;
  // Only a missing surface is created; one that exists is kept with its present size.
  if (!rt || !pMRt) {
    const int w = static_cast<int>(canvasSize.x), h = static_cast<int>(canvasSize.y);
    // Sizes are checked before truncation counts: 0.5 x 512 is refused, while 512.9 x 300 makes
    // surfaces of 512 x 300.
    if (!(canvasSize.x >= 1.f && canvasSize.y >= 1.f) || w > engine::kMaxTextureSize ||
        h > engine::kMaxTextureSize) {
      Log::Errorf("TexturePainterManager: canvas size {} x {} must be 1 to {} pixels a side; the picture is not set",
                  canvasSize.x, canvasSize.y, engine::kMaxTextureSize);
      return;
    }
    auto make = [&] {
      auto t = std::make_shared<engine::RenderTexture>(w, h, 24, engine::RenderTextureFormat::ARGB32);
      t->set_filterMode(engine::FilterMode::Bilinear);
      t->set_useMipMap(false);
      return t;
    };
    if (!rt) set_Rt(make());
    if (!pMRt) set_PMRt(make());
  }
  // Without a mask picture the particle mask keeps its content.
  if (engine::IsAlive(mask)) Texture2DIO::RenderingTexture2D(mask, pMRt.get());
  Texture2DIO::RenderingTexture2D(tex, rt.get());
  // Leaves no render target active, so later drawing does not land in the canvas by accident.
  engine::RenderTexture::set_active(nullptr);
}

bool TexturePainterManager::SaveDrawing(const std::string& url) {
  if (!rt) {
    Log::Error("TexturePainterManager: no canvas to save to " + url);
    return false;
  }
  auto picture = Texture2DIO::RenderTextureToTexture2D(rt.get(), engine::TextureFormat::RGBA32);
  if (!picture) {
    Log::Error("TexturePainterManager: the canvas cannot be read back; " + url + " is not written");
    return false;
  }
  bool saved = false;
  try {
    Texture2DIO::SaveTexture(picture.get(), url);
    // Reached only when SaveTexture has not thrown; an exception leaves the result false and still
    // lets the temporary picture be destroyed below.
    saved = true;
  } catch (const std::exception& e) {
    Log::Error(std::string("TexturePainterManager: the drawing is not saved: ") + e.what());
  }
  engine::DestroyImmediate(picture.get());
  return saved;
}

bool TexturePainterManager::LoadDrawing(const std::string& url) {
  std::shared_ptr<engine::Texture2D> picture;
  try {
    picture = Texture2DIO::LoadTexture2DByIO(url);
  } catch (const std::exception& e) {
    Log::Error(std::string("TexturePainterManager: the drawing is not loaded: ") + e.what());
    return false;
  }
  // An unreadable picture can show up as an exception or as null; both end before the canvas is
  // touched.
  if (!picture) {
    Log::Warning("TexturePainterManager: " + url + " holds no picture that can be loaded; the canvas is unchanged");
    return false;
  }
  SetRtFromTex(picture.get(), nullptr);
  // The picture has been rendered into the canvas by now, so the temporary texture can go.
  engine::DestroyImmediate(picture.get());
  return rt != nullptr;
}

// ---------------------------------------------------------------- parameters

std::string TexturePainterManager::LayerName() const {
  return gameObject() ? engine::LayerMask::LayerToName(gameObject()->layer) : std::string();
}

void TexturePainterManager::set_LayerName(const std::string& value) {
  const int layer = engine::LayerMask::NameToLayer(value);
  // An unknown name gives a negative index, which must not reach the object's layer.
  if (layer < 0) {
    Log::Warning("TexturePainterManager: no layer is named \"" + value + "\"; the layer is kept");
    return;
  }
  if (gameObject()) gameObject()->layer = layer;
}

}  // namespace SkeletonPainter

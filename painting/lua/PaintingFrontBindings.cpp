// The painting front for scripts.
#include "painting/lua/PaintingBindingParts.h"

namespace painting_parts {

// Most entries forward straight to the manager. Where the Lua form differs, trailing arguments may
// be left out and C++ reference parameters come back as extra results through lua::Out.
void BindFront() {
  using M = TexturePainterManager;
  using SkeletonPainter::PaintTypes;
  auto front = lua::Bind<M>("SkeletonPainter.TexturePainterManager");
  // RecordingMaxNum and recordingMaxNum are separate entries, as Lua names are case-sensitive: the
  // first goes through the getter and setter, the second reads and writes the member directly,
  // without the setter. Painter has no setter, so scripts can only read it.
  front.Base<engine::Component>()
      .Method("InitPainterType", [](M& m, PaintTypes type) { return m.InitPainterType(type); })
      .Method("ClickDraw",
              [](M& m, Vector3 screenPos, OptCamera camera) { m.ClickDraw(screenPos, camera.value_or(nullptr)); })
      .Method("Drawing",
              [](M& m, Vector3 screenPos, OptCamera camera, std::optional<bool> drawOutside) {
                // front:Drawing(pos) therefore runs Drawing(pos, nullptr, false).
                m.Drawing(screenPos, camera.value_or(nullptr), drawOutside.value_or(false));
              })
      .Method("EndDraw", &M::EndDraw)
      .Method("ClearCanvas", &M::ClearCanvas)
      // -> undoNum, redoNum
      .Method("PushRecording",
              [](M& m, bool isEmptyCanvas, lua::Out<int>& undoNum, lua::Out<int>& redoNum) {
                // The lambda returns nothing itself, so the two Out slots are the only results, in
                // parameter order.
                m.PushRecording(isEmptyCanvas, undoNum.value, redoNum.value);
              })
      // -> isEmpty, undoNum, redoNum
      .Method("PopUndoRecording",
              [](M& m, lua::Out<int>& undoNum, lua::Out<int>& redoNum) {
                // Here the lambda does return a value, and it comes ahead of the Out slots; that
                // is why isEmpty is the first of the three results.
                return m.PopUndoRecording(undoNum.value, redoNum.value);
              })
      .Method("PopRedoRecording",
              [](M& m, lua::Out<int>& undoNum, lua::Out<int>& redoNum) {
                // Gives its results in the same order as PopUndoRecording.
                return m.PopRedoRecording(undoNum.value, redoNum.value);
              })
      .Method("SetRtFromTex",
              [](M& m, std::shared_ptr<Texture> tex, std::shared_ptr<Texture> maskTex) {
                // The shared_ptr parameters keep both textures alive until SetRtFromTex returns.
                // An empty pointer is passed on as null.
                m.SetRtFromTex(tex.get(), maskTex.get());
              })
      .Method("SaveDrawing", &M::SaveDrawing)
      .Method("LoadDrawing", &M::LoadDrawing)
      .Property("LayerName", &M::LayerName, &M::set_LayerName)
      .Property("PType", &M::PType, &M::set_PType)
      .Property("RecordingMaxNum", &M::RecordingMaxNum, &M::set_RecordingMaxNum)
      .Property("Painter", &M::Painter)
      .Field("recordingMaxNum", &M::recordingMaxNum);
  // Walks the same descriptors as BindPainters, but reads and writes through the manager's Param
  // and SetParam, keyed by the descriptor's field, instead of through a painter's getters and
  // setters.
  SkeletonPainter::ForEachBrushParam([&](const auto& param) {
    using V = typename std::decay_t<decltype(param)>::Value;
    // A descriptor without a frontName gets no property on the front; BindPainters still binds it
    // on TexturePainter under param.name.
    if (!param.frontName) return;
    front.Property(
        param.frontName, [field = param.field](const M& m) -> V { return m.Param(field); },
        [field = param.field](M& m, V value) { m.SetParam(field, std::move(value)); });
  });
  // A type added to PaintTypes needs a line here too, or scripts have no name for it.
  lua::Enum<PaintTypes>("SkeletonPainter.TexturePainterManager.PaintTypes")
      .Value("None", PaintTypes::None)
      .Value("Line", PaintTypes::Line)
      .Value("GlitterLine", PaintTypes::GlitterLine)
      .Value("Scribble", PaintTypes::Scribble)
      .Value("SequenceImage", PaintTypes::SequenceImage)
      .Value("Bucket", PaintTypes::Bucket)
      .Value("Spray", PaintTypes::Spray)
      .Value("GlowLine", PaintTypes::GlowLine)
      .Value("Eraser", PaintTypes::Eraser)
      .Value("MoreLine", PaintTypes::MoreLine)
      .Value("SCLine", PaintTypes::SCLine)
      .Value("SCSpray", PaintTypes::SCSpray)
      .Value("SCGlowLine", PaintTypes::SCGlowLine)
      .Value("ImageLine", PaintTypes::ImageLine)
      .Value("RelatedImageLine", PaintTypes::RelatedImageLine)
      .Value("URImageLine", PaintTypes::URImageLine)
      .Value("DLImageLine", PaintTypes::DLImageLine)
      .Value("DottedImageLine", PaintTypes::DottedImageLine);
}

}  // namespace painting_parts

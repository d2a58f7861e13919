#pragma once
// The brush parameters that the painting front keeps and hands to its
// painter, described once. BrushParams holds them, with the front's values
// when created (a painter starts from values of its own). kBrushParams lists
// each one: its script name on the painter and on the front, its place in the
// record, its key in the front's scene documents and the painter's accessors.
// The list's order is the order a painter receives them: the bucket painter
// reacts to SourceTex with the canvas size and pen colours set before it.
//
// Adding a parameter: a field here, an entry in kBrushParams, and the
// getter and setter on IPainter; copying, the front's storage, its documents
// and both Lua faces follow from the list.
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "engine/math/Math.h"
#include "painting/IPainter.h"

namespace SkeletonPainter {

struct BrushParams {
  std::string sortingLayerName = "Default";
  int sortingOrder = 0;
  engine::Vector2 canvasSize{100.f, 100.f};
  engine::Color canvasColor = engine::Color::white;
  SkeletonPainter::CullMode cullMode = SkeletonPainter::CullMode::Back;
  std::shared_ptr<engine::RenderTexture> rt;
  std::shared_ptr<engine::Material> canvasMat;
  std::shared_ptr<engine::RenderTexture> pMRt;
  std::vector<engine::Color> penColors;
  std::vector<std::shared_ptr<engine::Texture>> penTexs;
  std::shared_ptr<engine::Texture> sourceTex;
  std::shared_ptr<engine::Texture> maskTex;
  bool drawParticle = false;
  float brushScale = 0.01f;
  float drawLerpDamp = 1.f;
  float changeRate = 1.f;
  engine::Vector2 discrete{0.f, 0.f};
  bool isAutoInit = false;
  std::shared_ptr<SkelvaParticleSetting> particleSetting;
};

// One parameter. V is its value type; Set is the painter's setter (taking V
// or const V&).
template <typename V, typename Set>
struct BrushParam {
  using Value = V;
  const char* name;       // the painter's property
  const char* frontName;  // the front's property; null when scripts do not see it there
  const char* key;        // the front's document key; null when documents do not hold it
  V BrushParams::*field;
  V (IPainter::*get)() const;
  Set set;
};

template <typename V, typename Set>
constexpr BrushParam<V, Set> MakeBrushParam(const char* name, const char* frontName, const char* key,
                                            V BrushParams::*field, V (IPainter::*get)() const, Set set) {
  return {name, frontName, key, field, get, set};
}

inline constexpr auto kBrushParams = std::make_tuple(
    MakeBrushParam("SortingLayerName", "SortingLayerName", "sortingLayerName", &BrushParams::sortingLayerName,
                   &IPainter::SortingLayerName, &IPainter::set_SortingLayerName),
    MakeBrushParam("SortingOrder", "SortingOrder", "sortingOrder", &BrushParams::sortingOrder,
                   &IPainter::SortingOrder, &IPainter::set_SortingOrder),
    MakeBrushParam("CanvasSize", "CanvasSize", "canvasSize", &BrushParams::canvasSize, &IPainter::CanvasSize,
                   &IPainter::set_CanvasSize),
    MakeBrushParam("CanvasColor", "CanvasColor", "canvasColor", &BrushParams::canvasColor, &IPainter::CanvasColor,
                   &IPainter::set_CanvasColor),
    MakeBrushParam("CullMode", "CullMode", "cullMode", &BrushParams::cullMode, &IPainter::CullMode,
                   &IPainter::set_CullMode),
    MakeBrushParam("Rt", "Rt", nullptr, &BrushParams::rt, &IPainter::Rt, &IPainter::set_Rt),
    MakeBrushParam("CanvasMat", "CanvasMat", nullptr, &BrushParams::canvasMat, &IPainter::CanvasMat,
                   &IPainter::set_CanvasMat),
    MakeBrushParam("PMRt", "PMRt", nullptr, &BrushParams::pMRt, &IPainter::PMRt, &IPainter::set_PMRt),
    MakeBrushParam("PenColors", "PenColors", "penColors", &BrushParams::penColors, &IPainter::PenColors,
                   &IPainter::set_PenColors),
    MakeBrushParam("PenTexs", "PenTextures", "penTexs", &BrushParams::penTexs, &IPainter::PenTexs,
                   &IPainter::set_PenTexs),
    MakeBrushParam("SourceTex", "SourceTex", "sourceTex", &BrushParams::sourceTex, &IPainter::SourceTex,
                   &IPainter::set_SourceTex),
    MakeBrushParam("MaskTex", "MaskTex", "maskTex", &BrushParams::maskTex, &IPainter::MaskTex,
                   &IPainter::set_MaskTex),
    MakeBrushParam("DrawParticle", "DrawParticle", "drawParticle", &BrushParams::drawParticle,
                   &IPainter::DrawParticle, &IPainter::set_DrawParticle),
    MakeBrushParam("BrushScale", "BrushScale", "brushScale", &BrushParams::brushScale, &IPainter::BrushScale,
                   &IPainter::set_BrushScale),
    MakeBrushParam("DrawLerpDamp", "DrawLerpDamp", "drawLerpDamp", &BrushParams::drawLerpDamp,
                   &IPainter::DrawLerpDamp, &IPainter::set_DrawLerpDamp),
    MakeBrushParam("ChangeRate", "ChangeRate", "changeRate", &BrushParams::changeRate, &IPainter::ChangeRate,
                   &IPainter::set_ChangeRate),
    MakeBrushParam("Discrete", "Discrete", "discrete", &BrushParams::discrete, &IPainter::Discrete,
                   &IPainter::set_Discrete),
    MakeBrushParam("IsAutoInit", "IsAutoInit", "isAutoInit", &BrushParams::isAutoInit, &IPainter::IsAutoInit,
                   &IPainter::set_IsAutoInit),
    // The front hands every painter the one shared settings record.
    MakeBrushParam("ParticleSetting", nullptr, nullptr, &BrushParams::particleSetting, &IPainter::ParticleSetting,
                   &IPainter::set_ParticleSetting));

// f(param) for every parameter, in the list's order.
template <typename F>
void ForEachBrushParam(F&& f) {
  std::apply([&](const auto&... param) { (f(param), ...); }, kBrushParams);
}

// Sets every parameter of the painter from the record, or from another painter.
inline void CopyBrushParams(const BrushParams& from, IPainter& to) {
  ForEachBrushParam([&](const auto& p) { (to.*p.set)(from.*p.field); });
}
inline void CopyBrushParams(const IPainter& from, IPainter& to) {
  ForEachBrushParam([&](const auto& p) { (to.*p.set)((from.*p.get)()); });
}

}  // namespace SkeletonPainter

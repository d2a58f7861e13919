#pragma once
// What the painting front sees of a painter: its parameters (IPainter) and
// its actions (ITexturePainter). Getters are named as the parameters,
// setters set_<name>. Screen positions are pixels from the bottom-left with z
// handed to the camera's screen-to-world conversion; a null camera means the
// main camera.
#include <memory>
#include <string>
#include <vector>

#include "engine/math/Math.h"

namespace engine {
class Camera;
class Component;
class Material;
class RenderTexture;
class Shader;
class Texture;
}  // namespace engine

namespace SkeletonPainter {

class SkelvaParticleSetting;

// Which faces the canvas and pen materials cull ("_CullMode").
enum class CullMode { Off = 0, Front = 1, Back = 2 };

class IPainter {
 public:
  virtual ~IPainter() = default;

  virtual engine::Component* SelfComponent() = 0;
  virtual std::string SortingLayerName() const = 0;
  virtual void set_SortingLayerName(const std::string& value) = 0;
  virtual int SortingOrder() const = 0;
  virtual void set_SortingOrder(int value) = 0;
  virtual engine::Vector2 CanvasSize() const = 0;
  virtual void set_CanvasSize(const engine::Vector2& value) = 0;
  virtual engine::Color CanvasColor() const = 0;
  virtual void set_CanvasColor(const engine::Color& value) = 0;
  virtual std::shared_ptr<engine::Shader> PaintShader() const = 0;
  virtual void set_PaintShader(std::shared_ptr<engine::Shader> value) = 0;
  virtual std::shared_ptr<engine::Shader> CanvasShader() const = 0;
  virtual void set_CanvasShader(std::shared_ptr<engine::Shader> value) = 0;
  virtual SkeletonPainter::CullMode CullMode() const = 0;
  virtual void set_CullMode(SkeletonPainter::CullMode value) = 0;
  virtual std::shared_ptr<engine::RenderTexture> Rt() const = 0;
  virtual void set_Rt(std::shared_ptr<engine::RenderTexture> value) = 0;
  virtual std::shared_ptr<engine::Material> CanvasMat() const = 0;
  virtual void set_CanvasMat(std::shared_ptr<engine::Material> value) = 0;
  virtual std::vector<engine::Color> PenColors() const = 0;
  virtual void set_PenColors(std::vector<engine::Color> value) = 0;
  virtual std::vector<std::shared_ptr<engine::Texture>> PenTexs() const = 0;
  virtual void set_PenTexs(std::vector<std::shared_ptr<engine::Texture>> value) = 0;
  virtual std::shared_ptr<engine::Texture> MaskTex() const = 0;
  virtual void set_MaskTex(std::shared_ptr<engine::Texture> value) = 0;
  virtual std::shared_ptr<engine::Texture> SourceTex() const = 0;
  virtual void set_SourceTex(std::shared_ptr<engine::Texture> value) = 0;
  virtual float BrushScale() const = 0;
  virtual void set_BrushScale(float value) = 0;
  virtual float DrawLerpDamp() const = 0;
  virtual void set_DrawLerpDamp(float value) = 0;
  virtual float ChangeRate() const = 0;
  virtual void set_ChangeRate(float value) = 0;
  virtual engine::Vector2 Discrete() const = 0;
  virtual void set_Discrete(const engine::Vector2& value) = 0;
  virtual bool DrawParticle() const = 0;
  virtual void set_DrawParticle(bool value) = 0;
  virtual std::shared_ptr<engine::RenderTexture> PMRt() const = 0;
  virtual void set_PMRt(std::shared_ptr<engine::RenderTexture> value) = 0;
  virtual std::shared_ptr<SkelvaParticleSetting> ParticleSetting() const = 0;
  virtual void set_ParticleSetting(std::shared_ptr<SkelvaParticleSetting> value) = 0;
  virtual bool IsAutoInit() const = 0;
  virtual void set_IsAutoInit(bool value) = 0;
};

class ITexturePainter : public IPainter {
 public:
  virtual void Init() = 0;
  // A tap.
  virtual void ClickDraw(const engine::Vector3& screenPos, engine::Camera* camera) = 0;
  // One move of a finger; the first of a stroke only records the point.
  virtual void Drawing(const engine::Vector3& screenPos, engine::Camera* camera = nullptr,
                       bool drawOutside = false) = 0;
  virtual void EndDraw() = 0;
  virtual void ClearCanvas() = 0;
};

}  // namespace SkeletonPainter

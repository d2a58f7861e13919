#pragma once
// Graphics: what a canvas draws and what pointer raycasts hit.
//
// A graphic builds its mesh (UI vertices in its RectTransform's local space)
// in OnPopulateMesh when its vertices are dirty or its rectangle changed,
// and keeps it until then, so a still UI costs nothing to rebuild.
// Subclasses (Image, RawImage, Text) override the mesh, the texture and the
// raycast filter.
#include <memory>
#include <vector>

#include "engine/assets/Serialization.h"
#include "engine/core/Component.h"
#include "engine/math/Math.h"
#include "engine/render/Material.h"

namespace engine {
class Camera;
class Texture;
}  // namespace engine

namespace engine::ui {

class Canvas;
class RectTransform;

struct UIVertex {
  Vector3 position;
  Color32 color{255, 255, 255, 255};
  Vector2 uv0;
};

// Collects the vertices and triangles a graphic produces.
class VertexHelper {
 public:
  void Clear() {
    vertices_.clear();
    indices_.clear();
  }
  int currentVertCount() const { return static_cast<int>(vertices_.size()); }
  int currentIndexCount() const { return static_cast<int>(indices_.size()); }
  void AddVert(const Vector3& position, Color32 color, Vector2 uv0) { vertices_.push_back({position, color, uv0}); }
  void AddVert(const UIVertex& v) { vertices_.push_back(v); }
  void AddTriangle(int a, int b, int c) {
    indices_.push_back(a);
    indices_.push_back(b);
    indices_.push_back(c);
  }
  // Four vertices (bottom-left, top-left, top-right, bottom-right) and two triangles.
  void AddUIVertexQuad(const UIVertex (&quad)[4]);
  void PopulateUIVertex(UIVertex& v, int i) const { v = vertices_.at(static_cast<std::size_t>(i)); }
  void SetUIVertex(const UIVertex& v, int i) { vertices_.at(static_cast<std::size_t>(i)) = v; }
  std::vector<UIVertex>& vertices() { return vertices_; }
  const std::vector<UIVertex>& vertices() const { return vertices_; }
  const std::vector<int>& indices() const { return indices_; }

 private:
  std::vector<UIVertex> vertices_;
  std::vector<int> indices_;
};

// Per graphic drawing state the canvas reads: alpha, cull and the mesh.
class CanvasRenderer : public Component {
 public:
  bool cull = false;
  float GetAlpha() const { return alpha_; }
  void SetAlpha(float a) { alpha_ = a; }
  Color GetColor() const { return color_; }
  void SetColor(const Color& c) { color_ = c; }
  // Draw order of the last canvas draw (-1 before the first).
  int absoluteDepth() const { return depth_; }
  bool hasMoved() const { return false; }

  int depth_ = -1;

 private:
  float alpha_ = 1.f;
  Color color_ = Color::white;
};

class Graphic : public Component {
 public:
  Graphic();
  ~Graphic() override;

  Color color() const { return color_; }
  void set_color(const Color& c);
  bool raycastTarget = true;
  // Grows (positive) or shrinks the raycast rectangle: left, bottom, right, top.
  Vector4 raycastPadding = Vector4(0, 0, 0, 0);

  // The material set on the graphic, or the default (null: "Sprites/Default").
  std::shared_ptr<Material> material() const { return material_; }
  void set_material(std::shared_ptr<Material> m);
  virtual std::shared_ptr<Material> materialForRendering() const { return material_; }
  // The texture drawn; null draws opaque white.
  virtual const Texture* mainTexture() const { return nullptr; }

  RectTransform* rectTransform() const;
  Canvas* canvas() const;
  CanvasRenderer* canvasRenderer();
  // Draw order in its canvas after the last draw (-1 before).
  int depth() const;

  void SetAllDirty();
  virtual void SetVerticesDirty();
  virtual void SetMaterialDirty();
  virtual void SetLayoutDirty();
  bool verticesDirty() const { return verticesDirty_; }

  // The mesh in local space, rebuilt when dirty.
  const VertexHelper& mesh();
  // Builds the geometry; the default fills the rectangle with the colour.
  virtual void OnPopulateMesh(VertexHelper& vh);

  // Rectangle used to draw, snapped to whole pixels when the canvas is pixel perfect.
  Rect GetPixelAdjustedRect() const;
  Vector2 PixelAdjustPoint(Vector2 point) const;
  virtual void SetNativeSize() {}

  // Whether the screen point hits this graphic for raycasting: the
  // rectangle (with padding) contains it and every raycast filter on the
  // object and its parents lets it through (canvas groups that do not
  // block raycasts stop it). The graphic must be active and enabled.
  virtual bool Raycast(Vector2 screenPoint, const Camera* eventCamera);
  // A filter on the exact location; the default accepts everything.
  virtual bool IsRaycastLocationValid(Vector2 screenPoint, const Camera* eventCamera);

  // Fades the canvas renderer's colour or alpha over time (immediately for 0).
  void CrossFadeColor(const Color& target, float duration, bool ignoreTimeScale, bool useAlpha);
  void CrossFadeAlpha(float alpha, float duration, bool ignoreTimeScale);

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

  template <typename T>
  static void DescribeGraphic(Fields<T>& f) {
    f.Field("color", &Graphic::color_)
        .Field("raycastTarget", &Graphic::raycastTarget)
        .Field("raycastPadding", &Graphic::raycastPadding)
        .Field("material", &Graphic::material_);
  }
  static void Describe(Fields<Graphic>& f) { DescribeGraphic(f); }

  // Every enabled graphic on an active object, in creation order.
  static const std::vector<Graphic*>& All();

 protected:
  Color color_ = Color::white;
  std::shared_ptr<Material> material_;

 private:
  VertexHelper mesh_;
  bool verticesDirty_ = true;
  unsigned rectRevision_ = ~0u;
  Rect lastRect_;
  // A running cross fade.
  struct Fade {
    Color from, to;
    float duration = 0.f, elapsed = 0.f;
    bool unscaled = false, colour = false, alpha = false;
    bool running = false;
  } fade_;
};

// The default vertex colour of a graphic's colour.
Color32 ToColor32(const Color& c);

}  // namespace engine::ui

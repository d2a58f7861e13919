// Colours, rectangles, bounds, rays and ease curves for scripts.
#include "engine/lua/EngineBindingParts.h"

namespace engine::lua::parts {

// Registers the value types and the ease curve with the script side. Until the Record or Bind call
// for a type has run, its class slot is null and ClassOf throws for it, so this must run before a
// script passes one of these values. Lambdas stand in for plain member pointers wherever a script
// may leave an argument out or one overload has to be picked.
void BindShapesAndCurves() {
  // New and new build the same colour, and a missing fourth argument gives alpha 1, so New(1, 0,
  // 0) is Color(1, 0, 0, 1). The named colours are getters that return by value, so a script
  // receives a copy and cannot alter the host constant. Mul is registered twice under one name,
  // once for a number factor and once for a second colour.
  Record<Color>("engine.Color")
      .Field("r", &Color::r)
      .Field("g", &Color::g)
      .Field("b", &Color::b)
      .Field("a", &Color::a)
      .Method("grayscale", &Color::grayscale)
      .Method("maxColorComponent", &Color::maxColorComponent)
      .Method("linear", &Color::linear)
      .Method("gamma", &Color::gamma)
      .StaticMethod("New", [](float r, float g, float b, std::optional<float> a) { return Color(r, g, b, a.value_or(1)); })
      .StaticMethod("new", [](float r, float g, float b, std::optional<float> a) { return Color(r, g, b, a.value_or(1)); })
      .StaticProperty("white", [] { return Color::white; })
      .StaticProperty("black", [] { return Color::black; })
      .StaticProperty("red", [] { return Color::red; })
      .StaticProperty("green", [] { return Color::green; })
      .StaticProperty("blue", [] { return Color::blue; })
      .StaticProperty("clear", [] { return Color::clear; })
      .StaticProperty("yellow", [] { return Color::yellow; })
      .StaticProperty("cyan", [] { return Color::cyan; })
      .StaticProperty("magenta", [] { return Color::magenta; })
      .StaticProperty("gray", [] { return Color::gray; })
      .StaticProperty("grey", [] { return Color::grey; })
      .StaticMethod("Add", [](Color a, Color b) { return a + b; })
      .StaticMethod("Sub", [](Color a, Color b) { return a - b; })
      .StaticMethod("Mul", [](Color a, float d) { return a * d; })
      .StaticMethod("Mul", [](Color a, Color b) { return a * b; })
      .StaticMethod("Equals", [](Color a, Color b) { return a == b; })
      .StaticMethod("Lerp", &Color::Lerp)
      .StaticMethod("LerpUnclamped", &Color::LerpUnclamped)
      .StaticMethod("HSVToRGB", [](float h, float s, float v, std::optional<bool> hdr) {
        // Leaving hdr out passes true.
        return Color::HSVToRGB(h, s, v, hdr.value_or(true));
      })
      .StaticMethod("RGBToHSV", [](Color rgb, Out<float>& h, Out<float>& s, Out<float>& v) {
        // The three results leave through the value members of the Out parameters, as the lambda
        // itself returns nothing.
        Color::RGBToHSV(rgb, h.value, s.value, v.value);
      });

  // The edges are bound as methods, so a script calls xMin() but reads x as a field. New takes a
  // position and a size, while the edge setters and MinMaxRect work from edges.
  Record<Rect>("engine.Rect")
      .Field("x", &Rect::x)
      .Field("y", &Rect::y)
      .Field("width", &Rect::width)
      .Field("height", &Rect::height)
      .Method("xMin", &Rect::xMin)
      .Method("yMin", &Rect::yMin)
      .Method("xMax", &Rect::xMax)
      .Method("yMax", &Rect::yMax)
      .Method("position", &Rect::position)
      .Method("size", &Rect::size)
      .Method("center", &Rect::center)
      .Method("min", &Rect::min)
      .Method("max", &Rect::max)
      .Method("SetXMin", &Rect::SetXMin)
      .Method("SetYMin", &Rect::SetYMin)
      .Method("SetXMax", &Rect::SetXMax)
      .Method("SetYMax", &Rect::SetYMax)
      .Method("SetCenter", &Rect::SetCenter)
      .Method("Contains", [](const Rect& r, Vector3 p, std::optional<bool> allowInverse) {
        // A member pointer carries no C++ default arguments, so the value for a missing
        // allowInverse is chosen here: false.
        return r.Contains(p, allowInverse.value_or(false));
      })
      .Method("Overlaps", [](const Rect& r, Rect o, std::optional<bool> allowInverse) {
        return r.Overlaps(o, allowInverse.value_or(false));
      })
      .Method("NormalizedToPoint", &Rect::NormalizedToPoint)
      .Method("PointToNormalized", &Rect::PointToNormalized)
      .StaticMethod("New", [](float x, float y, float w, float h) { return Rect(x, y, w, h); })
      .StaticMethod("new", [](float x, float y, float w, float h) { return Rect(x, y, w, h); })
      .StaticMethod("MinMaxRect", &Rect::MinMaxRect)
      .StaticProperty("zero", [] { return Rect::zero; });

  // New takes a center and a size, although the stored fields are center and extents. Encapsulate
  // goes through a lambda to select the overload for a point, and takes the bounds by non-const
  // reference because it changes them.
  Record<Bounds>("engine.Bounds")
      .Field("center", &Bounds::center)
      .Field("extents", &Bounds::extents)
      .Method("size", &Bounds::size)
      .Method("min", &Bounds::min)
      .Method("max", &Bounds::max)
      .Method("SetMinMax", &Bounds::SetMinMax)
      .Method("Contains", &Bounds::Contains)
      .Method("Encapsulate", [](Bounds& b, Vector3 p) { b.Encapsulate(p); })
      .Method("Intersects", &Bounds::Intersects)
      .Method("ClosestPoint", &Bounds::ClosestPoint)
      .StaticMethod("New", [](Vector3 center, Vector3 size) { return Bounds(center, size); })
      .StaticMethod("new", [](Vector3 center, Vector3 size) { return Bounds(center, size); });

  // GetPoint first rebuilds the ray from its two fields, so a direction that was assigned as a
  // plain field passes through the constructor just as one given to New does.
  Record<Ray>("engine.Ray")
      .Field("origin", &Ray::origin)
      .Field("direction", &Ray::direction)
      .Method("GetPoint", [](const Ray& r, float d) { return Ray(r.origin, r.direction).GetPoint(d); })
      .StaticMethod("New", [](Vector3 origin, Vector3 direction) { return Ray(origin, direction); })
      .StaticMethod("new", [](Vector3 origin, Vector3 direction) { return Ray(origin, direction); });

  // Ease curves keep their content names (host.AnimationCurve, host.Keyframe).
  Record<Keyframe>("Keyframe")
      .Field("time", &Keyframe::time)
      .Field("value", &Keyframe::value)
      .Field("inTangent", &Keyframe::inTangent)
      .Field("outTangent", &Keyframe::outTangent);
  // This one is registered with Bind instead of Record, and has only the lower-case new. Its keys
  // are Keyframe values, whose record is registered just above.
  Bind<AnimationCurve>("AnimationCurve")
      .StaticMethod("new",
                    [](std::optional<std::vector<Keyframe>> keys) {
                      AnimationCurve curve;
                      // The vector is the lambda's own parameter, so it can be moved from. Without
                      // an argument the curve stays as its default constructor left it.
                      if (keys) curve.keys = std::move(*keys);
                      return curve;
                    })
      .StaticMethod("Linear", &AnimationCurve::Linear)
      .Field("keys", &AnimationCurve::keys)
      .Property("length", &AnimationCurve::length)
      .Method("Evaluate", &AnimationCurve::Evaluate);
}

}  // namespace engine::lua::parts

// Vectors and rotations for scripts.
#include "engine/lua/EngineBindingParts.h"

namespace engine::lua::parts {

// Registers the four math types in the same shape: fields, then methods on a value, then functions
// and constants on the class table. Operators have no name a script could call, so lambdas expose
// them as Add, Sub, Mul, Div and Equals. These take their operands by value, so the C++ arguments
// are not changed by the operation. Functions that need no adapting are bound by address.
void BindMath() {
  // New and new do the same, so either spelling works; a missing component becomes 0, so New(3)
  // gives (3, 0). The constants are data members while StaticProperty takes a function, hence the
  // small lambdas. Each returns a copy, which keeps a script that changes its result from changing
  // the shared constant.
  Record<Vector2>("engine.Vector2")
      .Field("x", &Vector2::x)
      .Field("y", &Vector2::y)
      .Method("magnitude", &Vector2::magnitude)
      .Method("sqrMagnitude", &Vector2::sqrMagnitude)
      .Method("normalized", &Vector2::normalized)
      .Method("Normalize", &Vector2::Normalize)
      .Method("Set", &Vector2::Set)
      .StaticMethod("New", [](std::optional<float> x, std::optional<float> y) { return Vector2(x.value_or(0), y.value_or(0)); })
      .StaticMethod("new", [](std::optional<float> x, std::optional<float> y) { return Vector2(x.value_or(0), y.value_or(0)); })
      .StaticProperty("zero", [] { return Vector2::zero; })
      .StaticProperty("one", [] { return Vector2::one; })
      .StaticProperty("up", [] { return Vector2::up; })
      .StaticProperty("down", [] { return Vector2::down; })
      .StaticProperty("left", [] { return Vector2::left; })
      .StaticProperty("right", [] { return Vector2::right; })
      .StaticMethod("Add", [](Vector2 a, Vector2 b) { return a + b; })
      .StaticMethod("Sub", [](Vector2 a, Vector2 b) { return a - b; })
      .StaticMethod("Mul", [](Vector2 a, float d) { return a * d; })
      .StaticMethod("Div", [](Vector2 a, float d) { return a / d; })
      .StaticMethod("Equals", [](Vector2 a, Vector2 b) { return a == b; })
      .StaticMethod("Dot", &Vector2::Dot)
      .StaticMethod("Distance", &Vector2::Distance)
      .StaticMethod("Lerp", &Vector2::Lerp)
      .StaticMethod("LerpUnclamped", &Vector2::LerpUnclamped)
      .StaticMethod("MoveTowards", &Vector2::MoveTowards)
      .StaticMethod("Scale", &Vector2::Scale)
      .StaticMethod("Min", &Vector2::Min)
      .StaticMethod("Max", &Vector2::Max)
      .StaticMethod("Angle", &Vector2::Angle)
      .StaticMethod("SignedAngle", &Vector2::SignedAngle)
      .StaticMethod("ClampMagnitude", &Vector2::ClampMagnitude)
      .StaticMethod("Perpendicular", &Vector2::Perpendicular)
      .StaticMethod("Reflect", &Vector2::Reflect);

  // Normalize exists twice with different effects. The method changes the vector it is called on
  // and returns nothing; the static function takes a copy and returns the unit vector, leaving its
  // argument alone. Magnitude and SqrMagnitude are likewise offered as static functions beside the
  // lower-case methods.
  Record<Vector3>("engine.Vector3")
      .Field("x", &Vector3::x)
      .Field("y", &Vector3::y)
      .Field("z", &Vector3::z)
      .Method("magnitude", &Vector3::magnitude)
      .Method("sqrMagnitude", &Vector3::sqrMagnitude)
      .Method("normalized", &Vector3::normalized)
      .Method("Normalize", [](Vector3& v) { v.Normalize(); })
      .Method("Set", &Vector3::Set)
      .StaticMethod("New", [](std::optional<float> x, std::optional<float> y, std::optional<float> z) {
        // Trailing components may be left out: New(1, 2) gives (1, 2, 0).
        return Vector3(x.value_or(0), y.value_or(0), z.value_or(0));
      })
      .StaticMethod("new", [](std::optional<float> x, std::optional<float> y, std::optional<float> z) {
        // Has to stay in step with New above, since scripts may use either spelling and expect the
        // same defaults.
        return Vector3(x.value_or(0), y.value_or(0), z.value_or(0));
      })
      .StaticProperty("zero", [] { return Vector3::zero; })
      .StaticProperty("one", [] { return Vector3::one; })
      .StaticProperty("up", [] { return Vector3::up; })
      .StaticProperty("down", [] { return Vector3::down; })
      .StaticProperty("left", [] { return Vector3::left; })
      .StaticProperty("right", [] { return Vector3::right; })
      .StaticProperty("forward", [] { return Vector3::forward; })
      .StaticProperty("back", [] { return Vector3::back; })
      .StaticMethod("Add", [](Vector3 a, Vector3 b) { return a + b; })
      .StaticMethod("Sub", [](Vector3 a, Vector3 b) { return a - b; })
      .StaticMethod("Mul", [](Vector3 a, float d) { return a * d; })
      .StaticMethod("Div", [](Vector3 a, float d) { return a / d; })
      .StaticMethod("Equals", [](Vector3 a, Vector3 b) { return a == b; })
      .StaticMethod("Dot", &Vector3::Dot)
      .StaticMethod("Cross", &Vector3::Cross)
      .StaticMethod("Magnitude", &Vector3::Magnitude)
      .StaticMethod("SqrMagnitude", &Vector3::SqrMagnitude)
      .StaticMethod("Normalize", [](Vector3 v) { return v.normalized(); })
      .StaticMethod("Distance", &Vector3::Distance)
      .StaticMethod("Lerp", &Vector3::Lerp)
      .StaticMethod("LerpUnclamped", &Vector3::LerpUnclamped)
      .StaticMethod("MoveTowards", &Vector3::MoveTowards)
      .StaticMethod("Scale", [](Vector3 a, Vector3 b) { return Vector3::Scale(a, b); })
      .StaticMethod("Min", &Vector3::Min)
      .StaticMethod("Max", &Vector3::Max)
      .StaticMethod("Angle", &Vector3::Angle)
      .StaticMethod("SignedAngle", &Vector3::SignedAngle)
      .StaticMethod("ClampMagnitude", &Vector3::ClampMagnitude)
      .StaticMethod("Project", &Vector3::Project)
      .StaticMethod("ProjectOnPlane", &Vector3::ProjectOnPlane)
      .StaticMethod("Reflect", &Vector3::Reflect);

  // Of the constants only zero and one are offered here, as the named directions belong to the
  // two- and three-component vectors. Normalize is a method only, so a script that wants a changed
  // copy calls normalized instead.
  Record<Vector4>("engine.Vector4")
      .Field("x", &Vector4::x)
      .Field("y", &Vector4::y)
      .Field("z", &Vector4::z)
      .Field("w", &Vector4::w)
      .Method("magnitude", &Vector4::magnitude)
      .Method("sqrMagnitude", &Vector4::sqrMagnitude)
      .Method("normalized", &Vector4::normalized)
      .Method("Normalize", &Vector4::Normalize)
      .Method("Set", &Vector4::Set)
      .StaticMethod("New", [](std::optional<float> x, std::optional<float> y, std::optional<float> z,
                              std::optional<float> w) {
        // w defaults to 0 like the other components, so New(1, 2, 3) gives (1, 2, 3, 0). The
        // quaternion constructors below differ in this.
        return Vector4(x.value_or(0), y.value_or(0), z.value_or(0), w.value_or(0));
      })
      .StaticMethod("new", [](std::optional<float> x, std::optional<float> y, std::optional<float> z,
                              std::optional<float> w) {
        // Same defaults as New: all four components fall back to 0.
        return Vector4(x.value_or(0), y.value_or(0), z.value_or(0), w.value_or(0));
      })
      .StaticProperty("zero", [] { return Vector4::zero; })
      .StaticProperty("one", [] { return Vector4::one; })
      .StaticMethod("Add", [](Vector4 a, Vector4 b) { return a + b; })
      .StaticMethod("Sub", [](Vector4 a, Vector4 b) { return a - b; })
      .StaticMethod("Mul", [](Vector4 a, float d) { return a * d; })
      .StaticMethod("Div", [](Vector4 a, float d) { return a / d; })
      .StaticMethod("Equals", [](Vector4 a, Vector4 b) { return a == b; })
      .StaticMethod("Dot", &Vector4::Dot)
      .StaticMethod("Distance", &Vector4::Distance)
      .StaticMethod("Lerp", &Vector4::Lerp)
      .StaticMethod("LerpUnclamped", &Vector4::LerpUnclamped)
      .StaticMethod("MoveTowards", &Vector4::MoveTowards)
      .StaticMethod("Scale", &Vector4::Scale)
      .StaticMethod("Min", &Vector4::Min)
      .StaticMethod("Max", &Vector4::Max)
      .StaticMethod("Project", &Vector4::Project);

  // Mul keeps the order of its arguments, a * b, which matters because combining rotations is not
  // commutative. Turning a vector has a name of its own, MulVec3, so the two products never
  // compete for one overload. ToAngleAxis hands back two results through Out parameters, angle
  // first and axis second. Euler accepts either three numbers or one vector. Normalize follows
  // Vector3: the method changes its object, the static function returns a changed copy.
  Record<Quaternion>("engine.Quaternion")
      .Field("x", &Quaternion::x)
      .Field("y", &Quaternion::y)
      .Field("z", &Quaternion::z)
      .Field("w", &Quaternion::w)
      .Method("eulerAngles", &Quaternion::eulerAngles)
      .Method("normalized", &Quaternion::normalized)
      .Method("Normalize", [](Quaternion& q) { q.Normalize(); })
      .Method("Set", &Quaternion::Set)
      .Method("ToAngleAxis",
              [](const Quaternion& q, Out<float>& angle, Out<Vector3>& axis) { q.ToAngleAxis(angle.value, axis.value); })
      .StaticMethod("New", [](std::optional<float> x, std::optional<float> y, std::optional<float> z,
                              std::optional<float> w) {
        // w falls back to 1, not 0, so New() gives (0, 0, 0, 1), the identity rotation. With 0 it
        // would be (0, 0, 0, 0), which is no rotation at all. The components are passed on as
        // given, so a caller who supplies only some of them may need to normalize the result.
        return Quaternion(x.value_or(0), y.value_or(0), z.value_or(0), w.value_or(1));
      })
      .StaticMethod("new", [](std::optional<float> x, std::optional<float> y, std::optional<float> z,
                              std::optional<float> w) {
        // Keeps the same w default of 1 as New; changing one without the other would make the two
        // spellings build different rotations.
        return Quaternion(x.value_or(0), y.value_or(0), z.value_or(0), w.value_or(1));
      })
      .StaticProperty("identity", [] { return Quaternion::identity; })
      .StaticMethod("Mul", [](Quaternion a, Quaternion b) { return a * b; })
      .StaticMethod("MulVec3", [](Quaternion q, Vector3 v) { return q * v; })
      .StaticMethod("Equals", [](Quaternion a, Quaternion b) { return a == b; })
      .StaticMethod("Dot", &Quaternion::Dot)
      .StaticMethod("Normalize", [](Quaternion q) { return q.normalized(); })
      .StaticMethod("AngleAxis", &Quaternion::AngleAxis)
      .StaticMethod("Euler", [](float x, float y, float z) { return Quaternion::Euler(x, y, z); })
      .StaticMethod("Euler", [](Vector3 e) { return Quaternion::Euler(e); })
      .StaticMethod("LookRotation", [](Vector3 forward, std::optional<Vector3> up) {
        // Without an up vector the world's up direction is used, so a script usually passes the
        // forward direction alone.
        return Quaternion::LookRotation(forward, up.value_or(Vector3::up));
      })
      .StaticMethod("FromToRotation", &Quaternion::FromToRotation)
      .StaticMethod("Inverse", &Quaternion::Inverse)
      .StaticMethod("Angle", &Quaternion::Angle)
      .StaticMethod("Slerp", &Quaternion::Slerp)
      .StaticMethod("SlerpUnclamped", &Quaternion::SlerpUnclamped)
      .StaticMethod("Lerp", &Quaternion::Lerp)
      .StaticMethod("LerpUnclamped", &Quaternion::LerpUnclamped)
      .StaticMethod("RotateTowards", &Quaternion::RotateTowards);
}

}  // namespace engine::lua::parts

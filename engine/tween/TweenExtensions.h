#pragma once
// The tweens of engine objects: each moves one property of its target and
// has the target set, so DOKill(target) and the target's destruction stop it.
//
//   DOLocalMove(panel, Vector3(0, 20, 0), 0.5f);
//   DOScale(container, 1.f, 0.5f).SetEase(Ease::OutBack);
//   DOFade(material, 0.f, 0.3f).SetDelay(0.15f).SetEase(Ease::Linear);
//   DOShakeScale(closeButton, 0.3f, 1.1f, 2, 0.f, true);
#include <string>

#include "engine/math/Math.h"
#include "engine/tween/Tween.h"

namespace engine {

class Transform;
class Material;
class Camera;

enum class RotateMode {
  Fast = 0,         // the shortest way, each angle within 180 degrees
  FastBeyond360 = 1, // all the way to the given angles
  LocalAxisAdd = 3,  // adds the angles about the object's own axes
};

// Transform: world and local position, scale, rotation (Euler degrees).
Tween DOMove(Transform* t, const Vector3& to, float duration);
Tween DOMoveX(Transform* t, float to, float duration);
Tween DOMoveY(Transform* t, float to, float duration);
Tween DOMoveZ(Transform* t, float to, float duration);
Tween DOLocalMove(Transform* t, const Vector3& to, float duration);
Tween DOLocalMoveX(Transform* t, float to, float duration);
Tween DOLocalMoveY(Transform* t, float to, float duration);
Tween DOLocalMoveZ(Transform* t, float to, float duration);
Tween DOScale(Transform* t, const Vector3& to, float duration);
Tween DOScale(Transform* t, float to, float duration);
Tween DOScaleX(Transform* t, float to, float duration);
Tween DOScaleY(Transform* t, float to, float duration);
Tween DOScaleZ(Transform* t, float to, float duration);
Tween DORotate(Transform* t, const Vector3& to, float duration, RotateMode mode = RotateMode::Fast);
Tween DOLocalRotate(Transform* t, const Vector3& to, float duration, RotateMode mode = RotateMode::Fast);
// Shakes around the current value and ends on it. vibrato: moves per second;
// randomness: 0..180 degrees of spread of each move's direction; fadeOut
// lets the moves die down towards the end.
Tween DOShakePosition(Transform* t, float duration, const Vector3& strength, int vibrato = 10, float randomness = 90.f,
                      bool fadeOut = true);
Tween DOShakePosition(Transform* t, float duration, float strength = 1.f, int vibrato = 10, float randomness = 90.f,
                      bool fadeOut = true);
Tween DOShakeScale(Transform* t, float duration, const Vector3& strength, int vibrato = 10, float randomness = 90.f,
                   bool fadeOut = true);
Tween DOShakeScale(Transform* t, float duration, float strength = 1.f, int vibrato = 10, float randomness = 90.f,
                   bool fadeOut = true);
Tween DOShakeRotation(Transform* t, float duration, const Vector3& strength, int vibrato = 10,
                      float randomness = 90.f, bool fadeOut = true);
Tween DOShakeRotation(Transform* t, float duration, float strength = 90.f, int vibrato = 10, float randomness = 90.f,
                      bool fadeOut = true);
// Springs out by punch and back, vibrato times; elasticity 0..1 is how far
// it swings past the start on the way back.
Tween DOPunchPosition(Transform* t, const Vector3& punch, float duration, int vibrato = 10, float elasticity = 1.f);
Tween DOPunchScale(Transform* t, const Vector3& punch, float duration, int vibrato = 10, float elasticity = 1.f);
Tween DOPunchRotation(Transform* t, const Vector3& punch, float duration, int vibrato = 10, float elasticity = 1.f);

// Material: "_Color" (or the named colour), its alpha, a float property.
Tween DOColor(Material* m, const Color& to, float duration);
Tween DOColor(Material* m, const Color& to, const std::string& property, float duration);
Tween DOFade(Material* m, float to, float duration);
Tween DOFade(Material* m, float to, const std::string& property, float duration);
Tween DOFloat(Material* m, float to, const std::string& property, float duration);

// Camera.
Tween DOOrthoSize(Camera* c, float to, float duration);
Tween DOFieldOfView(Camera* c, float to, float duration);

// Kills the target's tweens (completing them first when asked); how many.
int DOKill(const Object* target, bool complete = false);
int DOComplete(const Object* target);
int DOPause(const Object* target);
int DOPlay(const Object* target);
int DORestart(const Object* target);
int DORewind(const Object* target);

}  // namespace engine

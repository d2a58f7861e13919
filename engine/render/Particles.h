#pragma once
// A minimal particle system: particles emitted at a rate while playing, each
// living startLifetime seconds, moving from the object along its up axis at
// startSpeed (with gravity x gravityModifier), drawn by the object's
// ParticleSystemRenderer as squares of startSize facing the camera, tinted
// startColor and fading out over their last fifth of life. Stop ends the
// emission and lets the particles live out; a stopped system with no
// particles left is stopped and not alive. The random spread comes from
// the system's own seeded generator, so a run repeats.
#include <cstdint>
#include <vector>

#include "engine/assets/Serialization.h"
#include "engine/core/Component.h"
#include "engine/math/Math.h"
#include "engine/render/Renderer.h"

namespace engine {

class ParticleSystem : public Component {
 public:
  struct EmissionModule {
    bool enabled = true;
    float rateOverTime = 10.f;
  };
  struct Particle {
    Vector3 position;  // world space
    Vector3 velocity;
    float age = 0.f;
    float lifetime = 1.f;
  };

  float duration = 5.f;
  bool loop = true;
  bool playOnAwake = true;
  float startLifetime = 5.f;
  float startSpeed = 5.f;
  float startSize = 1.f;
  Color startColor = Color::white;
  float gravityModifier = 0.f;
  float spreadAngle = 25.f;  // degrees around the up axis
  int maxParticles = 1000;
  EmissionModule emission;

  void Awake() override;
  void Update() override;

  void Play(bool withChildren = true);
  // Ends the emission; existing particles live out. clear: remove them now.
  void Stop(bool withChildren = true, bool clear = false);
  void Clear(bool withChildren = true);
  void Emit(int count);
  // Advances by t seconds now (the frame does this every Update).
  void Simulate(float t);

  bool isPlaying() const { return playing_; }
  bool isEmitting() const { return playing_ && emission.enabled; }
  bool isStopped() const { return !playing_ && particles_.empty(); }
  // Stopped, and so is every particle system below this object.
  bool IsStopped(bool withChildren) const;
  // Playing or holding particles (here or below, withChildren).
  bool IsAlive(bool withChildren = true) const;
  int particleCount() const { return static_cast<int>(particles_.size()); }
  float time() const { return time_; }
  const std::vector<Particle>& particles() const { return particles_; }

  static void Describe(Fields<ParticleSystem>& f) {
    f.Field("duration", &ParticleSystem::duration)
        .Field("loop", &ParticleSystem::loop)
        .Field("playOnAwake", &ParticleSystem::playOnAwake)
        .Field("startLifetime", &ParticleSystem::startLifetime)
        .Field("startSpeed", &ParticleSystem::startSpeed)
        .Field("startSize", &ParticleSystem::startSize)
        .Field("startColor", &ParticleSystem::startColor)
        .Field("gravityModifier", &ParticleSystem::gravityModifier)
        .Field("maxParticles", &ParticleSystem::maxParticles);
  }

 private:
  template <typename Fn>
  void ForEach(bool withChildren, Fn fn);
  float NextRandom();

  bool playing_ = false;
  float time_ = 0.f;
  float pending_ = 0.f;  // fraction of a particle owed by the rate
  std::uint32_t seed_ = 0x9E3779B9u;
  std::vector<Particle> particles_;
};

// Draws its object's particle system (see above).
class ParticleSystemRenderer : public Renderer {
 public:
  static void Describe(Fields<ParticleSystemRenderer>& f) { DescribeRenderer(f); }
};

// The widths of a trail behind a moving object (kept for effects that
// scale them; the CPU renderer draws no trails).
class TrailRenderer : public Component {
 public:
  float time = 5.f;
  float startWidth = 1.f;
  float endWidth = 1.f;
  static void Describe(Fields<TrailRenderer>& f) {
    f.Field("time", &TrailRenderer::time).Field("startWidth", &TrailRenderer::startWidth).Field("endWidth", &TrailRenderer::endWidth);
  }
};

}  // namespace engine

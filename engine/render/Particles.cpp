/*
 * Runs particles on the CPU: Update passes the frame time to Simulate, which ages and moves the
 * particles, removes expired ones and then, while playing, emits new ones through Emit. Play and
 * Stop only switch the emission side, so existing particles keep moving after a stop. Calls with
 * children go through ForEach or the same component search.
 */
#include "engine/render/Particles.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/physics/Physics.h"

namespace engine {

template <typename Fn>
void ParticleSystem::ForEach(bool withChildren, Fn fn) {
  if (!withChildren) {
    fn(*this);
    return;
  }
  for (ParticleSystem* ps : gameObject()->GetComponentsInChildren<ParticleSystem>(true)) fn(*ps);
}

void ParticleSystem::Awake() {
  if (!GetComponent<ParticleSystemRenderer>()) gameObject()->AddComponent<ParticleSystemRenderer>();
  // Starts this system alone; the others start from their own Awake.
  if (playOnAwake) Play(false);
}

void ParticleSystem::Update() { Simulate(Time::deltaTime()); }

void ParticleSystem::Play(bool withChildren) {
  ForEach(withChildren, [](ParticleSystem& ps) {
    // Playing a system that already plays does not restart its clock.
    if (!ps.playing_) ps.time_ = 0.f;
    ps.playing_ = true;
  });
}

void ParticleSystem::Stop(bool withChildren, bool clear) {
  ForEach(withChildren, [clear](ParticleSystem& ps) {
    ps.playing_ = false;
    ps.pending_ = 0.f;
    if (clear) ps.particles_.clear();
  });
}

void ParticleSystem::Clear(bool withChildren) {
  ForEach(withChildren, [](ParticleSystem& ps) { ps.particles_.clear(); });
}

bool ParticleSystem::IsStopped(bool withChildren) const {
  if (!withChildren) return isStopped();
  for (ParticleSystem* ps : gameObject()->GetComponentsInChildren<ParticleSystem>(true))
    if (!ps->isStopped()) return false;
  return true;
}

bool ParticleSystem::IsAlive(bool withChildren) const {
  if (!withChildren) return playing_ || !particles_.empty();
  for (ParticleSystem* ps : gameObject()->GetComponentsInChildren<ParticleSystem>(true))
    if (ps->playing_ || !ps->particles_.empty()) return true;
  return false;
}

// The low 24 bits fit a float exactly, so the result is at least 0 and always below 1. The seed
// must not be 0, since xorshift would then stay at 0.
float ParticleSystem::NextRandom() {
  // xorshift32: small, and the same sequence every run.
  seed_ ^= seed_ << 13;
  seed_ ^= seed_ >> 17;
  seed_ ^= seed_ << 5;
  return static_cast<float>(seed_ & 0xFFFFFF) / static_cast<float>(0x1000000);
}

// Picks a tilt from the up axis, below spreadAngle, and a turn around it. Works on a stopped
// system too; whatever exceeds maxParticles is dropped, not postponed.
void ParticleSystem::Emit(int count) {
  Transform* t = transform();
  const Vector3 up = t->up();
  const Vector3 side = t->right();
  const Vector3 front = t->forward();
  for (int i = 0; i < count && static_cast<int>(particles_.size()) < maxParticles; ++i) {
    const float tilt = NextRandom() * spreadAngle * Mathf::Deg2Rad;
    const float turn = NextRandom() * 2.f * Mathf::PI;
    const Vector3 dir = up * std::cos(tilt) + (side * std::cos(turn) + front * std::sin(turn)) * std::sin(tilt);
    particles_.push_back({t->position(), dir * startSpeed, 0.f, std::max(startLifetime, 0.f)});
  }
}

void ParticleSystem::Simulate(float dt) {
  // Written this way round so that NaN is refused along with zero and negative steps.
  if (!(dt > 0.f)) return;
  const Vector3 gravity = Physics::gravity() * gravityModifier;
  for (Particle& p : particles_) {
    p.age += dt;
    p.velocity += gravity * dt;
    p.position += p.velocity * dt;
  }
  // Removal comes before emission, which frees room under maxParticles; new particles first move
  // in the next step.
  particles_.erase(std::remove_if(particles_.begin(), particles_.end(),
                                  [](const Particle& p) { return p.age >= p.lifetime; }),
                   particles_.end());
  if (!playing_) return;
  time_ += dt;
  if (emission.enabled && emission.rateOverTime > 0.f) {
    // The fraction carries over: at rate 10 and steps of 0.25 s, the first owes 2.5 and emits 2,
    // the next owes 3 and emits 3.
    pending_ += emission.rateOverTime * dt;
    const int whole = static_cast<int>(std::floor(pending_));
    pending_ -= static_cast<float>(whole);
    Emit(whole);
  }
  if (time_ >= duration) {
    // Keeps the overshoot, so 5.25 with duration 5 becomes 0.25. The lower bound avoids fmod by 0,
    // which gives NaN.
    if (loop) time_ = std::fmod(time_, std::max(duration, 1e-3f));
    else playing_ = false;
  }
}

}  // namespace engine

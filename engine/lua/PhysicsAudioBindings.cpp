// Cameras, ray casts, colliders and audio for scripts.
#include "engine/lua/EngineBindingParts.h"

namespace engine::lua::parts {

// Members whose C++ signature already suits Lua are bound by pointer. Lambdas step in where an
// argument may be left out or a result leaves through an Out parameter. A name bound twice, such
// as Raycast or GetMask, is an overload with a different parameter list.
void BindCameraPhysicsAudio() {
  // The pixel properties are bound with a getter alone, while aspect also has a setter.
  // ResetAspect is bound beside it as the counterpart to assigning aspect.
  Bind<Camera>("engine.Camera")
      .Base<Component>()
      .StaticProperty("main", &Camera::main)
      .StaticProperty("allCameras", &Camera::allCameras)
      .Field("fieldOfView", &Camera::fieldOfView)
      .Field("orthographic", &Camera::orthographic)
      .Field("orthographicSize", &Camera::orthographicSize)
      .Field("nearClipPlane", &Camera::nearClipPlane)
      .Field("farClipPlane", &Camera::farClipPlane)
      .Field("depth", &Camera::depth)
      .Field("cullingMask", &Camera::cullingMask)
      .Field("rect", &Camera::rect)
      .Property("pixelRect", &Camera::pixelRect)
      .Property("pixelWidth", &Camera::pixelWidth)
      .Property("pixelHeight", &Camera::pixelHeight)
      .Property("aspect", &Camera::aspect, &Camera::set_aspect)
      .Method("ResetAspect", &Camera::ResetAspect)
      .Method("WorldToViewportPoint", &Camera::WorldToViewportPoint)
      .Method("WorldToScreenPoint", &Camera::WorldToScreenPoint)
      .Method("ViewportToWorldPoint", &Camera::ViewportToWorldPoint)
      .Method("ScreenToWorldPoint", &Camera::ScreenToWorldPoint)
      .Method("ScreenToViewportPoint", &Camera::ScreenToViewportPoint)
      .Method("ViewportToScreenPoint", &Camera::ViewportToScreenPoint)
      .Method("ViewportPointToRay", &Camera::ViewportPointToRay)
      .Method("ScreenPointToRay", &Camera::ScreenPointToRay);

  // This Raycast asks one collider; Physics.Raycast further down takes a layer mask instead of a
  // target.
  Bind<Collider>("engine.Collider")
      .Base<Component>()
      .Field("isTrigger", &Collider::isTrigger)
      .Method("Raycast", [](Collider& c, const Ray& ray, Out<RaycastHit>& hit, std::optional<float> maxDistance) {
        // The ray is built again from its two parts so that the Ray constructor normalises the
        // direction: a script's direction of (0, 0, 2) goes in as (0, 0, 1). Passing the script's
        // ray straight on would leave its length in the calculation. A missing maxDistance means
        // no limit.
        return c.Raycast(Ray(ray.origin, ray.direction), &hit.value, maxDistance.value_or(Mathf::Infinity));
      });
  Bind<BoxCollider>("engine.BoxCollider")
      .Base<Collider>()
      .Field("center", &BoxCollider::center)
      .Field("size", &BoxCollider::size);
  Bind<SphereCollider>("engine.SphereCollider")
      .Base<Collider>()
      .Field("center", &SphereCollider::center)
      .Field("radius", &SphereCollider::radius);
  Bind<MeshCollider>("engine.MeshCollider").Base<Collider>();

  // A hit is described as a record, a plain value with fields, and not as a bound class. The Out
  // parameters of the Raycast overloads carry one back to the script.
  Record<RaycastHit>("engine.RaycastHit")
      .Field("point", &RaycastHit::point)
      .Field("normal", &RaycastHit::normal)
      .Field("distance", &RaycastHit::distance)
      .Field("collider", &RaycastHit::collider)
      .Field("triangleIndex", &RaycastHit::triangleIndex)
      .Field("textureCoord", &RaycastHit::textureCoord)
      .Field("barycentricCoordinate", &RaycastHit::barycentricCoordinate);

  // A ray from Lua is normalised here, as the Ray constructor does.
  Bind<Physics>("engine.Physics")
      .StaticField("DefaultRaycastLayers", &Physics::DefaultRaycastLayers)
      .StaticField("AllLayers", &Physics::AllLayers)
      .StaticMethod("Raycast",
                    [](const Ray& ray, Out<RaycastHit>& hit, std::optional<float> maxDistance,
                       std::optional<int> layerMask) {
                      // The default mask ~0 has every bit set, so leaving out layerMask filters
                      // out no layer. The optional arguments are positional, so a script that
                      // wants a mask has to fill the maxDistance place as well.
                      return Physics::Raycast(Ray(ray.origin, ray.direction), &hit.value,
                                              maxDistance.value_or(Mathf::Infinity), layerMask.value_or(~0));
                    })
      .StaticMethod("Raycast",
                    [](Vector3 origin, Vector3 direction, Out<RaycastHit>& hit, std::optional<float> maxDistance,
                       std::optional<int> layerMask) {
                      // Origin and direction are handed over as they came, with no Ray built in
                      // this overload. The defaults are the same as in the ray form, so both
                      // answer alike when the distance and mask are left out.
                      return Physics::Raycast(origin, direction, &hit.value, maxDistance.value_or(Mathf::Infinity),
                                              layerMask.value_or(~0));
                    })
      .StaticMethod("RaycastAll",
                    [](const Ray& ray, std::optional<float> maxDistance, std::optional<int> layerMask) {
                      // There is no Out parameter here: the hits are the return value. The ray is
                      // rebuilt for the same reason as in Raycast.
                      return Physics::RaycastAll(Ray(ray.origin, ray.direction), maxDistance.value_or(Mathf::Infinity),
                                                 layerMask.value_or(~0));
                    })
      .StaticMethod("RaycastAll", [](Vector3 origin, Vector3 direction, std::optional<float> maxDistance,
                                     std::optional<int> layerMask) {
        // Keep these defaults in step with the ray form above, or the two overloads would search
        // different ranges for the same short call.
        return Physics::RaycastAll(origin, direction, maxDistance.value_or(Mathf::Infinity), layerMask.value_or(~0));
      });

  // GetMask comes in two forms, one taking a list of names and one taking one to four separate
  // names. More than four need the list form.
  Bind<LayerMask>("engine.LayerMask")
      .StaticMethod("NameToLayer", &LayerMask::NameToLayer)
      .StaticMethod("LayerToName", &LayerMask::LayerToName)
      .StaticMethod("GetMask", [](const std::vector<std::string>& names) { return LayerMask::GetMask(names); })
      .StaticMethod("GetMask", [](const std::string& a, std::optional<std::string> b, std::optional<std::string> c,
                                  std::optional<std::string> d) {
        // The first name is required, so the list is never empty.
        std::vector<std::string> names{a};
        // The loop walks pointers to the optionals, which spares copying the strings into the
        // braces. An empty one is skipped and does not end the loop: with a and c given and b
        // empty, the names are {a, c}.
        for (auto* n : {&b, &c, &d})
          if (*n) names.push_back(**n);
        return LayerMask::GetMask(names);
      });

  // The four properties have getters alone; a script picks channels and frequency when it calls
  // Create.
  Bind<AudioClip>("engine.AudioClip")
      .Base<Asset>()
      .Property("length", &AudioClip::length)
      .Property("samples", &AudioClip::samples)
      .Property("channels", &AudioClip::channels)
      .Property("frequency", &AudioClip::frequency)
      .StaticMethod("Create", [](const std::string& name, float lengthSeconds, std::optional<int> channels,
                                 std::optional<int> frequency) {
        // With only a name and a length, the clip gets one channel at 44100 samples per second;
        // two seconds at that rate are 88200 samples.
        return AudioClip::Create(name, lengthSeconds, channels.value_or(1), frequency.value_or(44100));
      });
  // Play is bound once without and once with a delay, and the lambdas spell out the two calls,
  // which a single member pointer could not cover. PlayOneShot without a scale uses 1.
  Bind<AudioSource>("engine.AudioSource")
      .Base<Component>()
      .Property("clip", &AudioSource::clip, &AudioSource::set_clip)
      .Property("volume", &AudioSource::volume, &AudioSource::set_volume)
      .Property("pitch", &AudioSource::pitch, &AudioSource::set_pitch)
      .Property("loop", &AudioSource::loop, &AudioSource::set_loop)
      .Property("mute", &AudioSource::mute, &AudioSource::set_mute)
      .Property("playOnAwake", &AudioSource::playOnAwake, &AudioSource::set_playOnAwake)
      .Property("isPlaying", &AudioSource::isPlaying)
      .Property("time", &AudioSource::time, &AudioSource::set_time)
      .Method("Play", [](AudioSource& s) { s.Play(); })
      .Method("Play", [](AudioSource& s, float delay) { s.Play(delay); })
      .Method("PlayDelayed", &AudioSource::PlayDelayed)
      .Method("PlayOneShot", [](AudioSource& s, const std::shared_ptr<AudioClip>& clip, std::optional<float> scale) {
        s.PlayOneShot(clip, scale.value_or(1.f));
      })
      .Method("Stop", &AudioSource::Stop)
      .Method("Pause", &AudioSource::Pause)
      .Method("UnPause", &AudioSource::UnPause);
  // The volume is a static property, so scripts set it on the class, not on one listener.
  Bind<AudioListener>("engine.AudioListener")
      .Base<Component>()
      .StaticProperty("volume", &AudioListener::volume, &AudioListener::set_volume);
}

}  // namespace engine::lua::parts

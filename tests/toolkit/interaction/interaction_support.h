#pragma once
// A world for the scene listeners: the pointer test world (event system,
// a 200 x 100 overlay canvas), an orthographic main camera showing 20 x 10
// world units (0.1 unit a pixel, the screen centre at the origin), objects
// placed by world position, and a component noting the messages it gets.
#include <any>
#include <string>
#include <vector>

#include "../../core/pointer_support.h"
#include "engine/core/Transform.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics2D.h"
#include "engine/render/Camera.h"
#include "toolkit/interaction/ColliderEvents.h"
#include "toolkit/interaction/InputTool.h"

namespace interaction_support {

// Notes "Object:Message" for each message it is told to hear.
class Recorder : public engine::Component {
 public:
  std::vector<std::string>* log = nullptr;
  std::vector<std::any> args;
  void Hear(std::initializer_list<const char*> messages) {
    for (const char* m : messages) {
      std::string name = m;
      OnMessage(name, [this, name](const std::any& arg) {
        args.push_back(arg);
        if (log) log->push_back(gameObject()->name() + ":" + name);
      });
    }
  }
};

class SceneTest : public pointer_support::PointerTest {
 protected:
  void SetUp() override {
    PointerTest::SetUp();
    InputTool::isOnUI = false;
    auto* go = engine::GameObject::Create("Main Camera");
    go->tag = "MainCamera";
    go->transform()->set_position({0, 0, -10});
    camera = go->AddComponent<engine::Camera>();
    camera->orthographic = true;
    camera->orthographicSize = 5.f;
  }
  void TearDown() override {
    InputTool::isOnUI = false;
    ColliderEventTriggerListener::mChecker = nullptr;
    PointerTest::TearDown();
  }
  // The screen pixel of a world point on the z = 0 plane.
  static engine::Vector2 Screen(float x, float y) { return {100.f + x * 10.f, 50.f + y * 10.f}; }
  engine::GameObject* Object(const char* name, engine::Vector3 at) {
    auto* go = engine::GameObject::Create(name);
    go->transform()->set_position(at);
    return go;
  }
  engine::GameObject* Box3D(const char* name, engine::Vector3 at) {
    auto* go = Object(name, at);
    go->AddComponent<engine::BoxCollider>()->size = {2, 2, 2};
    return go;
  }
  engine::GameObject* Box2D(const char* name, engine::Vector3 at, engine::Vector2 size = {2, 2}) {
    auto* go = Object(name, at);
    go->AddComponent<engine::BoxCollider2D>()->size = size;
    return go;
  }
  Recorder* Listen(engine::GameObject* go, std::initializer_list<const char*> messages) {
    auto* r = go->AddComponent<Recorder>();
    r->log = &log;
    r->Hear(messages);
    return r;
  }
  std::vector<std::string> log;
  engine::Camera* camera = nullptr;
};

}  // namespace interaction_support

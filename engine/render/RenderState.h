#pragma once
// Render layer internal: the state immediate-mode drawing shares (active
// target, matrices, names already warned about). World::Reset drops it.
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Object.h"
#include "engine/math/Math.h"
#include "engine/math/Matrix4x4.h"

namespace engine {
class Material;
class RenderTexture;
}

namespace engine::render_state {

struct RenderState {
  Ref<RenderTexture> active;
  Matrix4x4 projection = Matrix4x4::identity;
  Matrix4x4 modelview = Matrix4x4::identity;
  std::vector<std::pair<Matrix4x4, Matrix4x4>> stack;  // (projection, modelview)
  std::set<std::string> warned;  // one warning per missing shader or bad value
  // Immediate-mode geometry between GL::Begin and GL::End.
  struct ImmediateVertex {
    Vector3 position;
    Vector2 uv;
    Color color;
  };
  int mode = -1;  // -1: outside Begin/End
  std::vector<ImmediateVertex> vertices;
  Color color = Color::white;
  Vector2 uv;
  const Material* pass = nullptr;  // set by Material::SetPass
};

RenderState& State();
// Logs the warning the first time key is seen in this world.
void WarnOnce(const std::string& key, const std::string& message);

}  // namespace engine::render_state

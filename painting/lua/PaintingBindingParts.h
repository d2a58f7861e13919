/*
 * Gathers the headers, short type names and part declarations that the painting binding sources
 * share, so that each needs only this include. RegisterPaintingBindings calls the parts in the
 * order in which they are declared below.
 */
#pragma once
// The painting subsystem's script bindings, registered in parts (one file
// each, to keep each compile small) by RegisterPaintingBindings; what the
// parts share.
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/Log.h"
#include "engine/lua/EngineBindings.h"
#include "engine/lua/Lua.h"
#include "engine/physics/Ray.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Shader.h"
#include "engine/render/Texture.h"
#include "engine/render/Texture2D.h"
#include "painting/BucketPainter.h"
#include "painting/DrawingBoard.h"
#include "painting/GlitterLinePainter.h"
#include "painting/GlowLinePainter.h"
#include "painting/ImageLinePainter.h"
#include "painting/LinePainter.h"
#include "painting/MoreLinePainter.h"
#include "painting/SprayPainter.h"
#include "painting/Texture2DIO.h"
#include "painting/TexturePainterManager.h"

namespace painting_parts {

namespace lua = engine::lua;
using engine::Camera;
using engine::Color;
using engine::Material;
using engine::RenderTexture;
using engine::Shader;
using engine::Texture;
using engine::Texture2D;
using engine::Vector2;
using engine::Vector3;
using SkeletonPainter::TexturePainter;
using SkeletonPainter::TexturePainterManager;
using OptCamera = std::optional<Camera*>;

// Goes first among the parts, since the later ones take textures, render textures and shaders as
// arguments or properties.
void BindRenderClasses();
void BindTexture2DIO();
void BindPainters();
// Binds TexturePainterManager, whose presence in the registry tells RegisterPaintingBindings that
// the set has been registered.
void BindFront();
void BindDrawingBoard();

}  // namespace painting_parts

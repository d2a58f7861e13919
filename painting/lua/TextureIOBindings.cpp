// Reading, writing and scaling textures for scripts.
#include "painting/lua/PaintingBindingParts.h"

namespace painting_parts {

// The functions that work on textures take raw pointers. Each lambda holds its shared_ptr
// arguments for the length of the call and passes on get(), so the textures stay alive meanwhile
// and no ownership changes hands.
void BindTexture2DIO() {
  using IO = ::Texture2DIO;
  // LOW_ALPHA is given a getter and no setter, so scripts can read it but not change it.
  lua::Bind<IO>("Texture2DIO")
      .StaticProperty("LOW_ALPHA", [] { return IO::LOW_ALPHA; })
      // Raises a Lua error when the folder cannot be made or the file written.
      .StaticMethod("SaveTexture",
                    [](std::shared_ptr<Texture2D> t, const std::string& url) { IO::SaveTexture(t.get(), url); })
      .StaticMethod("LoadTexture2DByIO", &IO::LoadTexture2DByIO)
      .StaticMethod("RenderTextureToTexture2D",
                    [](std::shared_ptr<RenderTexture> rt, std::optional<engine::TextureFormat> format) {
                      // A missing format means RGBA32, the same default as for
                      // engine.Texture2D.new.
                      return IO::RenderTextureToTexture2D(rt.get(), format.value_or(engine::TextureFormat::RGBA32));
                    })
      .StaticMethod("RenderingTexture2D", [](std::shared_ptr<Texture> t,
                                             std::shared_ptr<RenderTexture> rt) { IO::RenderingTexture2D(t.get(), rt.get()); })
      .StaticMethod("ZoomTexture2D",
                    [](std::shared_ptr<Texture2D> src, float scale) { return IO::ZoomTexture2D(src.get(), scale); })
      .StaticMethod("FixTransparency", [](std::shared_ptr<Texture2D> t) { return IO::FixTransparency(t.get()); })
      .StaticMethod("ClipRenderTextureToTexture2D",
                    [](std::shared_ptr<RenderTexture> rt, engine::Rect rect, std::optional<bool> isTransparent) {
                      // Leaving out the last argument asks for a clip with isTransparent false.
                      return IO::ClipRenderTextureToTexture2D(rt.get(), rect, isTransparent.value_or(false));
                    })
      .StaticMethod("ReadAllTexture2DPath", &IO::ReadAllTexture2DPath)
      .StaticMethod("DeleteFile", &IO::DeleteFile);
}

}  // namespace painting_parts

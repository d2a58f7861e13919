// Texture file utilities: saving and loading drawings, read-back and copies
// between textures and render textures, scaling, clipping, the PNG listing,
// deleting, and the transparency bleed. Real files in the test's folder.
#include "painting/Texture2DIO.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Files.h"
#include "engine/render/GL.h"
#include "engine/render/Graphics.h"
#include "engine/testing/WorldTest.h"

namespace texture2dio_test {

namespace fs = std::filesystem;
using engine::Color32;
using engine::Rect;
using engine::RenderTexture;
using engine::Texture2D;
using engine::TextureFormat;
using engine::LogType;
using engine::testing::LogCapture;

// Alpha is random too, so a copy that loses or alters it is noticed. The distribution works on int
// because the standard does not allow it on 8-bit types. Its output may differ between standard
// libraries, so tests compare against the generated texture and not against fixed numbers.
std::vector<Color32> RandomPixels(std::mt19937& rng, std::size_t n) {
  std::uniform_int_distribution<int> byte(0, 255);
  std::vector<Color32> px(n);
  for (auto& c : px)
    c = {static_cast<std::uint8_t>(byte(rng)), static_cast<std::uint8_t>(byte(rng)),
         static_cast<std::uint8_t>(byte(rng)), static_cast<std::uint8_t>(byte(rng))};
  return px;
}

// The same seed gives the same picture within one build; the tests pass different seeds where they
// need different pictures. The sizes are widened before the multiplication, so the pixel count is
// not computed in int.
std::shared_ptr<Texture2D> RandomTexture(int w, int h, unsigned seed) {
  std::mt19937 rng(seed);
  auto t = std::make_shared<Texture2D>(w, h);
  t->SetPixels32(RandomPixels(rng, static_cast<std::size_t>(w) * static_cast<std::size_t>(h)));
  return t;
}

// Bottom-left pixel arrays of a few pixels, one Color32 each.
std::shared_ptr<Texture2D> Row(const std::vector<Color32>& pixels, int width) {
  // The height follows from the count, which must be a multiple of a non-zero width: four pixels
  // at width 2 make a 2 x 2 texture.
  auto t = std::make_shared<Texture2D>(width, static_cast<int>(pixels.size()) / width);
  t->SetPixels32(pixels);
  return t;
}

// Copies the pixels in storage order, so two textures of the same size can be compared whole.
// begin and end come from two separate calls, which works because pixelData gives a view of the
// texture's own storage and not a fresh copy.
std::vector<Color32> TopDown(const engine::Texture& t) { return {t.pixelData().begin(), t.pixelData().end()}; }

// Makes the folder first, since opening a file for writing does not create one. The stream is a
// temporary that closes at the end of its statement, so the file is complete on return. An empty
// vector gives a file of zero bytes, which the load failures use.
void WriteBytes(const fs::path& p, const std::vector<std::uint8_t>& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                           static_cast<std::streamsize>(bytes.size()));
}

// The fixture has the same name as the class under test and hides it inside this namespace, so the
// alias IO below has to name the global one with a leading "::".
class Texture2DIO : public engine::testing::WorldTest {
 protected:
  // The same string goes to the calls and into the expected log lines and error texts, so the two
  // match character by character.
  std::string Path(const std::string& relative) const { return (temp / relative).string(); }
};

using IO = ::Texture2DIO;

// ---------------------------------------------------------------- save and load

TEST_F(Texture2DIO, SaveCreatesTheFolderAndOverwrites) {
  auto first = RandomTexture(5, 4, 1);
  const std::string url = Path("a/b/c.png");
  // The folder must be absent beforehand, or the save would prove nothing about creating it.
  ASSERT_FALSE(fs::exists(temp / "a"));
  LogCapture log;
  IO::SaveTexture(first.get(), url);
  ASSERT_TRUE(fs::is_regular_file(url));
  EXPECT_TRUE(log.Contains("Save Texture2D: " + url));
  // The file must hold exactly what EncodeToPNG gives, byte for byte.
  EXPECT_EQ(*engine::ReadFileBytes(url), first->EncodeToPNG());

  auto second = RandomTexture(3, 2, 2);
  IO::SaveTexture(second.get(), url);
  // The second picture is smaller, 3 x 2 after 5 x 4. Any tail of the first file left behind would
  // break the comparison. The loop then checks that no other file, such as a temporary one, stays
  // in the folder.
  EXPECT_EQ(*engine::ReadFileBytes(url), second->EncodeToPNG());
  for (auto& entry : fs::directory_iterator(temp / "a/b")) EXPECT_EQ(entry.path().filename(), "c.png");
}

TEST_F(Texture2DIO, SaveFailsWhenTheFolderCannotBeMade) {
  // A regular file stands where a parent folder is needed, so "file/sub" cannot be created.
  std::ofstream(temp / "file") << "in the way";
  auto t = RandomTexture(2, 2, 3);
  const std::string url = Path("file/sub/x.png");
  try {
    IO::SaveTexture(t.get(), url);
    // Reached only when the save returns normally. An exception of another type is not caught here
    // and fails the test as well.
    FAIL() << "no error";
  } catch (const DirectoryNotFoundError& e) {
    // The message names the folder that could not be made, without the file name.
    EXPECT_EQ(std::string(e.what()), "Create " + Path("file/sub") + " fail!!");
  }
  EXPECT_FALSE(fs::exists(url));
}

TEST_F(Texture2DIO, SaveWithoutAFolderWritesInTheWorkingFolder) {
  const fs::path before = fs::current_path();
  // "plain.png" has no folder part, so there is nothing to create. The working folder belongs to
  // the whole process and is put back before the check, which looks under temp instead.
  fs::current_path(temp);
  auto t = RandomTexture(2, 2, 4);
  IO::SaveTexture(t.get(), "plain.png");
  fs::current_path(before);
  EXPECT_TRUE(fs::is_regular_file(temp / "plain.png"));
}

TEST_F(Texture2DIO, SaveOfNothingWritesNothing) {
  LogCapture log;
  IO::SaveTexture(nullptr, Path("x/none.png"));
  auto dead = RandomTexture(2, 2, 5);
  // The shared pointer still holds the object after this call, so dead.get() is not null although
  // the texture is destroyed. Testing the pointer for null alone would let it through.
  engine::DestroyImmediate(dead.get());
  IO::SaveTexture(dead.get(), Path("x/none.png"));
  Texture2D empty(0, 0);
  IO::SaveTexture(&empty, Path("x/none.png"));
  EXPECT_FALSE(fs::exists(Path("x/none.png")));
  // One error each for the null pointer, the destroyed texture and the 0 x 0 texture; none of them
  // throws.
  EXPECT_EQ(log.Count(LogType::Error), 3);
}

TEST_F(Texture2DIO, SavedDrawingsLoadBackExactly) {
  // PNG is lossless, so all four channels must come back unchanged. 17 x 9 has different odd
  // sides, so swapped axes or an assumed even row length would show.
  auto drawing = RandomTexture(17, 9, 6);
  const std::string url = Path("drawings/cat.png");
  IO::SaveTexture(drawing.get(), url);
  LogCapture log;
  auto loaded = IO::LoadTexture2DByIO(url);
  ASSERT_TRUE(loaded);
  EXPECT_TRUE(log.Contains("Load Texture2D: " + url));
  // The name is the file name without its folder and extension.
  EXPECT_EQ(loaded->name(), "cat");
  EXPECT_EQ(loaded->width(), 17);
  EXPECT_EQ(loaded->height(), 9);
  EXPECT_EQ(loaded->format(), TextureFormat::RGBA32);
  EXPECT_FALSE(loaded->mipChain());
  EXPECT_TRUE(loaded->linear());
  EXPECT_EQ(loaded->wrapMode(), engine::TextureWrapMode::Clamp);
  EXPECT_EQ(loaded->GetPixels32(), drawing->GetPixels32());
}

TEST_F(Texture2DIO, LoadsJpegFiles) {
  auto pic = RandomTexture(8, 8, 7);
  WriteBytes(temp / "photo.jpg", pic->EncodeToJPG(90));
  auto loaded = IO::LoadTexture2DByIO(Path("photo.jpg"));
  ASSERT_TRUE(loaded);
  // JPEG has no alpha channel, hence RGB24. It is also lossy, so size, name and format are checked
  // but not the pixels.
  EXPECT_EQ(loaded->format(), TextureFormat::RGB24);
  EXPECT_EQ(loaded->name(), "photo");
  EXPECT_EQ(loaded->width(), 8);
}

TEST_F(Texture2DIO, LoadFailures) {
  LogCapture log;
  EXPECT_FALSE(IO::LoadTexture2DByIO(Path("missing.png")));
  EXPECT_TRUE(log.Contains("Load " + Path("missing.png") + " fail!"));
  // The path exists and ends in .png but is a folder; it must fail with the same message as a path
  // that does not exist.
  fs::create_directories(temp / "folder.png");
  EXPECT_FALSE(IO::LoadTexture2DByIO(Path("folder.png")));
  EXPECT_TRUE(log.Contains("Load " + Path("folder.png") + " fail!"));
  // Drops the two messages above, so the later check for an empty log covers just the files that
  // follow.
  log.Clear();

  // Undecodable files and single pixels give nothing, and say nothing.
  WriteBytes(temp / "one.png", Texture2D(1, 1).EncodeToPNG());
  WriteBytes(temp / "junk.png", {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'});
  // The first half of a valid PNG: its start looks right, but the image data breaks off.
  auto half = Texture2D(4, 4).EncodeToPNG();
  half.resize(half.size() / 2);
  WriteBytes(temp / "half.png", half);
  WriteBytes(temp / "empty.png", {});
  for (const char* name : {"one.png", "junk.png", "half.png", "empty.png"})
    EXPECT_FALSE(IO::LoadTexture2DByIO(Path(name))) << name;
  EXPECT_TRUE(log.lines().empty());
  // Two pixels are enough.
  WriteBytes(temp / "two.png", Texture2D(2, 1).EncodeToPNG());
  // 2 x 1 loads while 1 x 1 above does not, which fixes the limit at a single pixel.
  EXPECT_TRUE(IO::LoadTexture2DByIO(Path("two.png")));
}

// ---------------------------------------------------------------- render textures

TEST_F(Texture2DIO, RenderTextureReadBackRestoresTheActiveTarget) {
  auto pic = RandomTexture(6, 4, 8);
  auto rt = std::make_shared<RenderTexture>(6, 4, 0);
  // Source and target have the same size, so each pixel lands on its counterpart and the copy is
  // exact.
  IO::RenderingTexture2D(pic.get(), rt.get());
  EXPECT_EQ(TopDown(*rt), TopDown(*pic));

  // An unrelated target is made active first. Reading back must leave this one active, and not rt
  // or none.
  auto other = std::make_shared<RenderTexture>(1, 1, 0);
  RenderTexture::set_active(other.get());
  auto back = IO::RenderTextureToTexture2D(rt.get());
  ASSERT_TRUE(back);
  EXPECT_EQ(RenderTexture::active(), other.get());
  EXPECT_EQ(back->format(), TextureFormat::RGBA32);
  EXPECT_FALSE(back->mipChain());
  EXPECT_EQ(back->GetPixels32(), pic->GetPixels32());

  // RGB24 stores no alpha, so every pixel reads back as 255 even though the source's alpha is
  // random.
  auto opaque = IO::RenderTextureToTexture2D(rt.get(), TextureFormat::RGB24);
  ASSERT_TRUE(opaque);
  for (Color32 c : opaque->GetPixels32()) EXPECT_EQ(c.a, 255);

  LogCapture log;
  EXPECT_FALSE(IO::RenderTextureToTexture2D(nullptr));
  // A null render texture gives nothing and logs nothing here, whereas the clip further down logs
  // an error for it.
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(Texture2DIO, RenderingScalesToTheWholeTarget) {
  auto pic = Row({{0, 0, 0, 255}, {255, 255, 255, 255}}, 2);
  auto rt = std::make_shared<RenderTexture>(4, 1, 0);
  IO::RenderingTexture2D(pic.get(), rt.get());
  // The four target centres fall at 0.25, 0.75, 1.25 and 1.75 source pixels, and the source
  // centres at 0.5 and 1.5. The outer two clamp to black and white. The inner two blend a quarter
  // and three quarters of 255: 63.75 rounds to 64 and 191.25 to 191.
  EXPECT_EQ(TopDown(*rt),
            (std::vector<Color32>{{0, 0, 0, 255}, {64, 64, 64, 255}, {191, 191, 191, 255}, {255, 255, 255, 255}}));
}

TEST_F(Texture2DIO, ClipCutsARectangleFromTheBottomLeft) {
  auto pic = RandomTexture(200, 120, 10);
  auto rt = std::make_shared<RenderTexture>(200, 120, 0);
  IO::RenderingTexture2D(pic.get(), rt.get());
  auto other = std::make_shared<RenderTexture>(1, 1, 0);
  RenderTexture::set_active(other.get());

  // The position is counted from the bottom left, and the size drops its fraction: 100.9 x 30.2
  // gives 100 x 30.
  auto clip = IO::ClipRenderTextureToTexture2D(rt.get(), Rect(10, 5, 100.9f, 30.2f));
  ASSERT_TRUE(clip);
  EXPECT_EQ(clip->width(), 100);
  EXPECT_EQ(clip->height(), 30);
  EXPECT_EQ(clip->format(), TextureFormat::RGB24);
  EXPECT_FALSE(clip->mipChain());
  EXPECT_EQ(RenderTexture::active(), nullptr) << "the earlier target is not restored";
  for (int y = 0; y < 30; y += 7)
    for (int x = 0; x < 100; x += 9) {
      // Clip pixel (9, 7) is source pixel (10 + 9, 5 + 7) = (19, 12). The steps of 9 and 7 take a
      // sample of the area to keep the test short.
      Color32 expected = pic->GetPixel(10 + x, 5 + y);
      // The default clip is RGB24, so the source's alpha is lost and reads as 255.
      expected.a = 255;
      ASSERT_EQ(Color32(clip->GetPixel(x, y)), expected) << x << ", " << y;
    }

  // The last argument asks for an alpha channel: the clip becomes ARGB32 and the pixel must match
  // with its own alpha.
  auto clear = IO::ClipRenderTextureToTexture2D(rt.get(), Rect(0, 0, 3, 2), true);
  ASSERT_TRUE(clear);
  EXPECT_EQ(clear->format(), TextureFormat::ARGB32);
  EXPECT_EQ(clear->GetPixel(2, 1), pic->GetPixel(2, 1)) << "alpha kept";
}

TEST_F(Texture2DIO, ClipFailures) {
  LogCapture log;
  EXPECT_FALSE(IO::ClipRenderTextureToTexture2D(nullptr, Rect(0, 0, 4, 4)));
  EXPECT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0].message, "Clip RenderTexture: Texture is Null!");
  EXPECT_EQ(log.lines()[0].type, LogType::Error);
  auto rt = std::make_shared<RenderTexture>(4, 4, 0);
  // A width of 0.9 truncates to 0, and the others are a negative height, a NaN width and a width
  // of 1e9. Each is refused with one warning, while the null texture above is an error.
  for (Rect r : {Rect(0, 0, 0.9f, 4), Rect(0, 0, 4, -2), Rect(0, 0, std::numeric_limits<float>::quiet_NaN(), 4),
                 Rect(0, 0, 1e9f, 4)})
    EXPECT_FALSE(IO::ClipRenderTextureToTexture2D(rt.get(), r));
  EXPECT_EQ(log.Count(LogType::Warning), 4);
}

// ---------------------------------------------------------------- zoom

TEST_F(Texture2DIO, ZoomHalvesAndDoubles) {
  auto src = RandomTexture(100, 50, 11);
  auto half = IO::ZoomTexture2D(src.get(), 0.5f);
  ASSERT_TRUE(half);
  EXPECT_EQ(half->width(), 50);
  EXPECT_EQ(half->height(), 25);
  EXPECT_EQ(half->format(), src->format());
  EXPECT_FALSE(half->mipChain());
  // Each pixel is the source sampled at (x / 50, y / 25).
  for (int y = 0; y < 25; y += 6)
    for (int x = 0; x < 50; x += 7)
      EXPECT_EQ(Color32(half->GetPixel(x, y)), Color32(src->GetPixelBilinear(x / 50.0f, y / 25.0f))) << x << "," << y;

  auto rgb = std::make_shared<Texture2D>(3, 3, TextureFormat::RGB24, true);
  auto big = IO::ZoomTexture2D(rgb.get(), 2.5f);
  ASSERT_TRUE(big);
  // 3 * 2.5 = 7.5 is truncated to 7. The source's format carries over to the result.
  EXPECT_EQ(big->width(), 7);
  EXPECT_EQ(big->format(), TextureFormat::RGB24);
}

TEST_F(Texture2DIO, ZoomByAboutOneIsAnExactCopy) {
  auto src = RandomTexture(100, 50, 12);
  // Scales this close to 1 must count as 1: 100 * 0.999995 = 99.9995 would otherwise truncate to a
  // width of 99. The result is still a new texture, not the source itself.
  for (float scale : {1.0f, 1.000001f, 0.999995f}) {
    auto copy = IO::ZoomTexture2D(src.get(), scale);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->width(), 100);
    EXPECT_EQ(copy->GetPixels32(), src->GetPixels32()) << scale;
    EXPECT_NE(copy.get(), src.get());
  }
}

TEST_F(Texture2DIO, ZoomRefusesScalesWithoutPixels) {
  auto src = RandomTexture(100, 50, 13);
  LogCapture log;
  // Scale 0.001 turns 100 x 50 into 0.1 x 0.05, which truncates to nothing. Scale 100 would ask
  // for 10000 x 5000 and is refused too. Each of the five gives one warning, counted before the
  // call with null.
  for (float scale : {0.0f, -2.0f, std::numeric_limits<float>::quiet_NaN(), 0.001f, 100.0f})
    EXPECT_FALSE(IO::ZoomTexture2D(src.get(), scale)) << scale;
  EXPECT_EQ(log.Count(LogType::Warning), 5);
  EXPECT_FALSE(IO::ZoomTexture2D(nullptr, 2.0f));
}

// ---------------------------------------------------------------- transparency

TEST_F(Texture2DIO, FixTransparencyBleedsAlongTheRow) {
  const Color32 red{255, 0, 0, 255}, none{};
  // The row is a temporary that is gone after this statement, so the result has to own its pixels.
  auto fixed = IO::FixTransparency(Row({red, none, none}, 3).get());
  ASSERT_TRUE(fixed);
  // The colour spreads into the empty pixels but their alpha stays 0: the picture looks the same,
  // while filtering at its edge no longer mixes in black.
  EXPECT_EQ(fixed->GetPixels32(), (std::vector<Color32>{red, {255, 0, 0, 0}, {255, 0, 0, 0}}));
  EXPECT_EQ(fixed->format(), TextureFormat::RGBA32);
  EXPECT_TRUE(fixed->mipChain());
}

TEST_F(Texture2DIO, FixTransparencyAveragesAndStopsAfterFourSteps) {
  const Color32 none{};
  struct Case {
    std::vector<Color32> pixels;
    int width;
    std::vector<Color32> expected;
    const char* what;
  };
  // Averages truncate: (255 + 0) / 2 = 127.5 gives 127. Colour moves one pixel per step, so in the
  // six-pixel row indices 1 to 4 are filled and index 5 stays empty. Alpha alone decides what is
  // empty: {7, 7, 7, 0} has a colour of its own and is still replaced.
  const Case cases[] = {
      {{{255, 0, 0, 255}, none, {0, 0, 254, 255}}, 3, {{255, 0, 0, 255}, {127, 0, 127, 0}, {0, 0, 254, 255}},
       "two neighbours, averaged and truncated"},
      {{{9, 9, 9, 255}, none, none, none, none, none}, 6,
       {{9, 9, 9, 255}, {9, 9, 9, 0}, {9, 9, 9, 0}, {9, 9, 9, 0}, {9, 9, 9, 0}, none}, "four steps, not five"},
      // 2 wide: (0) opaque, then the first pixel of the next row takes the last of the row before.
      {{none, {40, 50, 60, 255}, none, none}, 2, {{40, 50, 60, 0}, {40, 50, 60, 255}, {40, 50, 60, 0}, {40, 50, 60, 0}},
       "neighbours in the flat row order"},
      {{{1, 2, 3, 1}, {7, 7, 7, 0}}, 2, {{1, 2, 3, 1}, {1, 2, 3, 0}}, "alpha 1 counts as filled"},
      {{none, none}, 2, {none, none}, "nothing to bleed"},
  };
  for (const Case& c : cases) {
    auto fixed = IO::FixTransparency(Row(c.pixels, c.width).get());
    ASSERT_TRUE(fixed) << c.what;
    EXPECT_EQ(fixed->GetPixels32(), c.expected) << c.what;
  }
}

TEST_F(Texture2DIO, FixTransparencyKeepsTheNameAndRefusesNothing) {
  auto t = Row({{1, 1, 1, 255}, {}}, 2);
  t->set_name("drawing");
  EXPECT_EQ(IO::FixTransparency(t.get())->name(), "drawing");
  LogCapture log;
  EXPECT_FALSE(IO::FixTransparency(nullptr));
  EXPECT_EQ(log.Count(LogType::Error), 1);
}

// ---------------------------------------------------------------- files

TEST_F(Texture2DIO, ListsOnlyThePngFilesOfTheFolder) {
  // The near misses are another format, an upper-case extension, an extension that merely starts
  // with .png, and a PNG one folder down. The folder named folder.png, made next, must be skipped
  // as well.
  for (const char* name : {"a.png", "b.jpg", "c.png", "d.PNG", "e.pngx", "sub/f.png"}) {
    fs::create_directories((temp / "pics" / name).parent_path());
    std::ofstream(temp / "pics" / name) << "x";
  }
  fs::create_directories(temp / "pics/folder.png");
  auto paths = IO::ReadAllTexture2DPath(Path("pics"));
  // The order of a directory listing is not specified, so both sides are compared sorted.
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths, (std::vector<std::string>{Path("pics/a.png"), Path("pics/c.png")}));
  EXPECT_TRUE(IO::ReadAllTexture2DPath(Path("nowhere")).empty());
  // A path that does not exist and a path that is a file both give an empty list and no exception.
  EXPECT_TRUE(IO::ReadAllTexture2DPath(Path("pics/a.png")).empty());
}

TEST_F(Texture2DIO, DeleteFile) {
  std::ofstream(temp / "old.png") << "x";
  IO::DeleteFile(Path("old.png"));
  EXPECT_FALSE(fs::exists(temp / "old.png"));
  // Deleting a file that is already gone is not an error.
  EXPECT_NO_THROW(IO::DeleteFile(Path("old.png")));
  fs::create_directories(temp / "keep");
  // The folder is empty, and std::filesystem::remove would delete an empty folder, so DeleteFile
  // has to turn folders away itself.
  EXPECT_THROW(IO::DeleteFile(Path("keep")), fs::filesystem_error);
  EXPECT_TRUE(fs::is_directory(temp / "keep"));
}

}  // namespace texture2dio_test

#include "frontend/png_file.h"

#include <gtest/gtest.h>
#include <png.h>

#include <bit>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "frontend/commands.h"
#include "frontend/console_font.h"
#include "harness/test_pc.h"
#include "world/standard_programs.h"

namespace frontend {
namespace {

using Rgb = std::array<uint8_t, 3>;
constexpr Rgb kBlack = {0, 0, 0};
constexpr Rgb kBrown = {0xAA, 0x55, 0x00};
constexpr Rgb kBlue = {0x00, 0x00, 0xAA};
constexpr Rgb kLightGrey = {0xAA, 0xAA, 0xAA};
constexpr Rgb kYellow = {0xFF, 0xFF, 0x55};

void Le32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A PSF2 font of three glyphs in an order of its own, with a Unicode table: glyph 0 is a full
// block for U+2554 (╔), glyph 1 a single dot for 'A' and, in a sequence only, for "B".
std::vector<uint8_t> SmallPsf2() {
  std::vector<uint8_t> d = {0x72, 0xB5, 0x4A, 0x86};
  for (uint32_t v : {0u, 32u, 1u, 3u, 16u, 16u, 8u}) Le32(d, v);
  d.insert(d.end(), 16, 0xFF);
  d.push_back(0x80);
  d.insert(d.end(), 15, 0x00);
  d.insert(d.end(), 16, 0x55);
  for (uint8_t b : {0xE2, 0x95, 0x94, 0xFF}) d.push_back(b);  // U+2554
  for (uint8_t b : {0x41, 0xFE, 0x42, 0xCC, 0x81, 0xFF}) d.push_back(b);
  d.push_back(0xFF);
  return d;
}

TEST(PsfFontTest, GlyphsAreFoundThroughTheUnicodeTable) {
  FontResult r = ParsePsfFont(SmallPsf2());
  ASSERT_TRUE(r.font) << r.error;
  EXPECT_EQ(r.font->glyphs[0xC9][0], 0xFF);
  EXPECT_EQ(r.font->glyphs[0xC9][15], 0xFF);
  EXPECT_EQ(r.font->glyphs['A'][0], 0x80);
  EXPECT_EQ(r.font->glyphs['B'][0], 0x00);   // a sequence is not a character: blank
  EXPECT_EQ(r.font->glyphs[0x02][0], 0x00);  // glyph 2 is mapped to nothing
}

TEST(PsfFontTest, Psf1WithoutTableIsInCodePageOrderAndBadFontsAreRefused) {
  std::vector<uint8_t> psf1 = {0x36, 0x04, 0x00, 16};
  for (int g = 0; g < 256; ++g) psf1.insert(psf1.end(), 16, static_cast<uint8_t>(g));
  FontResult r = ParsePsfFont(psf1);
  ASSERT_TRUE(r.font) << r.error;
  EXPECT_EQ(r.font->glyphs[0x41][3], 0x41);
  EXPECT_EQ(r.font->glyphs[0xDB][3], 0xDB);
  EXPECT_EQ(r.font->glyphs[0x00][3], 0x00);  // 00h and FFh are blank whatever the font holds
  EXPECT_EQ(r.font->glyphs[0xFF][3], 0x00);

  std::vector<uint8_t> cut(psf1.begin(), psf1.begin() + 1000);
  EXPECT_FALSE(ParsePsfFont(cut).font);
  std::vector<uint8_t> tall = psf1;
  tall[3] = 14;
  EXPECT_EQ(ParsePsfFont(tall).error, "not an 8x16 font");
  EXPECT_FALSE(ParsePsfFont(std::vector<uint8_t>{'P', 'K', 3, 4}).font);
  EXPECT_FALSE(LoadPsfFont("/nonexistent/font.psf").font);
}

TEST(PsfFontTest, TheDebianConsoleFontDrawsCodePage437) {
  FontResult r = LoadConsoleFont();
  if (!r.font) GTEST_SKIP() << r.error;
  for (int y = 0; y < 16; ++y) EXPECT_EQ(r.font->glyphs[0xDB][static_cast<size_t>(y)], 0xFF);
  int dots_a = 0, dots_smiley = 0, dots_frame = 0;
  for (int y = 0; y < 16; ++y) {
    dots_a += std::popcount(r.font->glyphs['A'][static_cast<size_t>(y)]);
    dots_smiley += std::popcount(r.font->glyphs[0x01][static_cast<size_t>(y)]);
    dots_frame += r.font->glyphs[0xC4][static_cast<size_t>(y)] == 0xFF;
  }
  EXPECT_GT(dots_a, 10);
  EXPECT_GT(dots_smiley, 10);
  EXPECT_EQ(dots_frame, 1);  // ─ is one full line
}

// A font in which every glyph but the blanks is a left half: columns 0-3 of every row.
Cp437Font HalfFont() {
  Cp437Font font;
  for (int b = 1; b < 255; ++b) {
    if (b != ' ') font.glyphs[static_cast<size_t>(b)].fill(0xF0);
  }
  font.glyphs[0xC4].fill(0x01);  // a line-drawing glyph ending in the 8th column
  font.glyphs[0xB3].fill(0x01);  // the same shape outside C0h-DFh
  return font;
}

TEST(ScreenPictureTest, ColoursNinthColumnAndCursor) {
  ScreenModel screen;
  screen.at(0, 0) = {'X', 0x16};   // brown on blue
  screen.at(0, 1) = {0xC4, 0x0E};  // ─ in yellow
  screen.at(0, 2) = {0xB3, 0x0E};
  screen.at(1, 0) = {'X', 0x8E};  // blinking: drawn in its visible phase
  screen.cursor = {2, 3, true, 14, 15, 16};
  screen.at(2, 3) = {' ', 0x0E};
  RgbImage image = RenderScreenPicture(screen, HalfFont());
  ASSERT_EQ(image.width, 720);
  ASSERT_EQ(image.height, 400);
  EXPECT_EQ(image.at(0, 0), kBrown);
  EXPECT_EQ(image.at(4, 0), kBlue);
  EXPECT_EQ(image.at(8, 5), kBlue);
  EXPECT_EQ(image.at(9 + 7, 3), kYellow);
  EXPECT_EQ(image.at(9 + 8, 3), kYellow);  // C4h: the 9th column repeats the 8th
  EXPECT_EQ(image.at(18 + 7, 3), kYellow);
  EXPECT_EQ(image.at(18 + 8, 3), kBlack);  // B3h: the 9th column is background
  EXPECT_EQ(image.at(0, 16), kYellow);
  EXPECT_EQ(image.at(27, 32 + 13), kBlack);
  EXPECT_EQ(image.at(27, 32 + 14), kYellow);  // the cursor, across the whole cell
  EXPECT_EQ(image.at(35, 32 + 15), kYellow);

  screen.nine_dot_cells = false;
  screen.cursor.visible = false;
  image = RenderScreenPicture(screen, HalfFont());
  EXPECT_EQ(image.width, 640);
  EXPECT_EQ(image.at(8, 0), kBlack);  // the second cell starts at x 8: its 5th column
  EXPECT_EQ(image.at(8 + 7, 3), kYellow);
  EXPECT_EQ(image.at(24, 32 + 14), kBlack);
}

// The monitor's blinking, as the web page draws it frame by frame: blinking text shows as its
// background in the hidden half of its 32-frame period, the cursor in the first half of 16.
TEST(ScreenPictureTest, BlinkingTextAndCursorFollowTheFrame) {
  ScreenModel screen;
  screen.at(0, 0) = {'X', 0x9E};  // blinking yellow on blue
  screen.at(0, 1) = {'X', 0x1E};  // the same without blinking
  screen.cursor = {1, 0, true, 14, 15, 16};
  screen.at(1, 0) = {' ', 0x0E};
  struct Case {
    uint64_t frame;
    Rgb text, cursor;
  } cases[] = {{0, kYellow, kYellow},
               {8, kYellow, kBlack},
               {16, kBlue, kYellow},
               {31, kBlue, kBlack},
               {32, kYellow, kYellow}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frame);
    RgbImage image = RenderScreenPicture(screen, HalfFont(), BlinkPhase::AtFrame(c.frame));
    EXPECT_EQ(image.at(0, 3), c.text);
    EXPECT_EQ(image.at(9, 3), kYellow);
    EXPECT_EQ(image.at(4, 16 + 14), c.cursor);
  }
}

TEST(ScreenPictureTest, MonochromeUnderlinesAndScalesA14LineCursor) {
  ScreenModel screen;
  screen.monochrome = true;
  screen.at(0, 0) = {' ', 0x01};
  screen.cursor = {0, 0, true, 11, 12, 14};  // MDA underline
  RgbImage image = RenderScreenPicture(screen, HalfFont());
  EXPECT_EQ(image.at(2, 11), kBlack);
  EXPECT_EQ(image.at(2, 12), kLightGrey);  // lines 11-12 of 14 are 12-13 of 16
  EXPECT_EQ(image.at(2, 13), kLightGrey);
  EXPECT_EQ(image.at(2, 14), kLightGrey);  // the underline
  EXPECT_EQ(image.at(2, 15), kBlack);
}

TEST(ScreenPictureTest, WritesAPngThatReadsBack) {
  harness::TempDir dir;
  ScreenModel screen;
  screen.at(24, 79) = {'X', 0x16};
  RgbImage image = RenderScreenPicture(screen, HalfFont());
  std::string path = (dir.path() / "s.png").string();
  ASSERT_EQ(WritePng(path, image), "");

  png_image back{};
  back.version = PNG_IMAGE_VERSION;
  ASSERT_NE(png_image_begin_read_from_file(&back, path.c_str()), 0);
  back.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(back));
  ASSERT_NE(png_image_finish_read(&back, nullptr, pixels.data(), 0, nullptr), 0);
  EXPECT_EQ(back.width, 720u);
  EXPECT_EQ(back.height, 400u);
  EXPECT_EQ(pixels, image.rgb);

  EXPECT_NE(WritePng((dir.path() / "no" / "s.png").string(), image).find("cannot write"),
            std::string::npos);
}

TEST(ScreenPictureTest, RunWritesTheFinalScreenAndEveryDumpAsPictures) {
  if (!LoadConsoleFont().font) GTEST_SKIP() << "no console font";
  harness::TempDir dir;
  std::filesystem::create_directories(dir.path() / "a");
  auto file = pc::BuildProgramFile(world::HelloProgram());
  std::ofstream(dir.path() / "a" / "HELLO.EXE", std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  std::string first = (dir.path() / "first").string();
  std::ofstream(dir.path() / "keys") << "!dump " << first << "\nx\n";
  std::vector<std::string> args = {"--drive",       "A:" + (dir.path() / "a").string(),
                                   "--keys",        (dir.path() / "keys").string(),
                                   "--png",         (dir.path() / "last.png").string(),
                                   "--adapter=cga", "HELLO"};
  std::ostringstream out, err;
  ASSERT_EQ(RunCommand(args, out, err), 0) << err.str();
  for (std::string png : {first + ".png", (dir.path() / "last.png").string()}) {
    png_image back{};
    back.version = PNG_IMAGE_VERSION;
    ASSERT_NE(png_image_begin_read_from_file(&back, png.c_str()), 0) << png;
    EXPECT_EQ(back.width, 640u);  // a CGA's 8-dot cells
    EXPECT_EQ(back.height, 400u);
    png_image_free(&back);
  }
}

}  // namespace
}  // namespace frontend

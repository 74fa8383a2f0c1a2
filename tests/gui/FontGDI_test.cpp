#include "gui/FontGDI.h"

#include "GlyphCanvas.h"
#include "debug/Log.h"
#include "imaging/ImageData.h"
#include "support/TestLogWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using namespace oru;
using namespace oru::gui;
using testkit::GlyphCanvas;
using text::FastString32;

namespace font_gdi_test {

namespace {

struct LevelGuard
{
    int saved = debug::minimumLogLevel();
    LevelGuard() { debug::setMinimumLogLevel(0); }
    ~LevelGuard() { debug::setMinimumLogLevel(saved); }
};

// One manager for the file's tests: loading the font configuration is the slow part. The fonts go
// first. It goes when they end: its glyph images hold the image memory, which a later test's
// application must be the last to hold when it shuts down.
struct Shared
{
    FontManagerGDI manager;
    std::vector<Font::Ref> held;
};

std::unique_ptr<Shared> s_shared;

Shared& shared()
{
    if (!s_shared)
        s_shared = std::make_unique<Shared>();
    return *s_shared;
}

class FontGDI : public ::testing::Test
{
protected:
    static void TearDownTestSuite()
    {
        if (s_shared)
            s_shared->held.clear();
        s_shared.reset();
    }
};

FontManagerGDI& manager()
{
    return shared().manager;
}

gui::FontGDI& font(const char* family, int size, unsigned flags = 0)
{
    Font::Ref f = manager().getFont(family, size, flags);
    if (!f)
        throw std::runtime_error(std::string("no font ") + family);
    shared().held.push_back(f);
    return static_cast<gui::FontGDI&>(*f);
}

} // namespace

TEST_F(FontGDI, WindowsFamiliesMapToInstalledFreeFamilies)
{
    EXPECT_EQ(manager().mappedFamily("Arial"), "Liberation Sans");
    EXPECT_EQ(manager().mappedFamily("Times New Roman"), "Liberation Serif");
    EXPECT_EQ(manager().mappedFamily("DejaVu Sans"), "DejaVu Sans");
    // The Japanese interface faces map to the Japanese family the install script brings.
    EXPECT_EQ(manager().mappedFamily("Meiryo"), "IPAexGothic");
    EXPECT_EQ(manager().mappedFamily("MS PGothic"), "IPAexGothic");
    gui::FontGDI& arial = font("Arial", 10);
    EXPECT_EQ(arial.name(), "Arial");
    EXPECT_NE(arial.faceFile().toStdString().find("LiberationSans-Regular"), std::string::npos);
    EXPECT_NE(font("Arial", 10, FontBold).faceFile().toStdString().find("LiberationSans-Bold"),
              std::string::npos);
}

TEST_F(FontGDI, AFamilyThatIsNotInstalledGivesNoFont)
{
    LevelGuard level;
    test::TestLogWriter logs;
    EXPECT_FALSE(manager().getFont("No Such Family", 10));
    EXPECT_EQ(
        logs.countContaining("FontManagerGDI::loadFont(No Such Family): failed with 'Requested font (No Such "
                             "Family) is different than the obtained font ("),
        1u);
}

TEST_F(FontGDI, SizeIsTheCellHeightAtNinetySixPixelsPerInch)
{
    EXPECT_EQ(gui::FontGDI::cellHeight(12), 16);
    EXPECT_EQ(gui::FontGDI::cellHeight(10), 13);
    for (int size : {9, 10, 18}) {
        for (const char* family : {"Arial", "DejaVu Sans", "Roboto"}) {
            gui::FontGDI& f = font(family, size);
            const double cell = gui::FontGDI::cellHeight(size);
            EXPECT_GE(f.ascent() + f.descent(), cell) << family << " " << size;
            EXPECT_LE(f.ascent() + f.descent(), cell + 1) << family << " " << size;
            EXPECT_EQ(f.ascent(), std::round(f.ascent()));
            EXPECT_LE(f.emAscent(), f.ascent());
            EXPECT_GT(f.emAscent(), 0.6 * f.ascent());
            EXPECT_GE(f.lineGap(), 0.0);
            EXPECT_GE(f.underlineThickness(), 1.0);
            EXPECT_GT(f.underlinePosition(), 0.0) << family << " " << size;
        }
    }
}

TEST_F(FontGDI, GlyphsCarryCoverageAndLandOnWholePixels)
{
    gui::FontGDI& f = font("DejaVu Sans", 10);
    GlyphInfo info;
    ASSERT_TRUE(f.renderCodePoint(U'H', 0.0, info));
    ASSERT_TRUE(info.imageData);
    EXPECT_EQ(info.imageData->width(), info.width);
    EXPECT_GT(info.height, 5);
    EXPECT_GT(info.offsetY, 5); // the top of the H lies well above the baseline
    // Advances are not rounded, so they scale with the size.
    GlyphInfo twice;
    ASSERT_TRUE(font("DejaVu Sans", 20).renderCodePoint(U'H', 0.0, twice));
    EXPECT_NEAR(twice.advance,
                2.0 * info.advance * gui::FontGDI::cellHeight(20) / (2.0 * gui::FontGDI::cellHeight(10)),
                0.01 * twice.advance);
    int covered = 0;
    for (int y = 0; y < info.height; ++y)
        for (int x = 0; x < info.width; ++x)
            covered += info.imageData->line(y)[4 * x + 3] > 128;
    EXPECT_GT(covered, info.height); // two stems at least

    // Grey rendering puts one coverage in all three channels.
    gui::FontGDI& grey = font("DejaVu Sans", 10, FontNoSubpixel);
    ASSERT_TRUE(grey.renderCodePoint(U'a', 0.0, info));
    for (int y = 0; y < info.height; ++y)
        for (int x = 0; x < info.width; ++x) {
            const std::uint8_t* p = info.imageData->line(y) + 4 * x;
            EXPECT_EQ(p[0], p[3]);
            EXPECT_EQ(p[1], p[3]);
            EXPECT_EQ(p[2], p[3]);
        }

    GlyphCanvas canvas;
    f.drawText(canvas, GuiVec2(10.4, 20.6), FastString32(U"Hg x"), ColorRGBAf(1, 1, 1, 1), 0);
    ASSERT_EQ(canvas.quads.size(), 4u);
    for (const auto& q : canvas.quads) {
        EXPECT_EQ(q.device.xmin(), std::round(q.device.xmin()));
        EXPECT_EQ(q.device.ymin(), std::round(q.device.ymin()));
    }
}

TEST_F(FontGDI, FaceCoverageAndQuestionMarksForMissingCharacters)
{
    gui::FontGDI& f = font("Arial", 10);
    EXPECT_TRUE(f.canDisplay("Tonvale \xc3\xa9"));
    EXPECT_FALSE(f.canDisplay("\xe4\xb8\xad"));
    // A character that no font has (unassigned): one that some installed face has is drawn from it.
    GlyphInfo missing, question;
    ASSERT_TRUE(f.renderCodePoint(0x0378, 0.0, missing));
    ASSERT_TRUE(f.renderCodePoint(U'?', 0.0, question));
    EXPECT_EQ(missing.advance, question.advance);
    EXPECT_EQ(missing.width, question.width);
}

namespace {

// The bands of ink from top to bottom: runs of rows at least half as dark as the darkest one. A
// many-stroked glyph drawn whole shows its horizontal strokes apart; a blot is one band.
int inkBands(const GlyphInfo& glyph)
{
    std::vector<int> rows;
    for (int y = 0; y < glyph.height; ++y) {
        int sum = 0;
        for (int x = 0; x < glyph.width; ++x)
            sum += glyph.imageData->line(y)[4 * x + 3];
        rows.push_back(sum);
    }
    const int darkest = rows.empty() ? 0 : *std::max_element(rows.begin(), rows.end());
    int bands = 0;
    bool inBand = false;
    for (int sum : rows) {
        const bool ink = 2 * sum >= darkest;
        bands += ink && !inBand;
        inBand = ink;
    }
    return bands;
}

} // namespace

// An ideograph that the product's Latin face lacks, in the settings dialog's fonts (the plain and
// the bold one, at its size and at twice the density): its strokes stay apart, bold too.
TEST_F(FontGDI, AManyStrokedIdeographIsDrawnWholeInTheDialogsFonts)
{
    for (int size : {9, 18})
        for (unsigned flags : {0u, unsigned(FontBold)}) {
            gui::FontGDI& f = font("Roboto", size, flags);
            ASSERT_FALSE(f.fallbackFile(0x5584).empty());
            GlyphInfo glyph;
            ASSERT_TRUE(f.renderCodePoint(0x5584, 0.0, glyph));
            ASSERT_TRUE(glyph.imageData);
            EXPECT_GE(inkBands(glyph), size == 9 ? 4 : 6) << size << (flags ? " bold" : "");
            // Within the font's cell, so that mixed text keeps one line height.
            EXPECT_LE(glyph.height, f.ascent() + f.descent()) << size;
        }
}

TEST_F(FontGDI, KerningPairsComeInWholePixels)
{
    gui::FontGDI& f = font("DejaVu Sans", 40);
    if (!f.usesKerning())
        GTEST_SKIP() << "face without a kerning table";
    const std::int32_t k = f.kerningPair(U'V', U'A');
    EXPECT_LT(k, 0);
    Font::Positions p;
    f.characterPositions(FastString32(U"VA"), p);
    GlyphInfo v;
    f.renderCodePoint(U'V', 0.0, v);
    EXPECT_EQ(p[1].x, v.advance + k);
    EXPECT_EQ(f.kerningPair(U'H', U'H'), 0);
}

TEST_F(FontGDI, PrivateFontFilesStayWithTheManager)
{
    FontManagerGDI m;
    EXPECT_FALSE(m.includeFontFile("/nonexistent/font.ttf"));
    EXPECT_TRUE(
        m.includeFontFile(manager().getFont("DejaVu Sans", 10)
                              ? static_cast<gui::FontGDI&>(*manager().getFont("DejaVu Sans", 10)).faceFile()
                              : text::FastString()));
    EXPECT_EQ(m.fontFiles().size(), 1u);
}

namespace {

std::vector<std::uint8_t> fileBytes(const text::FastString& path)
{
    std::vector<std::uint8_t> bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        std::uint8_t buf[65536];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
            bytes.insert(bytes.end(), buf, buf + n);
        std::fclose(f);
    }
    return bytes;
}

} // namespace

TEST_F(FontGDI, FontsHeldInMemoryComeBeforeInstalledOnesOfTheirFamily)
{
    const std::vector<std::uint8_t> bytes = fileBytes(font("DejaVu Sans", 10).faceFile());
    ASSERT_GT(bytes.size(), 1000u);
    FontManagerGDI m;
    ASSERT_TRUE(m.includeFontData(bytes.data(), std::int32_t(bytes.size())));
    ASSERT_EQ(m.memoryFaces().size(), 1u);
    EXPECT_EQ(m.memoryFaces()[0].family, "DejaVu Sans");
    {
        Font::Ref ref = m.getFont("DejaVu Sans", 12, FontBold);
        ASSERT_TRUE(ref);
        auto& f = static_cast<gui::FontGDI&>(*ref);
        EXPECT_TRUE(f.faceFile().empty());
        GlyphInfo fromMemory, installed;
        ASSERT_TRUE(f.renderCodePoint(U'W', 0.0, fromMemory));
        ASSERT_TRUE(font("DejaVu Sans", 12, FontBold).renderCodePoint(U'W', 0.0, installed));
        // The regular face is emboldened: about as wide as the installed bold face.
        EXPECT_NEAR(fromMemory.width, installed.width, 2);
        EXPECT_EQ(f.ascent(), font("DejaVu Sans", 12).ascent());
    }
    // The manager kept its own copy of the bytes.
    EXPECT_EQ(*m.memoryFaces()[0].bytes, bytes);
}

TEST_F(FontGDI, FontDataThatIsNoFontIsTriedThreeTimes)
{
    LevelGuard level;
    test::TestLogWriter log;
    FontManagerGDI m;
    const char junk[] = "not a font at all";
    EXPECT_FALSE(m.includeFontData(junk, sizeof junk));
    EXPECT_FALSE(m.includeFontData(nullptr, 0));
    std::vector<std::string> texts;
    for (const auto& r : log.records())
        if (r.level == debug::LogDebug && r.text.find("Could not load raw font") != std::string::npos)
            texts.push_back(r.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"1: Could not load raw font!", "2: Could not load raw font!",
                                               "3: Could not load raw font!", "1: Could not load raw font!",
                                               "2: Could not load raw font!", "3: Could not load raw font!"}));
    EXPECT_TRUE(m.memoryFaces().empty());
}

TEST_F(FontGDI, CharactersTheFaceLacksComeFromAnotherFaceOrAsQuestionMarks)
{
    gui::FontGDI& f = font("Arial", 10);
    // A snowman is in DejaVu, not in the Liberation faces.
    EXPECT_EQ(f.fallbackFile(U'A'), f.faceFile());
    const text::FastString snowmanFile = f.fallbackFile(0x2603);
    EXPECT_NE(snowmanFile.toStdString().find("DejaVu"), std::string::npos) << snowmanFile;
    GlyphInfo snowman, question, nowhere;
    ASSERT_TRUE(f.renderCodePoint(0x2603, 0.0, snowman));
    ASSERT_TRUE(f.renderCodePoint(U'?', 0.0, question));
    EXPECT_GT(snowman.width, question.width);
    // Sized to the font's em: no taller than the font's cell.
    EXPECT_LE(snowman.height, f.ascent() + f.descent());
    // A private-use character no face has.
    EXPECT_TRUE(f.fallbackFile(0x10FFFD).empty());
    ASSERT_TRUE(f.renderCodePoint(0x10FFFD, 0.0, nowhere));
    EXPECT_EQ(nowhere.width, question.width);
    EXPECT_EQ(nowhere.advance, question.advance);
}

TEST_F(FontGDI, GlyphIndicesTheFaceDoesNotHaveAreReported)
{
    LevelGuard level;
    test::TestLogWriter log;
    GlyphInfo info;
    EXPECT_FALSE(font("DejaVu Sans", 10).renderGlyphIndex(9999999, 0.0, info));
    EXPECT_FALSE(info.imageData);
    bool seen = false;
    for (const auto& r : log.records())
        seen = seen || (r.level == debug::LogError && r.text == "Can't call GetGlyphOutlineW on glyph index 9999999");
    EXPECT_TRUE(seen);
}

} // namespace font_gdi_test

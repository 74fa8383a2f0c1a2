/*
 * Checks how a font manager finds a font again by an identity string built from its description.
 * The tests use a fake manager that records every description it has to make, counts what it
 * created and can be told to fail. From these records they tell whether a request was answered
 * from the stored fonts or led to a new one. The last test covers lifetime: a client's reference
 * keeps a font usable after its manager has gone.
 */
#include "gui/FontManager.h"

#include "gui/testkit/FakeFont.h"
#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

using namespace oru;
using namespace oru::gui;
using testkit::FakeGlyphManager;

namespace {

FontDescription describe(const char* family, int size, unsigned flags, int offset, float spacing)
{
    FontDescription d;
    d.family = family;
    d.size = size;
    d.flags = flags;
    d.leadingOffset = offset;
    d.letterSpacing = spacing;
    return d;
}

} // namespace

// The form is family@size:flags:offset:spacing with the flags in decimal, so 0x20 appears as 32
// and an empty family leaves nothing before the @.
TEST(FontManager, IdentityWritesEveryFieldButTheFallbacks)
{
    struct Case
    {
        FontDescription d;
        const char* id;
    } cases[] = {
        {describe("Arial", 10, 0, 0, 0.0f), "Arial@10:0:0:0"},
        {describe("Verdana", 9, FontBold | FontUnderline, -2, 0.05f), "Verdana@9:5:-2:0.05"},
        {describe("Roboto", 12, 0, 0, 0.1f), "Roboto@12:0:0:0.1"},
        {describe("Roboto", 12, 0, 0, 1.5f), "Roboto@12:0:0:1.5"},
        {describe("", 8, 0x20, 3, 0.0f), "@8:32:3:0"},
    };
    for (auto& c : cases) {
        c.d.fallbackFamilies = "Tahoma;Arial";
        EXPECT_EQ(FontManager::fontId(c.d), c.id);
    }
}

TEST(FontManager, SameIdentityGivesTheSameFontWhateverTheFallbacks)
{
    FakeGlyphManager m;
    const Font::Ref a = m.getFont("Arial", 10, 0, 0, 0.0f, "Tahoma");
    const Font::Ref b = m.getFont("Arial", 10, 0, 0, 0.0f, "Verdana;Segoe UI");
    ASSERT_TRUE(a);
    EXPECT_EQ(a.get(), b.get());
    EXPECT_EQ(m.created, 1);
    // The second call made no request, so the fallbacks of the first caller stay in force for
    // both.
    ASSERT_EQ(m.requests.size(), 1u);
    EXPECT_EQ(m.requests[0].fallbackFamilies, "Tahoma");

    // The blurred bit acts nowhere but still makes another font.
    const Font::Ref blurred = m.getFont("Arial", 10, FontBlurred);
    EXPECT_NE(blurred.get(), a.get());
    EXPECT_EQ(m.fonts().size(), 2u);
}

TEST(FontManager, AFontThatCannotBeMadeIsNotStoredAndIsTriedAgain)
{
    FakeGlyphManager m;
    m.fail = true;
    EXPECT_FALSE(m.getFont("Nowhere", 10));
    EXPECT_TRUE(m.fonts().empty());
    m.fail = false;
    EXPECT_TRUE(m.getFont("Nowhere", 10));
    EXPECT_EQ(m.requests.size(), 2u);
}

TEST(FontManager, RegisteringAnIdentityTwiceReportsAndReplaces)
{
    test::AssertionRecorder asserts;
    FakeGlyphManager m;
    const FontDescription d = describe("Arial", 10, 0, 0, 0.0f);
    const Font::Ref first = m.getFont(d);
    // first is already stored under this identity, so registering second finds the place taken,
    // reports it and then replaces first.
    const Font::Ref second = m.createFont(d);
    m.registerFont(second, d);
    EXPECT_TRUE(asserts.saw("_fonts.find(id) == _fonts.end()"));
    EXPECT_EQ(m.getFont(d).get(), second.get());
    m.registerFont(Font::Ref(), describe("Other", 1, 0, 0, 0.0f));
    EXPECT_TRUE(asserts.saw("font"));
}

TEST(FontManager, AFontOutlivesItsManagerWhileAClientHoldsIt)
{
    Font::Ref kept;
    int shutdowns = 0;
    {
        FakeGlyphManager m;
        m.OnShutdown.connect([&] { ++shutdowns; });
        kept = m.getFont("Arial", 10);
        // The manager is destroyed right after this explicit shutdown, and the count of 1 below
        // shows that the signal is not sent a second time.
        m.shutdown();
    }
    EXPECT_EQ(shutdowns, 1);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->ascent(), 8.0);
}

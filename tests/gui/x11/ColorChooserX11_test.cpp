// The colour chooser in real windows, and its conversions.

#include "gui/x11/ChoosersFixture.h"

#include <gtest/gtest.h>

namespace color_chooser_x11_test {

using namespace oru;
using namespace oru::gui;
using namespace oru::test::choosers;
namespace fs = std::filesystem;
namespace pw = oru::platform::x11;
using text::FastString;

// The input script goes to drive() before show() is entered, and joinDriver() comes before the
// captured locals are compared, so startHex, afterField, afterBar and picked are complete when
// they are read.
TEST_F(ChoosersTest, ColourChooserTakesHexTheFieldAndCancels)
{
    std::unique_ptr<ColorDialog> dialog(app()->createColorDialog(nullptr));
    dialog->setColor(ColorRGBAf(1.0f, 0.5f, 0.0f, 0.3f));
    std::string startHex;
    drive([&](Driver& in) {
        ASSERT_TRUE(in.waitFor([] { return colorWindow() != nullptr; }));
        startHex = in.ask<std::string>([] { return ColorChooserDialog::current()->hexEdit()->text().toStdString(); });
        in.ask<bool>([] {
            shoot(colorWindow(), "colour_chooser");
            return true;
        });
        // Typed keys reach the window that holds the input focus, so the chooser's child window
        // gets it before the first key.
        in.focus(in.ask<unsigned long>([] { return colorWindow()->viewportWin32()->childWindow(); }));
        in.click(in.ask<math::Vec2i>([] { return middle(colorWindow(), ColorChooserDialog::current()->hexEdit()); }));
        // Control+A selects the old text, so the six digits replace FF7F00 instead of being added
        // to it.
        in.key(XK_a, XK_Control_L);
        in.keys("3366cc");
        // The packed value keeps red in its low byte: typed 3366cc is red 0x33, green 0x66, blue
        // 0xCC, which reads 0xCC6633 as a number.
        ASSERT_TRUE(in.waitFor([] { return ColorChooserDialog::current()->rgb() == 0xCC6633u; }));
        in.ask<bool>([] {
            shoot(colorWindow(), "colour_chooser_typed");
            return true;
        });
        in.click(in.ask<math::Vec2i>([] { return middle(colorWindow(), ColorChooserDialog::current()->okButton()); }));
    });
    EXPECT_EQ(dialog->show(), ColorDialog::Confirmed);
    joinDriver();
    // 0.5 x 255 truncates to 127 (0x7F) on the way in.
    EXPECT_EQ(startHex, "#FF7F00");
    // A confirmed colour is rebuilt from its bytes as byte x 1/255, and its alpha becomes 1
    // whatever was set before, here 0.3.
    const float k = 1.0f / 255.0f;
    EXPECT_EQ(dialog->color(), ColorRGBAf(0x33 * k, 0x66 * k, 0xCC * k, 1.0f));

    // A click at the middle of the field's top edge is full cyan at the colour's brightness; the
    // value bar's bottom is black. A red channel typed in follows.
    dialog->setColor(ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f));
    std::uint32_t afterField = 0, afterBar = 0;
    drive([&](Driver& in) {
        ASSERT_TRUE(in.waitFor([] { return colorWindow() != nullptr; }));
        in.click(in.ask<math::Vec2i>([] {
            ColorField* f = ColorChooserDialog::current()->field();
            // One pixel below the top edge keeps the click inside the field; the bar's height
            // minus one below does the same at the bottom.
            return Driver::screenPoint(colorWindow(), f, GuiVec2(f->width() / 2, 1));
        }));
        // White was set, so a value other than white shows that the click has arrived.
        ASSERT_TRUE(in.waitFor([] { return ColorChooserDialog::current()->rgb() != 0xFFFFFFu; }));
        afterField = in.ask<std::uint32_t>([] { return ColorChooserDialog::current()->rgb(); });
        in.click(in.ask<math::Vec2i>([] {
            ColorField* f = ColorChooserDialog::current()->valueBar();
            return Driver::screenPoint(colorWindow(), f, GuiVec2(f->width() / 2, f->height() - 1));
        }));
        // The wait looks at the three colour bytes only, while the check after the dialog compares
        // the whole word with 0.
        ASSERT_TRUE(in.waitFor([] { return (ColorChooserDialog::current()->rgb() & 0xFFFFFFu) == 0u; }));
        afterBar = in.ask<std::uint32_t>([] { return ColorChooserDialog::current()->rgb(); });
        in.key(XK_Escape);
    });
    EXPECT_EQ(dialog->show(), ColorDialog::Cancelled);
    joinDriver();
    // Cyan has almost no red (low byte) and nearly full green and blue. The limits leave room for
    // a click that lands a pixel away from the exact hue or full saturation.
    EXPECT_LT(afterField & 0xFF, 8u);
    EXPECT_GT((afterField >> 8) & 0xFF, 240u);
    EXPECT_GT((afterField >> 16) & 0xFF, 240u);
    EXPECT_EQ(afterBar, 0u);
    // Cancelled: exactly as set, alpha included.
    EXPECT_EQ(dialog->color(), ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f));

    // A custom colour picks that colour; "Add" stores the current one for the next showing.
    std::uint32_t picked = 0;
    drive([&](Driver& in) {
        ASSERT_TRUE(in.waitFor([] { return colorWindow() != nullptr; }));
        in.click(in.ask<math::Vec2i>([] { return middle(colorWindow(), ColorChooserDialog::current()->customSwatch(8)); }));
        ASSERT_TRUE(in.waitFor([] { return ColorChooserDialog::current()->rgb() == 0x1A1A1Au; }));
        // Reached only when the wait above succeeded, since a failed ASSERT leaves the script;
        // picked would then still be 0.
        picked = 0x1A1A1Au;
        // Swatch 0 is clicked before the new colour is typed, and it is entry 0 that holds that
        // colour after "Add".
        in.click(in.ask<math::Vec2i>([] { return middle(colorWindow(), ColorChooserDialog::current()->customSwatch(0)); }));
        in.click(in.ask<math::Vec2i>([] { return middle(colorWindow(), ColorChooserDialog::current()->hexEdit()); }));
        in.focus(in.ask<unsigned long>([] { return colorWindow()->viewportWin32()->childWindow(); }));
        in.key(XK_a, XK_Control_L);
        // Red and green 0x80 with no blue pack to 0x008080.
        in.keys("808000");
        ASSERT_TRUE(in.waitFor([] { return ColorChooserDialog::current()->rgb() == 0x008080u; }));
        in.click(in.ask<math::Vec2i>([] { return middle(colorWindow(), ColorChooserDialog::current()->addCustomButton()); }));
        ASSERT_TRUE(in.waitFor([] { return ColorChooserDialog::customColors()[0] == 0x008080u; }));
        // Return confirms here, where the first showing used the OK button.
        in.key(XK_Return);
    });
    EXPECT_EQ(dialog->show(), ColorDialog::Confirmed);
    joinDriver();
    EXPECT_EQ(picked, 0x1A1A1Au);
    EXPECT_EQ(ColorDialogWin::toColorValue(dialog->color()), 0x008080u);
}

// The conversions are static or free functions, so no window or fixture is needed.
TEST(ColorChooserDialog, HexAndHsvConversions)
{
    std::uint32_t rgb = 0;
    EXPECT_TRUE(ColorChooserDialog::parseHex("#3366CC", rgb));
    EXPECT_EQ(rgb, 0xCC6633u);
    // Surrounding blanks are ignored, the number sign may be left out, and three digits are
    // doubled one by one: f80 is FF 88 00, packed as 0x0088FF.
    EXPECT_TRUE(ColorChooserDialog::parseHex(" f80 ", rgb));
    EXPECT_EQ(rgb, 0x0088FFu);
    // Refused are empty text, five or seven digits, digits past F and a number sign alone.
    for (const char* bad : {"", "#12345", "#GG0000", "1234567", "#"})
        EXPECT_FALSE(ColorChooserDialog::parseHex(bad, rgb)) << bad;
    EXPECT_EQ(ColorChooserDialog::hexOf(0xCC6633u), "#3366CC");

    // Grey has no hue, and black has no saturation either, so these two check that the undefined
    // parts still lead back to the same colour.
    for (const ColorRGBAf& c : {ColorRGBAf(1, 0, 0, 1), ColorRGBAf(0.2f, 0.4f, 0.8f, 1), ColorRGBAf(0.5f, 0.5f, 0.5f, 1),
                                ColorRGBAf(0, 0, 0, 1), ColorRGBAf(0.9f, 0.1f, 0.6f, 1)}) {
        const ColorRGBAf back = hsvToRgb(rgbToHsv(c));
        EXPECT_NEAR(back.r, c.r, 1e-5);
        EXPECT_NEAR(back.g, c.g, 1e-5);
        EXPECT_NEAR(back.b, c.b, 1e-5);
    }
}

} // namespace color_chooser_x11_test

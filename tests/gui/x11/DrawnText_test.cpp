// Text of the windows the platform draws by hand (tool tips, the drawn pop-up menus) in German,
// Russian and Japanese: every character gets its own glyph (none is the question mark a missing one
// becomes), and the real windows show ink where the text goes. With ORU_SCREENSHOT_DIR set, the
// tips and the menu are written there as PNG files.

#include "WindowSystemFixture.h"

#include "gui/FontManager.h"
#include "gui/x11/DrawnText.h"
#include "gui/x11/MenuItemWin32.h"
#include "gui/x11/MenuWin32.h"
#include "gui/x11/PopupMenuX11.h"
#include "platform/x11/X11Display.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <png.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace drawn_text_test {

using namespace oru;
using namespace oru::gui;
namespace pw = oru::platform::x11;

namespace {

struct Language
{
    const char* code;
    const char* text;
};

// The texts mix UTF-8 lengths: one and two bytes in German, two for Cyrillic letters, three for
// the Japanese characters.
const Language kLanguages[] = {
    {"de", "Größe ändern: Weißabgleich für Übergänge"},
    {"ru", "Изменить размер: баланс белого"},
    {"ja", "画像のサイズを変更：ホワイトバランス"},
};

// The UTF-8 characters of a text, one string each.
std::vector<std::string> characters(const std::string& s)
{
    std::vector<std::string> out;
    for (std::size_t i = 0; i < s.size();) {
        // Each round takes at least one byte, so the loop ends on broken text too.
        std::size_t n = 1;
        // Continuation bytes have the top bits 10. For ö, C3 B6, the second byte matches and the
        // character is two bytes long.
        while (i + n < s.size() && (static_cast<unsigned char>(s[i + n]) & 0xC0) == 0x80)
            ++n;
        out.push_back(s.substr(i, n));
        i += n;
    }
    return out;
}

// A character drawn alone, black on white.
std::vector<std::uint32_t> drawn(const gui::Font::Ref& font, const std::string& c)
{
    // The same canvas and pen position for each character, so two pictures are equal exactly when
    // the glyphs look the same.
    WindowPicture p(40, 30, 0xFFFFFF);
    p.text(font, 4, 22, c, 0x000000);
    std::vector<std::uint32_t> pixels;
    for (int y = 0; y < p.height(); ++y)
        for (int x = 0; x < p.width(); ++x)
            pixels.push_back(p.pixel(x, y) & 0xFFFFFF);
    return pixels;
}

// Does nothing unless ORU_SCREENSHOT_DIR is set, and gives up quietly if the file cannot be
// created, so pictures never decide a test's result.
void writePng(XImage* img, const std::string& name)
{
    const char* dir = std::getenv("ORU_SCREENSHOT_DIR");
    if (!dir || !img)
        return;
    FILE* f = std::fopen((std::string(dir) + "/" + name).c_str(), "wb");
    if (!f)
        return;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back here with a value other than 0; the writing is then
    // skipped and the clean-up below still runs.
    if (!setjmp(png_jmpbuf(png))) {
        png_init_io(png, f);
        png_set_IHDR(png, info, png_uint_32(img->width), png_uint_32(img->height), 8, PNG_COLOR_TYPE_RGB,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        std::vector<unsigned char> row(std::size_t(img->width) * 3);
        for (int j = 0; j < img->height; ++j) {
            for (int i = 0; i < img->width; ++i) {
                // Takes the pixel as 8 bits each of red, green and blue from the top down, and PNG
                // wants the bytes in that same order.
                const unsigned long p = XGetPixel(img, i, j);
                row[std::size_t(i) * 3] = (p >> 16) & 0xFF;
                row[std::size_t(i) * 3 + 1] = (p >> 8) & 0xFF;
                row[std::size_t(i) * 3 + 2] = p & 0xFF;
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
    }
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
}

int luminance(unsigned long p)
{
    // The plain mean of the three channels, rounded down. The tips' background 0xFFFFE1 gives (255
    // + 255 + 225) / 3 = 245, far above the limits used for dark ink.
    return int(((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF)) / 3;
}

// Pixels in a rectangle of the image whose luminance lies beyond a limit (below it for dark ink,
// above it for light ink).
int inkIn(XImage* img, int x0, int y0, int x1, int y1, int limit, bool dark)
{
    // The rectangle is clipped to the image and its right and lower ends are not included, so one
    // that lies outside counts 0. A pixel exactly at the limit is not ink.
    int n = 0;
    for (int y = std::max(0, y0); y < std::min(img->height, y1); ++y)
        for (int x = std::max(0, x0); x < std::min(img->width, x1); ++x) {
            const int l = luminance(XGetPixel(img, x, y));
            n += dark ? l < limit : l > limit;
        }
    return n;
}

} // namespace

TEST(DrawnText, EveryCharacterOfGermanRussianAndJapaneseHasItsOwnGlyph)
{
    const gui::Font::Ref font = drawnTextFont();
    ASSERT_TRUE(font);
    // The two pictures a character must differ from: the question mark that replaces a missing
    // glyph, and nothing at all.
    const std::vector<std::uint32_t> question = drawn(font, "?");
    const std::vector<std::uint32_t> blank = drawn(font, " ");
    for (const Language& l : kLanguages) {
        int width = 0;
        for (const std::string& c : characters(l.text)) {
            // A space is blank by nature and would fail the second check. The wide colon of the
            // Japanese text is a character of its own and is still checked.
            if (c == " " || c == ":")
                continue;
            const std::vector<std::uint32_t> glyph = drawn(font, c);
            EXPECT_NE(glyph, question) << l.code << " '" << c << "' is drawn as a question mark";
            EXPECT_NE(glyph, blank) << l.code << " '" << c << "' draws nothing";
        }
        width = drawnTextWidth(font, l.text);
        // A text whose characters had no width would pass the glyph checks, so its total width is
        // looked at as well.
        EXPECT_GT(width, 100) << l.code;
    }
    // There is no fixture here to do it, so the test releases the font manager itself.
    releaseFontManager();
}

TEST(DrawnText, LongTextsWrapBetweenWordsAndAtLineFeeds)
{
    const gui::Font::Ref font = drawnTextFont();
    ASSERT_TRUE(font);
    const std::string words = "Weißabgleich Größe Übergänge Schärfe Körnung Helligkeit";
    // The last word follows a line feed and must stand alone, however much room the line before it
    // has left.
    const std::vector<std::string> lines = wrapDrawnText(font, words + "\nЗерно", 150);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines.back(), "Зерно");
    std::string joined;
    // Leaves out the last line, which belongs to the text after the line feed.
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        EXPECT_LE(drawnTextWidth(font, lines[i]), 150) << lines[i];
        // Breaking a line drops the space at that place, so joining the lines with single spaces
        // must give the words back with nothing lost or doubled.
        joined += (i ? " " : "") + lines[i];
    }
    EXPECT_EQ(joined, words);
    releaseFontManager();
}

// The font manager is released only after the base class has finished its own clean-up.
class DrawnTextOnScreen : public testkit::WindowSystemTest
{
protected:
    void TearDown() override
    {
        testkit::WindowSystemTest::TearDown();
        releaseFontManager();
    }
};

TEST_F(DrawnTextOnScreen, ToolTipsShowTheirTextInEveryScript)
{
    WindowWin32* window = createWindow();
    window->setPosition(math::Vec2i(100, 80));
    window->setSize(math::Vec2i(400, 300), true);
    window->show();
    GenericViewportWin32* viewport = window->viewportWin32();
    ASSERT_TRUE(viewport);
    pw::Display* d = pw::display();
    for (const Language& l : kLanguages) {
        viewport->showToolTip(l.text);
        // XGetImage fails on a window that is not viewable, so the picture is taken only after the
        // tip has been mapped.
        const auto mapped = [&] {
            XWindowAttributes a{};
            return XGetWindowAttributes(d, viewport->toolTipWindow(), &a) && a.map_state == IsViewable;
        };
        ASSERT_TRUE(pumpUntil(mapped)) << l.code;
        // Waits until the server has carried out the drawing requests sent so far; without it the
        // picture could be taken too early.
        XSync(d, False);
        XWindowAttributes a{};
        XGetWindowAttributes(d, viewport->toolTipWindow(), &a);
        XImage* img = XGetImage(d, viewport->toolTipWindow(), 0, 0, unsigned(a.width), unsigned(a.height),
                                AllPlanes, ZPixmap);
        ASSERT_TRUE(img) << l.code;
        writePng(img, std::string("tooltip_") + l.code + ".png");
        // Black ink in the text's box, spread over its whole width; the background elsewhere.
        const gui::Font::Ref font = drawnTextFont();
        const int width = drawnTextWidth(font, l.text);
        // The text starts 4 pixels from the left and needs the same margin on the right, hence 8
        // more than its width.
        EXPECT_GE(a.width, width + 8) << l.code;
        // Each half is checked on its own, so a tip that shows only the beginning of its text
        // fails. With a limit of 100 only dark pixels count, not the background.
        EXPECT_GT(inkIn(img, 4, 0, 4 + width / 2, a.height, 100, true), 20) << l.code;
        EXPECT_GT(inkIn(img, 4 + width / 2, 0, 4 + width, a.height, 100, true), 20) << l.code;
        // A point near the upper right corner, beside the text, must show the plain background.
        EXPECT_EQ(XGetPixel(img, a.width - 2, 1) & 0xFFFFFF, 0xFFFFE1u) << l.code;
        XDestroyImage(img);
        // The same tip window serves the next language, so it is hidden before the next text is
        // shown.
        viewport->hideToolTip();
    }
    delete window;
}

// The window of a tip holds all of its text: a word longer than the widest line (a folder's path),
// several lines, descenders on the last line and a wide last glyph. The ink on the window equals the
// ink of the same lines drawn with room to spare, and a margin of background is left on every side.
TEST_F(DrawnTextOnScreen, ToolTipWindowsHoldTheirWholeText)
{
    WindowWin32* window = createWindow();
    window->setPosition(math::Vec2i(100, 80));
    window->setSize(math::Vec2i(400, 300), true);
    window->show();
    GenericViewportWin32* viewport = window->viewportWin32();
    ASSERT_TRUE(viewport);
    pw::Display* d = pw::display();
    const gui::Font::Ref font = drawnTextFont();
    ASSERT_TRUE(font);
    const char* const texts[] = {
        "/home/photographer/Pictures/2026/Mountains/north-ridge-at-dawn-with-long-exposure-and-grain.tif",
        "Shows or hides the zone markings on the preview; every zone keeps its choice while the markings are "
        "off, and the gallery keeps going quite a bit longer than one line would ever hold W",
        "jgpq yjgpq\njgpq yjgpq\nWWW",
    };
    int index = 0;
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        viewport->showToolTip(text);
        const auto mapped = [&] {
            XWindowAttributes a{};
            return XGetWindowAttributes(d, viewport->toolTipWindow(), &a) && a.map_state == IsViewable;
        };
        // Waits for the map state, as a tip that is still hidden has no picture to read.
        ASSERT_TRUE(pumpUntil(mapped));
        XSync(d, False);
        XWindowAttributes a{};
        XGetWindowAttributes(d, viewport->toolTipWindow(), &a);
        XImage* img = XGetImage(d, viewport->toolTipWindow(), 0, 0, unsigned(a.width), unsigned(a.height),
                                AllPlanes, ZPixmap);
        ASSERT_TRUE(img);
        writePng(img, "tooltip_long_" + std::to_string(index++) + ".png");
        // The same lines with room to spare around each.
        const std::vector<std::string> lines = wrapDrawnText(font, text, 400);
        // Counts the ink the tip should show, line by line, on canvases too large to cut anything
        // off.
        int expected = 0;
        for (const std::string& line : lines) {
            // 80 pixels more in width and 40 more in height leave 40 beside and 20 above and below
            // each line. The background is that of the tip, so the soft edges of the letters blend
            // the same way and fall on the same side of the limit.
            WindowPicture p(drawnTextWidth(font, line) + 80, int(std::ceil(font->lineHeight())) + 40, 0xFFFFE1);
            // The text is placed by its baseline, so the ascent is added to the upper margin.
            p.text(font, 40, 20 + int(std::ceil(font->ascent())), line, 0x000000);
            for (int y = 0; y < p.height(); ++y)
                for (int x = 0; x < p.width(); ++x)
                    expected += luminance(p.pixel(x, y)) < 200;
        }
        // Equal counts mean that nothing was cut off: a clipped descender or last glyph would make
        // the window's count smaller.
        EXPECT_EQ(inkIn(img, 0, 0, a.width, a.height, 200, true), expected);
        // Ink in the outermost pixels would mean that the text touches the border, even if the
        // count above happened to match.
        EXPECT_EQ(inkIn(img, 0, 0, 2, a.height, 200, true), 0) << "left edge";
        EXPECT_EQ(inkIn(img, a.width - 2, 0, a.width, a.height, 200, true), 0) << "right edge";
        EXPECT_EQ(inkIn(img, 0, 0, a.width, 1, 200, true), 0) << "top edge";
        EXPECT_EQ(inkIn(img, 0, a.height - 1, a.width, a.height, 200, true), 0) << "bottom edge";
        // The whole tip lies on the screen.
        ::Window child = 0;
        int sx = 0, sy = 0;
        // Turns the tip's upper left corner into screen coordinates, which are compared with the
        // screen's size below.
        XTranslateCoordinates(d, viewport->toolTipWindow(), DefaultRootWindow(d), 0, 0, &sx, &sy, &child);
        EXPECT_GE(sx, 0);
        EXPECT_LE(sx + a.width, DisplayWidth(d, DefaultScreen(d)));
        EXPECT_LE(sy + a.height, DisplayHeight(d, DefaultScreen(d)));
        XDestroyImage(img);
        viewport->hideToolTip();
    }
    delete window;
}

TEST_F(DrawnTextOnScreen, PopupMenusShowTheirEntriesInEveryScript)
{
    // Has to come before popup(), so that the menu opened is the drawn one that
    // openDrawnMenuWindow() finds.
    installDrawnPopupMenus();
    PopupMenuWin32 menu;
    for (const Language& l : kLanguages)
        menu.addItem(l.text, {8, 79});
    // The keyboard mark of a non-ASCII letter.
    menu.addItem("&Ändern", {});

    // Filled by the user thread and read only after the join, so no lock is needed.
    std::vector<int> inkPerRow;
    int rowHeight = 0;
    // popup() returns only after the menu has closed, so a second thread looks at the menu and
    // then closes it.
    std::thread user([&] {
        // A connection of its own, so that this thread does not share the main thread's.
        Display* d = XOpenDisplay(nullptr);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!openDrawnMenuWindow() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // The window can exist before its entries are drawn; the pause lets the drawing finish.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // Asked again because the loop above also ends when the time is over, and then there is no
        // menu to look at.
        if (const ::Window w = openDrawnMenuWindow()) {
            XWindowAttributes a{};
            XGetWindowAttributes(d, w, &a);
            if (XImage* img =
                    XGetImage(d, w, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap)) {
                writePng(img, "popup_menu_languages.png");
                // Four entries share the height without a 3 pixel frame above and below: a window
                // 106 high gives (106 - 6) / 4 = 25, with rows starting at 3, 28, 53 and 78.
                rowHeight = (a.height - 6) / 4;
                for (int r = 0; r < 4; ++r) {
                    const int top = 3 + r * rowHeight;
                    // Light text on the dark menu: left half and right half of the label column.
                    inkPerRow.push_back(std::min(inkIn(img, 26, top, 26 + 100, top + rowHeight, 100, false),
                                                 inkIn(img, 126, top, 226, top + rowHeight, 100, false)));
                }
                XDestroyImage(img);
            }
            // Escape is pressed and released even if no picture could be read, as popup() waits
            // for the menu to close.
            XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_Escape), True, CurrentTime);
            XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_Escape), False, CurrentTime);
            // Makes sure the server has the key events before the connection is closed.
            XSync(d, False);
        }
        XCloseDisplay(d);
    });
    menu.popup(nullptr, GuiVec2(200, 150));
    user.join();
    // Checked first because the loop below reads by index, and the list is empty when the menu was
    // not found.
    ASSERT_EQ(inkPerRow.size(), 4u);
    // Each number is the smaller of a row's two halves, so both halves need ink. The fourth entry
    // is one short word that need not reach the right half, so it is left out.
    for (int r = 0; r < 3; ++r)
        EXPECT_GT(inkPerRow[std::size_t(r)], 15) << kLanguages[r].code;
    EXPECT_GT(rowHeight, 0);
}

} // namespace drawn_text_test

// Cursors through a recording window-system backend: which route each id and file takes, the
// pixels and hot spot of picture cursors, and what applying a cursor does to the viewport windows.

#include "gui/x11/CursorWin32.h"

#include "BuildPaths.h"
#include "imaging/Image.h"
#include "imaging/ImageData.h"

#include <png.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>

namespace cursor_win32_test {

using namespace oru;
using namespace oru::gui;

namespace {

// Channels of two ARGB words within one step (the bitmap conversion rounds its own way).
::testing::AssertionResult near(std::uint32_t a, std::uint32_t b)
{
    // Compares the four bytes, alpha included, as signed numbers so that a smaller first byte
    // cannot wrap. 0x80 against 0x7F passes, 0x80 against 0x7E fails.
    for (int shift = 0; shift < 32; shift += 8)
        if (std::abs(int((a >> shift) & 255) - int((b >> shift) & 255)) > 1)
            return ::testing::AssertionFailure() << std::hex << a << " vs " << b;
    return ::testing::AssertionSuccess();
}

// Stands in for the window system. Each cursor made is kept under the handle given out for it, so
// a test can go from a cursor's handle() to the route, pixels and hot spot it was made with.
class RecordingBackend : public CursorBackend
{
public:
    struct Made
    {
        Made(std::string k = {}, std::uint32_t i = 0) : kind(std::move(k)), id(i) {}
        std::string kind;
        std::uint32_t id = 0;
        int width = 0, height = 0;
        std::vector<std::uint32_t> pixels;
        Cursor::HotSpot hotSpot{0, 0};
        text::FastString path;
    };

    // Returns 0 for an id without a system shape; the crosshair takes that way and ends up in
    // imageCursor().
    Handle systemCursor(std::uint32_t id) override
    {
        // The ids an X server has shapes for.
        static const std::uint32_t system[] = {0, 2, 3, 6, 8, 10, 11, 12, 13, 24};
        for (std::uint32_t s : system)
            if (s == id)
                return add(Made{"system", id});
        return 0;
    }
    Handle imageCursor(int width, int height, const std::vector<std::uint32_t>& argb,
                       Cursor::HotSpot hotSpot) override
    {
        Made m{"image"};
        m.width = width;
        m.height = height;
        m.pixels = argb;
        m.hotSpot = hotSpot;
        return add(m);
    }
    Handle fileCursor(const text::FastString& path) override
    {
        // The path is recorded but never opened, so a file load succeeds here even for a path that
        // does not exist, unless failFiles is set.
        Made m{"file"};
        m.path = path;
        return failFiles ? 0 : add(m);
    }
    // Keeps the latest cursor of each window only; 0 means that the window has none of its own.
    void define(unsigned long window, Handle cursor) override { defined[window] = cursor; }
    // A list rather than a set, so that a cursor released twice would be counted twice.
    void release(Handle cursor) override { released.push_back(cursor); }

    Handle add(const Made& m)
    {
        // The counter is raised first, so the first handle is 101 and 0 stays free to mean
        // failure.
        made[++_next] = m;
        return _next;
    }

    // Tests read this with the index operator, which adds an empty entry for an unknown handle;
    // its empty kind then fails the comparison.
    std::map<Handle, Made> made;
    std::map<unsigned long, Handle> defined;
    std::vector<Handle> released;
    bool failFiles = false;

private:
    Handle _next = 100;
};

// Installs the recorder for one test and takes it out again while the member still exists. Cursors
// local to a test body are gone before TearDown runs, so their release is still recorded.
class CursorWin32Test : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CursorBackend::setInstance(&backend);
        // The process id in the name keeps test runs at the same time out of each other's folder.
        folder = std::filesystem::temp_directory_path() / ("oru-cursors-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder / "cursors");
    }
    void TearDown() override
    {
        CursorBackend::setInstance(nullptr);
        std::filesystem::remove_all(folder);
    }

    // A 2 by 1 picture: opaque red, then half-transparent white.
    void writePicture(const std::string& name)
    {
        // Plain RGBA bytes, colour not multiplied by alpha; the premultiplied words are checked
        // where the cursor is made.
        const std::uint8_t pixels[] = {255, 0, 0, 255, 255, 255, 255, 128};
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        image.width = 2;
        image.height = 1;
        image.format = PNG_FORMAT_RGBA;
        // A row stride of 0 lets libpng work it out from the width. A failed ASSERT returns from
        // this helper only, not from the calling test.
        ASSERT_TRUE(png_image_write_to_file(&image, (folder / "cursors" / name).c_str(), 0, pixels, 0, nullptr));
    }
    text::FastString resources() const { return text::FastString(folder.string()); }

    RecordingBackend backend;
    std::filesystem::path folder;
};

} // namespace

TEST_F(CursorWin32Test, systemIdsTakeTheSystemShapeOthersTheirPicture)
{
    // The crosshair picture exists before the text cursor is loaded, so the system shape is a
    // choice and not the result of a missing file.
    writePicture("cursor_crosshair.png");
    CursorWin32 text;
    ASSERT_TRUE(text.loadStandard(CursorText, resources()));
    // The I-beam although the file table names the crosshair picture for it.
    EXPECT_EQ(backend.made[text.handle()].kind, "system");
    EXPECT_EQ(backend.made[text.handle()].id, 24u);

    CursorWin32 cross;
    ASSERT_TRUE(cross.loadStandard(CursorCrosshair, resources()));
    const RecordingBackend::Made& m = backend.made[cross.handle()];
    EXPECT_EQ(m.kind, "image");
    ASSERT_EQ(m.width, 2);
    ASSERT_EQ(m.height, 1);
    // Premultiplied ARGB.
    EXPECT_TRUE(near(m.pixels[0], 0xFFFF0000u));
    // White at alpha 128 becomes 255 x 128 / 255 = 128 in each channel, hence 0x80 four times;
    // opaque red is unchanged by the multiplication.
    EXPECT_TRUE(near(m.pixels[1], 0x80808080u));
    // The standard hot spot is passed on as it is and not fitted to the picture: (8, 8) lies
    // outside this one of 2 by 1 pixels.
    EXPECT_EQ(m.hotSpot, Cursor::HotSpot(8, 8));
    EXPECT_EQ(cross.currentHotSpot(), Cursor::HotSpot(8, 8));
    EXPECT_TRUE(cross.owned());
}

TEST_F(CursorWin32Test, onlyAPathEndingInItsFirstLowerCasePngIsAPicture)
{
    writePicture("a.png");
    writePicture("a.png.cur");
    // The three files hold the same valid PNG data, so only the name can decide the route.
    writePicture("A.PNG");
    struct Case
    {
        const char* name;
        const char* kind;
    };
    // In a.png.cur the first .png is not the end of the path, and .PNG does not match in upper
    // case, so both go to fileCursor().
    const Case cases[] = {{"a.png", "image"}, {"a.png.cur", "file"}, {"A.PNG", "file"}};
    for (const Case& c : cases) {
        CursorWin32 cursor;
        ASSERT_TRUE(cursor.loadFile(text::FastString((folder / "cursors" / c.name).string()), {1, 0})) << c.name;
        EXPECT_EQ(backend.made[cursor.handle()].kind, c.kind) << c.name;
    }
}

TEST_F(CursorWin32Test, missingPicturesAndUnknownIdsFailAndApplyTheArrow)
{
    CursorWin32 missing;
    // No picture was written for this id and the recorder has no system shape for it, so both
    // routes fail.
    EXPECT_FALSE(missing.loadStandard(CursorHand, resources()));
    EXPECT_EQ(missing.handle(), 0u);
    // The count is one past the last valid id.
    EXPECT_FALSE(missing.loadStandard(CursorTypeCount, resources()));
    EXPECT_EQ(missing.currentHotSpot(), Cursor::HotSpot(0, 0));
    backend.failFiles = true;
    EXPECT_FALSE(missing.loadFile("/no/such/cursor.cur", {0, 0}));

    CursorWin32::registerViewportWindow(7);
    CursorWin32::registerViewportWindow(8);
    missing.apply(nullptr);
    // This has to come first: with handle 0, the lookup below would create an empty entry whose id
    // is 0 too, and the arrow check would pass without any cursor.
    ASSERT_NE(backend.defined[7], 0u);
    EXPECT_EQ(backend.made[backend.defined[7]].id, 0u);
    EXPECT_EQ(backend.defined[8], backend.defined[7]);
    // The list of viewport windows belongs to the class and outlives the test, so each window
    // registered is taken off again.
    CursorWin32::unregisterViewportWindow(7);
    CursorWin32::unregisterViewportWindow(8);
}

TEST_F(CursorWin32Test, applyReachesEveryViewportWindowAndAGoneCursorIsTakenOffThem)
{
    CursorWin32::registerViewportWindow(7);
    CursorWin32::Handle handle = 0;
    {
        CursorWin32 wait;
        ASSERT_TRUE(wait.loadStandard(CursorWait, resources()));
        // Kept by value, because the cursor object is gone when its release is checked.
        handle = wait.handle();
        wait.apply(nullptr);
        EXPECT_EQ(backend.defined[7], handle);
        // A window made later shows the cursor in use too.
        CursorWin32::registerViewportWindow(9);
        EXPECT_EQ(backend.defined[9], handle);
    }
    // The end of the scope destroyed the cursor that was in use: the window gets 0, and the handle
    // is released exactly once.
    EXPECT_EQ(backend.defined[7], 0u);
    EXPECT_EQ(std::count(backend.released.begin(), backend.released.end(), handle), 1);
    CursorWin32::unregisterViewportWindow(7);
    CursorWin32::unregisterViewportWindow(9);
}

TEST_F(CursorWin32Test, imagesBecomeCursorsWithTheirHotSpot)
{
    auto data = imaging::ImageData<std::uint8_t, 4>::createShared(3, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            // Four bytes per pixel, so pixel x of a row starts at 4 * x; each one is opaque blue.
            std::uint8_t* p = data->line(y) + 4 * x;
            p[0] = 0;
            p[1] = 0;
            p[2] = 255;
            p[3] = 255;
        }
    CursorWin32 cursor;
    ASSERT_TRUE(cursor.loadImage(imaging::Image::fromImageData(data), {2, 1}));
    const RecordingBackend::Made& m = backend.made[cursor.handle()];
    EXPECT_EQ(m.width, 3);
    EXPECT_EQ(m.height, 2);
    // Index 5 is the last pixel, 1 x 3 + 2, so width and row order must both be right. The alpha
    // byte comes first in the word.
    EXPECT_TRUE(near(m.pixels[5], 0xFF0000FFu));
    EXPECT_EQ(cursor.currentHotSpot(), Cursor::HotSpot(2, 1));
    // An empty image makes no cursor and reports failure.
    EXPECT_FALSE(cursor.loadImage({}, {0, 0}));
}

// Uses no fixture and so no recorder: the cursors come from the real backend, which needs a
// display. An empty DISPLAY counts as none.
TEST(CursorWin32OnX, everyStandardIdLoadsFromTheProgramsCursorPictures)
{
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display)
        GTEST_SKIP() << "no X display";
    for (std::uint32_t id = 0; id < CursorTypeCount; ++id) {
        CursorWin32 c;
        EXPECT_TRUE(c.loadStandard(id, ORU_BUILT_STYLE_DIR)) << id;
        EXPECT_NE(c.handle(), 0u) << id;
        // Ids without a standard hot spot need only load and have a handle.
        if (Cursor::hasStandardHotSpot(id)) {
            EXPECT_EQ(c.currentHotSpot(), c.hotSpot(id)) << id;
        }
    }
}

} // namespace cursor_win32_test

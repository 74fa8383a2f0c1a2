// The GUI-blocking performer with the toolkit's own progress dialog in real windows: the dialog's
// modal loop keeps serving the worker's progress reports, shows them, and ends when the job does.
// With ORU_SCREENSHOT_DIR set the dialog as it stood is written there as "progress_dialog.png".

#include "BuildPaths.h"
#include "gui/Label.h"
#include "gui/ProgressBar.h"
#include "gui/x11/WindowSystemFixture.h"
#include "guiext/GuiBlockingPerformer.h"
#include "guiext/ProgressDialog.h"
#include "platform/x11/X11Display.h"
#include "thread/ThreadPool.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gtest/gtest.h>
#include <png.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace progress_dialog_window_test {

using namespace oru;
using text::FastString;

namespace {

// The screen's pixels of a rectangle of the root window, written as an RGB PNG.
bool writeScreenPng(const std::string& path, int x, int y, int w, int h)
{
    Display* d = platform::x11::display();
    // The picture is taken from the root window, so it shows whatever the screen holds in this
    // rectangle, including anything lying over the dialog. A null image ends the function before a
    // file or a libpng struct exists, so there is nothing to release.
    XImage* image = XGetImage(d, DefaultRootWindow(d), x, y, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
    if (!image)
        return false;
    FILE* f = std::fopen(path.c_str(), "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports an error by jumping back to setjmp, which then returns non-zero, so a failure
    // in the writing calls further down also ends in this branch. The same clean-up serves a
    // half-finished set-up: png and info may still be null, and f is tested before it is closed.
    if (!f || !png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        if (f)
            std::fclose(f);
        XDestroyImage(image);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<unsigned char> row(size_t(w) * 3);
    for (int py = 0; py < h; ++py) {
        for (int px = 0; px < w; ++px) {
            const unsigned long p = XGetPixel(image, px, py);
            // Red is taken from bits 16 to 23, green from 8 to 15 and blue from 0 to 7, so the
            // screen's visual must have that layout. A pixel value of 0x2A4060 becomes the bytes
            // 42, 64, 96.
            row[size_t(px) * 3] = (p >> 16) & 255;
            row[size_t(px) * 3 + 1] = (p >> 8) & 255;
            row[size_t(px) * 3 + 2] = p & 255;
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    XDestroyImage(image);
    // Closing flushes what is still buffered, so a failed last write shows up in this result.
    return std::fclose(f) == 0;
}

class ProgressDialogWindow : public gui::testkit::WindowSystemTest
{
};

TEST_F(ProgressDialogWindow, ModalLoopServesTheWorkerAndEndsWithTheJob)
{
    app()->setResourceFolder(FastString(ORU_BUILT_STYLE_DIR));
    gui::WindowWin32* parent = createWindow();
    parent->setSize(math::Vec2i(640, 480), true);
    parent->show();
    ASSERT_TRUE(pumpUntil([&] { return true; }));

    guiext::ProgressDialog* dialog = nullptr;
    // The factory keeps the raw pointer as well as returning it to the performer, because the job
    // below looks at the concrete dialog's label and bar. Until the factory has run, dialog is
    // null.
    guiext::GuiBlockingPerformer performer(parent, thread::defaultThreadPool(), [&](gui::Window* w) {
        dialog = new guiext::ProgressDialog(w, gui::WindowCaption);
        return static_cast<guiext::IProgressDialog*>(dialog);
    });
    performer.setBringParentToFront(false);

    struct Seen
    {
        std::string title, text;
        double progress = -1;
        math::Vec2i size;
        bool shot = false;
    } seen;
    std::thread::id worker;
    performer.perform(
        0.0,
        [&] {
            worker = std::this_thread::get_id();
            performer.setProgress(0.4);
            performer.setText(FastString("Writing the result"));
            // Time for the modal loop to paint what it was told.
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            // The widgets are read on the GUI thread. Waiting for the call holds the worker inside
            // the job while dialog and seen are in use, and means seen is filled before the job
            // ends.
            gui::callOnMainThreadAndWait([&] {
                seen.title = dialog->window()->title().toStdString();
                seen.text = dialog->label()->caption().toStdString();
                seen.progress = dialog->progressBar()->value();
                seen.size = dialog->window()->size();
                if (const char* dir = std::getenv("ORU_SCREENSHOT_DIR")) {
                    const math::Vec2i p = dialog->window()->position();
                    seen.shot = writeScreenPng(std::string(dir) + "/progress_dialog.png", p.x, p.y, seen.size.x,
                                               seen.size.y);
                }
            });
        },
        FastString("Saving"), FastString("Tonvale 2"));

    EXPECT_NE(worker, std::this_thread::get_id());
    EXPECT_EQ(seen.title, "Tonvale 2");
    EXPECT_EQ(seen.text, "Writing the result");
    // The worker reported the fraction 0.4; the bar holds it as a percentage.
    EXPECT_EQ(seen.progress, 40.0);
    EXPECT_EQ(seen.size, math::Vec2i(300, 200));
    if (std::getenv("ORU_SCREENSHOT_DIR")) {
        EXPECT_TRUE(seen.shot);
    }
    EXPECT_TRUE(performer.isFinished());
    delete parent;
}

} // namespace

} // namespace progress_dialog_window_test

/*
 * Shows the gallery in a real X11 window and reads its pixels back as an RGBA picture.
 * captureWindow starts the application, builds the page and gallery, lets events run and calls
 * grab, then takes everything down in reverse order. On failure it returns an empty pointer and
 * puts the reason in error.
 */
#include "WindowCapture.h"

#include "Gallery.h"

#include "gui/Application.h"
#include "gui/Widget.h"
#include "gui/testkit/onscreen/ScreenCapture.h"
#include "gui/x11/ApplicationWin32.h"
#include "gui/x11/GenericViewportWin32.h"
#include "gui/x11/WindowWin32.h"
#include "platform/x11/X11Display.h"

#include <cstdlib>
#include <memory>

namespace oru::gallery {

namespace {

using Image = imaging::ImageData<std::uint8_t, 4>;
namespace pw = platform::x11;

// The window's pixels as the X server has them, as RGBA.
util::SharedPtr<Image> grab(unsigned long window, int width, int height)
{
    const auto shot = gui::testkit::captureWindow(window, width, height);
    if (shot.empty())
        return {};
    auto out = Image::createShared(width, height);
    for (int y = 0; y < height; ++y)
        for (int i = 0; i < width; ++i) {
            // The pixel holds red, green and blue from high to low: 0x336699 gives 51, 102, 153.
            // Alpha is set to 255, so the picture is opaque.
            const std::uint32_t p = shot.at(i, y);
            std::uint8_t* d = out->pixelAt(i, y);
            d[0] = std::uint8_t((p >> 16) & 255);
            d[1] = std::uint8_t((p >> 8) & 255);
            d[2] = std::uint8_t(p & 255);
            d[3] = 255;
        }
    return out;
}

} // namespace

util::SharedPtr<Image> captureWindow(const std::string& styleFolder, std::string& error)
{
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display || !pw::display()) {
        error = "no X display";
        return {};
    }
    auto* app = static_cast<gui::ApplicationWin32*>(gui::createDefaultApplication());
    app->setResourceFolder(text::FastString(styleFolder));
    if (!app->startup(true)) {
        gui::destroyApplication();
        error = "the application did not start";
        return {};
    }
    // Declared outside the block below, so it outlives the window, which must be gone before the
    // application shuts down.
    util::SharedPtr<Image> picture;
    {
        const int w = int(Gallery::Width), h = int(Gallery::Height);
        std::unique_ptr<gui::Window> window(
            app->createWindow(gui::WindowCaption | gui::WindowSystemMenu | gui::WindowForceGpu, nullptr));
        // Gives null for a null window too, so the test below covers both cases.
        auto* win = dynamic_cast<gui::WindowWin32*>(window.get());
        gui::GenericViewport* viewport = window ? window->viewport() : nullptr;
        if (!win || !viewport || !win->viewportWin32()) {
            error = "no window with a viewport";
        } else {
            window->setTitle("Widget gallery");
            window->setClientSize(math::Vec2i(w, h), true);
            // The root layout makes its children fill it: the page spans the window.
            auto page = std::make_unique<gui::Widget>(false, false);
            viewport->rootWidget()->addChild(page.get());
            {
                // Its own scope ends the gallery before the page is detached, since its destructor
                // removes widgets from the page.
                Gallery gallery(page.get());
                window->show();
                // Events are handled before applyStates so that the shown window is ready for
                // focus and clicks. The second round, after update, lets the changed states be
                // painted before grab reads them.
                gui::testkit::pumpEvents(*app, 0.5);
                gallery.applyStates();
                viewport->update(gui::GuiRect(0, 0, w, h));
                gui::testkit::pumpEvents(*app, 1.0);
                picture = grab(win->viewportWin32()->childWindow(), w, h);
                if (!picture)
                    error = "the window's pixels could not be read";
            }
            // The page belongs to the unique_ptr here, so it is taken off the root before it is
            // deleted at the end of this branch.
            page->parent()->removeChild(page.get());
        }
        window.reset();
    }
    app->shutdown();
    gui::destroyApplication();
    return picture;
}

} // namespace oru::gallery

// The widget gallery: builds every widget of the library in its states and writes the picture of
// them as a PNG. With an X display it shows them in a real window and reads the window back;
// without one, with --offscreen or at scale 2, it draws the tree through the GPU canvas into an
// off-screen target.
//
//   oru_widget_gallery [--output FILE] [--style FOLDER] [--scale 1|2] [--offscreen] [--check]
//
// Without --output the picture goes to $ORU_SCREENSHOT_DIR/widget_gallery.png. With --check the
// program fails when a part the style sheet lacks shows (drawn opaque red) or, drawn off-screen, when
// icons of the icon row overlap.

#include "BuildPaths.h"
#include "Gallery.h"
#include "OffscreenViewport.h"
#include "PngFile.h"
#include "WindowCapture.h"

#include "filesystem/SaveTarget.h"
#include "gpu/DrawParameters.h"
#include "gpu/RenderTarget.h"
#include "gpu/Renderer.h"
#include "gpu/gl2/LoadRenderer.h"
#include "gpu/gl2/RendererGL.h"
#include "gui/CanvasGPU.h"
#include "gui/FontManager.h"
#include "gui/XmlStyle.h"
#include "imaging/ImageData.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace oru;

namespace {

struct Options
{
    std::string output;
    std::string styleFolder = ORU_BUILT_STYLE_DIR;
    int scale = 1;
    bool check = false;
    bool offscreen = false;
    bool help = false;
};

const char* const Usage =
    "usage: oru_widget_gallery [--output FILE] [--style FOLDER] [--scale 1|2] [--offscreen] [--check]\n"
    "       oru_widget_gallery -h | --help\n"
    "Builds every widget of the library in its states and writes their picture as a PNG to FILE (without\n"
    "--output: $ORU_SCREENSHOT_DIR/widget_gallery.png). With an X display it draws a real window and reads\n"
    "it back; without one, with --offscreen or at scale 2 it draws off-screen. --style is the style sheet's\n"
    "folder (default: the build's); --check fails when a part the style sheet lacks shows or, off-screen,\n"
    "when icons overlap.\n"
    "Exit status: 0 written, 1 failure, 2 wrong command line.\n";

int usage(const char* message)
{
    std::fprintf(stderr, "oru_widget_gallery: %s\n%s", message, Usage);
    return 2;
}

bool parse(int argc, char** argv, Options& o, std::string& error)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            o.help = true;
            return true;
        }
        if ((arg == "--output" || arg == "--style" || arg == "--scale") && i + 1 >= argc) {
            error = arg + " needs a value";
            return false;
        }
        if (arg == "--check") {
            o.check = true;
        } else if (arg == "--offscreen") {
            o.offscreen = true;
        } else if (arg == "--output") {
            o.output = argv[++i];
        } else if (arg == "--style") {
            o.styleFolder = argv[++i];
        } else if (arg == "--scale") {
            const std::string v = argv[++i];
            if (v != "1" && v != "2") {
                error = "the scale is 1 or 2";
                return false;
            }
            o.scale = v[0] - '0';
        } else {
            error = "unknown argument '" + arg + "'";
            return false;
        }
    }
    if (o.output.empty()) {
        const char* dir = std::getenv("ORU_SCREENSHOT_DIR");
        if (!dir || !*dir) {
            error = "no --output and no ORU_SCREENSHOT_DIR";
            return false;
        }
        o.output = std::string(dir) + "/widget_gallery.png";
    }
    return true;
}

// Draws the tree at the scale and reads it back, top row first.
util::SharedPtr<imaging::ImageData<std::uint8_t, 4>> render(gallery::OffscreenViewport& viewport, int scale)
{
    using Image = imaging::ImageData<std::uint8_t, 4>;
    const math::Vec2i size(int(gallery::Gallery::Width) * scale, int(gallery::Gallery::Height) * scale);
    auto& gl = static_cast<gpu::RendererGL&>(*gpu::renderer());
    auto target = gl.createTextureTarget(size, imaging::PfRGBA8, gpu::DrawParameters());
    if (!target)
        return {};
    gui::CanvasGPU canvas;
    canvas.beginRender(target);
    canvas.clear(gui::ColorRGBAf(0, 0, 0, 1));
    canvas.setResolutionScale(scale);
    canvas.pushTransform(gui::GuiTransform(scale, 0, 0, scale, gui::GuiVec2(0, 0)));
    viewport.paint(canvas);
    canvas.popTransform();
    auto raw = Image::createShared(size.x, size.y);
    canvas.readPixels(math::Recti(math::Vec2i(0, 0), size), raw);
    canvas.endRender();
    auto picture = Image::createShared(size.x, size.y);
    for (int y = 0; y < size.y; ++y)
        std::memcpy(picture->pixelAt(0, y), raw->pixelAt(0, size.y - 1 - y), size_t(size.x) * 4);
    return picture;
}

// The first pixel in the red the style sheet draws for a part it lacks, as "x,y"; empty when none.
std::string missingPart(const imaging::ImageData<std::uint8_t, 4>& picture)
{
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const std::uint8_t* p = picture.pixelAt(x, y);
            if (p[0] > 200 && p[1] < 30 && p[2] < 30)
                return std::to_string(x) + "," + std::to_string(y);
        }
    return {};
}

// Writes the picture and, when asked, checks it; the exit code.
int finish(const Options& options, const imaging::ImageData<std::uint8_t, 4>& picture,
           const std::string& overlap = {})
{
    std::string error;
    if (!gallery::writePng(options.output, picture, error)) {
        std::fprintf(stderr, "oru_widget_gallery: %s\n", error.c_str());
        return 1;
    }
    std::printf("%s\n", options.output.c_str());
    if (options.check) {
        const std::string at = missingPart(picture);
        if (!at.empty()) {
            std::fprintf(stderr, "oru_widget_gallery: a missing style part shows at %s\n", at.c_str());
            return 1;
        }
        if (!overlap.empty()) {
            std::fprintf(stderr, "oru_widget_gallery: icons overlap: %s\n", overlap.c_str());
            return 1;
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // An interrupted save leaves no partial picture or setting behind.
    filesystem::removeSaveTwinsOnSignals();
    Options options;
    std::string error;
    if (!parse(argc, argv, options, error))
        return usage(error.c_str());
    if (options.help) {
        std::fputs(Usage, stdout);
        return 0;
    }
    util::SharedPtr<imaging::ImageData<std::uint8_t, 4>> picture;
    if (!options.offscreen && options.scale == 1) {
        picture = gallery::captureWindow(options.styleFolder, error);
        if (!picture)
            std::fprintf(stderr, "oru_widget_gallery: no window (%s), drawing off-screen\n", error.c_str());
    }
    if (picture)
        return finish(options, *picture);
    if (!gpu::loadRenderer(gpu::GLContextType())) {
        std::fprintf(stderr, "oru_widget_gallery: no OpenGL renderer could be loaded\n");
        return 1;
    }
    int result = 0;
    std::string overlap;
    {
        gui::XmlStyle style{text::FastString(options.styleFolder + "/style.xml")};
        style.setResolutionScale(options.scale);
        gallery::OffscreenViewport viewport(gui::GuiVec2(gallery::Gallery::Width, gallery::Gallery::Height));
        gallery::Gallery gallery(viewport.page());
        viewport.setStyle(&style);
        gallery.applyStates();
        overlap = gallery.overlappingIcons();
        picture = render(viewport, options.scale);
        if (!picture) {
            std::fprintf(stderr, "oru_widget_gallery: no off-screen target\n");
            result = 1;
        }
    }
    gui::releaseFontManager();
    gpu::unloadRenderer();
    return result != 0 ? result : finish(options, *picture, overlap);
}

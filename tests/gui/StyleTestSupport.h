/*
 * Lets a test run the real path from files on disk to canvas calls and compare the outcome as
 * plain strings. The test writes its pictures and XML into the folder, installs the fixed fonts so
 * that text measures the same on every machine, and then draws on the canvas. Each overridden
 * canvas call becomes one line of text. Image and text rectangles are noted after the current
 * transform, in device pixels, whereas outlines and fills are noted in the coordinates of the
 * caller.
 */
#pragma once
// Shared by the style tests: a folder of style files and PNGs made by the test, a font manager of
// fixed-metric fonts, and a recording canvas that also notes image, text and shape calls whole.

#include "gui/Font.h"
#include "gui/FontManager.h"
#include "gui/testkit/RecordingCanvas.h"
#include "imaging/Image.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace oru::gui::styletest {

// A fresh folder under the temporary folder, removed with its content.
class StyleFolder
{
public:
    StyleFolder()
    {
        // mkdtemp wants a name ending in six X characters and overwrites them in place, so it
        // needs a writable buffer and the string holds the real name afterwards.
        std::string pattern = (std::filesystem::temp_directory_path() / "oru_style_XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        _path = pattern;
    }
    ~StyleFolder()
    {
        // The overload with an error code does not throw, which matters in a destructor: a failed
        // removal is ignored.
        std::error_code ec;
        std::filesystem::remove_all(_path, ec);
    }
    // A copy would remove the same folder a second time, possibly while the other object still
    // uses it.
    StyleFolder(const StyleFolder&) = delete;
    StyleFolder& operator=(const StyleFolder&) = delete;

    std::string path(const std::string& name) const { return _path + "/" + name; }

    void write(const std::string& name, const std::string& text) const
    {
        // Allows names with folders in them, such as "a/b.xml"; folders that already exist are no
        // error.
        std::filesystem::create_directories(std::filesystem::path(path(name)).parent_path());
        // The temporary stream is closed at the end of the statement, so the file is complete when
        // the method returns. A file of the same name is replaced.
        std::ofstream(path(name), std::ios::binary) << text;
    }

    // An RGBA PNG whose pixel (x, y) is (x, y, shade, 255): any sub-region names its origin.
    void writePng(const std::string& name, int w, int h, int shade = 0) const
    {
        std::filesystem::create_directories(std::filesystem::path(path(name)).parent_path());
        FILE* f = std::fopen(path(name).c_str(), "wb");
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        png_init_io(png, f);
        png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        // One buffer of 4 bytes per pixel serves all rows, because libpng has finished with it
        // when png_write_row returns.
        std::vector<png_byte> row(std::size_t(w) * 4);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                // A byte holds 0 to 255, so coordinates are unique up to that size: x = 256 would
                // be stored as 0 again.
                row[std::size_t(x) * 4 + 0] = png_byte(x);
                row[std::size_t(x) * 4 + 1] = png_byte(y);
                row[std::size_t(x) * 4 + 2] = png_byte(shade);
                row[std::size_t(x) * 4 + 3] = 255;
            }
            png_write_row(png, row.data());
        }
        // The closing chunk must be written while the write structures and the file are still
        // open, so destroying and closing come last.
        png_write_end(png, info);
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
    }

private:
    std::string _path;
};

// Metrics fixed and simple: every character is 7 units wide, lines 10 high.
class FixedFont : public Font
{
public:
    explicit FixedFont(const FontDescription& d) : description(d) {}
    // Kept public so that a test can see which description the font was created from.
    FontDescription description;

    double ascent() const override { return 8.0; }
    double descent() const override { return 2.0; }
    GuiRect boundingBox(const text::FastString16& t) override { return box(t.length()); }
    GuiRect boundingBox(const text::FastString& t) override { return box(t.length()); }
    GuiRect boundingBox(const text::FastString32& t) override { return box(t.length()); }
    // Just the advance: "abc" gives 21 by 0. The height is found in the bounding box.
    GuiVec2 textExtent(const text::FastString16& t) override { return GuiVec2(7.0 * t.length(), 0.0); }
    GuiVec2 textExtent(const text::FastString& t) override { return GuiVec2(7.0 * t.length(), 0.0); }
    GuiVec2 textExtent(const text::FastString32& t) override { return GuiVec2(7.0 * t.length(), 0.0); }
    // The positions are left as the caller passed them, and the index lookups below answer 0 for
    // any place in the text.
    void characterPositions(const text::FastString16&, Positions&) override {}
    void characterPositions(const text::FastString32&, Positions&) override {}
    std::uint64_t characterIndexAt(const text::FastString16&, double, bool) override { return 0; }
    std::uint64_t characterIndexAt(const text::FastString32&, double, bool) override { return 0; }
    // The font itself draws nothing in all six overloads, so text appears in a recording through
    // the canvas's own drawText.
    void drawText(Canvas&, const GuiVec2&, const text::FastString32&, const ColorRGBAf&, int) override {}
    void drawTextInRect(Canvas&, const GuiRect&, const text::FastString32&, const ColorRGBAf&, int) override {}
    void drawText(Canvas&, const GuiVec2&, const text::FastString16&, const ColorRGBAf&, int) override {}
    void drawTextInRect(Canvas&, const GuiRect&, const text::FastString16&, const ColorRGBAf&, int) override {}
    void drawText(Canvas&, const GuiVec2&, const text::FastString&, const ColorRGBAf&, int) override {}
    void drawTextInRect(Canvas&, const GuiRect&, const text::FastString&, const ColorRGBAf&, int) override {}

private:
    // Relative to the baseline, with y growing downwards: from -8, the ascent, to 2, the descent.
    // Three characters give a box 21 wide and 10 high.
    static GuiRect box(std::uint64_t n) { return GuiRect(GuiVec2(0.0, -8.0), GuiVec2(7.0 * double(n), 2.0)); }
};

// Makes a fixed font for any family except those named in `missing`.
class FixedFontManager : public FontManager
{
public:
    // May be filled after the manager is installed, since createFont reads it on every call.
    std::vector<std::string> missing;
    std::vector<std::string> asked;

    Font::Ref createFont(const FontDescription& d) override
    {
        // Noted before the check for missing families, so refused requests are listed too, and
        // repeated ones appear repeatedly.
        asked.push_back(d.family.toStdString());
        // A listed family gets a null reference, which lets a test play through a font that cannot
        // be created.
        for (const std::string& m : missing)
            if (d.family == m.c_str())
                return Font::Ref();
        return Font::Ref(new FixedFont(d));
    }
};

// Installs a fixed font manager as the process-wide one for a test's lifetime.
class ScopedFixedFonts
{
public:
    // The pointer stays available to tests for setting up missing families. This class does not
    // delete it but leaves that side to releaseFontManager().
    ScopedFixedFonts() : manager(new FixedFontManager()) { setFontManager(manager); }
    ~ScopedFixedFonts() { releaseFontManager(); }
    FixedFontManager* manager;
};

// Notes image, text and shape calls with their arguments, besides what the recording canvas notes.
class StyleCanvas : public testkit::RecordingCanvas
{
public:
    using RecordingCanvas::RecordingCanvas;

    // "image <subrect of the picture> -> <device rect>"
    static std::string imageText(const util::SharedPtr<imaging::Image>& image)
    {
        // A null image is written as "null", so the call is still recorded.
        return image ? rectText(image->subrect()) : std::string("null");
    }
    // The colour factor in force at the time of the call is part of the line, which is how tints
    // become visible. " tinted" is added just when the corner colours differ from the default
    // ones.
    void drawImageTiles(const util::SharedPtr<imaging::Image>& image, const GuiRect& rect, bool, const CornerColors& c,
                        int filter) override
    {
        note("image " + imageText(image) + " -> " + rectText(transform().mapRect(rect)) + " f" +
             std::to_string(filter) + " factor " + colorText(colorFactor()) +
             (c == CornerColors() ? "" : " tinted"));
    }
    // Has its own word and omits the colour factor and corner colours, so a tint cannot be checked
    // through this call.
    void drawImageAntialiased(const util::SharedPtr<imaging::Image>& image, const GuiRect& rect, bool,
                              const CornerColors&, unsigned edgeFlags) override
    {
        note("imageAA " + imageText(image) + " -> " + rectText(transform().mapRect(rect)) + " edges " +
             std::to_string(edgeFlags));
    }
    // Notes the colour of the style alone. A factor set on the canvas would not show, so a tint
    // has to be multiplied into the style to be seen.
    void drawText(const GuiRect& rect, const text::FastString& text, const TextStyle& style, int wrapMode) override
    {
        note("text " + rectText(transform().mapRect(rect)) + " '" + text.toStdString() + "' " +
             colorText(style.color) + " align " + std::to_string(style.alignment) + " wrap " +
             std::to_string(wrapMode));
    }
    // Radius and width are cut to whole numbers: a radius of 3.7 would read r3.
    void drawRoundedRect(const GuiRect& rect, double radius, const LineStyle& style) override
    {
        note("roundedOutline " + rectText(rect) + " r" + std::to_string(int(radius)) + " w" +
             std::to_string(int(style.width)) + " " + colorText(style.color));
    }
    void drawRect(const GuiRect& rect, const LineStyle& style) override
    {
        note("outline " + rectText(rect) + " w" + std::to_string(int(style.width)) + " " + colorText(style.color));
    }
    // Overriding this one overload hides the others of the same name in the base class; the using
    // declaration below brings them back.
    void doFillRoundedRect(const GuiRect& rect, double radius, const ColorRGBAf& color) override
    {
        note("roundedFill " + rectText(rect) + " r" + std::to_string(int(radius)) + " " + colorText(color));
    }
    using Canvas::doFillRoundedRect;
};

} // namespace oru::gui::styletest

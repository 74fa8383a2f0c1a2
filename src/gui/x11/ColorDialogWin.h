#pragma once
// The colour dialog on this platform: the colour goes to a chooser backend as 8-bit red, green and
// blue and comes back the same way, so a confirmed colour is a multiple of 1/255 with alpha 1.

#include "gui/ColorDialog.h"

#include <cstdint>
#include <memory>

namespace oru::gui {

class WindowWin32;

class ColorChooserBackend
{
public:
    virtual ~ColorChooserBackend();
    // Runs the chooser modally from `rgb` (red + green x 256 + blue x 65536); true with the chosen
    // colour in `rgb` when the user confirmed.
    virtual bool choose(std::uint32_t& rgb, unsigned long owner) = 0;
};

class ColorDialogWin : public ColorDialog
{
public:
    explicit ColorDialogWin(WindowWin32* owner) : _owner(owner) {}
    int show() override;

    // The chooser of every colour dialog from now on; null: the toolkit's own.
    static void setBackend(std::shared_ptr<ColorChooserBackend> backend);
    // The chooser's colour value of a colour: each of red, green and blue (clamped to 0..1) times
    // 255, truncated.
    static std::uint32_t toColorValue(const ColorRGBAf& color);
    // The colour of a chooser value, alpha 1.
    static ColorRGBAf fromColorValue(std::uint32_t rgb);

private:
    WindowWin32* _owner;
};

} // namespace oru::gui

#pragma once
// The toolkit's own colour chooser, drawn with the program's widgets: the hue and saturation field,
// the value bar, the new colour beside the one the dialog started with, hex and red, green, blue
// entry, and sixteen custom colours that the process keeps from one showing to the next.

#include "gui/ColorField.h"
#include "gui/x11/ColorDialogWin.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace oru::gui {

class Button;
class Label;
class LineEdit;
class Window;

class ColorChooserX11 : public ColorChooserBackend
{
public:
    bool choose(std::uint32_t& rgb, unsigned long owner) override;
};

// A flat patch of colour; a click on it emits OnClick.
class ColorSwatch : public Widget
{
public:
    ColorSwatch() : Widget(false, true) {}
    void setColor(const ColorRGBAf& color);
    const ColorRGBAf& color() const { return _color; }
    void setSelected(bool on);
    void setSecondColor(const ColorRGBAf& color, bool on);
    util::Signal<int> OnClick;
    void paint(Canvas& canvas) override;
    bool mouseDown(MouseButtonEvent& e) override;

private:
    ColorRGBAf _color{0, 0, 0, 1};
    ColorRGBAf _second{0, 0, 0, 1};
    bool _split = false;
    bool _selected = false;
};

class ColorChooserDialog
{
public:
    static constexpr std::size_t CustomCount = 16;

    // rgb: red + green x 256 + blue x 65536.
    ColorChooserDialog(std::uint32_t rgb, unsigned long owner);
    ~ColorChooserDialog();

    // Modal; true with the chosen colour in rgb() when the user confirmed.
    bool run();
    std::uint32_t rgb() const { return _rgb; }

    // The dialog being shown, null when none (GUI thread; tests drive it).
    static ColorChooserDialog* current();
    // The custom colours every showing starts with (the last showing's).
    static std::array<std::uint32_t, CustomCount> customColors();
    static void setCustomColors(const std::array<std::uint32_t, CustomCount>& colors);
    // "#RRGGBB", "RRGGBB" or "#RGB"; false for anything else.
    static bool parseHex(const text::FastString& text, std::uint32_t& rgb);
    static text::FastString hexOf(std::uint32_t rgb);

    Window* window() const { return _window.get(); }
    ColorField* field() const { return _field; }
    ColorField* valueBar() const { return _value; }
    LineEdit* hexEdit() const { return _hex; }
    LineEdit* channelEdit(int i) const { return _channels[std::size_t(i)]; }
    ColorSwatch* customSwatch(std::size_t i) const { return _custom[i]; }
    Button* addCustomButton() const { return _addCustom; }
    Button* okButton() const { return _ok; }
    Button* cancelButton() const { return _cancel; }

private:
    template <class W, class... A> W* make(A&&... args);
    void build(unsigned long owner);
    // Everything shown follows the colour; `from` is left as the user is typing it.
    void setRgb(std::uint32_t rgb, const Widget* from);
    void setHsv(const Hsv& hsv, const Widget* from);
    void show(const Widget* from);

    std::uint32_t _initial;
    std::uint32_t _rgb;
    Hsv _hsv;
    std::size_t _customSlot = 0;
    std::unique_ptr<Window> _window;
    std::vector<std::unique_ptr<Widget>> _widgets;
    Widget* _panel = nullptr;
    ColorField* _field = nullptr;
    ColorField* _value = nullptr;
    ColorSwatch* _preview = nullptr;
    LineEdit* _hex = nullptr;
    std::array<LineEdit*, 3> _channels{};
    std::array<ColorSwatch*, CustomCount> _custom{};
    Button* _addCustom = nullptr;
    Button* _ok = nullptr;
    Button* _cancel = nullptr;
};

} // namespace oru::gui

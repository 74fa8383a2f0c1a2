/*
 * Runs a modal colour dialog and gives back a packed colour when it is confirmed. Every edit,
 * whether in a text field, the colour fields or a swatch, goes through setRgb or setHsv, which
 * update _rgb and _hsv together and then call show to refresh the controls. The window and its
 * controls are built in the constructor, so run only has to show them and compare the modal
 * result. The custom colours are shared by all dialogs and outlive each of them.
 */
#include "gui/x11/ColorChooserX11.h"

#include "debug/Log.h"
#include "gui/Application.h"
#include "gui/Button.h"
#include "gui/Canvas.h"
#include "gui/GenericViewport.h"
#include "gui/Label.h"
#include "gui/LineEdit.h"
#include "gui/x11/ChooserPanel.h"
#include "gui/x11/WindowWin32.h"
#include "i18n/Translate.h"
#include "platform/x11/WindowStacking.h"
#include "platform/x11/X11Display.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <string>

namespace oru::gui {

using text::FastString;

namespace {

// The custom colours are copied whole under this lock, so a reader cannot get a half-written set.
std::mutex s_customColorsMutex;
// Tints a print is toned with (sepia, selenium, gold, cyanotype ...), then greys: a start that
// means something here. Values are red + green x 256 + blue x 65536.
std::array<std::uint32_t, ColorChooserDialog::CustomCount> s_customColors{
    0x4A6C8Bu, 0x5C7FA3u, 0x8096A8u, 0x7B8C7Au, 0x2F5E9Bu, 0x3D79B0u, 0x6A93C4u, 0x99B2CCu,
    0x1A1A1Au, 0x404040u, 0x666666u, 0x808080u, 0x999999u, 0xB3B3B3u, 0xCCCCCCu, 0xF2F2F2u};
// The dialog whose run is active, the innermost one if they nest; null when none is running.
ColorChooserDialog* s_colorCurrent = nullptr;

ColorRGBAf colorOfValue(std::uint32_t rgb)
{
    return ColorDialogWin::fromColorValue(rgb);
}

std::uint32_t valueOfColor(const ColorRGBAf& c)
{
    // Rounded, not truncated: a colour the field shows should come back as the same bytes.
    auto byte = [](float v) { return std::uint32_t(std::lround(std::clamp(double(v), 0.0, 1.0) * 255.0)); };
    return byte(c.r) | (byte(c.g) << 8) | (byte(c.b) << 16);
}

} // namespace

// The caller's colour is written only on confirmation; after a cancel or a failed start it is
// unchanged.
bool ColorChooserX11::choose(std::uint32_t& rgb, unsigned long owner)
{
    ColorChooserDialog dialog(rgb, owner);
    if (!dialog.run())
        return false;
    rgb = dialog.rgb();
    return true;
}

// ---------------------------------------------------------------------------------------------

void ColorSwatch::setColor(const ColorRGBAf& color)
{
    _color = color;
    update();
}

void ColorSwatch::setSelected(bool on)
{
    _selected = on;
    update();
}

void ColorSwatch::setSecondColor(const ColorRGBAf& color, bool on)
{
    _second = color;
    _split = on;
    update();
}

void ColorSwatch::paint(Canvas& canvas)
{
    const double w = width(), h = height();
    // When split, the upper half shows the swatch's own colour and the lower half the second one.
    if (_split) {
        canvas.fillRect(GuiRect(0, 0, w, h / 2), CornerColors(_color));
        canvas.fillRect(GuiRect(0, h / 2, w, h - h / 2), CornerColors(_second));
    } else {
        canvas.fillRect(GuiRect(0, 0, w, h), CornerColors(_color));
    }
    const ColorRGBAf border = _selected ? ColorRGBAf(0.85f, 0.64f, 0.26f, 1.0f) : ColorRGBAf(0.34f, 0.34f, 0.34f, 1.0f);
    // The size is kept from going negative when the swatch is less than a unit wide or high.
    canvas.drawRect(GuiRect(0.5, 0.5, std::max(0.0, w - 1), std::max(0.0, h - 1)), LineStyle(border, _selected ? 2.0 : 1.0));
}

bool ColorSwatch::mouseDown(MouseButtonEvent& e)
{
    if (e.button != ButtonLeft)
        return false;
    OnClick.emit(e.clicks);
    return true;
}

// ---------------------------------------------------------------------------------------------

ColorChooserDialog::ColorChooserDialog(std::uint32_t rgb, unsigned long owner)
    : _initial(rgb & 0xFFFFFFu), _rgb(rgb & 0xFFFFFFu), _hsv(rgbToHsv(colorOfValue(rgb)))
{
    // Without an application, a window or a root widget nothing is built; _panel then stays unset
    // and run reports the failure.
    if (hasApplication())
        _window.reset(application()->createWindow(WindowCaption | WindowSystemMenu, nullptr));
    if (_window && _window->viewport() && _window->viewport()->rootWidget())
        build(owner);
}

ColorChooserDialog::~ColorChooserDialog()
{
    if (s_colorCurrent == this)
        s_colorCurrent = nullptr;
    // The panel leaves the window's root widget before it is destroyed, so the root keeps no
    // pointer to it.
    if (_panel && _panel->parent())
        _panel->parent()->removeChild(_panel);
    // Taken from the back, the controls go in reverse order of creation. The panel was entered
    // first and so goes last, after its children, and the window follows.
    while (!_widgets.empty())
        _widgets.pop_back();
    _window.reset();
}

ColorChooserDialog* ColorChooserDialog::current()
{
    return s_colorCurrent;
}

std::array<std::uint32_t, ColorChooserDialog::CustomCount> ColorChooserDialog::customColors()
{
    std::lock_guard<std::mutex> lock(s_customColorsMutex);
    return s_customColors;
}

void ColorChooserDialog::setCustomColors(const std::array<std::uint32_t, CustomCount>& colors)
{
    std::lock_guard<std::mutex> lock(s_customColorsMutex);
    s_customColors = colors;
}

// Accepts six or three hex digits with an optional # and blanks around them; on failure rgb is
// left alone. For example " #fa0 " becomes "ffaa00" and gives 0x00AAFF, with red in the low byte.
bool ColorChooserDialog::parseHex(const FastString& text, std::uint32_t& rgb)
{
    std::string t = text.toStdString();
    const auto b = t.find_first_not_of(" \t"), e = t.find_last_not_of(" \t");
    if (b == std::string::npos)
        return false;
    t = t.substr(b, e - b + 1);
    if (!t.empty() && t[0] == '#')
        t.erase(0, 1);
    if (t.size() != 6 && t.size() != 3)
        return false;
    // Checking the digits first means stoul cannot throw, and signs or a 0x prefix are not
    // accepted.
    if (t.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return false;
    if (t.size() == 3)
        t = std::string{t[0], t[0], t[1], t[1], t[2], t[2]};
    const unsigned long v = std::stoul(t, nullptr, 16);
    // Written as #RRGGBB: red is the high byte.
    rgb = std::uint32_t(((v >> 16) & 0xFF) | (v & 0xFF00) | ((v & 0xFF) << 16));
    return true;
}

FastString ColorChooserDialog::hexOf(std::uint32_t rgb)
{
    // Room for the #, six digits and the terminating zero.
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02X%02X%02X", unsigned(rgb & 0xFF), unsigned((rgb >> 8) & 0xFF),
                  unsigned((rgb >> 16) & 0xFF));
    return FastString(buf);
}

// Creates a control, enters it in _widgets, which keeps it until the destructor, and adds it to
// the panel. _panel must therefore be set before the first call. Automatic sizing is off because
// build places everything by fixed coordinates.
template <class W, class... A> W* ColorChooserDialog::make(A&&... args)
{
    auto* w = new W(std::forward<A>(args)...);
    _widgets.emplace_back(w);
    _panel->addChild(w);
    w->setAutoSize(false);
    return w;
}

void ColorChooserDialog::build(unsigned long owner)
{
    _window->setTitle(i18n::translate("Colour"));
    // Entered by hand, since make needs the panel to exist already.
    auto* panel = new ChooserPanel;
    _widgets.emplace_back(panel);
    _panel = panel;
    _panel->setStyleName("ChooserPanel");
    _window->viewport()->rootWidget()->addChild(_panel);

    constexpr double width = 540, height = 340, m = 12;
    _panel->setGeometry(GuiRect(0, 0, width, height));
    const ColorRGBAf text(0.86f, 0.86f, 0.86f, 1.0f);
    auto label = [&](const FastString& caption, double x, double y, double w, const char* colorName) {
        auto* l = make<Label>(FastString("Default"), text, 13);
        l->setTextColorName(colorName);
        l->setCaption(caption);
        l->setGeometry(GuiRect(x, y, w, 24));
        return l;
    };

    _field = make<ColorField>(ColorField::HueSaturation);
    _field->setGeometry(GuiRect(m, m, 288, 210));
    _value = make<ColorField>(ColorField::Value);
    _value->setGeometry(GuiRect(m + 298, m, 24, 210));

    // The right-hand column starts at 12 + 298 + 24 + 16 = 350, so the edit fields begin at 410
    // and have 540 - 12 - 410 = 118 units of width.
    const double col = m + 298 + 24 + 16;
    label(i18n::translate("New"), col, m - 4, 90, "TextDim");
    _preview = make<ColorSwatch>();
    _preview->setGeometry(GuiRect(col, m + 20, 80, 60));
    label(i18n::translate("Current"), col, m + 80, 90, "TextDim");

    const double fieldX = col + 60, fieldW = width - m - fieldX;
    label(i18n::translate("Hex:"), col, m + 112, 56, "Text");
    _hex = make<LineEdit>(FastString("LineEdit"));
    _hex->setGeometry(GuiRect(fieldX, m + 112, fieldW, 24));
    _hex->setMaxLength(7);
    const char* names[3] = {"Red:", "Green:", "Blue:"};
    for (int i = 0; i < 3; ++i) {
        const double y = m + 144 + i * 30;
        label(i18n::translate(names[i]), col, y, 56, "Text");
        auto* edit = make<LineEdit>(FastString("LineEdit"));
        edit->setGeometry(GuiRect(fieldX, y, std::min(fieldW, 60.0), 24));
        edit->setMaxLength(3);
        _channels[std::size_t(i)] = edit;
        // Empty or non-numeric text leaves the colour as it is. "300" sets the channel to 255
        // while the field still reads "300", because the field being edited is passed on as the
        // source. For green the shift is 8, so only the bits 0xFF00 are replaced.
        edit->textEdited.connect([this, i](const FastString& t) {
            const std::string s = t.toStdString();
            if (s.empty() || s.size() > 3 || s.find_first_not_of("0123456789") != std::string::npos)
                return;
            const std::uint32_t v = std::min<std::uint32_t>(std::uint32_t(std::stoul(s)), 255u);
            const std::uint32_t shift = std::uint32_t(i) * 8;
            setRgb((_rgb & ~(0xFFu << shift)) | (v << shift), _channels[std::size_t(i)]);
        });
        // With no source to spare, every field is rewritten, so a half-typed or too large entry
        // turns into the real value when the focus leaves.
        edit->focusLost.connect([this] { show(nullptr); });
    }
    // While the text is not a full code, say with four or five digits, the colour waits. Three
    // digits already count as the short form.
    _hex->textEdited.connect([this](const FastString& t) {
        std::uint32_t rgb = 0;
        if (parseHex(t, rgb))
            setRgb(rgb, _hex);
    });
    _hex->focusLost.connect([this] { show(nullptr); });

    label(i18n::translate("Custom colours"), m, m + 218, 200, "TextDim");
    const std::array<std::uint32_t, CustomCount> customs = customColors();
    for (std::size_t i = 0; i < CustomCount; ++i) {
        auto* s = make<ColorSwatch>();
        // Two rows of eight: swatch 9 falls in column 1 of row 1, at x = 12 + 30 = 42 and y = 256
        // + 30 = 286.
        s->setGeometry(GuiRect(m + double(i % 8) * 30, m + 244 + double(i / 8) * 30, 24, 24));
        s->setColor(colorOfValue(customs[i]));
        s->OnClick.connect([this, i](const int&) {
            // The old slot must be deselected before _customSlot moves on. The clicked swatch also
            // becomes the slot that the add button overwrites next.
            _custom[_customSlot]->setSelected(false);
            _customSlot = i;
            _custom[i]->setSelected(true);
            setRgb(valueOfColor(_custom[i]->color()), nullptr);
        });
        _custom[i] = s;
    }
    _custom[0]->setSelected(true);
    _addCustom = make<Button>(i18n::translate("Add to custom colours"));
    _addCustom->setGeometry(GuiRect(m + 8 * 30 + 8, m + 244, 170, 26));
    // Stores the colour in the selected slot and then selects the next, going from 15 back to 0,
    // so repeated clicks fill the slots in turn. The set is saved at once, so cancelling the
    // dialog does not take it back.
    _addCustom->OnClick.connect([this](const int&) {
        _custom[_customSlot]->setColor(colorOfValue(_rgb));
        std::array<std::uint32_t, CustomCount> all{};
        for (std::size_t i = 0; i < CustomCount; ++i)
            all[i] = valueOfColor(_custom[i]->color());
        setCustomColors(all);
        _custom[_customSlot]->setSelected(false);
        _customSlot = (_customSlot + 1) % CustomCount;
        _custom[_customSlot]->setSelected(true);
    });

    _ok = make<Button>(i18n::translate("OK"));
    _cancel = make<Button>(i18n::translate("Cancel"));
    _cancel->setGeometry(GuiRect(width - m - 90, height - m - 26, 90, 26));
    _ok->setGeometry(GuiRect(width - m - 188, height - m - 26, 90, 26));
    // The modal result 1 means confirmed, and run accepts only that value; cancelling gives 2.
    _ok->OnClick.connect([this](const int&) { _window->endModal(1); });
    _cancel->OnClick.connect([this](const int&) { _window->endModal(2); });
    _hex->returnPressed.connect([this] { _window->endModal(1); });
    // Key 27 is Escape and 13 is Enter. For other keys the answer false lets ChooserPanel pass the
    // event on to Widget.
    panel->onKey = [this](int key) {
        if (key == 27) {
            _window->endModal(2);
            return true;
        }
        if (key == 13) {
            _window->endModal(1);
            return true;
        }
        return false;
    };

    // Each field governs only its own part: the large one keeps the current value, the narrow one
    // keeps hue and saturation.
    _field->OnUserChanged.connect([this](const Hsv& hsv) { setHsv(Hsv{hsv.h, hsv.s, _hsv.v}, nullptr); });
    _value->OnUserChanged.connect([this](const Hsv& hsv) { setHsv(Hsv{_hsv.h, _hsv.s, hsv.v}, nullptr); });

    // The lower half keeps the starting colour for comparison; show changes only the upper half.
    _preview->setSecondColor(colorOfValue(_initial), true);
    show(nullptr);
    _window->setClientSize(math::Vec2i(int(width), int(height)), true);
    // An owner of 0 means there is no window to attach to.
    if (auto* w = dynamic_cast<WindowWin32*>(_window.get()); w && owner)
        platform::x11::setTransientFor(w->handle(), owner);
    _field->setFocus();
}

// Takes a packed colour and works out the matching _hsv. For black only v changes; for a grey such
// as 0x808080 s becomes 0 but the hue stays, so the marker does not jump. The source control, or
// null, is handed on to show.
void ColorChooserDialog::setRgb(std::uint32_t rgb, const Widget* from)
{
    _rgb = rgb & 0xFFFFFFu;
    const Hsv next = rgbToHsv(colorOfValue(_rgb));
    // A grey or black has no hue (and black no saturation): the field keeps where it was.
    _hsv.v = next.v;
    if (next.v > 0.0)
        _hsv.s = next.s;
    if (next.s > 0.0 && next.v > 0.0)
        _hsv.h = next.h;
    show(from);
}

// The given Hsv is kept as it is and only _rgb is rounded to bytes. Deriving _hsv back from those
// bytes would lose hue and saturation at v = 0.
void ColorChooserDialog::setHsv(const Hsv& hsv, const Widget* from)
{
    _hsv = hsv;
    _rgb = valueOfColor(hsvToRgb(hsv));
    show(from);
}

// Brings the controls in line with _rgb and _hsv. The text field named by from is left out, so the
// user's typing is not replaced under the cursor; null refreshes them all.
void ColorChooserDialog::show(const Widget* from)
{
    if (!_field)
        return;
    _field->setHsv(_hsv);
    _value->setHsv(_hsv);
    _preview->setColor(colorOfValue(_rgb));
    if (from != _hex)
        _hex->setText(hexOf(_rgb));
    // Channel i is byte i of _rgb: 0x00AAFF shows as 255, 170 and 0.
    for (int i = 0; i < 3; ++i)
        if (from != _channels[std::size_t(i)])
            _channels[std::size_t(i)]->setText(FastString(std::to_string((_rgb >> (8 * i)) & 0xFF)));
}

bool ColorChooserDialog::run()
{
    if (!_window || !_panel) {
        ORU_LOG(debug::LogError, "The colour chooser could not open its window");
        return false;
    }
    // The previous dialog is remembered and put back, so current stays right when one chooser runs
    // inside another's modal loop.
    ColorChooserDialog* outer = s_colorCurrent;
    s_colorCurrent = this;
    const int result = _window->showModal();
    s_colorCurrent = outer;
    return result == 1;
}

} // namespace oru::gui

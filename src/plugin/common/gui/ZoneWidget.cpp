#include "plugin/common/gui/ZoneWidget.h"

#include "gui/Canvas.h"
#include "gui/WidgetAnimation.h"
#include "i18n/Translate.h"
#include "plugin/common/gui/ZoneOverlay.h"
#include "text/Format.h"

#include <algorithm>
#include <string>

namespace oru::plugin_common {

namespace {

using text::FastString;

constexpr double kFadeSeconds = 0.3;

} // namespace

OverlayBackground::OverlayBackground() : gui::Widget(false, false) {}

OverlayBackground::~OverlayBackground() = default;

void OverlayBackground::paint(gui::Canvas& canvas)
{
    canvas.fillRect(gui::GuiRect(gui::GuiVec2(0, 0), size()),
                    gui::CornerColors(gui::ColorRGBAf(0.0f, 0.0f, 0.0f, 0.5f)));
}

ZoneWidget::ZoneWidget(const util::SharedPtr<ApplicationController>& controller)
    : _background(new OverlayBackground()),
      _allZones(FastString(), FastString("Checkbox"), FastString("Checkbox"), false),
      _zoneOverlay(new ZoneOverlay(controller))
{
    addChild(_background.get());
    resize(1, 21);

    _allZones.applyStyleName(FastString("ZuCheckbox"));
    _allZones.resize(11, 11);
    // As for the zone buttons below: the sheet's minimum for check boxes (16 x 18) is not this box's.
    _allZones.setMinimumSize(gui::GuiVec2(11, 11));
    _allZones.setChecked(true, true);
    _connections.emplace_back(_allZones.OnCheckedChanged.connect([this](const bool& on) {
        _zoneOverlay->setEnabled(on);
        _zoneOverlay->repaint();
    }));

    for (int n = 0; n < ZoneCount; ++n) {
        gui::ToggleButton& button = zoneButton(n);
        const std::string number = std::to_string(n);
        button.setCaption(FastString(number));
        button.changeStyleName(FastString("ZoneButton" + number));
        button.setAutoSize(false);
        // The sheet's minimum for buttons (24 x 22) would make the strip far wider and taller than
        // its eleven zones can take; an explicit minimum keeps the style from setting it.
        button.setMinimumSize(gui::GuiVec2(kMinimumButtonWidth, 17));
        _connections.emplace_back(button.OnMouseEnter.connect([this, n] {
            if (!zoneButton(n).isChecked())
                setZone(n, true);
        }));
        _connections.emplace_back(button.OnMouseLeave.connect([this, n] {
            if (!zoneButton(n).isChecked())
                setZone(n, false);
        }));
        _connections.emplace_back(
            button.OnCheckedChanged.connect([this, n](const bool& on) { setZone(n, on); }));
        const FastString tip = i18n::translate(FastString("Show Zone %* area"));
        button.setToolTip((text::FormatStream(tip.c_str()) % n).str());
    }
    layOut(_spacing);
    fadeOut();
}

ZoneWidget::~ZoneWidget()
{
    _connections.clear();
    while (itemCount() > 0)
        removeChild(itemWidget(itemCount() - 1));
    removeChild(_background.get());
}

void ZoneWidget::setZone(int zone, bool on)
{
    if (on)
        _zoneOverlay->setZone(zone);
    else
        _zoneOverlay->clearZone(zone);
}

void ZoneWidget::fadeIn()
{
    _background->show(new gui::LinearFadeAnimation(kFadeSeconds));
    for (auto& button : _zoneButtons)
        button.show(new gui::LinearFadeAnimation(kFadeSeconds));
    _allZones.show(new gui::LinearFadeAnimation(kFadeSeconds));
    update();
}

void ZoneWidget::fadeOut()
{
    _background->hide(new gui::LinearFadeAnimation(kFadeSeconds));
    for (auto& button : _zoneButtons)
        button.hide(new gui::LinearFadeAnimation(kFadeSeconds));
    _allZones.hide(new gui::LinearFadeAnimation(kFadeSeconds));
    update();
}

ZoneWidget::Spacing ZoneWidget::spacingFor(int width)
{
    // The full strip: 15 + box 11 + 20, then eleven buttons of 16 with one unit either side (244).
    Spacing s;
    if (width >= naturalWidth())
        return s;
    // Narrower, every zone stays on the strip: the space around the box goes first, then the
    // buttons narrow evenly, down to the width of their two-digit caption.
    const int buttons = ZoneCount * (s.buttonWidth + 2 * s.buttonMargin);
    const int spare = std::max(0, width - 11 - buttons);
    s.lead = std::clamp(spare * 15 / 35, 3, 15);
    s.gap = std::clamp(spare - s.lead, 6, 20);
    const int forButtons = width - s.lead - 11 - s.gap;
    s.buttonWidth = std::clamp(forButtons / ZoneCount - 2 * s.buttonMargin, kMinimumButtonWidth, 16);
    return s;
}

void ZoneWidget::layOut(const Spacing& s)
{
    _spacing = s;
    while (itemCount() > 0)
        removeChild(itemWidget(itemCount() - 1));
    add(&_allZones, Left, s.lead, s.gap, 0, 0, 12);
    for (auto& button : _zoneButtons) {
        button.resize(s.buttonWidth, 17);
        add(&button, Left, s.buttonMargin, s.buttonMargin, 2, 2, 0);
    }
}

void ZoneWidget::onResized()
{
    const Spacing s = spacingFor(int(width()));
    if (s.lead != _spacing.lead || s.gap != _spacing.gap || s.buttonWidth != _spacing.buttonWidth)
        layOut(s);
    FrameLayout::onResized();
    _background->resize(size());
}

} // namespace oru::plugin_common

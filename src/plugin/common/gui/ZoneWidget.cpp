#include "plugin/common/gui/ZoneWidget.h"

#include "gui/Canvas.h"
#include "gui/WidgetAnimation.h"
#include "i18n/Translate.h"
#include "plugin/common/gui/ZoneOverlay.h"
#include "text/Format.h"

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

ZoneWidget::ZoneWidget()
    : _background(new OverlayBackground()),
      _allZones(FastString(), FastString("Checkbox"), FastString("Checkbox"), false),
      _zoneOverlay(new ZoneOverlay())
{
    addChild(_background.get());
    resize(1, 21);

    _allZones.applyStyleName(FastString("ZuCheckbox"));
    _allZones.resize(11, 11);
    _allZones.setChecked(true, true);
    _connections.emplace_back(_allZones.OnCheckedChanged.connect([this](const bool& on) {
        _zoneOverlay->setEnabled(on);
        _zoneOverlay->repaint();
    }));
    add(&_allZones, Left, 15, 20, 0, 0, 12);

    for (int n = 0; n < ZoneCount; ++n) {
        gui::ToggleButton& button = zoneButton(n);
        const std::string number = std::to_string(n);
        button.setCaption(FastString(number));
        button.changeStyleName(FastString("ZoneButton" + number));
        button.setAutoSize(false);
        _connections.emplace_back(button.OnMouseEnter.connect([this, n] {
            if (!zoneButton(n).isChecked())
                setZone(n, true);
        }));
        _connections.emplace_back(button.OnMouseLeave.connect([this, n] {
            if (!zoneButton(n).isChecked())
                setZone(n, false);
        }));
        _connections.emplace_back(button.OnCheckedChanged.connect([this, n](const bool& on) { setZone(n, on); }));
        button.resize(16, 17);
        const FastString tip = i18n::translate(FastString("Show Zone %* area"));
        button.setToolTip((text::FormatStream(tip.c_str()) % n).str());
        add(&button, Left, 1, 1, 2, 2, 0);
    }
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

void ZoneWidget::onResized()
{
    FrameLayout::onResized();
    _background->resize(size());
}

} // namespace oru::plugin_common

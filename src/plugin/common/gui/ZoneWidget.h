#pragma once
// The strip of eleven zone buttons and the all-zones box along the bottom of the loupe and histogram
// area. A zone shows on the preview while the pointer is over its unchecked button and while its
// button is checked; the box hides all markings without losing the choice. The marking itself is
// the zone overlay's, which the strip owns.

#include "gui/Button.h"
#include "gui/Checkbox.h"
#include "gui/FrameLayout.h"

#include "util/SharedPtr.h"

#include <array>
#include <memory>
#include <vector>

namespace oru::plugin_common {

class ApplicationController;
class ZoneOverlay;

// The translucent black backing of overlaid controls.
class OverlayBackground : public gui::Widget
{
public:
    OverlayBackground();
    ~OverlayBackground() override;
    void paint(gui::Canvas& canvas) override;
};

class ZoneWidget : public gui::FrameLayout
{
public:
    static constexpr int ZoneCount = 11;

    // The overlay follows the controller's image without keeping the controller alive.
    explicit ZoneWidget(const util::SharedPtr<ApplicationController>& controller);
    ~ZoneWidget() override;

    // Linear fades of 0.3 s of the backing, the buttons and the box.
    void fadeIn();
    void fadeOut();

    // A strip narrower than its natural width keeps every zone: the spaces around the box shrink
    // first, then the buttons.
    void onResized() override;
    static constexpr int naturalWidth() { return 15 + 11 + 20 + ZoneCount * 18; }
    static constexpr int kMinimumButtonWidth = 12;

    gui::ToggleButton& zoneButton(int zone) { return _zoneButtons[static_cast<std::size_t>(zone)]; }
    gui::Checkbox& allZonesCheckbox() { return _allZones; }
    OverlayBackground& background() { return *_background; }
    // Null when no overlay could be built.
    ZoneOverlay* zoneOverlay() const { return _zoneOverlay.get(); }

private:
    struct Spacing
    {
        int lead = 15;
        int gap = 20;
        int buttonWidth = 16;
        int buttonMargin = 1;
    };
    static Spacing spacingFor(int width);
    void layOut(const Spacing& s);
    void setZone(int zone, bool on);

    std::unique_ptr<OverlayBackground> _background;
    std::array<gui::ToggleButton, ZoneCount> _zoneButtons;
    gui::Checkbox _allZones;
    util::SharedPtr<ZoneOverlay> _zoneOverlay;
    std::vector<util::ScopedConnection> _connections;
    Spacing _spacing;
};

} // namespace oru::plugin_common

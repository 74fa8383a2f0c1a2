#pragma once
// A collapsible section: a header (by default a toggle button with the caption) on one side and a
// client shown while the panel is expanded. Collapsing and expanding resize the panel along the
// header's axis, by default with a short fade.

#include "gui/Button.h"
#include "gui/Widget.h"
#include "text/FastString.h"
#include "util/Signal.h"

#include <cstdint>
#include <memory>

namespace oru::gui {

class FrameLayout;
class WidgetAnimation;

class SnapPanel : public Control
{
public:
    // Header side: 0 left, 1 right, 2 top, 3 bottom.
    enum Side : std::int32_t
    {
        HeaderLeft = 0,
        HeaderRight = 1,
        HeaderTop = 2,
        HeaderBottom = 3,
    };

    SnapPanel(std::int32_t side, const text::FastString& styleName, const text::FastString& buttonPart,
              const text::FastString& metricsName);
    ~SnapPanel() override;

    void setCaption(const text::FastString& caption);
    // Null brings the toggle button back as the header.
    void setHeaderWidget(Widget* header);
    // As setHeaderWidget, and the panel deletes the header when it is replaced or destroyed.
    void setOwnedHeaderWidget(Widget* header);
    void setClient(Widget* client);
    // As setClient, and the panel owns the layout.
    void setClientLayout(FrameLayout* layout);
    // Goes through the toggle's checked signal, so a user click and this behave alike.
    virtual void setCollapsed(bool collapsed, bool animate);
    void collapse(bool animate = true) { setCollapsed(true, animate); }
    void expand(bool animate = true) { setCollapsed(false, animate); }
    bool isCollapsed() const { return _collapsed; }
    void setAnimated(bool animated) { _animated = animated; }
    bool isAnimated() const { return _animated; }
    // Takes ownership; cloned for every animated resize.
    void setAnimation(WidgetAnimation* animation);
    void setClientFillsPanel(bool fills) { _clientFillsPanel = fills; }
    // The client sits at the far corner instead of after the header (sides 0 and 2).
    void setAlignClientToEnd(bool atEnd) { _alignClientToEnd = atEnd; }
    void relayout();

    std::int32_t side() const { return _side; }
    const text::FastString& metricsName() const { return _metricsName; }
    ToggleButton* button() { return &_button; }
    Widget* headerWidget() const { return _header; }
    Widget* client() const { return _client; }
    double buttonSize() const { return _buttonSize; }

    GuiVec2 sizeHintFor(GuiVec2 available) override;
    GuiVec2 sizeHint() override;
    void onResized() override;
    void onAnimationEvent(const WidgetAnimationEvent& e) override;
    void childRemoved(Widget* child) override;
    void childResized(Widget* child) override;
    // Reads the header band and the margins under the metrics name.
    void styleChanged() override;

    util::Signal<bool> OnExpandedChanged;
    util::Signal<> OnExpanded;

protected:
    bool vertical() const { return _side == HeaderTop || _side == HeaderBottom; }
    void layoutChildren();
    // updateAutoSize, and the child layout when that left the size as it was.
    void refit();
    void headerToggled(bool checked);

    ToggleButton _button;
    bool _animateNext = true;
    bool _animated = true;
    std::int32_t _side;
    text::FastString _metricsName;
    bool _alignClientToEnd = false;
    int _layoutNesting = 0;
    bool _clientFillsPanel = false;
    Widget* _header = nullptr;
    std::unique_ptr<Widget> _ownedHeader;
    Widget* _client = nullptr;
    std::unique_ptr<FrameLayout> _ownedClient;
    bool _collapsed = false;
    std::unique_ptr<WidgetAnimation> _animation;
    double _buttonSize = -1.0;
    double _clientLeftMargin = 0.0;
    double _clientTopMargin = 0.0;
    double _clientRightMargin = 0.0;
    double _clientBottomMargin = 0.0;
    double _buttonLeftMargin = 0.0;
    double _buttonTopMargin = 0.0;
    double _buttonRightMargin = 0.0;
    double _buttonBottomMargin = 0.0;
};

} // namespace oru::gui

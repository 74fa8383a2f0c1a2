#pragma once
// Shows and edits a levels-and-curves description in place: black and white points, the midtone
// gamma on a handle strip below the graph, and up to ten curve nodes. The data announces every
// change itself; the widget repaints on that announcement.

#include "gui/GuiGeometry.h"
#include "gui/Widget.h"
#include "text/FastString.h"
#include "util/SharedPtr.h"
#include "util/Signal.h"

#include <cstdint>
#include <vector>

namespace oru::filtering {
class LevelsAndCurvesData;
}

namespace oru::guiext {

class LevelAndCurvesWidget : public gui::Widget
{
public:
    using DataPtr = util::SharedPtr<filtering::LevelsAndCurvesData>;

    enum Handle : int
    {
        NoHandle = -1,
        BlackHandle = 0,
        GreyHandle = 1,
        WhiteHandle = 2,
    };

    explicit LevelAndCurvesWidget(const text::FastString& name);
    ~LevelAndCurvesWidget() override;

    // Fixes the widget at the graph size plus the margins and the handle strip.
    void setGraphSize(const gui::GuiVec2& size);
    gui::GuiVec2 graphSize() const { return _graphSize; }
    // Channels are appended in order; the channel must not exist yet.
    void setData(unsigned channel, const DataPtr& data);
    DataPtr data(unsigned channel) const;
    void setShowOtherChannels(int on) { _showOtherChannels = on; }

    // Geometry, public for the tests and for derived views.
    float pixelX(double graphX) const;
    float pixelY(double graphY) const;
    double graphX(double px) const;
    double graphY(double py) const;
    int handleX(int handle) const;
    // Index into black point, curve nodes 1..n, white point n + 1; -1 for none.
    int hitPoint(const gui::GuiVec2& p) const;
    int hitHandle(const gui::GuiVec2& p) const;
    int grabbedBox() const { return _grabbedBox; }
    int grabbedHandle() const { return _grabbedHandle; }
    int boxMarkedForRemoval() const { return _boxMarkedForRemoval; }

    util::Signal<> OnDragStarted{"OnDragStarted"};
    util::Signal<> OnDragFinished{"OnDragFinished"};

    void paint(gui::Canvas& canvas) override;
    bool mouseMove(gui::MouseEvent& e) override;
    void mouseLeave() override;
    bool mouseDown(gui::MouseButtonEvent& e) override;
    bool mouseUp(gui::MouseButtonEvent& e) override;
    bool dragStart(gui::MouseEvent& e) override;
    bool dragMove(gui::MouseEvent& e) override;
    bool dragEnd(gui::MouseEvent& e) override;
    void styleChanged() override;

private:
    filtering::LevelsAndCurvesData& current() const;
    gui::GuiVec2 pointPixel(int index) const;
    bool inGraph(const gui::GuiVec2& p) const;
    bool inStrip(const gui::GuiVec2& p) const;
    bool outsideWidget(const gui::GuiVec2& p) const;
    double gammaFromGraphX(double x) const;
    void gammaHandleRange(int& gL, int& gR) const;
    bool nodeXAllowed(float x, int except) const;

    std::vector<DataPtr> _data;
    unsigned _currentChannel = 0;
    gui::ColorRGBAf _outerBackground{0.0f, 0.0f, 0.0f, 0.0f};
    gui::ColorRGBAf _innerBackground{0.0f, 0.0f, 0.0f, 0.0f};
    gui::ColorRGBAf _gridColor{0.0f, 0.0f, 0.0f, 0.0f};
    gui::ColorRGBAf _graphColor{0.0f, 0.0f, 0.0f, 0.0f};
    std::vector<gui::ColorRGBAf> _channelColors;
    gui::GuiVec2 _graphSize{180.0, 180.0};
    std::int32_t _marginX = 5;
    std::int32_t _marginY = 5;
    std::uint16_t _gridVertical = 15;
    std::uint16_t _gridHorizontal = 15;
    int _grabbedBox = -1;
    int _grabbedHandle = NoHandle;
    int _boxMarkedForRemoval = -1;
    text::FastString _name;
    int _showOtherChannels = 1;
    std::vector<util::ScopedConnection> _connections;
};

} // namespace oru::guiext

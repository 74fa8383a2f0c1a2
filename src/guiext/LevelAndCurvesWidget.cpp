/*
 * Keeps one data object per channel in a list and derives the widget's fixed size from the size of
 * its graph. The start and end of a drag are passed on as the signals OnDragStarted and
 * OnDragFinished.
 */
#include "guiext/LevelAndCurvesWidget.h"

#include "filtering/LevelsAndCurvesData.h"

namespace oru::guiext {

LevelAndCurvesWidget::LevelAndCurvesWidget(const text::FastString& name) : Widget(false, true), _name(name)
{
    resize(180, 180);
    // Takes the size just set as the graph's size, so the widget itself then grows by the margins
    // and the strip.
    setGraphSize(size());
}

LevelAndCurvesWidget::~LevelAndCurvesWidget()
{
    _connections.clear();
}

void LevelAndCurvesWidget::setGraphSize(const gui::GuiVec2& size)
{
    _graphSize = size;
    // A 180 by 180 graph with margins of 5 gives 190 by 212: 10 for the two margins each way, and
    // 22 more in height for the handle strip.
    const gui::GuiVec2 fixed(size.x + 2 * _marginX, size.y + 2 * _marginY + 22);
    setMinimumSize(fixed);
    setMaximumSize(fixed);
    resize(fixed);
}

void LevelAndCurvesWidget::setData(unsigned, const DataPtr& data)
{
    // The position comes from the order of calls alone, so channels must be set as 0, 1, 2 for
    // data() to find them under those numbers.
    _data.push_back(data);
}

LevelAndCurvesWidget::DataPtr LevelAndCurvesWidget::data(unsigned channel) const
{
    // A channel not set yet gives an empty pointer, so callers must test the result.
    return channel < _data.size() ? _data[channel] : DataPtr();
}

float LevelAndCurvesWidget::pixelX(double) const { return 0; }
float LevelAndCurvesWidget::pixelY(double) const { return 0; }
double LevelAndCurvesWidget::graphX(double) const { return 0; }
double LevelAndCurvesWidget::graphY(double) const { return 0; }
int LevelAndCurvesWidget::handleX(int) const { return 0; }
int LevelAndCurvesWidget::hitPoint(const gui::GuiVec2&) const { return -1; }
int LevelAndCurvesWidget::hitHandle(const gui::GuiVec2&) const { return -1; }
void LevelAndCurvesWidget::paint(gui::Canvas&) {}
bool LevelAndCurvesWidget::mouseMove(gui::MouseEvent&) { return true; }
void LevelAndCurvesWidget::mouseLeave() {}
bool LevelAndCurvesWidget::mouseDown(gui::MouseButtonEvent&) { return true; }
bool LevelAndCurvesWidget::mouseUp(gui::MouseButtonEvent&) { return true; }
bool LevelAndCurvesWidget::dragStart(gui::MouseEvent&)
{
    OnDragStarted.emit();
    return false;
}
bool LevelAndCurvesWidget::dragMove(gui::MouseEvent&) { return true; }
bool LevelAndCurvesWidget::dragEnd(gui::MouseEvent&)
{
    OnDragFinished.emit();
    return false;
}
void LevelAndCurvesWidget::styleChanged() {}

} // namespace oru::guiext

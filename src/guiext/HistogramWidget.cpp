/*
 * Holds the histogram and the display choices of the widget. The constructor installs a blank
 * histogram, so a reader of histogram() finds a valid one before the first real data arrives. New
 * data and a new display mode are stored first and then followed by update().
 */
#include "guiext/HistogramWidget.h"

namespace oru::guiext {

HistogramWidget::HistogramWidget(const text::FastString& name) : Widget(false, true), _name(name)
{
    resize(100, 100);
    auto h = Histogram::create(100, 1);
    // One row of 100 bins with four components each makes 400 floats, all set to zero here.
    for (int i = 0; i < 4 * 100; ++i)
        h->data()[i] = 0.0f;
    setHistogram(h);
}

HistogramWidget::~HistogramWidget() = default;

// Keeps the caller's pointer, not a copy of the bins. Bins changed later through that pointer
// request no repaint, so hand the histogram in again after a change.
void HistogramWidget::setHistogram(const Histogram::Ptr& histogram)
{
    _histogram = histogram;
    update();
}

void HistogramWidget::setHistogramCounts(const HistogramCounts::Ptr&) {}
void HistogramWidget::setDisplayMode(int mode)
{
    _displayMode = mode;
    update();
}
void HistogramWidget::setClippingRange(bool, float, float) {}
void HistogramWidget::setUseRGBOverlay(bool on)
{
    _useRGBOverlay = on;
}
void HistogramWidget::setUseSingleChannels(bool on)
{
    _useSingleChannels = on;
}
void HistogramWidget::setLuminanceZones(bool, bool, bool, float, float, float, float) {}
void HistogramWidget::setZoneColors(const gui::ColorRGBAf&, const gui::ColorRGBAf&, const gui::ColorRGBAf&,
                                    const gui::ColorRGBAf&)
{
}
void HistogramWidget::setHeightMode(int mode)
{
    _heightMode = mode;
}
void HistogramWidget::nextDisplayMode() {}
text::FastString HistogramWidget::percentageText(double)
{
    return {};
}
void HistogramWidget::paint(gui::Canvas&) {}
bool HistogramWidget::mouseDown(gui::MouseButtonEvent&)
{
    nextDisplayMode();
    return true;
}
void HistogramWidget::styleChanged() {}
int HistogramWidget::zoneOf(float) const
{
    return -1;
}
float HistogramWidget::barHeight(float value) const
{
    return value;
}

} // namespace oru::guiext

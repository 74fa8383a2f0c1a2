#pragma once
// An image histogram as a filled bar graph: red, green or blue alone, luminance, or the three
// colour channels overlaid; optionally shaded by a grey ramp, with clipping zones marked in their
// own colours and their shares written as percentages. A click steps to the next enabled mode.

#include "gui/GuiGeometry.h"
#include "gui/Widget.h"
#include "imaging/ImageData.h"
#include "text/FastString.h"

#include <cstdint>

namespace oru::guiext {

class HistogramWidget : public gui::Widget
{
public:
    // One row of bins, four components each (red, green, blue, luminance), normalised to 0..1.
    using Histogram = imaging::ImageData<float, 4>;
    using HistogramCounts = imaging::ImageData<std::uint32_t, 4>;

    enum DisplayMode : int
    {
        ModeRed = 0,
        ModeGreen = 1,
        ModeBlue = 2,
        ModeLuminance = 3,
        ModeRGBOverlay = 4,
    };

    enum HeightMode : int
    {
        HeightLinear = 0,
        HeightSquareRoot = 1,
        HeightScaled = 2,
    };

    enum Zone : int
    {
        ZonePureBlack = 0,
        ZoneShadowWithDetails = 1,
        ZoneHighlightWithDetails = 2,
        ZoneHighlightSpecular = 3,
    };

    explicit HistogramWidget(const text::FastString& name);
    ~HistogramWidget() override;

    void setHistogram(const Histogram::Ptr& histogram);
    // Divides by the largest count (at least 1) into a float histogram of the same width.
    void setHistogramCounts(const HistogramCounts::Ptr& counts);
    const Histogram::Ptr& histogram() const { return _histogram; }
    void setDisplayMode(int mode);
    int displayMode() const { return _displayMode; }
    void setClippingRange(bool rampOn, float minRange, float maxRange);
    void setUseRGBOverlay(bool on);
    void setUseSingleChannels(bool on);
    void setLuminanceZones(bool useLuminance, bool zonesOn, bool percentagesOn, float shadowPureBlack,
                           float shadowWithDetails, float highlightWithDetails, float highlightSpecular);
    void setZoneColors(const gui::ColorRGBAf& pureBlack, const gui::ColorRGBAf& shadowWithDetails,
                       const gui::ColorRGBAf& highlightWithDetails, const gui::ColorRGBAf& highlightSpecular);
    void setHeightMode(int mode);
    int heightMode() const { return _heightMode; }
    float heightScale() const { return _heightScale; }
    const text::FastString& zoneText(int zone) const { return _zoneTexts[zone]; }
    // The next enabled display mode, as a click chooses it.
    void nextDisplayMode();

    // A share of 0..1 written as the zones show it: "0.05%", "0.5%", "5%", "50.0%", "100.00%".
    static text::FastString percentageText(double share);

    void paint(gui::Canvas& canvas) override;
    bool mouseDown(gui::MouseButtonEvent& e) override;
    void styleChanged() override;

protected:
    // Colours read from the style for derived widgets.
    gui::ColorRGBAf _color{0.0f, 0.0f, 0.0f, 0.0f};
    gui::ColorRGBAf _thickLine{0.0f, 0.0f, 0.0f, 0.0f};
    gui::ColorRGBAf _line{0.0f, 0.0f, 0.0f, 0.0f};

private:
    // The zone of a bin position, -1 outside every switched-on zone.
    int zoneOf(float position) const;
    float barHeight(float value) const;

    Histogram::Ptr _histogram;
    text::FastString _name;
    int _displayMode = ModeRGBOverlay;
    bool _rampOn = false;
    bool _useSingleChannels = true;
    bool _useRGBOverlay = false;
    bool _useLuminance = true;
    bool _zonesOn = false;
    bool _percentagesOn = false;
    int _heightMode = HeightLinear;
    float _heightScale = 1.0f;
    float _shadowPureBlack = 6.0f / 255.0f;
    float _shadowWithDetails = 12.0f / 255.0f;
    float _highlightWithDetails = 242.0f / 255.0f;
    float _highlightSpecular = 249.0f / 255.0f;
    float _minRange = 0.15f;
    float _maxRange = 0.95f;
    gui::ColorRGBAf _zoneColors[4] = {{1.0f, 0.0f, 0.0f, 0.6f},
                                      {0.0f, 1.0f, 0.0f, 0.6f},
                                      {0.0f, 1.0f, 0.0f, 0.6f},
                                      {1.0f, 0.0f, 0.0f, 0.6f}};
    text::FastString _zoneTexts[4];
};

} // namespace oru::guiext

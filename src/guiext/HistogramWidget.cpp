#include "guiext/HistogramWidget.h"

#include "assert/Assert.h"
#include "gui/Canvas.h"
#include "gui/Style.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

namespace oru::guiext {

using gui::ColorRGBAf;
using gui::GuiRect;
using gui::GuiVec2;
using text::FastString;

namespace {

constexpr int ModeCount = 5;

// Lightened by the ramp level as the bar's top edge is drawn.
ColorRGBAf lightened(const ColorRGBAf& c, float e, float alpha)
{
    return ColorRGBAf(c.r * 0.6f + 0.6f * e, c.g * 0.6f + 0.6f * e, c.b * 0.6f + 0.6f * e, alpha);
}

std::string fixed(double v, int decimals)
{
    char buffer[64];
    // Locale-free: a decimal point whatever the process locale is.
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, decimals);
    return std::string(buffer, r.ptr);
}

} // namespace

HistogramWidget::HistogramWidget(const FastString& name) : Widget(false, true), _name(name)
{
    resize(100, 100);
    auto empty = Histogram::create(100, 1);
    std::fill(empty->data(), empty->data() + 4 * 100, 0.0f);
    setHistogram(empty);
}

HistogramWidget::~HistogramWidget() = default;

FastString HistogramWidget::percentageText(double share)
{
    const double v = share * 100.0;
    const std::string whole = fixed(v, 0), one = fixed(v, 1), two = fixed(v, 2);
    std::string text;
    if (two.size() > 3 && two[3] != '0')
        text = two;
    else if (one.size() > 2 && one[2] == '0')
        text = whole;
    else
        text = one;
    return FastString(text + "%");
}

int HistogramWidget::zoneOf(float p) const
{
    // A negative limit switches its zone off; the others are tested in this order.
    if (_shadowPureBlack >= 0.0f && p <= _shadowPureBlack)
        return ZonePureBlack;
    if (_shadowWithDetails >= 0.0f && p <= _shadowWithDetails)
        return ZoneShadowWithDetails;
    if (_highlightSpecular >= 0.0f && p >= _highlightSpecular)
        return ZoneHighlightSpecular;
    if (_highlightWithDetails >= 0.0f && p >= _highlightWithDetails)
        return ZoneHighlightWithDetails;
    return -1;
}

void HistogramWidget::setHistogram(const Histogram::Ptr& histogram)
{
    _histogram = histogram;
    ORU_ASSERT(_histogram->width() > 1);
    const int n = _histogram->width();
    const float* bins = _histogram->data();

    double sums[4] = {0, 0, 0, 0};
    double total = 0.0;
    for (int i = 0; i < n; ++i) {
        const float lum = bins[4 * i + 3];
        const int zone = zoneOf(n > 1 ? float(i) / float(n - 1) : 0.0f);
        if (zone >= 0)
            sums[zone] += lum;
        total += lum;
    }
    // Without any luminance there is no share to speak of.
    for (int z = 0; z < 4; ++z)
        _zoneTexts[z] = percentageText(total > 0.0 ? sums[z] / total : 0.0);

    std::vector<float> values(bins, bins + 4 * size_t(n));
    std::sort(values.begin(), values.end());
    const float max = values.back();
    const size_t at = std::min(values.size() - 1, size_t(std::trunc(double(n) * 3.92)));
    const float p98 = values[at];
    _heightScale = max * p98 > 0.0f ? max / p98 * 0.92f : 1.0f;
    update();
}

void HistogramWidget::setHistogramCounts(const HistogramCounts::Ptr& counts)
{
    const int n = counts->width();
    const std::uint32_t* c = counts->data();
    std::uint32_t largest = 1;
    for (int i = 0; i < 4 * n; ++i)
        largest = std::max(largest, c[i]);
    auto h = Histogram::create(n, 1);
    for (int i = 0; i < 4 * n; ++i)
        h->data()[i] = float(c[i]) / float(largest);
    setHistogram(h);
}

void HistogramWidget::setDisplayMode(int mode)
{
    _displayMode = mode;
    update();
}

void HistogramWidget::setClippingRange(bool rampOn, float minRange, float maxRange)
{
    const bool enable = rampOn;
    ORU_ASSERT(!enable || (minRange < maxRange));
    ORU_ASSERT(!enable || (minRange >= 0.0f));
    ORU_ASSERT(!enable || (maxRange <= 1.0f));
    _rampOn = rampOn;
    _minRange = minRange;
    _maxRange = maxRange;
    update();
}

void HistogramWidget::setUseRGBOverlay(bool on)
{
    _useRGBOverlay = on;
    if (!on && _displayMode == ModeRGBOverlay)
        nextDisplayMode();
}

void HistogramWidget::setUseSingleChannels(bool on)
{
    _useSingleChannels = on;
    if (!on && _displayMode < ModeLuminance)
        nextDisplayMode();
}

void HistogramWidget::setLuminanceZones(bool useLuminance, bool zonesOn, bool percentagesOn, float shadowPureBlack,
                                        float shadowWithDetails, float highlightWithDetails, float highlightSpecular)
{
    if (zonesOn) {
        ORU_ASSERT((shadowPureBlack < 0) || (shadowWithDetails < 0) || (shadowPureBlack < shadowWithDetails));
        ORU_ASSERT((shadowWithDetails < 0) || (highlightWithDetails < 0) ||
                   (shadowWithDetails < highlightWithDetails));
        ORU_ASSERT((highlightWithDetails < 0) || (highlightSpecular < 0) ||
                   (highlightWithDetails < highlightSpecular));
        _shadowPureBlack = shadowPureBlack;
        _shadowWithDetails = shadowWithDetails;
        _highlightWithDetails = highlightWithDetails;
        _highlightSpecular = highlightSpecular;
    }
    _useLuminance = useLuminance;
    _zonesOn = zonesOn;
    _percentagesOn = percentagesOn;
    if (!useLuminance && _displayMode == ModeLuminance)
        nextDisplayMode();
    update();
}

void HistogramWidget::setZoneColors(const ColorRGBAf& pureBlack, const ColorRGBAf& shadowWithDetails,
                                    const ColorRGBAf& highlightWithDetails, const ColorRGBAf& highlightSpecular)
{
    _zoneColors[ZonePureBlack] = pureBlack;
    _zoneColors[ZoneShadowWithDetails] = shadowWithDetails;
    _zoneColors[ZoneHighlightWithDetails] = highlightWithDetails;
    _zoneColors[ZoneHighlightSpecular] = highlightSpecular;
    update();
}

void HistogramWidget::setHeightMode(int mode)
{
    if (mode == _heightMode)
        return;
    _heightMode = mode;
    update();
}

void HistogramWidget::nextDisplayMode()
{
    ORU_ASSERT(_useSingleChannels || _useRGBOverlay || _useLuminance);
    // With every kind switched off there is nothing to stop at: the mode stays.
    for (int step = 0; step < ModeCount; ++step) {
        _displayMode = (_displayMode + 1) % ModeCount;
        const bool allowed = _displayMode < ModeLuminance ? _useSingleChannels
                             : _displayMode == ModeLuminance ? _useLuminance
                                                             : _useRGBOverlay;
        if (allowed)
            break;
    }
    update();
}

bool HistogramWidget::mouseDown(gui::MouseButtonEvent&)
{
    nextDisplayMode();
    return true;
}

float HistogramWidget::barHeight(float v) const
{
    switch (_heightMode) {
    case HeightSquareRoot:
        return std::sqrt(v);
    case HeightScaled:
        return v * _heightScale;
    default:
        return v;
    }
}

void HistogramWidget::styleChanged()
{
    gui::Style* s = style();
    if (!s)
        return;
    _thickLine = s->color(_name + FastString("Thickline"));
    _color = s->color(_name + FastString("Color"));
    _line = s->color(_name + FastString("Line"));
}

void HistogramWidget::paint(gui::Canvas& canvas)
{
    gui::Style* s = style();
    if (!styleName().empty() && s)
        s->drawPart(canvas, GuiRect(0, 0, width(), height()), styleName(), stateName(), FastString());
    ORU_ASSERT(_histogram->width() > 1);
    const int n = _histogram->width();
    const float* bins = _histogram->data();
    const double w = width(), h = height();
    auto top = [&](float v) { return h - h * double(barHeight(v)); };
    auto fill = [&](double x0, double x1, double yl, double yr, const ColorRGBAf& c) {
        canvas.fillPolygon({GuiVec2(x0, h), GuiVec2(x1, h), GuiVec2(x1, yr), GuiVec2(x0, yl)}, c);
    };

    for (int i = 0; i < n; ++i) {
        const double x0 = (w - 1) * i / n, x1 = (w - 1) * (i + 1) / n;
        const float* left = bins + 4 * i;
        const float* right = bins + 4 * std::min(i + 1, n - 1);
        const float e = _minRange + (_maxRange - _minRange) * float(i) / float(n);
        const float level = _rampOn ? e : 1.0f;
        const bool lastBin = i == n - 1;
        ColorRGBAf lineColor;
        double yl = 0, yr = 0;

        if (_displayMode <= ModeBlue) {
            const int ch = _displayMode;
            if (left[ch] == 0.0f)
                continue;
            ColorRGBAf c(0.0f, 0.0f, 0.0f, 1.0f);
            (ch == 0 ? c.r : ch == 1 ? c.g : c.b) = level;
            yl = top(left[ch]);
            yr = top(right[ch]);
            fill(x0, x1, yl, yr, c);
            lineColor = _rampOn ? lightened(c, e, c.a) : c;
        } else if (_displayMode == ModeLuminance) {
            if (left[3] == 0.0f)
                continue;
            ColorRGBAf c = _rampOn ? ColorRGBAf(e, e, e, 1.0f) : ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f);
            const int zone = _zonesOn ? zoneOf(float(i) / float(n - 1)) : -1;
            if (zone >= 0)
                c = _zoneColors[zone];
            yl = top(left[3]);
            yr = top(right[3]);
            fill(x0, x1, yl, yr, c);
            lineColor = _rampOn ? lightened(c, e, 1.0f) : ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f);
        } else {
            float hl[3], hr[3];
            for (int ch = 0; ch < 3; ++ch) {
                hl[ch] = barHeight(left[ch]);
                hr[ch] = barHeight(right[ch]);
            }
            if (hl[0] == 0.0f && hl[1] == 0.0f && hl[2] == 0.0f)
                continue;
            // Tallest first by the left heights; ties keep red before green before blue.
            int order[3] = {0, 1, 2};
            std::stable_sort(order, order + 3, [&](int a, int b) { return hl[a] > hl[b]; });
            auto primary = [&](int ch) {
                ColorRGBAf c(0.0f, 0.0f, 0.0f, 1.0f);
                (ch == 0 ? c.r : ch == 1 ? c.g : c.b) = level;
                return c;
            };
            const ColorRGBAf first = primary(order[0]);
            ColorRGBAf mixed = first;
            const ColorRGBAf second = primary(order[1]);
            mixed.r = std::max(mixed.r, second.r);
            mixed.g = std::max(mixed.g, second.g);
            mixed.b = std::max(mixed.b, second.b);
            const ColorRGBAf grey(level, level, level, 1.0f);
            const ColorRGBAf layers[3] = {first, mixed, grey};
            for (int k = 0; k < 3; ++k)
                fill(x0, x1, h - h * hl[order[k]], h - h * hr[order[k]], layers[k]);
            yl = h - h * hl[order[0]];
            yr = h - h * hr[order[0]];
            ColorRGBAf c = first;
            if (hl[order[0]] == hl[order[1]])
                c = hl[order[1]] == hl[order[2]] ? grey : mixed;
            lineColor = _rampOn ? lightened(c, e, c.a) : c;
        }
        if (!lastBin)
            canvas.drawLine(GuiVec2(x0, yl), GuiVec2(x1, yr), gui::LineStyle(lineColor));
    }

    if (_percentagesOn && _displayMode == ModeLuminance && s) {
        util::SharedPtr<gui::Font> font = s->font(FastString("PresetFont11PBold"));
        if (!font)
            return;
        constexpr unsigned Left = 1 | 12, Right = 2 | 12;
        const ColorRGBAf shadow(0.0f, 0.0f, 0.0f, 0.9f);
        const GuiRect outer(GuiVec2(0, 30), GuiVec2(w, 42));
        const GuiRect inner(GuiVec2(20, 18), GuiVec2(w - 20, 30));
        const float limits[4] = {_shadowPureBlack, _shadowWithDetails, _highlightWithDetails, _highlightSpecular};
        const GuiRect rects[4] = {outer, inner, inner, outer};
        const unsigned align[4] = {Left, Left, Right, Right};
        for (int z = 0; z < 4; ++z) {
            if (limits[z] < 0.0f)
                continue;
            const GuiRect r = rects[z];
            const GuiRect shifted(GuiVec2(r.xmin() + 1, r.ymin()), GuiVec2(r.xmax() + 1, r.ymax()));
            canvas.drawText(shifted, _zoneTexts[z], gui::TextStyle(font, shadow, align[z]));
            canvas.drawText(r, _zoneTexts[z], gui::TextStyle(font, _zoneColors[z], align[z]));
        }
    }
}

} // namespace oru::guiext

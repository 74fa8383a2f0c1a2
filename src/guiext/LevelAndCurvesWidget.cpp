#include "guiext/LevelAndCurvesWidget.h"

#include "assert/Assert.h"
#include "filtering/LevelsAndCurvesData.h"
#include "gui/Canvas.h"
#include "gui/Style.h"
#include "i18n/Translate.h"

#include <algorithm>
#include <cmath>

namespace oru::guiext {

using Point = filtering::LevelsAndCurvesData::Point;
using gui::ColorRGBAf;
using gui::GuiRect;
using gui::GuiVec2;
using text::FastString;

namespace {

// Closest the black and white points may come to each other.
constexpr float MinDistanceX = 0.15f;
constexpr float MinDistanceY = 0.05f;
// Curve nodes keep this far from the ends and from each other.
constexpr float NodeMinDistance = 0.02f;
constexpr int StripHeight = 22;

FastString channelKey(const FastString& name, const char* key)
{
    return name + FastString(key);
}

} // namespace

LevelAndCurvesWidget::LevelAndCurvesWidget(const FastString& name) : Widget(false, true), _name(name)
{
    resize(180, 180);
    setGraphSize(size());
}

LevelAndCurvesWidget::~LevelAndCurvesWidget()
{
    _connections.clear();
}

void LevelAndCurvesWidget::setGraphSize(const GuiVec2& size)
{
    _graphSize = size;
    const GuiVec2 fixed(size.x + 2 * _marginX, size.y + 2 * _marginY + StripHeight);
    setMinimumSize(fixed);
    setMaximumSize(fixed);
    resize(fixed);
}

void LevelAndCurvesWidget::setData(unsigned ch, const DataPtr& data)
{
    ORU_ASSERT(ch + 1 > _data.size());
    _data.push_back(data);
    if (data)
        _connections.emplace_back(data->changed().connect([this] { update(); }));
}

LevelAndCurvesWidget::DataPtr LevelAndCurvesWidget::data(unsigned ch) const
{
    if (!ORU_VERIFY(ch + 1 <= _data.size()))
        return DataPtr();
    return _data[ch];
}

filtering::LevelsAndCurvesData& LevelAndCurvesWidget::current() const
{
    return *_data[_currentChannel];
}

// Single precision on purpose: the handle and point positions are pinned to these roundings.
float LevelAndCurvesWidget::pixelX(double graphX) const
{
    return float(_marginX) + std::trunc(float(_graphSize.x) * float(graphX) + 0.5f);
}

float LevelAndCurvesWidget::pixelY(double graphY) const
{
    const float h = float(_graphSize.y);
    return float(_marginY) + std::trunc(h) - std::trunc(h * float(graphY) - 0.5f);
}

double LevelAndCurvesWidget::graphX(double px) const
{
    return (std::trunc(px) - _marginX) / _graphSize.x;
}

double LevelAndCurvesWidget::graphY(double py) const
{
    return 1.0 - (std::trunc(py) - _marginY) / _graphSize.y;
}

GuiVec2 LevelAndCurvesWidget::pointPixel(int index) const
{
    const filtering::LevelsAndCurvesData& d = current();
    const int n = int(d.nodeCount());
    if (index == 0)
        return GuiVec2(pixelX(d.lowNode().x), pixelY(d.lowNode().y));
    if (index == n + 1)
        return GuiVec2(pixelX(d.highNode().x), pixelY(d.highNode().y));
    const Point g = d.mapFromCurve(d.getNode(size_t(index - 1)));
    const double gb = std::trunc(_marginY + _graphSize.y);
    return GuiVec2(std::clamp(double(pixelX(g.x)), double(_marginX), std::trunc(_marginX + _graphSize.x)),
                   std::clamp(double(pixelY(g.y)), double(_marginY), gb));
}

int LevelAndCurvesWidget::hitPoint(const GuiVec2& p) const
{
    if (_data.size() <= _currentChannel)
        return -1;
    const int last = int(current().nodeCount()) + 1;
    // The highest index wins: the white point, then later nodes over earlier ones.
    for (int i = last; i >= 0; --i) {
        const GuiVec2 c = pointPixel(i);
        const double left = c.x - 5, top = c.y - 5;
        if (left <= p.x && p.x < left + 11 && top <= p.y && p.y < top + 11)
            return i;
    }
    return -1;
}

void LevelAndCurvesWidget::gammaHandleRange(int& gL, int& gR) const
{
    const filtering::LevelsAndCurvesData& d = current();
    const float b = pixelX(d.lowNode().x);
    const float w = pixelX(d.highNode().x);
    const float i = (w - b) * 0.15f;
    gL = int(std::trunc(b + i + 0.5f));
    gR = int(std::trunc(w - i + 0.5f));
}

int LevelAndCurvesWidget::handleX(int handle) const
{
    const filtering::LevelsAndCurvesData& d = current();
    if (handle == BlackHandle)
        return int(pixelX(d.lowNode().x));
    if (handle == WhiteHandle)
        return int(pixelX(d.highNode().x));
    int gL, gR;
    gammaHandleRange(gL, gR);
    return int(std::trunc((d.gamma() + 1.0f) * 0.5f * float(gR - gL) + float(gL)));
}

int LevelAndCurvesWidget::hitHandle(const GuiVec2& p) const
{
    if (_data.size() <= _currentChannel)
        return NoHandle;
    const double top = _marginY + std::trunc(_graphSize.y) + 4;
    if (p.y < top || p.y >= top + 17)
        return NoHandle;
    for (int h : {BlackHandle, GreyHandle, WhiteHandle}) {
        const int x = handleX(h);
        if (x - 8 <= p.x && p.x < x + 9)
            return h;
    }
    return NoHandle;
}

bool LevelAndCurvesWidget::inGraph(const GuiVec2& p) const
{
    return p.x >= _marginX && p.x < std::trunc(_marginX + _graphSize.x) && p.y >= _marginY &&
           p.y < std::trunc(_marginY + _graphSize.y);
}

bool LevelAndCurvesWidget::inStrip(const GuiVec2& p) const
{
    const double top = _marginY + _graphSize.y;
    return p.x >= _marginX && p.x < _marginX + _graphSize.x && p.y >= top && p.y < top + StripHeight;
}

bool LevelAndCurvesWidget::outsideWidget(const GuiVec2& p) const
{
    return p.x < 0 || p.x >= width() || p.y < 0 || p.y >= height();
}

double LevelAndCurvesWidget::gammaFromGraphX(double x) const
{
    const filtering::LevelsAndCurvesData& d = current();
    const double s = d.highNode().x - d.lowNode().x;
    const double lo = d.lowNode().x + 0.15 * s;
    const double hi = d.highNode().x - 0.15 * s;
    if (!(hi > lo))
        return 0.0;
    x = std::clamp(x, lo, hi);
    return 2.0 * ((x - lo) / (hi - lo) - 0.5);
}

bool LevelAndCurvesWidget::nodeXAllowed(float x, int except) const
{
    if (!(x >= NodeMinDistance && x <= 1.0f - NodeMinDistance))
        return false;
    const filtering::LevelsAndCurvesData& d = current();
    for (size_t i = 0; i < d.nodeCount(); ++i)
        if (int(i) != except && std::fabs(d.getNode(i).x - x) < NodeMinDistance)
            return false;
    return true;
}

bool LevelAndCurvesWidget::mouseDown(gui::MouseButtonEvent& e)
{
    if (e.button != gui::ButtonLeft || _data.size() <= _currentChannel)
        return true;
    filtering::LevelsAndCurvesData& d = current();
    const GuiVec2 p = e.position;
    const int n = int(d.nodeCount());
    const int box = hitPoint(p);
    const int handle = hitHandle(p);

    if (e.clicks % 2 == 1) {
        if (box >= 0) {
            _grabbedBox = box;
            setToolTip(FastString());
        } else if (inGraph(p) && d.nodeCount() < filtering::LevelsAndCurvesData::MAXIMAL_NODECOUNT) {
            const Point node = d.mapToCurve(Point(float(graphX(p.x)), float(graphY(p.y))));
            if (nodeXAllowed(node.x, -1) && d.addNode(node)) {
                _grabbedBox = int(d.nodeCount());
                setToolTip(FastString());
            }
        } else if (handle != NoHandle) {
            _grabbedHandle = handle;
            update();
        } else if (inStrip(p)) {
            d.setGamma(float(gammaFromGraphX(graphX(p.x))));
            update();
        }
        return true;
    }

    // A double click resets what it hits.
    if (box >= 1 && box <= n) {
        d.removeNode(size_t(box - 1));
    } else if (box == 0) {
        d.setLowNode(Point(0.0f, d.lowNode().y));
        d.setLowNode(Point(0.0f, 0.0f));
        const Point h = d.highNode();
        d.setHighNode(Point(std::max(h.x, MinDistanceX), h.y));
        d.setHighNode(Point(d.highNode().x, std::max(h.y, MinDistanceY)));
    } else if (box == n + 1) {
        d.setHighNode(Point(1.0f, d.highNode().y));
        d.setHighNode(Point(1.0f, 1.0f));
        const Point l = d.lowNode();
        d.setLowNode(Point(std::min(l.x, 1.0f - MinDistanceX), l.y));
        d.setLowNode(Point(d.lowNode().x, std::min(l.y, 1.0f - MinDistanceY)));
    } else if (handle == BlackHandle) {
        d.setLowNode(Point(0.0f, d.lowNode().y));
    } else if (handle == GreyHandle) {
        d.setGamma(0.0f);
    } else if (handle == WhiteHandle) {
        d.setHighNode(Point(1.0f, d.highNode().y));
    }
    update();
    return true;
}

bool LevelAndCurvesWidget::dragMove(gui::MouseEvent& e)
{
    if (_data.size() <= _currentChannel)
        return true;
    filtering::LevelsAndCurvesData& d = current();
    const GuiVec2 p = e.position;
    const Point low = d.lowNode(), high = d.highNode();

    if (_grabbedHandle != NoHandle) {
        float x = float(graphX(p.x));
        if (_grabbedHandle == BlackHandle) {
            x = std::min(std::max(x, 0.0f), high.x - MinDistanceX);
            d.setLowNode(Point(x, low.y));
        } else if (_grabbedHandle == GreyHandle) {
            d.setGamma(float(gammaFromGraphX(x)));
        } else {
            x = std::max(std::min(x, 1.0f), low.x + MinDistanceX);
            d.setHighNode(Point(x, high.y));
        }
        update();
        return true;
    }
    if (_grabbedBox < 0)
        return true;

    _boxMarkedForRemoval = outsideWidget(p) ? _grabbedBox : -1;
    float x = float(graphX(p.x));
    float y = std::clamp(float(graphY(p.y)), 0.0f, 1.0f);
    const int n = int(d.nodeCount());
    if (_grabbedBox == 0) {
        x = std::min(std::max(x, 0.0f), high.x - MinDistanceX);
        if (std::fabs(y - high.y) < MinDistanceY)
            y = high.y <= low.y ? high.y + MinDistanceY : high.y - MinDistanceY;
        d.setLowNode(Point(x, y));
    } else if (_grabbedBox == n + 1) {
        x = std::max(std::min(x, 1.0f), low.x + MinDistanceX);
        if (std::fabs(y - low.y) < MinDistanceY)
            y = low.y >= high.y ? low.y - MinDistanceY : low.y + MinDistanceY;
        d.setHighNode(Point(x, y));
    } else if (_grabbedBox <= n) {
        const Point node = d.mapToCurve(Point(x, y));
        if (nodeXAllowed(node.x, _grabbedBox - 1))
            d.setNode(size_t(_grabbedBox - 1), node);
    }
    update();
    return true;
}

bool LevelAndCurvesWidget::mouseUp(gui::MouseButtonEvent& e)
{
    if (e.button != gui::ButtonLeft)
        return true;
    if (_data.size() > _currentChannel && outsideWidget(e.position) && _boxMarkedForRemoval >= 1 &&
        _boxMarkedForRemoval <= int(current().nodeCount()))
        current().removeNode(size_t(_boxMarkedForRemoval - 1));
    _grabbedBox = -1;
    _grabbedHandle = NoHandle;
    _boxMarkedForRemoval = -1;
    update();
    return true;
}

void LevelAndCurvesWidget::mouseLeave()
{
    _grabbedBox = -1;
    _grabbedHandle = NoHandle;
    update();
}

bool LevelAndCurvesWidget::mouseMove(gui::MouseEvent& e)
{
    const GuiVec2 p = e.position;
    FastString tip;
    if (!inGraph(p)) {
        switch (hitHandle(p)) {
        case BlackHandle:
            tip = i18n::translate(FastString("Adjust the shadows"));
            break;
        case GreyHandle:
            tip = i18n::translate(FastString("Adjust the midtones"));
            break;
        case WhiteHandle:
            tip = i18n::translate(FastString("Adjust the highlights"));
            break;
        default:
            break;
        }
    }
    if (toolTip() != tip)
        setToolTip(tip);
    return true;
}

bool LevelAndCurvesWidget::dragStart(gui::MouseEvent&)
{
    OnDragStarted.emit();
    return false;
}

bool LevelAndCurvesWidget::dragEnd(gui::MouseEvent&)
{
    OnDragFinished.emit();
    return false;
}

void LevelAndCurvesWidget::styleChanged()
{
    gui::Style* s = style();
    if (!s)
        return;
    _gridColor = s->color(channelKey(_name, "GridColor"));
    _graphColor = s->color(channelKey(_name, "GraphColor"));
    _channelColors.clear();
    for (size_t ch = 0; ch < _data.size(); ++ch)
        _channelColors.push_back(
            s->color(_name + FastString("GraphColor") + FastString::fromInt(int64_t(ch), 10)));
    _innerBackground = s->color(channelKey(_name, "InnerBackgroundColor"));
    _outerBackground = s->color(channelKey(_name, "OuterBackgroundColor"));
}

void LevelAndCurvesWidget::paint(gui::Canvas& canvas)
{
    if (_data.size() <= _currentChannel)
        return;
    const filtering::LevelsAndCurvesData& d = current();
    const double mx = _marginX, my = _marginY, W = _graphSize.x, H = _graphSize.y;
    const double right = std::trunc(mx + W);
    const double gb = std::trunc(my + H);
    const gui::LineStyle grid(_gridColor);

    canvas.fillRect(GuiRect(0, 0, width(), height()), gui::CornerColors(_outerBackground));
    canvas.fillRect(GuiRect(GuiVec2(mx, my), GuiVec2(right, gb)), gui::CornerColors(_innerBackground));

    // Sixteenths of the graph: bit 3 the odd sixteenths, bit 2 the odd eighths, bit 1 the quarters,
    // bit 0 the half.
    for (int k = 1; k < 16; ++k) {
        const int bit = (k % 2) ? 8 : (k % 4) ? 4 : (k % 8) ? 2 : 1;
        if (_gridVertical & bit) {
            const double x = std::trunc(mx + W * k / 16.0);
            canvas.drawLine(GuiVec2(x, my), GuiVec2(x, gb), grid);
        }
        if (_gridHorizontal & bit) {
            const double y = std::trunc(my + H * k / 16.0);
            canvas.drawLine(GuiVec2(mx, y), GuiVec2(right, y), grid);
        }
    }
    canvas.drawRect(GuiRect(GuiVec2(mx, my), GuiVec2(right, gb)), grid);

    // Gamma scale: logarithmic ticks from -10 at the left end to 10 at the right.
    int gL, gR;
    gammaHandleRange(gL, gR);
    for (int i = -10; i <= 10; ++i) {
        if (i == 0)
            continue;
        const float sign = i < 0 ? -1.0f : 1.0f;
        const float x = float(gL) + std::trunc(0.5f * (1.0f + sign * std::log10(float(std::abs(i)))) * float(gR - gL));
        canvas.drawLine(GuiVec2(x, gb + 2), GuiVec2(x, gb + 7), grid);
    }

    // Curves: the other channels behind, the current one in front.
    const int count = int(std::trunc(mx + W) - mx);
    auto drawCurve = [&](size_t ch) {
        const filtering::LevelsAndCurvesData& cd = *_data[ch];
        std::vector<Point> pts(size_t(count) + 1);
        for (int j = 0; j <= count; ++j)
            pts[size_t(j)] = Point(float(j) / float(count), 0.0f);
        cd.evaluate(pts);
        ColorRGBAf c = ch < _channelColors.size() ? _channelColors[ch] : _graphColor;
        if (c.r == 0 && c.g == 0 && c.b == 0 && c.a == 0)
            c = _graphColor;
        const gui::LineStyle line(c);
        for (int j = 0; j < count; ++j)
            canvas.drawLine(GuiVec2(pixelX(pts[size_t(j)].x), pixelY(pts[size_t(j)].y)),
                            GuiVec2(pixelX(pts[size_t(j) + 1].x), pixelY(pts[size_t(j) + 1].y)), line);
    };
    if (_showOtherChannels == 1)
        for (size_t ch = _data.size(); ch-- > 0;)
            if (ch != _currentChannel && _data[ch])
                drawCurve(ch);
    drawCurve(_currentChannel);

    // Points: black, white, then the curve nodes.
    gui::Style* s = style();
    const int n = int(d.nodeCount());
    std::vector<int> order = {0, n + 1};
    for (int k = 1; k <= n; ++k)
        order.push_back(k);
    for (int index : order) {
        const GuiVec2 c = pointPixel(index);
        const bool marked = index == _boxMarkedForRemoval;
        const FastString icon(index == _grabbedBox ? "LAC-PointHighlight" : "LAC-Point");
        const math::Vec2i iconSize = s ? s->iconSize(icon) : math::Vec2i(0, 0);
        if (iconSize.x > 0) {
            if (marked)
                canvas.pushColorFactor(ColorRGBAf(1.0f, 1.0f, 1.0f, 0.5f));
            s->drawIcon(canvas, GuiVec2(c.x - iconSize.x / 2, c.y - iconSize.y / 2), icon);
            if (marked)
                canvas.popColorFactor();
        } else {
            ColorRGBAf disc = _graphColor;
            if (marked)
                disc.a *= 0.5f;
            canvas.fillCircle(c, 5.0, disc);
        }
    }

    // Handles: icons only.
    if (s) {
        const char* names[] = {"LAC-BlackHandle", "LAC-WhiteHandle", "LAC-GreyHandle"};
        const int handles[] = {BlackHandle, WhiteHandle, GreyHandle};
        for (int k = 0; k < 3; ++k) {
            const FastString icon(names[k]);
            const math::Vec2i iconSize = s->iconSize(icon);
            s->drawIcon(canvas, GuiVec2(handleX(handles[k]) - iconSize.x / 2, gb + 5), icon);
        }
    }
}

} // namespace oru::guiext

/*
 * Draws the floating panel: a dimmed thumbnail, and over it a second widget that paints the framed
 * part at full brightness. The frame is kept as a rectangle from 0 to 1 of the image; outside
 * calls and mouse input both change it through NavCanvas::setRect(), which then reports it through
 * rectChanged. A press or drag on the thumbnail moves the frame, while a drag on the rest of the
 * panel moves the panel, which settles in the nearest corner on release. That corner is remembered
 * for later placements.
 */
#include "plugin/common/gui/zoomandpan/Navigator.h"

#include "assert/Assert.h"
#include "gui/Canvas.h"
#include "gui/Label.h"
#include "gui/LogicalImage.h"
#include "gui/Style.h"
#include "gui/WidgetAnimation.h"
#include "i18n/Translate.h"

#include <algorithm>
#include <cmath>

namespace oru::plugin_common {

using gui::GuiRect;
using gui::GuiVec2;

namespace {

constexpr double ThumbnailSide = 150.0;
constexpr double TitleOffset = 6.0;
constexpr double FadeSeconds = 0.3;
// Compared with squared distances, so it stands for a move of about 0.003 of the image, or half a
// pixel on a side of 150.
constexpr double ChangeThreshold = 1e-5;
const gui::ColorRGBAf Dimming(0.6f, 0.6f, 0.6f, 1.0f);
const gui::ColorRGBAf Outline(0.8f, 0.8f, 0.8f, 1.0f);
const gui::ColorRGBAf TitleColour(0.7f, 0.7f, 0.7f, 1.0f);

bool normed(GuiVec2 v)
{
    return v.x >= 0.0 && v.x <= 1.0 && v.y >= 0.0 && v.y <= 1.0;
}

double squaredDistance(GuiVec2 a, GuiVec2 b)
{
    const GuiVec2 d = a - b;
    return d.x * d.x + d.y * d.y;
}

// Half-open: the right and bottom edges belong to what lies beyond.
bool onRect(const GuiRect& r, GuiVec2 p, GuiVec2 size)
{
    // The rectangle runs from 0 to 1 and p is in pixels: on a width of 150 a frame from 0.25 to
    // 0.75 covers 37.5 up to, but not including, 112.5.
    return size.x * r.mins.x <= p.x && p.x < size.x * r.maxs.x && size.y * r.mins.y <= p.y &&
           p.y < size.y * r.maxs.y;
}

// A frame of extent e with its corner at m, kept inside the image.
GuiRect clampedFrame(GuiVec2 m, GuiVec2 e)
{
    // With e.x = 0.5 a corner at 0.9 is pulled back to 0.5, so the frame ends at 1. An extent
    // rounded just above 1 would make the upper limit negative, which std::clamp doesn't allow;
    // max() holds it at 0.
    m.x = std::clamp(m.x, 0.0, std::max(0.0, 1.0 - e.x));
    m.y = std::clamp(m.y, 0.0, std::max(0.0, 1.0 - e.y));
    return GuiRect(m, m + e);
}

} // namespace

// The frame on the thumbnail: the framed part of the image at full brightness, outlined.
class NavRect : public gui::Widget
{
public:
    NavRect() : gui::Widget(false, false) {}

    void setImage(const util::SharedPtr<gui::LogicalImage>& image)
    {
        _contentConnection = util::ScopedConnection();
        _img = image;
        if (_img)
            _contentConnection = util::ScopedConnection(_img->_onChanged.connect([this] { update(); }));
    }

    void paint(gui::Canvas& canvas) override
    {
        if (!_img || !parent())
            return;
        const GuiVec2 t = canvas.transform().translation();
        // At a translation of 10.25 and a width of 75 the fraction is 0.25 and c.x is 74.75, so
        // the right edge lands on 85.
        const GuiVec2 fraction(t.x - std::floor(t.x), t.y - std::floor(t.y));
        // The right and bottom edges fall on whole device pixels.
        const GuiVec2 c(std::floor(width()) - fraction.x, std::floor(height()) - fraction.y);
        const std::vector<GuiVec2> clip{GuiVec2(0, 0), GuiVec2(c.x, 0), c, GuiVec2(0, c.y)};
        const GuiVec2 thumb = parent()->size();
        const GuiVec2 at = position();
        // The image is laid out at the full thumbnail size and shifted back by the frame's
        // position, so the bright part lies over the same part of the dimmed thumbnail.
        const gui::GuiTransform imageTransform(thumb.x, 0, 0, thumb.y, GuiVec2(-at.x, -at.y));
        _img->drawPolygon(&canvas, clip, imageTransform, false, util::SharedPtr<gui::RequestTracker>());
        canvas.drawPolygonOutline({GuiVec2(0.5, 0.5), GuiVec2(std::floor(c.x) - 0.5, 0.5),
                                   GuiVec2(std::floor(c.x) - 0.5, std::floor(c.y) - 0.5),
                                   GuiVec2(0.5, std::floor(c.y) - 0.5)},
                                  gui::LineStyle(Outline, 1.0));
    }

private:
    util::SharedPtr<gui::LogicalImage> _img;
    util::ScopedConnection _contentConnection;
};

// --- NavCanvas ---------------------------------------------------------------------------------

Navigator::NavCanvas::NavCanvas() : gui::Widget(false, true), _frame(new NavRect)
{
    addChild(_frame.get());
}

Navigator::NavCanvas::~NavCanvas()
{
    _rectChanged = RectCallback();
    _contentConnection = util::ScopedConnection();
    _areaConnection = util::ScopedConnection();
    _sizeConnection = util::ScopedConnection();
    _img.reset();
}

gui::Widget* Navigator::NavCanvas::frameWidget() const
{
    return _frame.get();
}

bool Navigator::NavCanvas::hasUsableImage() const
{
    return _img && _img->width() && _img->height();
}

void Navigator::NavCanvas::setRect(const GuiRect& rect, bool animated)
{
    ORU_ASSERT(normed(rect.mins));
    ORU_ASSERT(normed(rect.maxs));
    ORU_ASSERT(rect.width() >= 0.0 && rect.height() >= 0.0);
    // Both corners are measured against the last accepted frame, so steps too small to count add
    // up until they pass the threshold. A skipped step isn't reported either.
    if (squaredDistance(rect.mins, _rect.mins) <= ChangeThreshold &&
        squaredDistance(rect.maxs, _rect.maxs) <= ChangeThreshold)
        return;
    _rect = rect;
    if (_img) {
        const GuiVec2 s = size();
        // Rounded to whole pixels: a frame from 0.25 to 0.75 on a width of 150 is 75 wide and
        // starts at 38.
        const GuiVec2 frameSize(std::floor(rect.width() * s.x + 0.5), std::floor(rect.height() * s.y + 0.5));
        const GuiVec2 framePos(std::floor(rect.mins.x * s.x + 0.5), std::floor(rect.mins.y * s.y + 0.5));
        _frame->resize(frameSize, animated ? new gui::LinearFadeAnimation(FadeSeconds) : nullptr);
        _frame->setTransform(gui::GuiTransform::makeTranslation(framePos),
                             animated ? new gui::LinearFadeAnimation(FadeSeconds) : nullptr);
    }
    if (_rectChanged)
        _rectChanged(_rect);
    update();
}

void Navigator::NavCanvas::setImage(const util::SharedPtr<gui::LogicalImage>& image)
{
    if (image == _img)
        return;
    _contentConnection = util::ScopedConnection();
    _areaConnection = util::ScopedConnection();
    _sizeConnection = util::ScopedConnection();
    _img = image;
    if (_img) {
        _contentConnection = util::ScopedConnection(_img->_onChanged.connect([this] { update(); }));
        // Arrived tiles come as area changes only; the thumbnail is small enough to redraw whole.
        _areaConnection = util::ScopedConnection(_img->_onAreaChanged.connect([this](const math::Recti&) { update(); }));
        _sizeConnection = util::ScopedConnection(_img->_onSizeChanged.connect([this] {
            updateAutoSize();
            update();
        }));
    }
    // The next setRect always counts as a change.
    _rect = GuiRect(GuiVec2(0, 0), GuiVec2(-1, -1));
    _frame->setImage(_img);
    // The size must be right before setRect(), which works out the frame's pixels from it.
    updateAutoSize();
    setRect(GuiRect(GuiVec2(0, 0), GuiVec2(1, 1)), false);
}

GuiVec2 Navigator::NavCanvas::sizeHint()
{
    GuiVec2 s(1, 1);
    if (_img) {
        const math::Vec2i is = _img->size();
        if (double(is.x) * is.x + double(is.y) * is.y > 0)
            s = GuiVec2(is.x, is.y);
    }
    if (s.x > 0 && s.y > 0) {
        // The longer side becomes 150: 6000 x 4000 gives 150 x 100 and 2000 x 4000 gives 75 x 150,
        // and small images are enlarged the same way. No image, or one of 0 x 0, counts as 1 x 1
        // and gives a square.
        const double k = s.x / s.y > 1 ? ThumbnailSide / s.x : ThumbnailSide / s.y;
        return GuiVec2(std::floor(k * s.x + 0.5), std::floor(k * s.y + 0.5));
    }
    return GuiVec2(ThumbnailSide, ThumbnailSide);
}

void Navigator::NavCanvas::paint(gui::Canvas& canvas)
{
    if (!_img)
        return;
    canvas.pushColorFactor(Dimming);
    const gui::CornerColors white;
    _img->draw(&canvas, GuiRect(GuiVec2(0, 0), size()), &white, 0, util::SharedPtr<gui::RequestTracker>());
    canvas.popColorFactor();
}

bool Navigator::NavCanvas::mouseDown(gui::MouseButtonEvent& e)
{
    if (e.button != gui::ButtonLeft) {
        _ignoreDrag = true;
        return true;
    }
    _ignoreDrag = false;
    ORU_ASSERT(_img && _img->width() && _img->height());
    const GuiVec2 s = size();
    if (onRect(_rect, e.position, s))
        return true;
    // The frame jumps to centre on the press, so a drag that follows moves it.
    const GuiVec2 e2(_rect.width(), _rect.height());
    // With a width of 150 and a frame half as wide, a press at 120 gives 0.8 - 0.25 = 0.55, and
    // clampedFrame() pulls that back to 0.5.
    const GuiVec2 m(e.position.x / s.x - e2.x / 2, e.position.y / s.y - e2.y / 2);
    setRect(clampedFrame(m, e2), false);
    return true;
}

bool Navigator::NavCanvas::mouseUp(gui::MouseButtonEvent&)
{
    return true;
}

bool Navigator::NavCanvas::dragStart(gui::MouseEvent& e)
{
    if (_ignoreDrag)
        return true;
    ORU_ASSERT(_img && _img->width() && _img->height());
    const GuiVec2 s = size();
    _rectAtDragStart = _rect;
    _grabOffset = GuiVec2(e.position.x / s.x - _rect.mins.x, e.position.y / s.y - _rect.mins.y);
    return true;
}

bool Navigator::NavCanvas::dragMove(gui::MouseEvent& e)
{
    if (_ignoreDrag)
        return true;
    const GuiVec2 s = size();
    // secondPosition is where the button went down; only a drag that began on the frame moves it.
    if (!onRect(_rectAtDragStart, e.secondPosition, s))
        return true;
    const GuiVec2 extent(_rectAtDragStart.width(), _rectAtDragStart.height());
    // Worked out from the pointer each time, not from the last step, so a frame stopped at the
    // edge meets the pointer at the same grab point when it comes back.
    const GuiVec2 m(e.position.x / s.x - _grabOffset.x, e.position.y / s.y - _grabOffset.y);
    setRect(clampedFrame(m, extent), false);
    return true;
}

// --- Navigator ---------------------------------------------------------------------------------

Navigator::Navigator(const text::FastString& backgroundPart, const text::FastString& metricsSection)
    : _metricsSection(metricsSection), _title(new gui::Label(text::FastString("Bold"), TitleColour, 0)),
      _canvas(new NavCanvas)
{
    setStyleName(backgroundPart);
    setAutoSize(true);
    _canvas->setAutoSize(true);
    _canvas->setRectChangedCallback([this](const GuiRect& r) { rectChanged.emit(r); });
    setClient(_canvas.get(), 0, 0, 0, 0, 3);
    _title->setTextStyle(15);
    addChild(_title.get());
    _title->setCaption(i18n::translate(text::FastString("Navigator")));
    hide();
}

Navigator::~Navigator()
{
    removeChild(_canvas.get());
    _canvas.reset();
    removeChild(_title.get());
    _title.reset();
}

void Navigator::setImage(const util::SharedPtr<gui::LogicalImage>& image)
{
    _canvas->setImage(image);
    // A new image can change the thumbnail's shape and with it the panel's size, so the corner
    // position is worked out again.
    placeInCorner(false);
}

void Navigator::setRect(const GuiRect& rect, bool animated)
{
    _canvas->setRect(rect, animated);
}

void Navigator::fadeIn()
{
    raise();
    if (targetState().visible)
        return;
    hide();
    show(new gui::SmoothFadeAnimation(FadeSeconds));
}

void Navigator::fadeOut()
{
    if (targetState().visible)
        hide(new gui::SmoothFadeAnimation(FadeSeconds));
}

void Navigator::placeInCorner(bool animated)
{
    if (!parent())
        return;
    const GuiVec2 p = parent()->size();
    const GuiVec2 s = size();
    // In a parent of 800 x 600 a panel of 170 x 140 with neither bit set goes to 630, 460.
    const GuiVec2 at((_corner & Left) ? 0.0 : p.x - s.x, (_corner & Top) ? 0.0 : p.y - s.y);
    setTransform(gui::GuiTransform::makeTranslation(at), animated ? new gui::SmoothFadeAnimation(FadeSeconds) : nullptr);
}

GuiRect Navigator::contentRect() const
{
    // _shadow is no real rectangle: mins holds the left and top shadow widths, maxs the right and
    // bottom ones.
    return GuiRect(_shadow.mins, GuiVec2(width() - _shadow.maxs.x, height() - _shadow.maxs.y));
}

void Navigator::paint(gui::Canvas& canvas)
{
    if (gui::Style* s = style())
        s->drawPart(canvas, GuiRect(GuiVec2(0, 0), size()), styleName(), stateName(), text::FastString());
}

void Navigator::styleChanged()
{
    gui::Style* s = style();
    if (_metricsSection.empty() || !s)
        return;
    const gui::Margins margins = s->margins(_metricsSection, text::FastString("MarginContent"), gui::Margins());
    const gui::Margins shadow = s->margins(_metricsSection, text::FastString("ShadowSize"), gui::Margins());
    // A sheet whose four shadow sides are all 0 leaves _shadow as it was.
    if (shadow.left != 0 || shadow.top != 0 || shadow.right != 0 || shadow.bottom != 0)
        _shadow = GuiRect(GuiVec2(shadow.left, shadow.top), GuiVec2(shadow.right, shadow.bottom));
    _title->setStyleName(s->string(_metricsSection, text::FastString("TitlePart")));
    _title->setFontStyle(s->string(_metricsSection, text::FastString("TitleFont")));
    setMinimumSize(minimumSize());
    setMarginsRect(GuiRect(GuiVec2(margins.left, margins.top), GuiVec2(margins.right, margins.bottom)));
    onResized();
}

void Navigator::viewportChanged(gui::GenericViewport* viewport)
{
    gui::FrameLayout::viewportChanged(viewport);
    // A panel built before its window reads the sheet when it arrives there.
    if (viewport)
        refreshStyle();
}

void Navigator::onResized()
{
    _title->setTransform(gui::GuiTransform::makeTranslation(
        GuiVec2((width() - _title->width()) * 0.5, _shadow.mins.y + TitleOffset)));
    gui::FrameLayout::onResized();
}

bool Navigator::hitTest(GuiVec2 p) const
{
    return _shadow.mins.x <= p.x && p.x < width() - _shadow.maxs.x && _shadow.mins.y <= p.y &&
           p.y < height() - _shadow.maxs.y;
}

bool Navigator::dragStart(gui::MouseEvent& e)
{
    _positionAtDragStart = position();
    _pressAtDragStart = e.secondPosition;
    return true;
}

bool Navigator::dragMove(gui::MouseEvent& e)
{
    if (!parent())
        return true;
    // Event positions are the panel's own; the press was taken where the panel stood then.
    const GuiVec2 pointerNow = position() + e.position;
    const GuiVec2 pointerAtPress = _positionAtDragStart + _pressAtDragStart;
    // Both pointer positions are in the parent's coordinates. A panel that stood at 630 and was
    // pressed at 20 had the pointer at 650; with the pointer now at 625 it goes to 605.
    GuiVec2 p = _positionAtDragStart + (pointerNow - pointerAtPress);
    const GuiVec2 ps = parent()->size();
    // The shadow may hang over the parent's edge but the panel's body may not: with a shadow of
    // 10, a width of 170 and a parent of 800, x stays within -10 to 640. In a parent too small for
    // the panel the left and top edges win.
    p.x = std::clamp(p.x, -_shadow.mins.x, std::max(-_shadow.mins.x, ps.x - width() + _shadow.maxs.x));
    p.y = std::clamp(p.y, -_shadow.mins.y, std::max(-_shadow.mins.y, ps.y - height() + _shadow.maxs.y));
    setTransform(gui::GuiTransform::makeTranslation(p));
    return true;
}

bool Navigator::dragEnd(gui::MouseEvent&)
{
    if (!parent())
        return true;
    const GuiVec2 ps = parent()->size();
    const GuiVec2 centre = position() + size() * 0.5;
    // A centre exactly on the middle line goes right or down: at 400 in a width of 800 the test
    // 400 > 400 is false.
    _corner = (ps.x / 2 > centre.x ? Left : Right) | (ps.y / 2 > centre.y ? Top : Bottom);
    placeInCorner(true);
    return true;
}

} // namespace oru::plugin_common

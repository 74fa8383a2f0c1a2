/*
 * Adds custom painting or key handling to toolkit layouts. The shadowed widgets share one painter,
 * which their template base calls from the overlay pass, so the strips land on top of the content.
 * The row and double-line layouts instead replace the background paint. The focus layout handles
 * the arrow keys by a depth-first walk over its descendants, which remembers the last widget able
 * to take the focus until it meets the one that has it.
 */
#include "plugin/common/gui/SpecialLayouts.h"

#include "assert/Assert.h"
#include "gui/Canvas.h"
#include "gui/Event.h"
#include "gui/Style.h"

#include <cmath>

namespace oru::plugin_common {

namespace {

constexpr double kShadowThickness = 8.0;
constexpr int kKeyUp = 38;
constexpr int kKeyDown = 40;

gui::GuiRect corners(double x0, double y0, double x1, double y1)
{
    return gui::GuiRect(gui::GuiVec2(x0, y0), gui::GuiVec2(x1, y1));
}

// Walks the children of `parent` (forward: first added first) depth-first. A free focusable widget
// becomes the candidate; true once the widget holding the focus was met.
bool findFocusCandidate(gui::Widget* parent, bool forward, gui::Widget*& candidate)
{
    for (gui::Widget* w = forward ? parent->firstChild() : parent->lastChild(); w;
         w = forward ? w->next() : w->previous()) {
        // A widget that is not focusable or not visible is neither a candidate nor a stopping
        // point itself, but its children are still searched below.
        const bool focusable = w->isFocusable() && w->visible();
        const bool holdsFocus = w->hasFocusWithin();
        // A candidate is not searched further, so a focusable container is taken as a whole and
        // its children are passed over.
        if (focusable && w->isEnabled() && !holdsFocus) {
            candidate = w;
            continue;
        }
        // This also stops at a focusable container whose descendant has the focus, so the move
        // leaves that container instead of going on inside it.
        if (focusable && holdsFocus)
            return true;
        if (findFocusCandidate(w, forward, candidate))
            return true;
    }
    // The candidate found so far stays set through the reference, so a sibling branch visited next
    // can still meet the focus and use it.
    return false;
}

} // namespace

void ShadowParts::paint(gui::Widget& widget, gui::Canvas& canvas) const
{
    gui::Style* style = widget.style();
    if (!style)
        return;
    // The strips follow the visible part, so a scrolled area keeps them at its visible edges.
    const gui::GuiRect r = widget.visibleRect();
    const text::FastString state = widget.stateName();
    // The strips are measured inwards from the visible edges: with a visible area from y 100 to
    // 300, the top strip covers 100 to 108 and the bottom one 292 to 300. The side strips run the
    // full height and are drawn later, so they lie over the corners.
    if (edges & ShadowTop)
        style->drawPart(canvas, corners(r.mins.x, r.mins.y, r.maxs.x, r.mins.y + kShadowThickness), top, state,
                        text::FastString());
    if (edges & ShadowBottom)
        style->drawPart(canvas, corners(r.mins.x, r.maxs.y - kShadowThickness, r.maxs.x, r.maxs.y), bottom, state,
                        text::FastString());
    if (edges & ShadowLeft)
        style->drawPart(canvas, corners(r.mins.x, r.mins.y, r.mins.x + kShadowThickness, r.maxs.y), left, state,
                        text::FastString());
    if (edges & ShadowRight)
        style->drawPart(canvas, corners(r.maxs.x - kShadowThickness, r.mins.y, r.maxs.x, r.maxs.y), right, state,
                        text::FastString());
}

// --- ShadowsFrameLayout --------------------------------------------------------------------------

ShadowsFrameLayout::ShadowsFrameLayout(int edges, const text::FastString& topPart,
                                       const text::FastString& bottomPart, const text::FastString& leftPart,
                                       const text::FastString& rightPart)
    : WithShadows(ShadowParts{edges, topPart, bottomPart, leftPart, rightPart})
{
}

ShadowsFrameLayout::~ShadowsFrameLayout() = default;

// --- ShadowsScrollArea ---------------------------------------------------------------------------

ShadowsScrollArea::ShadowsScrollArea(bool acceptsFocus, bool animateScrolling, int edges,
                                     const text::FastString& topPart, const text::FastString& bottomPart,
                                     const text::FastString& leftPart, const text::FastString& rightPart)
    : WithShadows(ShadowParts{edges, topPart, bottomPart, leftPart, rightPart}, acceptsFocus, animateScrolling)
{
}

ShadowsScrollArea::~ShadowsScrollArea() = default;

// --- AlternatingFrameLayout ----------------------------------------------------------------------

AlternatingFrameLayout::AlternatingFrameLayout(std::uint64_t rowHeight) : _rowHeight(rowHeight) {}

AlternatingFrameLayout::~AlternatingFrameLayout() = default;

void AlternatingFrameLayout::setRowColors(const gui::ColorRGBAf& even, const gui::ColorRGBAf& odd)
{
    _evenColor = even;
    _oddColor = odd;
    update();
}

void AlternatingFrameLayout::setRowOffset(double offset)
{
    _rowOffset = offset;
    update();
}

// The number of rows follows from the height alone, rounded up: height 50 with rows of 20 gives
// three. With offset 0 they span 0 to 60, with offset -10 they span -10 to 50.
void AlternatingFrameLayout::paint(gui::Canvas& canvas)
{
    const double h = height();
    // A zero row height would never cover the height; it draws nothing.
    if (h <= 0.0 || _rowHeight == 0)
        return;
    const double rowHeight = double(_rowHeight);
    double covered = 0.0;
    for (std::uint64_t i = 0;; ++i) {
        // Computed from the index instead of by adding up. The index also picks the colour, so a
        // row keeps its colour when the offset moves it.
        const double top = double(i) * rowHeight + _rowOffset;
        canvas.fillRect(corners(0.0, top, width(), top + rowHeight),
                        gui::CornerColors(i % 2 == 0 ? _evenColor : _oddColor));
        covered += rowHeight;
        if (covered >= h)
            break;
    }
}

// --- CenteredDoubleLinedFrameLayout --------------------------------------------------------------

CenteredDoubleLinedFrameLayout::CenteredDoubleLinedFrameLayout(const gui::ColorRGBAf& upper,
                                                               const gui::ColorRGBAf& lower, bool acceptsFocus,
                                                               bool mouseFlag)
    : gui::FrameLayout(acceptsFocus, mouseFlag), _upperColor(upper), _lowerColor(lower)
{
}

CenteredDoubleLinedFrameLayout::~CenteredDoubleLinedFrameLayout() = default;

void CenteredDoubleLinedFrameLayout::setLineColors(const gui::ColorRGBAf& upper, const gui::ColorRGBAf& lower)
{
    _upperColor = upper;
    _lowerColor = lower;
}

void CenteredDoubleLinedFrameLayout::paint(gui::Canvas& canvas)
{
    const double w = width(), h = height();
    if (styleName().empty()) {
        gui::LineStyle line;
        line.width = 1.0;
        line.color = _upperColor;
        // The two lines are one unit apart around the centre: at height 20 they lie at y 9 and y
        // 10.
        canvas.drawLine(gui::GuiVec2(0, h / 2 - 1), gui::GuiVec2(w, h / 2 - 1), line);
        line.color = _lowerColor;
        canvas.drawLine(gui::GuiVec2(0, h / 2), gui::GuiVec2(w, h / 2), line);
        return;
    }
    // With a style name but no style sheet nothing is drawn; the two colours are not used as a
    // fallback.
    if (gui::Style* s = style()) {
        // Rounding down puts the two-unit band on whole units: height 20 gives 9 to 11, height 21
        // gives 10 to 12.
        const double y = std::floor(h / 2 - 0.5);
        s->drawPart(canvas, corners(0, y, w, y + 2), styleName(), stateName(), text::FastString());
    }
}

// --- KeyboardFocusChangeLayout -------------------------------------------------------------------

KeyboardFocusChangeLayout::KeyboardFocusChangeLayout() = default;

KeyboardFocusChangeLayout::~KeyboardFocusChangeLayout() = default;

bool KeyboardFocusChangeLayout::keyDown(gui::KeyEvent& e)
{
    if (e.key != kKeyUp && e.key != kKeyDown)
        return gui::FrameLayout::keyDown(e);
    if (e.key == kKeyDown && !firstChild())
        ORU_ASSERT(false);
    // Up walks from the first added child, Down from the last: either way the candidate left when
    // the focused widget is met is its nearest neighbour in that direction.
    gui::Widget* candidate = nullptr;
    // Take children A, B and C with the focus on C. Up visits A, then B, and stops at C with B as
    // the candidate. Down starts at C and stops at once with none, so the focus does not wrap
    // round. If nothing inside has the focus, the walk runs to its end: Up then picks C and Down
    // picks A.
    findFocusCandidate(this, e.key == kKeyUp, candidate);
    if (candidate)
        candidate->setFocus();
    // The key counts as handled even when the focus stayed put, so an arrow pressed at either end
    // does not travel on.
    return true;
}

} // namespace oru::plugin_common

/*
 * Works out where the two views, the split line and the rotate button go in the pane, and draws
 * the shadows around the views. Building a mode has a side effect: the constructor restyles, shows
 * or hides the widgets handed on from the previous mode, so the mode built last decides how they
 * look. The ratio, not the line widget, drives the split areas, so a dragged line has to pass
 * through updateRatioFromSplitLine before computeViews follows it. The divide modes share one set
 * of formulas for both orientations, while the side-by-side modes each carry their own with x and
 * y exchanged.
 */
#include "plugin/common/gui/PreviewMode.h"

#include "exception/Exception.h"
#include "gui/Canvas.h"
#include "gui/Style.h"
#include "gui/Widget.h"
#include "gui/WidgetAnimation.h"
#include "plugin/common/gui/SplitLineWidget.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace oru::plugin_common {

using gui::GuiRect;
using gui::GuiVec2;

namespace {

constexpr double ButtonGlideSeconds = 0.3;
// Added on each of the four sides, so a view 100 wide gets a shadow 114 wide.
constexpr double ShadowGrowth = 7.0;
// Side by side, each copy keeps this far from the pane's middle.
constexpr double SideBySideGap = 10.0;

// Moves the rotate button to its place on the line; the position follows the fade linearly.
class HVButtonAnimation : public gui::LinearFadeAnimation
{
public:
    HVButtonAnimation() : gui::LinearFadeAnimation(ButtonGlideSeconds) {}
    // Nothing is copied from this object: the clone is a new glide of the same duration.
    gui::WidgetAnimation* clone() const override { return new HVButtonAnimation; }
};

GuiRect rectOf(double x0, double y0, double x1, double y1)
{
    return GuiRect(GuiVec2(x0, y0), GuiVec2(x1, y1));
}

// The image centred in the pane and cut to it.
GuiRect centredAndCut(const GuiRect& image, GuiVec2 h, GuiVec2 f)
{
    // h is half the pane and f the whole pane, both floored by the callers. An image reaching from
    // -500 to 500 across and -200 to 200 down, in a pane of 801 by 600, has h at (400, 300): x
    // would run from -100 to 900 and is cut to 0 to 801, while y keeps 100 to 500.
    return rectOf(std::max(h.x + image.mins.x, 0.0), std::max(h.y + image.mins.y, 0.0),
                  std::min(h.x + image.maxs.x, f.x), std::min(h.y + image.maxs.y, f.y));
}

GuiRect unite(const GuiRect& a, const GuiRect& b)
{
    return rectOf(std::min(a.mins.x, b.mins.x), std::min(a.mins.y, b.mins.y), std::max(a.maxs.x, b.maxs.x),
                  std::max(a.maxs.y, b.maxs.y));
}

// Where a widget shows in its parent, or nothing when it is hidden or empty.
std::optional<GuiRect> shownRect(const gui::Widget* w)
{
    // A null widget counts as hidden, so callers can pass a view that does not exist.
    if (!w || !w->currentState().visible)
        return std::nullopt;
    const GuiVec2 p = w->position();
    const GuiVec2 scale = w->currentState().transform.scale();
    // The scale applies to the size and not to the position: a widget 200 wide at x 50 with scale
    // 0.5 covers 50 to 150.
    const GuiRect r(p, GuiVec2(p.x + w->width() * scale.x, p.y + w->height() * scale.y));
    // Written as a negated comparison so that a NaN size is turned away too; a test for <= 0.0
    // would let it through.
    if (!(r.width() > 0.0) || !(r.height() > 0.0))
        return std::nullopt;
    return r;
}

void drawShadow(gui::Canvas& canvas, const text::FastString& stateName, gui::Style& style, const GuiRect& r)
{
    const GuiRect grown(GuiVec2(r.mins.x - ShadowGrowth, r.mins.y - ShadowGrowth),
                        GuiVec2(r.maxs.x + ShadowGrowth, r.maxs.y + ShadowGrowth));
    style.drawPart(canvas, grown, text::FastString("ImageShadow"), stateName, text::FastString());
}

// One shadow around everything shown.
void drawBoundingShadow(gui::Canvas& canvas, const text::FastString& stateName, gui::Style& style, gui::Widget* first,
                        gui::Widget* second)
{
    // Stays unset until a shown widget turns up, so one hidden view leaves the box to the other
    // and two hidden views draw nothing. Views covering 100 to 201 and 201 to 301 give one box
    // from 100 to 301, with no shadow along the seam.
    std::optional<GuiRect> box;
    for (gui::Widget* w : {first, second}) {
        if (const std::optional<GuiRect> r = shownRect(w))
            box = box ? unite(*box, *r) : *r;
    }
    if (box)
        drawShadow(canvas, stateName, style, *box);
}

// Sets the size together with the style because positionRotateButton later reads the button's
// width and height to place it.
void applyRotateButtonStyle(gui::Widget& button, const char* part, double width, double height)
{
    button.applyStyleName(text::FastString(part));
    button.resize(GuiVec2(width, height));
}

void stackButtonOnLine(gui::Widget& button, SplitLineWidget& line)
{
    // The button is restacked only as a sibling of the line; without a parent, or under another
    // one, it keeps its place.
    if (button.parent() && button.parent() == line.parent())
        button.stackAbove(&line);
}

} // namespace

// --- PreviewMode -------------------------------------------------------------------------------

PreviewMode::PreviewMode(const PreviewMode& other, bool divideHorizontal, bool sideBySideHorizontal, double ratio)
    : _divideHorizontal(divideHorizontal), _sideBySideHorizontal(sideBySideHorizontal), _ratio(ratio),
      _rotateButton(other._rotateButton), _splitLine(other._splitLine)
{
}

// Copies the ratio directly instead of through ratioFrom: withWidgets builds the same class again,
// so the split stays where it was.
PreviewMode::PreviewMode(const PreviewMode& other, const SplitLinePtr& splitLine, const ButtonPtr& rotateButton)
    : _divideHorizontal(other._divideHorizontal), _sideBySideHorizontal(other._sideBySideHorizontal),
      _ratio(other._ratio), _rotateButton(rotateButton), _splitLine(splitLine)
{
}

PreviewMode::~PreviewMode() = default;

double PreviewMode::ratioFrom(const PreviewMode& other, int id)
{
    // A ratio of 0.3 survives when a mode is rebuilt as the same class, but becomes 0.5 after a
    // rotation or a change of family, because the ids then differ.
    return other.id() == id ? other._ratio : 0.5;
}

// Reaches virtual methods, so it has to be called from the body of a final class's constructor.
// While a base constructor runs, the overrides of the final class are not yet in effect, and some
// of these methods are pure in the base.
void PreviewMode::applyToWidgets() const
{
    updateRotateButton();
    updateSplitLine();
}

void PreviewMode::updateRotateButton() const
{
    const util::SharedPtr<gui::Widget> button = _rotateButton.lock();
    if (!button)
        return;
    styleRotateButton(*button);
    if (!hasRotateButton()) {
        button->hide();
        return;
    }
    button->show();
    // Without a line the button is still shown; just the stacking is skipped.
    if (const util::SharedPtr<SplitLineWidget> line = _splitLine.lock())
        stackButtonOnLine(*button, *line);
}

// The place comes from the stored ratio, not from where the line is now. For the line to sit on
// the seam, r has to be the same cut image rectangle that computeViews works out, since both put
// it through splitLinePosition.
void PreviewMode::placeSplitLine(const GuiRect& r, bool animate) const
{
    const util::SharedPtr<SplitLineWidget> line = _splitLine.lock();
    if (!line)
        return;
    line->setPosition(splitLinePosition(r), animate);
    line->fitToParent();
}

void PreviewMode::clampSplitLine(const GuiRect& r) const
{
    const util::SharedPtr<SplitLineWidget> line = _splitLine.lock();
    if (!line)
        return;
    // Leaves the ratio alone, and moves the line without animation. In single and side-by-side
    // view clampSplitPosition returns its input, so the line keeps its position there.
    line->setPosition(clampSplitPosition(line->position(), r), false);
}

util::SharedPtr<PreviewMode> PreviewMode::modeOfFamily(int family) const
{
    switch (family) {
    case SplitFamily:
        // The flag picks the class, and that class's constructor stores the same flag again. The
        // flag of the other family is passed through untouched, so each family finds its own
        // orientation when the user comes back to it.
        return _divideHorizontal ? util::SharedPtr<PreviewMode>(new HorizontalDividePreviewMode(*this))
                                 : util::SharedPtr<PreviewMode>(new VerticalDividePreviewMode(*this));
    case SideBySideFamily:
        return _sideBySideHorizontal ? util::SharedPtr<PreviewMode>(new HorizontalSideBySidePreviewMode(*this))
                                     : util::SharedPtr<PreviewMode>(new VerticalSideBySidePreviewMode(*this));
    default:
        return util::SharedPtr<PreviewMode>(new SinglePreviewMode(*this));
    }
}

// These numbers have to match what each class returns from id() and passes to ratioFrom; if they
// drift apart, the ratio is lost or carried over from the wrong class.
util::SharedPtr<PreviewMode> PreviewMode::create(const PreviewMode& current, int id)
{
    switch (id) {
    case 0:
        return util::SharedPtr<PreviewMode>(new SinglePreviewMode(current));
    case 1:
        return util::SharedPtr<PreviewMode>(new HorizontalDividePreviewMode(current));
    case 2:
        return util::SharedPtr<PreviewMode>(new VerticalDividePreviewMode(current));
    case 3:
        return util::SharedPtr<PreviewMode>(new HorizontalSideBySidePreviewMode(current));
    case 4:
        return util::SharedPtr<PreviewMode>(new VerticalSideBySidePreviewMode(current));
    default:
        throw Exception("Bad Input");
    }
}

util::SharedPtr<PreviewMode> PreviewMode::makeSinglePreviewMode()
{
    return util::SharedPtr<PreviewMode>(new SinglePreviewMode);
}

util::SharedPtr<PreviewMode> makeSinglePreviewMode()
{
    return PreviewMode::makeSinglePreviewMode();
}

// --- Single ------------------------------------------------------------------------------------

SinglePreviewMode::SinglePreviewMode()
{
    // The default mode has no widgets yet, so this changes nothing on screen; withWidgets supplies
    // them later.
    applyToWidgets();
}

// Both orientations pass through, but the ratio does not: a divide mode split at 0.3, changed to
// single view and back, is split at 0.5 again.
SinglePreviewMode::SinglePreviewMode(const PreviewMode& other)
    : PreviewMode(other, other.divideHorizontal(), other.sideBySideHorizontal(), ratioFrom(other, 0))
{
    applyToWidgets();
}

SinglePreviewMode::SinglePreviewMode(const PreviewMode& other, const SplitLinePtr& splitLine,
                                     const ButtonPtr& rotateButton)
    : PreviewMode(other, splitLine, rotateButton)
{
    applyToWidgets();
}

util::SharedPtr<PreviewMode> SinglePreviewMode::withWidgets(const SplitLinePtr& splitLine,
                                                            const ButtonPtr& rotateButton) const
{
    // The constructor taking widgets is private, so the object is created here inside the class
    // and then handed to the shared pointer.
    return util::SharedPtr<PreviewMode>(new SinglePreviewMode(*this, splitLine, rotateButton));
}

void SinglePreviewMode::updateSplitLine() const
{
    if (const util::SharedPtr<SplitLineWidget> line = _splitLine.lock())
        line->hide();
}

util::SharedPtr<PreviewMode> SinglePreviewMode::rotated() const
{
    // A single image has no other orientation, so the result is a new mode with the same widgets
    // and settings.
    return withWidgets(_splitLine, _rotateButton);
}

text::FastString SinglePreviewMode::knobStyleName() const
{
    return text::FastString("HistorySliderKnobSingle");
}

void SinglePreviewMode::drawShadows(gui::Canvas& canvas, const text::FastString& stateName, gui::Style& style,
                                    gui::Widget* first, gui::Widget* second) const
{
    drawBoundingShadow(canvas, stateName, style, first, second);
}

void SinglePreviewMode::computeViews(PreviewViews& views, GuiVec2 paneSize, GuiVec2) const
{
    const GuiVec2 h(std::floor(paneSize.x / 2), std::floor(paneSize.y / 2));
    const GuiVec2 f(std::floor(paneSize.x), std::floor(paneSize.y));
    // The one picture goes into the second view, and the first gets an empty area. The size is
    // taken from imageRect, so the last parameter is not needed.
    views.firstArea = rectOf(0, 0, 0, 0);
    views.firstOffset = GuiVec2(0, 0);
    views.secondArea = centredAndCut(views.imageRect, h, f);
    views.secondOffset = GuiVec2(0, 0);
}

// --- Divide ------------------------------------------------------------------------------------

void DividePreviewMode::updateSplitLine() const
{
    const util::SharedPtr<SplitLineWidget> line = _splitLine.lock();
    if (!line)
        return;
    line->show();
    // In applyToWidgets this comes after the button was stacked on the line, which is why
    // positionRotateButton stacks the button once more.
    line->raise();
    line->setVertical(!horizontal());
}

double DividePreviewMode::splitLinePosition(const GuiRect& r) const
{
    const double e0 = horizontal() ? r.mins.y : r.mins.x;
    const double e1 = horizontal() ? r.maxs.y : r.maxs.x;
    // The result is the last pixel before the seam. From 100 to 301 with ratio 0.5 it is 100 +
    // floor(200 * 0.5) = 200; with ratio 1 it is 300, the last pixel inside the picture.
    return std::min(e0 + std::floor((e1 - e0 - 1) * _ratio), e1 - 1);
}

// Keeps the line on a pixel of the picture: for 100 to 301, a position of 50 becomes 100 and 400
// becomes 300.
double DividePreviewMode::clampSplitPosition(double position, const GuiRect& r) const
{
    const double e0 = horizontal() ? r.mins.y : r.mins.x;
    const double e1 = horizontal() ? r.maxs.y : r.maxs.x;
    if (position < e0)
        return e0;
    return std::min(position, e1 - 1);
}

void DividePreviewMode::updateRatioFromSplitLine(const GuiRect& r)
{
    const util::SharedPtr<SplitLineWidget> line = _splitLine.lock();
    if (!line)
        return;
    const double e0 = horizontal() ? r.mins.y : r.mins.x;
    const double e1 = horizontal() ? r.maxs.y : r.maxs.x;
    // A line at 150 in a picture from 100 to 300 gives 0.25. An empty picture divides by zero,
    // which yields an infinity or NaN.
    const double ratio = (line->position() - e0) / (e1 - e0);
    // NaN is tested first because std::clamp would hand it back unchanged, and it would then
    // spread into each later line position. Infinities are brought to 0 or 1 by the clamp.
    _ratio = std::isnan(ratio) ? 0.0 : std::clamp(ratio, 0.0, 1.0);
}

text::FastString DividePreviewMode::knobStyleName() const
{
    return text::FastString("HistorySliderKnobSplit");
}

// Reads the line's current position, so the line has to be placed or clamped first.
void DividePreviewMode::positionRotateButton(GuiVec2 paneSize, bool animate) const
{
    const util::SharedPtr<SplitLineWidget> line = _splitLine.lock();
    const util::SharedPtr<gui::Widget> button = _rotateButton.lock();
    if (!line || !button)
        return;
    const double at = std::floor(line->position() + 0.5);
    // For a horizontal line the button sits against the pane's right edge: 800 wide with a 17 wide
    // button gives floor(783.5) = 783. For a vertical line it sits at the top of the pane.
    const GuiVec2 target = horizontal() ? GuiVec2(std::floor(paneSize.x - button->width() + 0.5), at)
                                        : GuiVec2(at, 0.0);
    button->setTransform(gui::GuiTransform::makeTranslation(target), animate ? new HVButtonAnimation : nullptr,
                         gui::WamReplace);
    stackButtonOnLine(*button, *line);
}

void DividePreviewMode::drawShadows(gui::Canvas& canvas, const text::FastString& stateName, gui::Style& style,
                                    gui::Widget* first, gui::Widget* second) const
{
    drawBoundingShadow(canvas, stateName, style, first, second);
}

void DividePreviewMode::computeViews(PreviewViews& views, GuiVec2 paneSize, GuiVec2) const
{
    const double W = paneSize.x;
    const double H = paneSize.y;
    const GuiVec2 h(std::floor(W / 2), std::floor(H / 2));
    const GuiVec2 f(std::floor(W), std::floor(H));
    const GuiRect c = centredAndCut(views.imageRect, h, f);
    // Adding 1 gives the line's own pixel to the first view. With the picture from 100 to 301 and
    // ratio 0.5 the line is at 200 and s is 201, so the areas are 100 to 201 and 201 to 301,
    // without gap or overlap.
    const double s = std::floor(splitLinePosition(c) + 0.5) + 1;
    if (horizontal()) {
        views.firstArea = rectOf(c.mins.x, c.mins.y, std::min(c.maxs.x, W), std::min(c.maxs.y, s));
        views.secondArea = rectOf(c.mins.x, std::max(c.mins.y, s), std::min(c.maxs.x, W), std::min(c.maxs.y, H));
    } else {
        views.firstArea = rectOf(c.mins.x, c.mins.y, std::min(c.maxs.x, s), std::min(c.maxs.y, H));
        views.secondArea = rectOf(std::max(c.mins.x, s), c.mins.y, std::min(c.maxs.x, W), std::min(c.maxs.y, H));
    }
    // Both views show one continuous picture.
    views.secondOffset = views.firstArea.mins - views.secondArea.mins;
}

// Fixes the divide orientation to horizontal and hands the side-by-side orientation on, so
// modeOfFamily can return to either.
HorizontalDividePreviewMode::HorizontalDividePreviewMode(const PreviewMode& other)
    : DividePreviewMode(other, true, other.sideBySideHorizontal(), ratioFrom(other, 1))
{
    applyToWidgets();
}

HorizontalDividePreviewMode::HorizontalDividePreviewMode(const PreviewMode& other, const SplitLinePtr& splitLine,
                                                         const ButtonPtr& rotateButton)
    : DividePreviewMode(other, splitLine, rotateButton)
{
    applyToWidgets();
}

void HorizontalDividePreviewMode::styleRotateButton(gui::Widget& button) const
{
    applyRotateButtonStyle(button, "SplitRotBtn-ToTop", 17, 14);
}

util::SharedPtr<PreviewMode> HorizontalDividePreviewMode::withWidgets(const SplitLinePtr& splitLine,
                                                                      const ButtonPtr& rotateButton) const
{
    return util::SharedPtr<PreviewMode>(new HorizontalDividePreviewMode(*this, splitLine, rotateButton));
}

util::SharedPtr<PreviewMode> HorizontalDividePreviewMode::rotated() const
{
    // The vertical constructor finds id 1 instead of 2, so the rotated split starts in the middle.
    return util::SharedPtr<PreviewMode>(new VerticalDividePreviewMode(*this));
}

VerticalDividePreviewMode::VerticalDividePreviewMode(const PreviewMode& other)
    : DividePreviewMode(other, false, other.sideBySideHorizontal(), ratioFrom(other, 2))
{
    applyToWidgets();
}

VerticalDividePreviewMode::VerticalDividePreviewMode(const PreviewMode& other, const SplitLinePtr& splitLine,
                                                     const ButtonPtr& rotateButton)
    : DividePreviewMode(other, splitLine, rotateButton)
{
    applyToWidgets();
}

void VerticalDividePreviewMode::styleRotateButton(gui::Widget& button) const
{
    applyRotateButtonStyle(button, "SplitRotBtn-ToRight", 17, 14);
}

util::SharedPtr<PreviewMode> VerticalDividePreviewMode::withWidgets(const SplitLinePtr& splitLine,
                                                                    const ButtonPtr& rotateButton) const
{
    return util::SharedPtr<PreviewMode>(new VerticalDividePreviewMode(*this, splitLine, rotateButton));
}

util::SharedPtr<PreviewMode> VerticalDividePreviewMode::rotated() const
{
    return util::SharedPtr<PreviewMode>(new HorizontalDividePreviewMode(*this));
}

// --- Side by side ------------------------------------------------------------------------------

void SideBySidePreviewMode::styleRotateButton(gui::Widget& button) const
{
    // Both orientations share this style and size; unlike the divide modes, the button does not
    // change with the direction.
    applyRotateButtonStyle(button, "SBSRotateButtonMedium", 19, 16);
}

void SideBySidePreviewMode::updateSplitLine() const
{
    if (const util::SharedPtr<SplitLineWidget> line = _splitLine.lock())
        line->hide();
}

text::FastString SideBySidePreviewMode::knobStyleName() const
{
    return text::FastString("HistorySliderKnobSideBySide");
}

void SideBySidePreviewMode::positionRotateButton(GuiVec2 paneSize, bool) const
{
    const util::SharedPtr<SplitLineWidget> line = _splitLine.lock();
    const util::SharedPtr<gui::Widget> button = _rotateButton.lock();
    // The line is hidden in these modes, yet the button is moved only while both widgets exist.
    if (!line || !button)
        return;
    // In a pane of 800 by 600 a button of 19 by 16 goes to (391, 292). The place depends on the
    // pane size alone, so the animate argument is ignored.
    const GuiVec2 centre(std::floor((paneSize.x - button->width()) * 0.5 + 0.5),
                         std::floor((paneSize.y - button->height()) * 0.5 + 0.5));
    button->setTransform(gui::GuiTransform::makeTranslation(centre), nullptr, gui::WamReplace);
}

void SideBySidePreviewMode::drawShadows(gui::Canvas& canvas, const text::FastString& stateName, gui::Style& style,
                                        gui::Widget* first, gui::Widget* second) const
{
    // The copies stand apart, so each visible one gets its own shadow instead of one box spanning
    // the gap.
    for (gui::Widget* w : {first, second}) {
        if (const std::optional<GuiRect> r = shownRect(w))
            drawShadow(canvas, stateName, style, *r);
    }
}

// Records horizontal as the side-by-side orientation and leaves the divide orientation as it was
// in other.
HorizontalSideBySidePreviewMode::HorizontalSideBySidePreviewMode(const PreviewMode& other)
    : SideBySidePreviewMode(other, other.divideHorizontal(), true, ratioFrom(other, 3))
{
    applyToWidgets();
}

HorizontalSideBySidePreviewMode::HorizontalSideBySidePreviewMode(const PreviewMode& other,
                                                                 const SplitLinePtr& splitLine,
                                                                 const ButtonPtr& rotateButton)
    : SideBySidePreviewMode(other, splitLine, rotateButton)
{
    applyToWidgets();
}

util::SharedPtr<PreviewMode> HorizontalSideBySidePreviewMode::withWidgets(const SplitLinePtr& splitLine,
                                                                          const ButtonPtr& rotateButton) const
{
    return util::SharedPtr<PreviewMode>(new HorizontalSideBySidePreviewMode(*this, splitLine, rotateButton));
}

util::SharedPtr<PreviewMode> HorizontalSideBySidePreviewMode::rotated() const
{
    return util::SharedPtr<PreviewMode>(new VerticalSideBySidePreviewMode(*this));
}

GuiVec2 HorizontalSideBySidePreviewMode::imageAreaSize(GuiVec2 paneSize) const
{
    // The gap is not taken off here; computeViews applies it when it cuts the copies.
    return GuiVec2(paneSize.x * 0.5, paneSize.y);
}

void HorizontalSideBySidePreviewMode::computeViews(PreviewViews& views, GuiVec2 paneSize, GuiVec2) const
{
    const GuiVec2 h(std::floor(paneSize.x / 2), std::floor(paneSize.y / 2));
    const GuiVec2 f(std::floor(paneSize.x), std::floor(paneSize.y));
    const GuiRect& i = views.imageRect;
    views.firstOffset = GuiVec2(0, 0);
    views.secondOffset = GuiVec2(0, 0);
    // The first copy is centred in the left half. In a pane of 800 by 600, h is (400, 300), so the
    // centre is at x 200; a picture 300 wide covers 50 to 350.
    const double cx = std::floor(h.x * 0.5);
    views.firstArea = rectOf(std::max(cx + i.mins.x, 0.0), std::max(h.y + i.mins.y, 0.0),
                             std::min(cx + i.maxs.x, std::min(f.x, h.x - SideBySideGap)),
                             std::min(h.y + i.maxs.y, f.y));
    const double cx2 = 1.5 * h.x;
    // With the same pane the centre is at x 600 and the picture covers 450 to 750. One zoomed to
    // 1000 wide is cut to 0 to 390 on the left and 410 to 800 on the right, so both copies stay
    // equally wide. The right limit is twice h.x, so an odd pane's last column is left out.
    views.secondArea = rectOf(std::max(cx2 + i.mins.x, h.x + SideBySideGap), std::max(h.y + i.mins.y, 0.0),
                              std::min(cx2 + i.maxs.x, std::min(f.x, 2 * h.x)), std::min(h.y + i.maxs.y, f.y));
}

VerticalSideBySidePreviewMode::VerticalSideBySidePreviewMode(const PreviewMode& other)
    : SideBySidePreviewMode(other, other.divideHorizontal(), false, ratioFrom(other, 4))
{
    applyToWidgets();
}

VerticalSideBySidePreviewMode::VerticalSideBySidePreviewMode(const PreviewMode& other,
                                                             const SplitLinePtr& splitLine,
                                                             const ButtonPtr& rotateButton)
    : SideBySidePreviewMode(other, splitLine, rotateButton)
{
    applyToWidgets();
}

util::SharedPtr<PreviewMode> VerticalSideBySidePreviewMode::withWidgets(const SplitLinePtr& splitLine,
                                                                        const ButtonPtr& rotateButton) const
{
    return util::SharedPtr<PreviewMode>(new VerticalSideBySidePreviewMode(*this, splitLine, rotateButton));
}

// Hands on the divide orientation and the widgets, so just the side-by-side direction changes.
util::SharedPtr<PreviewMode> VerticalSideBySidePreviewMode::rotated() const
{
    return util::SharedPtr<PreviewMode>(new HorizontalSideBySidePreviewMode(*this));
}

GuiVec2 VerticalSideBySidePreviewMode::imageAreaSize(GuiVec2 paneSize) const
{
    // Here the copies share the height: a pane of 800 by 600 leaves each one 800 by 300.
    return GuiVec2(paneSize.x, paneSize.y * 0.5);
}

void VerticalSideBySidePreviewMode::computeViews(PreviewViews& views, GuiVec2 paneSize, GuiVec2) const
{
    const GuiVec2 h(std::floor(paneSize.x / 2), std::floor(paneSize.y / 2));
    const GuiVec2 f(std::floor(paneSize.x), std::floor(paneSize.y));
    const GuiRect& i = views.imageRect;
    views.firstOffset = GuiVec2(0, 0);
    views.secondOffset = GuiVec2(0, 0);
    // Floored like cy2 below, which keeps the two centres exactly h.y apart: an h.y of 301 gives
    // 150 and 451.
    const double cy = std::floor(h.y * 0.5);
    views.firstArea = rectOf(std::max(h.x + i.mins.x, 0.0), std::max(cy + i.mins.y, 0.0),
                             std::min(h.x + i.maxs.x, f.x),
                             std::min(cy + i.maxs.y, std::min(f.y, h.y - SideBySideGap)));
    const double cy2 = std::floor(1.5 * h.y);
    // The second copy starts no higher than the gap below the middle and ends by twice h.y. In a
    // pane 600 high, a picture 1000 high is cut to 0 to 290 above and 310 to 600 below.
    views.secondArea = rectOf(std::max(h.x + i.mins.x, 0.0), std::max(cy2 + i.mins.y, h.y + SideBySideGap),
                              std::min(h.x + i.maxs.x, f.x), std::min(cy2 + i.maxs.y, std::min(f.y, 2 * h.y)));
}

} // namespace oru::plugin_common

/*
 * Lets one set of handles (centre, size, angle) edit many lenses, one for each sub-image of each
 * layout type. The pointer picks the lens: updateHovered finds the sub-image, rebind loads its
 * lens into the handles, and the handlers from the constructor write handle edits back to it.
 * hovered_ is -1 when the pointer is over no sub-image, while current_ remembers the last one hit.
 * The rectangles must be computed before any of this works, so changes of image, layout or
 * rectangles go through recompute.
 */
#include "plugin/common/gui/overlay/MultilensSimpleOverlay.h"

#include "assert/Assert.h"

#include <algorithm>
#include <cmath>

namespace oru::plugin_common {

// Creates the lens parameters for all types and sub-images up front, so an index pair refers to
// the same parameters for the control's whole life. They exist even if a handle parameter is null;
// then only the connections are left out.
MultilensSimpleOverlay::MultilensSimpleOverlay(util::SharedPtr<OnImageParameter<2>> center,
                                               util::SharedPtr<OnImageParameter<2>> size,
                                               util::SharedPtr<OnImageParameter<1>> angle, unsigned maxLayoutTypes,
                                               unsigned maxSubimagesPerType)
    : center_(std::move(center)), size_(std::move(size)), angle_(std::move(angle)),
      layoutTypeParam_(util::makeShared<OnImageParameter<1>>()), max_subimages_per_type_(maxSubimagesPerType)
{
    ORU_ASSERT_MSG(maxLayoutTypes > 0 && maxSubimagesPerType > 0,
                   "Need at least 1 layout type and 1 sub-image per type.");
    for (unsigned t = 0; t < maxLayoutTypes; ++t) {
        std::vector<LensParameterSet> sets;
        for (unsigned i = 0; i < maxSubimagesPerType; ++i)
            sets.push_back(LensParameterSet{util::makeShared<OnImageParameter<2>>(),
                                            util::makeShared<OnImageParameter<1>>(),
                                            util::makeShared<OnImageParameter<1>>()});
        subimage_params_.push_back(std::move(sets));
    }
    if (!center_ || !size_ || !angle_)
        return;

    // Begin, write-back and finish all address the current sub-image's lens: an edit made while the
    // pointer is over no sub-image still lands in the lens the handles show.
    keepConnectionTo(center_->ConnectValueChangeStarted([this] {
        if (LensParameterSet* s = editedSet())
            s->position->BeginValueChange();
    }), center_);
    keepConnectionTo(center_->ConnectValueChangeFinished([this](const OverlayVector<2>&) {
        if (LensParameterSet* s = editedSet())
            s->position->FinishValueChange();
    }), center_);
    for (int k = 0; k < 2; ++k)
        keepConnectionTo(center_->ConnectPercentageChanged(k,
                                                           [this, k](const float&) {
                                                               LensParameterSet* s = editedSet();
                                                               if (!s)
                                                                   return;
                                                               // The handler runs per axis and replaces that axis
                                                               // alone: a lens at (0.2, 0.7) whose handle moves to
                                                               // x = 0.4 becomes (0.4, 0.7).
                                                               OverlayVector<2> p = s->position->GetPercentage();
                                                               component(p, k) = component(center_->GetPercentage(), k);
                                                               s->position->SetPercentage(p);
                                                           }),
                         center_);
    keepConnectionTo(size_->ConnectValueChangeStarted([this] {
        // While the size is being edited, rebind must not write it, or it would overwrite the
        // value under the user's hand.
        sizeSync_ = false;
        if (LensParameterSet* s = editedSet())
            s->scale->BeginValueChange();
    }), size_);
    keepConnectionTo(size_->ConnectValueChangeFinished([this](const OverlayVector<2>&) {
        if (LensParameterSet* s = editedSet())
            s->scale->FinishValueChange();
        // Switched back on after the lens's edit is finished, so the next rebind loads the size
        // again.
        sizeSync_ = true;
    }), size_);
    // One axis is enough, because sizeForScalePercentage puts both sides at the same percentage of
    // their ranges.
    keepConnectionTo(size_->ConnectPercentageChanged(0, [this](const float&) {
        if (LensParameterSet* s = editedSet())
            s->scale->SetPercentage(size_->GetPercentage().x);
    }), size_);
    keepConnectionTo(angle_->ConnectValueChangeStarted([this] {
        if (LensParameterSet* s = editedSet())
            s->angle->BeginValueChange();
    }), angle_);
    keepConnectionTo(angle_->ConnectValueChangeFinished([this](const OverlayVector<1>&) {
        if (LensParameterSet* s = editedSet())
            s->angle->FinishValueChange();
    }), angle_);
    keepConnectionTo(angle_->ConnectPercentageChanged(0, [this](const float&) {
        if (LensParameterSet* s = editedSet())
            s->angle->SetPercentage(angle_->GetPercentage().x);
    }), angle_);
}

// A negative type or index means no lens and quietly gives null. One that is too large also gives
// null, but trips an assertion.
const LensParameterSet* MultilensSimpleOverlay::parameterSet(int type, int index) const
{
    if (type < 0 || index < 0)
        return nullptr;
    if (!(size_t(type) < subimage_params_.size())) {
        ORU_ASSERT_MSG(false, "type < subimage_params_.size()");
        return nullptr;
    }
    const std::vector<LensParameterSet>& sets = subimage_params_[size_t(type)];
    if (!(size_t(index) < sets.size())) {
        ORU_ASSERT_MSG(false, "subimage_index < param_set_list.size()");
        return nullptr;
    }
    return &sets[size_t(index)];
}

// The lens that handle edits go to. It uses current_ rather than hovered_, so a drag that leaves
// the sub-image keeps its target, and null means there is nothing to write to.
LensParameterSet* MultilensSimpleOverlay::editedSet()
{
    if (layoutType_ < 0 || current_ < 0 || size_t(layoutType_) >= subimage_params_.size() ||
        size_t(current_) >= subimage_params_[size_t(layoutType_)].size())
        return nullptr;
    return &subimage_params_[size_t(layoutType_)][size_t(current_)];
}

// Sets the ranges that depend on image and zoom. The caller must have checked the container.
void MultilensSimpleOverlay::updateRanges()
{
    const int types = int(subimage_params_.size());
    // Four types give a range of 0 to 3, and a single type gives 0 to 0.
    layoutTypeParam_->SetAbsoluteRange(0.0f, float(std::max(types - 1, 0)));
    layoutType_ = int(layoutTypeParam_->GetAbsoluteValue().x);
    const gui::GuiVec2 size = container()->imageSize();
    const double w = size.x, h = size.y;
    // Image pixels per control pixel: multiplying by it turns a distance on screen into one in the
    // image.
    const gui::GuiVec2 s = container()->imageToControlTransform(this).inverted().scale();
    const gui::GuiVec2 m(std::max(34 * s.x, 0.1 * w + 14 * s.x), std::max(34 * s.y, 0.1 * h + 14 * s.x));
    // Not allowed below m, so that a small image cannot turn the size range upside down.
    const gui::GuiVec2 M(std::max(0.5 * w - 40 * s.x, m.x), std::max(0.5 * h - 40 * s.y, m.y));
    // An image without height has no aspect to keep.
    if (h > 0.0 && w > 0.0) {
        // The shorter side sets the limits and the other follows from the aspect. A 2000 by 1000
        // image at two image pixels per control pixel has m.y = 128 and M.y = 420, so the size
        // runs from 256 by 128 to 840 by 420.
        const double a = w / h;
        if (a > 1)
            size_->SetAbsoluteRange(OverlayVector<2>(float(m.y * a), float(m.y)),
                                    OverlayVector<2>(float(M.y * a), float(M.y)));
        else
            size_->SetAbsoluteRange(OverlayVector<2>(float(m.x), float(m.x / a)),
                                    OverlayVector<2>(float(M.x), float(M.x / a)));
    }
    for (auto& sets : subimage_params_)
        for (LensParameterSet& set : sets) {
            // A starting range for all layouts; updatePositionRanges then replaces it for the
            // sub-images of the current one.
            set.position->SetAbsoluteRange(OverlayVector<2>(0, 0), OverlayVector<2>(float(w), float(h)));
            set.scale->SetAbsoluteRange(0.5f, 4.0f);
        }
}

// The first rectangle that contains the pointer wins. current_ changes only on a hit, so it still
// names the last lens after the pointer has moved off.
void MultilensSimpleOverlay::updateHovered()
{
    hovered_ = -1;
    for (size_t i = 0; i < controlRects_.size(); ++i)
        if (controlRects_[i].contains(pointer_)) {
            hovered_ = int(i);
            current_ = hovered_;
            break;
        }
}

// Limits each lens position to the difference between the scaled image and its sub-image. The
// caller must have checked the container.
void MultilensSimpleOverlay::updatePositionRanges()
{
    if (layoutType_ < 0 || size_t(layoutType_) >= subimage_params_.size())
        return;
    const gui::GuiVec2 size = container()->imageSize();
    std::vector<LensParameterSet>& sets = subimage_params_[size_t(layoutType_)];
    for (size_t i = 0; i < imageRects_.size() && i < sets.size(); ++i) {
        const double v = sets[i].scale->GetAbsoluteValue().x;
        const SubimageRect& r = imageRects_[i];
        // For an image 1000 wide at scale 0.5, a sub-image 400 wide gives 100 and a range of 0 to
        // 100; one 600 wide gives -100 and a range of -100 to 0. The min and max keep the bounds
        // in order in both cases.
        const double bx = v * size.x - (r.x1 - r.x0), by = v * size.y - (r.y1 - r.y0);
        sets[i].position->SetAbsoluteRange(OverlayVector<2>(float(std::min(bx, 0.0)), float(std::min(by, 0.0))),
                                           OverlayVector<2>(float(std::max(bx, 0.0)), float(std::max(by, 0.0))));
    }
}

// Turns the relative rectangles into image and control coordinates, then refreshes what is built
// on them. The order matters: the hit test needs controlRects_, the position ranges need
// imageRects_, and rebind needs the hovered index and the new ranges. Both lists keep the order of
// relativeRects_, so an index found in one fits the other.
void MultilensSimpleOverlay::recompute()
{
    if (!container())
        return;
    const gui::GuiVec2 size = container()->imageSize();
    const gui::GuiTransform t = container()->imageToControlTransform(this);
    imageRects_.clear();
    controlRects_.clear();
    for (const SubimageRect& r : relativeRects_) {
        const SubimageRect image{r.x0 * size.x, r.y0 * size.y, r.x1 * size.x, r.y1 * size.y};
        imageRects_.push_back(image);
        const gui::GuiVec2 a = t.map(gui::GuiVec2(image.x0, image.y0));
        const gui::GuiVec2 b = t.map(gui::GuiVec2(image.x1, image.y1));
        controlRects_.push_back(SubimageRect{a.x, a.y, b.x, b.y});
    }
    updateHovered();
    updatePositionRanges();
    rebind();
}

// Loads the hovered lens into the handles and leaves them untouched if there is none. While
// hovered_ is set, current_ equals it, so handlers set off by these writes address the same lens.
void MultilensSimpleOverlay::rebind()
{
    if (!container() || layoutType_ < 0 || hovered_ < 0)
        return;
    const LensParameterSet* set = parameterSet(layoutType_, hovered_);
    if (!set || size_t(hovered_) >= imageRects_.size())
        return;
    const gui::GuiVec2 s = container()->imageToControlTransform(this).inverted().scale();
    const SubimageRect& r = imageRects_[size_t(hovered_)];
    // Keeps the centre handle up to 10 control pixels from the edge. With one image pixel per
    // control pixel, a width of 100 gives an inset of 10, a width of 25 gives 5, and a width below
    // 15 gives 0 instead of a negative inset.
    const gui::GuiVec2 g(std::max(0.0, std::min(0.5 * ((r.x1 - r.x0) - 15), 10 * s.x)),
                         std::max(0.0, std::min(0.5 * ((r.y1 - r.y0) - 15), 10 * s.y)));
    center_->SetAbsoluteRange(OverlayVector<2>(float(r.x0 + g.x), float(r.y0 + g.y)),
                              OverlayVector<2>(float(r.x1 - g.x), float(r.y1 - g.y)));
    center_->SetPercentage(set->position->GetPercentage());
    center_->SetDefaultPercentage(set->position->GetDefaultPercentage());
    angle_->SetPercentage(set->angle->GetPercentage());
    angle_->SetDefaultPercentage(set->angle->GetDefaultPercentage());
    if (sizeSync_)
        size_->SetAbsoluteValue(sizeForScalePercentage(set->scale->GetPercentage().x));
    const float d = set->scale->GetDefaultPercentage().x;
    size_->SetDefaultPercentage(OverlayVector<2>(d, d));
}

// Places both sides at the same share of their ranges, which keeps the aspect: 0.25 between 256 by
// 128 and 840 by 420 is 402 by 201.
OverlayVector<2> MultilensSimpleOverlay::sizeForScalePercentage(float p) const
{
    const OverlayVector<2> lo = size_->GetAbsoluteRangeMin(), hi = size_->GetAbsoluteRangeMax();
    return OverlayVector<2>(lo.x + p * (hi.x - lo.x), lo.y + p * (hi.y - lo.y));
}

// Shows the control only while the pointer is within the visible part of the image; the right and
// bottom edges count as outside.
void MultilensSimpleOverlay::showOrHide()
{
    if (!container())
        return;
    const gui::GuiRect v = container()->visibleImageRect();
    const bool inside =
        v.mins.x <= pointer_.x && pointer_.x < v.maxs.x && v.mins.y <= pointer_.y && pointer_.y < v.maxs.y;
    if (inside)
        resume();
    else
        suspend();
}

void MultilensSimpleOverlay::updateParameterRanges()
{
    if (!container()) {
        ORU_ASSERT_MSG(container(), "Must set an on-image control container before initializing parameter ranges.");
        return;
    }
    // Ranges come first, because recompute reads the layout type and the size range set here.
    updateRanges();
    recompute();
    showOrHide();
    update();
}

void MultilensSimpleOverlay::geometryChanged()
{
    // A parent lays the widget out as soon as it is added, which may be before a container adopts it;
    // the container sets the ranges once it does.
    if (container())
        updateParameterRanges();
}

void MultilensSimpleOverlay::mouseMoved(const gui::GuiVec2& position)
{
    pointer_ = position;
    showOrHide();
    const int before = hovered_;
    updateHovered();
    // The handles are reloaded only on entering a different sub-image. Moving within one or off
    // all of them leaves their values alone.
    if (hovered_ != before && hovered_ != -1) {
        rebind();
        update();
    }
}

void MultilensSimpleOverlay::mouseLeft()
{
    // A position outside the control stands for an absent pointer; the two calls below then update
    // hover and visibility from it.
    pointer_ = gui::GuiVec2(-1.0, -1.0);
    updateHovered();
    showOrHide();
}

// Takes rectangles as fractions of the image, so they survive a change of image size: 0.5 on a
// width of 1000 becomes 500.
void MultilensSimpleOverlay::setSubimageRects(const std::vector<SubimageRect>& rects)
{
    ORU_ASSERT(rects.size() <= max_subimages_per_type_);
    relativeRects_ = rects;
    recompute();
    update();
}

void MultilensSimpleOverlay::setLayoutType(float percentage)
{
    layoutTypeParam_->SetPercentage(percentage);
    refreshLayoutType();
}

void MultilensSimpleOverlay::refreshLayoutType()
{
    // The fraction is cut off, not rounded: with four types, 50 percent is 1.5 and selects type 1.
    layoutType_ = int(layoutTypeParam_->GetAbsoluteValue().x);
    recompute();
    update();
}

// Writes to the lens itself, hovered or not. rebind then reloads the hovered lens, so the handles
// show the new value at once if it is the one addressed.
void MultilensSimpleOverlay::setLensPosition(int type, int index, const OverlayVector<2>& p)
{
    if (const LensParameterSet* s = parameterSet(type, index)) {
        s->position->SetPercentage(p);
        rebind();
        update();
    }
}

void MultilensSimpleOverlay::setLensAngle(int type, int index, float p)
{
    if (const LensParameterSet* s = parameterSet(type, index)) {
        s->angle->SetPercentage(p);
        rebind();
        update();
    }
}

void MultilensSimpleOverlay::setLensScale(int type, int index, float p)
{
    if (const LensParameterSet* s = parameterSet(type, index)) {
        s->scale->SetPercentage(p);
        // The room for the position depends on the scale, so its range is renewed before rebind
        // reads the position. Without a container there is no image size to compute it from.
        if (container())
            updatePositionRanges();
        rebind();
        update();
    }
}

// Stored in the lens only; the centre handle takes over the new default at the next rebind.
void MultilensSimpleOverlay::setLensPositionDefault(int type, int index, const OverlayVector<2>& p)
{
    if (const LensParameterSet* s = parameterSet(type, index))
        s->position->SetDefaultPercentage(p);
}

void MultilensSimpleOverlay::setLensAngleDefault(int type, int index, float p)
{
    if (const LensParameterSet* s = parameterSet(type, index))
        s->angle->SetDefaultPercentage(p);
}

void MultilensSimpleOverlay::setLensScaleDefault(int type, int index, float p)
{
    if (const LensParameterSet* s = parameterSet(type, index))
        s->scale->SetDefaultPercentage(p);
}

// An index pair without a lens yields an empty connector, as it does for angle and scale below.
ParameterConnector<2> MultilensSimpleOverlay::lensPositionConnector(int type, int index) const
{
    const LensParameterSet* s = parameterSet(type, index);
    return s ? makeConnector(s->position) : ParameterConnector<2>();
}

ParameterConnector<1> MultilensSimpleOverlay::lensAngleConnector(int type, int index) const
{
    const LensParameterSet* s = parameterSet(type, index);
    return s ? makeConnector(s->angle) : ParameterConnector<1>();
}

ParameterConnector<1> MultilensSimpleOverlay::lensScaleConnector(int type, int index) const
{
    const LensParameterSet* s = parameterSet(type, index);
    return s ? makeConnector(s->scale) : ParameterConnector<1>();
}

} // namespace oru::plugin_common

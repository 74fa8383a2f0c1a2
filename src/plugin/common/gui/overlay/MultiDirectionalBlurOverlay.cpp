/*
 * Joins a fixed list of vectors to one selection, one placement mode and ranges that depend on
 * image and zoom. Vector 0 is first_vector and vector i + 1 is further_[i]. The on/off parameters
 * steer the rest: a placing click, a client's setter or a removal merely changes the value, and
 * onOffChanged then adds or removes the view, adjusts the selection and ends placement. Ranges
 * flow from the image size to the protected centre and from its value on to the transition, so
 * updateRanges runs again when that centre changes.
 */
#include "plugin/common/gui/overlay/MultiDirectionalBlurOverlay.h"
#include "plugin/common/gui/overlay/OverlayConstants.h"

#include "assert/Assert.h"
#include "gui/GenericViewport.h"
#include "plugin/common/gui/overlay/MouseClickView.h"
#include "plugin/common/gui/overlay/SelectableView.h"
#include "undo/CommandManager.h"

#include <cmath>

namespace oru::plugin_common {

namespace {
constexpr int kKeyDelete = 46;
constexpr int kKeyBackspace = 8;
} // namespace

// Connects the parameters to each other and to this control. The handlers capture indices, which
// stay valid because further_ and vector_angle_length_ keep their length after construction.
MultiDirectionalBlurOverlay::MultiDirectionalBlurOverlay(util::SharedPtr<OnImageParameter<2>> protectCenter,
                                                         util::SharedPtr<OnImageParameter<2>> transition,
                                                         util::SharedPtr<OnImageParameter<1>> rotation,
                                                         BlurVector firstVector,
                                                         std::vector<BlurVectorRecord> furtherVectors,
                                                         SelectFunction selectFirst,
                                                         SelectedConnector firstSelectedConnector)
    : protect_center_xy_(std::move(protectCenter)), transition_xy_(std::move(transition)),
      transitionCopy_(util::makeShared<OnImageParameter<1>>()), rotation_(std::move(rotation)),
      first_vector(std::move(firstVector)), further_(std::move(furtherVectors)), selectFirst_(std::move(selectFirst))
{
    ORU_ASSERT(protect_center_xy_);
    ORU_ASSERT(transition_xy_);
    ORU_ASSERT(rotation_);
    ORU_ASSERT(first_vector.vector_center);
    ORU_ASSERT(first_vector.vector_angle);
    ORU_ASSERT(first_vector.vector_length);
    // If a required parameter is missing, nothing is connected and vector_angle_length_ stays
    // empty, so vectorAngleLengthConnector hands out empty connectors.
    if (!protect_center_xy_ || !transition_xy_ || !rotation_ || !first_vector.vector_center ||
        !first_vector.vector_angle || !first_vector.vector_length)
        return;

    for (size_t i = 0; i < TotalNumVectors(); ++i) {
        const BlurVector& v = *vectorAt(i);
        auto combined = util::makeShared<OnImageParameter<2>>();
        // Added even for a vector without angle or length, so that positions in this list match
        // vector indices.
        vector_angle_length_.push_back(combined);
        if (v.vector_angle && v.vector_length) {
            keepConnectionTo(v.vector_angle->ConnectPercentageChanged(0, [this, i](const float&) { updateAngleLength(i); }),
                             v.vector_angle);
            keepConnectionTo(v.vector_length->ConnectPercentageChanged(0, [this, i](const float&) { updateAngleLength(i); }),
                             v.vector_length);
            // An edit of either half opens and closes an edit of the combined parameter too, so
            // its listeners see the same start and finish.
            for (const auto& p : {v.vector_angle, v.vector_length}) {
                keepConnectionTo(p->ConnectValueChangeStarted([combined] { combined->BeginValueChange(); }), p);
                keepConnectionTo(
                    p->ConnectValueChangeFinished([combined](const OverlayVector<1>&) { combined->FinishValueChange(); }),
                    p);
            }
        }
        // From here i is a record index, one less than the vector it belongs to. With two records
        // the loop runs i = 0 to 2: record 0 reports itself as vector 1, record 1 as vector 2, and
        // i = 2 has no record.
        if (i < further_.size()) {
            BlurVectorRecord& r = further_[i];
            ORU_ASSERT_MSG(r.view, "view");
            if (r.view)
                keepConnection(util::ScopedConnection(r.view->connectSelected([this, i] { vectorSelected(i + 1); }),
                                                      util::WeakPtr<const void>(r.view)));
            ORU_ASSERT_MSG(r.onoff, "onoff_param");
            if (r.onoff) {
                r.onoff->SetAbsoluteRange(0.0f, 1.0f);
                // Set before the handler is connected. The other way round, this initial value
                // could run onOffChanged and try to remove a view that was not yet added.
                r.onoff->SetAbsoluteValue(0.0f);
                keepConnectionTo(r.onoff->ConnectPercentageChanged(0, [this, i](const float&) { onOffChanged(i); }),
                                 r.onoff);
            }
        }
    }
    // The first vector has no view here: its selection is reported through this connector and set
    // through selectFirst_.
    if (firstSelectedConnector)
        keepConnection(util::ScopedConnection(firstSelectedConnector([this] { vectorSelected(0); })));
    // Both axes are watched because the limits of the transition are multiples of the protected
    // centre's value on each axis.
    keepConnectionTo(protect_center_xy_->ConnectPercentageChanged(0, [this](const float&) { updateRanges(); }),
                     protect_center_xy_);
    keepConnectionTo(protect_center_xy_->ConnectPercentageChanged(1, [this](const float&) { updateRanges(); }),
                     protect_center_xy_);
    keepConnectionTo(transition_xy_->ConnectValueChangeStarted([this] { transitionCopy_->BeginValueChange(); }),
                     transition_xy_);
    keepConnectionTo(transition_xy_->ConnectValueChangeFinished(
                         [this](const OverlayVector<2>&) { transitionCopy_->FinishValueChange(); }),
                     transition_xy_);
    // The copy has a single axis and takes x, which is enough for values from setTransition
    // because that writes the same percentage to both axes.
    keepConnectionTo(transition_xy_->ConnectPercentageChanged(
                         0, [this](const float&) { transitionCopy_->SetPercentage(transition_xy_->GetPercentage().x); }),
                     transition_xy_);
    if (selectFirst_)
        selectFirst_(true);
}

// Takes a pending placement view out of the control and drops the key handler, which captures
// this, while the members they use still exist.
MultiDirectionalBlurOverlay::~MultiDirectionalBlurOverlay()
{
    endPlacement();
    keyConnection_.reset();
}

// Maps a vector index to its data: 0 is the first vector, 1 is further_[0]. With two further
// vectors, index 3 yields null, which the public accessors turn into an empty connector or a call
// without effect.
const BlurVector* MultiDirectionalBlurOverlay::vectorAt(size_t index) const
{
    if (index == 0)
        return &first_vector;
    if (index - 1 < further_.size())
        return &further_[index - 1];
    return nullptr;
}

// Rebuilds the pair from its two sources. Percentages are used because angle and length have
// separate absolute ranges: an angle at 0.25 and a length at 0.5 give (0.25, 0.5). The vector must
// have both parameters, which holds for the handlers connected in the constructor.
void MultiDirectionalBlurOverlay::updateAngleLength(size_t i)
{
    if (!(i < vector_angle_length_.size())) {
        ORU_ASSERT(i < vector_angle_length_.size());
        return;
    }
    const BlurVector& v = *vectorAt(i);
    vector_angle_length_[i]->SetPercentage(
        OverlayVector<2>(v.vector_angle->GetPercentage().x, v.vector_length->GetPercentage().x));
}

// Keeps the selection single after vector k has reported itself. For k = 2, the first vector and
// further_[0] are deselected and further_[1] is left as it is. For k = 0, selectFirst_ is not
// called, since the report came from the first vector.
void MultiDirectionalBlurOverlay::vectorSelected(size_t k)
{
    if (!(k < TotalNumVectors())) {
        ORU_ASSERT(k < TotalNumVectors());
        return;
    }
    selected_vector_index_ = k;
    if (k != 0 && selectFirst_)
        selectFirst_(false);
    for (size_t i = 0; i < further_.size(); ++i) {
        if (i + 1 == k)
            continue;
        if (!further_[i].view) {
            ORU_ASSERT_MSG(false, "view");
            continue;
        }
        further_[i].view->setSelected(false);
    }
}

// Brings view, selection and placement in line with the on/off value of record i. It runs on a
// change of the parameter, so a click, a key and a client's setter take the same path.
void MultiDirectionalBlurOverlay::onOffChanged(size_t i)
{
    if (!(i < further_.size()) || !further_[i].onoff) {
        ORU_ASSERT_MSG(i < further_.size() && further_[i].onoff, "onoff_parameter");
        return;
    }
    BlurVectorRecord& r = further_[i];
    if (!r.view) {
        ORU_ASSERT_MSG(r.view, "vector_view");
        return;
    }
    if (r.onoff->GetPercentage().x != 0.0f) {
        addView(r.view, true);
        if (placing_) {
            // A vector switched on during placement becomes the selected one. The old selection is
            // cleared first; selected_vector_index_ is not written here but in vectorSelected,
            // when the view reports itself.
            if (selectFirst_)
                selectFirst_(false);
            for (BlurVectorRecord& other : further_)
                if (other.view)
                    other.view->setSelected(false);
            r.view->setSelected(true);
            // However the vector came on, placement is over: the placement view must not stay
            // behind, catching every later press.
            endPlacement();
        }
    } else {
        removeView(r.view);
        if (selectFirst_)
            selectFirst_(true);
        // Record 1 is vector 2, so switching it off turns a selected index of 2 into 0. An index
        // that names another vector is kept.
        if (selected_vector_index_ == i + 1)
            selected_vector_index_ = 0;
    }
}

// Can run twice for one click, first from onOffChanged when the vector is enabled and again from
// the clicked signal. The second run finds no view and just clears placing_ again.
void MultiDirectionalBlurOverlay::endPlacement()
{
    if (placementView_) {
        // The local pointer keeps the view alive during removal, and the member is cleared first
        // so that a nested call would not remove it a second time.
        util::SharedPtr<SetEnableAndPositionView> view = placementView_;
        placementView_ = util::SharedPtr<SetEnableAndPositionView>();
        const bool removed = removeView(view);
        ORU_ASSERT_MSG(removed, "view_removed");
    }
    placing_ = false;
}

// Prepares one click to add a vector. Nothing is switched on yet; the view writes the centre and
// the on/off value when pressed. Returns false if placement is already running or no vector is
// free.
bool MultiDirectionalBlurOverlay::beginVectorPlacement()
{
    if (placing_)
        return false;
    BlurVectorRecord* free = nullptr;
    // Takes the first record that is off: with values 1, 0, 0 that is record 1, which is vector 2.
    for (BlurVectorRecord& r : further_)
        if (r.onoff && r.onoff->GetAbsoluteValue().x == 0.0f) {
            free = &r;
            break;
        }
    if (!free)
        return false;
    auto view = util::makeShared<SetEnableAndPositionView>(free->vector_center, free->onoff);
    view->setEnableValue(1.0f);
    view->setUndoContext(undoManager_.lock(), addText_);
    // The signal also comes for a click outside the image range, so such a click ends placement
    // without adding a vector.
    keepConnection(util::ScopedConnection(view->clicked.connect([this] { endPlacement(); }),
                                          util::WeakPtr<const void>(view)));
    placementView_ = view;
    addView(view, false);
    // Raised above the vectors' views, so that a press on an existing vector still places the new
    // one.
    makeTopmost(view);
    placing_ = true;
    return true;
}

// Resets the selected vector and switches it off as one undo group. Returns false for index 0,
// because the first vector cannot be removed.
bool MultiDirectionalBlurOverlay::removeSelectedVector()
{
    if (!(selected_vector_index_ < TotalNumVectors())) {
        ORU_ASSERT(selected_vector_index_ < TotalNumVectors());
        return false;
    }
    if (selected_vector_index_ == 0)
        return false;
    BlurVectorRecord& r = further_[selected_vector_index_ - 1];
    util::SharedPtr<undo::CommandManager> manager = undoManager_.lock();
    if (manager)
        manager->beginCommandGroup();
    r.vector_center->ResetToDefault();
    r.vector_angle->ResetToDefault();
    r.vector_length->ResetToDefault();
    // Setting the value to 0 is what removes the view and moves the selection back, through
    // onOffChanged.
    if (r.onoff)
        r.onoff->SetAbsoluteValue(0.0f);
    else
        ORU_ASSERT_MSG(r.onoff, "onoff_param");
    if (manager)
        manager->endCommandGroup(removeText_);
    return true;
}

void MultiDirectionalBlurOverlay::setUndoTexts(const text::FastString& addText, const text::FastString& removeText)
{
    addText_ = addText;
    removeText_ = removeText;
}

// Other keys are ignored, and with the first vector selected the two removal keys have no effect
// either.
void MultiDirectionalBlurOverlay::handleKey(int key)
{
    if (key == kKeyDelete || key == kKeyBackspace)
        removeSelectedVector();
}

void MultiDirectionalBlurOverlay::viewportChanged(gui::GenericViewport* viewport)
{
    OnImageControl::viewportChanged(viewport);
    // Detached from its window, the control lets go of the old viewport's signal.
    if (!viewport) {
        keyConnection_.reset();
        return;
    }
    // Assigning replaces the previous connection, so after a move to another viewport keys from
    // the old one no longer arrive.
    keyConnection_ = util::ScopedConnection(
        viewport->keyPressed.connect([this](const gui::KeyEvent& e) { handleKey(e.key); }));
}

// Sets the ranges of the vector centres, which depend on the image size alone, and leaves those
// that also depend on zoom or the protected centre to updateRanges.
void MultiDirectionalBlurOverlay::updateParameterRanges()
{
    if (!container()) {
        ORU_ASSERT_MSG(container(), "OnImageControl must return a valid oic-container");
        return;
    }
    const gui::GuiVec2 size = container()->imageSize();
    // Without an image the former ranges stay, rather than shrinking to nothing.
    if (std::fabs(size.x) < kTiny && std::fabs(size.y) < kTiny)
        return;
    const OverlayVector<2> max(float(size.x), float(size.y));
    for (size_t i = 0; i < TotalNumVectors(); ++i)
        if (const BlurVector* v = vectorAt(i); v && v->vector_center)
            v->vector_center->SetAbsoluteRange(OverlayVector<2>(0, 0), max);
    updateRanges();
}

// Recomputes the limits that follow the image diagonal d and the zoom z. A missing container is
// accepted silently here, because a parameter change or a layout can call this before there is
// one.
void MultiDirectionalBlurOverlay::updateRanges()
{
    if (!container())
        return;
    const gui::GuiVec2 size = container()->imageSize();
    if (std::fabs(size.x) < kTiny && std::fabs(size.y) < kTiny)
        return;
    const float d = float(std::sqrt(size.x * size.x + size.y * size.y));
    // Control pixels per image pixel, as it is: the margins grow in image terms when zooming in.
    const float z = float(container()->imageToControlTransform(this).scale().x);
    // For a 3000 by 4000 image d is 5000; with z = 0.5 the lower limit is 50 + 7 = 57 and the
    // upper one 2500.
    const float c = 0.01f * d + 14.0f * z;
    protect_center_xy_->SetAbsoluteRange(OverlayVector<2>(c, c), OverlayVector<2>(0.5f * d, 0.5f * d));
    // Read only after the new range is set, since the transition's limits are built from this
    // value: a protected centre of 400 lets the transition run from 600 to 2000.
    const OverlayVector<2> p = protect_center_xy_->GetAbsoluteValue();
    transition_xy_->SetAbsoluteRange(OverlayVector<2>(1.5f * p.x, 1.5f * p.y), OverlayVector<2>(5 * p.x, 5 * p.y));
    for (size_t i = 0; i < TotalNumVectors(); ++i)
        if (const BlurVector* v = vectorAt(i); v && v->vector_length)
            v->vector_length->SetAbsoluteRange((i == 0 ? 70.0f : 40.0f) * z, 0.25f * d);
}

// ---- client accessors ----

ParameterConnector<2> MultiDirectionalBlurOverlay::vectorCenterConnector(size_t index) const
{
    const BlurVector* v = vectorAt(index);
    if (!v) {
        ORU_ASSERT_MSG(false, "vector_index < num_vectors");
        return {};
    }
    return makeConnector(v->vector_center);
}

ParameterConnector<2> MultiDirectionalBlurOverlay::vectorAngleLengthConnector(size_t index) const
{
    // Checked against the list itself and not TotalNumVectors, because the list is empty if the
    // constructor stopped early.
    if (!(index < vector_angle_length_.size())) {
        ORU_ASSERT(index < vector_angle_length_.size());
        return {};
    }
    return makeConnector(vector_angle_length_[index]);
}

// The index counts further vectors only, so 0 means vector 1. The first vector has no on/off
// parameter.
ParameterConnector<1> MultiDirectionalBlurOverlay::vectorOnOffConnector(size_t index) const
{
    if (!(index < further_.size())) {
        ORU_ASSERT_MSG(false, "vector_index < num_vectors");
        return {};
    }
    if (!further_[index].onoff) {
        ORU_ASSERT_MSG(false, "param_at_index");
        return {};
    }
    return makeConnector(further_[index].onoff);
}

void MultiDirectionalBlurOverlay::setProtectCenter(const OverlayVector<2>& p)
{
    protect_center_xy_->SetPercentage(p);
    update();
}

// One percentage goes to both axes, which keeps them at the same relative place in their ranges.
void MultiDirectionalBlurOverlay::setTransition(float p)
{
    transition_xy_->SetPercentage(OverlayVector<2>(p, p));
    update();
}

void MultiDirectionalBlurOverlay::setRotation(float p)
{
    rotation_->SetPercentage(p);
    update();
}

// Uses the same count as vectorOnOffConnector, from the first further vector. A changed value
// reaches onOffChanged, so this call can add or remove a view and end placement.
void MultiDirectionalBlurOverlay::setVectorOnOff(size_t index, float p)
{
    if (!(index < further_.size()) || !further_[index].onoff) {
        ORU_ASSERT_MSG(false, "vector_index < num_vectors");
        return;
    }
    further_[index].onoff->SetPercentage(p);
    update();
}

void MultiDirectionalBlurOverlay::setVectorCenter(size_t index, const OverlayVector<2>& p)
{
    const BlurVector* v = vectorAt(index);
    if (!v) {
        ORU_ASSERT_MSG(false, "vector_index < num_vectors");
        return;
    }
    v->vector_center->SetPercentage(p);
    update();
}

// Takes the angle in x and the length in y. The two source parameters are written, and the
// combined one follows through updateAngleLength.
void MultiDirectionalBlurOverlay::setVectorAngleLength(size_t index, const OverlayVector<2>& al)
{
    const BlurVector* v = vectorAt(index);
    if (!v) {
        ORU_ASSERT_MSG(false, "vector_index < num_vectors");
        return;
    }
    v->vector_angle->SetPercentage(al.x);
    v->vector_length->SetPercentage(al.y);
    update();
}

void MultiDirectionalBlurOverlay::setProtectCenterDefault(const OverlayVector<2>& p)
{
    protect_center_xy_->SetDefaultPercentage(p);
    update();
}

void MultiDirectionalBlurOverlay::setTransitionDefault(float p)
{
    transition_xy_->SetDefaultPercentage(OverlayVector<2>(p, p));
    update();
}

// Changes the default alone; the vector's present on/off state and its view stay as they are.
void MultiDirectionalBlurOverlay::setVectorOnOffDefault(size_t index, float p)
{
    if (!(index < further_.size()) || !further_[index].onoff) {
        ORU_ASSERT_MSG(false, "vector_index < num_vectors");
        return;
    }
    further_[index].onoff->SetDefaultPercentage(p);
    update();
}

void MultiDirectionalBlurOverlay::setVectorCenterDefault(size_t index, const OverlayVector<2>& p)
{
    const BlurVector* v = vectorAt(index);
    if (!v) {
        ORU_ASSERT_MSG(false, "vector_index < num_vectors");
        return;
    }
    v->vector_center->SetDefaultPercentage(p);
    update();
}

void MultiDirectionalBlurOverlay::setVectorAngleLengthDefault(size_t index, const OverlayVector<2>& al)
{
    const BlurVector* v = vectorAt(index);
    if (!v) {
        ORU_ASSERT_MSG(false, "vector_index < num_vectors");
        return;
    }
    v->vector_angle->SetDefaultPercentage(al.x);
    v->vector_length->SetDefaultPercentage(al.y);
    update();
}

} // namespace oru::plugin_common

/*
 * Clients work with percentages and indices: connectors let them follow a value, setters write it
 * and the default setters change what a reset returns to. Vector indices start with the first
 * vector, whereas the on/off calls count from the first further one. The parameters are shared
 * with whoever built the control, so an edit on either side is seen by both. Additions and
 * removals are grouped in the undo manager if one is set.
 */
#pragma once
// A motion blur made of several vectors: the first always exists, further ones are switched on by a
// click on the image (placement mode) and off again with Delete or Backspace. Around the blur lie a
// protected centre region, a transition zone and a rotation.

#include "plugin/common/gui/overlay/OnImageControl.h"
#include "plugin/common/gui/overlay/OnImageParameter.h"
#include "text/FastString.h"

#include <memory>
#include <vector>

namespace oru::undo {
class CommandManager;
}

namespace oru::plugin_common {

class SelectableView;
class SetEnableAndPositionView;

// The parameters of one vector. The constructor requires all three for the first vector.
struct BlurVector
{
    util::SharedPtr<OnImageParameter<2>> vector_center;
    util::SharedPtr<OnImageParameter<1>> vector_angle;
    util::SharedPtr<OnImageParameter<1>> vector_length;
};

struct BlurVectorRecord : BlurVector
{
    util::SharedPtr<OnImageParameter<1>> onoff; // 0: switched off
    util::SharedPtr<SelectableView> view;       // in the control only while switched on
};

class MultiDirectionalBlurOverlay : public OnImageControl
{
public:
    using SelectFunction = util::Function1<void, const bool&>;
    using SelectedConnector = util::Function1<util::Connection, util::Function0<void>>;

    // The first vector's view stays with the caller: selectFirst tells it to select or deselect,
    // and firstSelectedConnector subscribes to its reports. Either function may be empty.
    MultiDirectionalBlurOverlay(util::SharedPtr<OnImageParameter<2>> protectCenter,
                                util::SharedPtr<OnImageParameter<2>> transition,
                                util::SharedPtr<OnImageParameter<1>> rotation, BlurVector firstVector,
                                std::vector<BlurVectorRecord> furtherVectors, SelectFunction selectFirst,
                                SelectedConnector firstSelectedConnector);
    ~MultiDirectionalBlurOverlay() override;

    void updateParameterRanges() override;
    // The length and margin limits contain the zoom factor, so a new layout has to recompute them.
    void geometryChanged() override { updateRanges(); }
    void viewportChanged(gui::GenericViewport* viewport) override;

    bool beginVectorPlacement();
    bool removeSelectedVector();
    void setUndoTexts(const text::FastString& addText, const text::FastString& removeText);
    // The undo history that additions and removals are grouped in; the application hands it in.
    void setUndoManager(const util::SharedPtr<undo::CommandManager>& manager) { undoManager_ = manager; }
    // Includes the vectors that are switched off, so it does not change during the control's life.
    size_t TotalNumVectors() const { return further_.size() + 1; }
    size_t selectedVectorIndex() const { return selected_vector_index_; }
    bool isPlacing() const { return placing_; }
    // The key handling, also reachable without a viewport.
    void handleKey(int key);

    ParameterConnector<2> protectCenterConnector() const { return makeConnector(protect_center_xy_); }
    // Gives the transition as a single number, taken from the x axis of the two-axis parameter.
    ParameterConnector<1> transitionCopyConnector() const { return makeConnector(transitionCopy_); }
    ParameterConnector<1> rotationConnector() const { return makeConnector(rotation_); }
    ParameterConnector<2> vectorCenterConnector(size_t index) const;
    ParameterConnector<2> vectorAngleLengthConnector(size_t index) const;
    ParameterConnector<1> vectorOnOffConnector(size_t index) const;
    void setProtectCenter(const OverlayVector<2>& p);
    void setTransition(float p);
    void setRotation(float p);
    void setVectorOnOff(size_t index, float p);
    void setVectorCenter(size_t index, const OverlayVector<2>& p);
    void setVectorAngleLength(size_t index, const OverlayVector<2>& angleAndLength);
    void setProtectCenterDefault(const OverlayVector<2>& p);
    void setTransitionDefault(float p);
    void setRotationDefault(float p) { rotation_->SetDefaultPercentage(p); }
    void setVectorOnOffDefault(size_t index, float p);
    void setVectorCenterDefault(size_t index, const OverlayVector<2>& p);
    void setVectorAngleLengthDefault(size_t index, const OverlayVector<2>& angleAndLength);

    // The index is not checked and must be below TotalNumVectors(), on a control built with all
    // required parameters. The reference points into the control and must not outlive it.
    const util::SharedPtr<OnImageParameter<2>>& vectorAngleLength(size_t index) const
    {
        return vector_angle_length_[index];
    }

private:
    const BlurVector* vectorAt(size_t index) const;
    void updateRanges();
    void updateAngleLength(size_t index);
    void vectorSelected(size_t index);
    void onOffChanged(size_t record);
    void endPlacement();

    util::SharedPtr<OnImageParameter<2>> protect_center_xy_;
    util::SharedPtr<OnImageParameter<2>> transition_xy_;
    // Follows transition_xy_ one way: writing to this copy does not move the original.
    util::SharedPtr<OnImageParameter<1>> transitionCopy_;
    util::SharedPtr<OnImageParameter<1>> rotation_;
    BlurVector first_vector;
    // One angle and length pair per vector, at the vector's own index. Derived from the two single
    // parameters and not written back to them.
    std::vector<util::SharedPtr<OnImageParameter<2>>> vector_angle_length_;
    // Not resized after construction, because handlers hold indices into it.
    std::vector<BlurVectorRecord> further_;
    util::ScopedConnection keyConnection_;
    // Falls back to 0, the first vector, when the selected one is switched off.
    size_t selected_vector_index_ = 0;
    // Set only during placement and cleared together with placing_ in endPlacement.
    util::SharedPtr<SetEnableAndPositionView> placementView_;
    bool placing_ = false;
    SelectFunction selectFirst_;
    text::FastString addText_;
    text::FastString removeText_;
    // Weak, so the control does not keep the history alive. Once it is gone, edits still work but
    // are not grouped.
    util::WeakPtr<undo::CommandManager> undoManager_;
};

} // namespace oru::plugin_common

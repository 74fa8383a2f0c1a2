#pragma once
// A multi-lens effect: the picture is divided into sub-images by a layout, and every sub-image has
// its own lens (pan, angle, scale). One set of handles (centre, size, angle) is shown and is bound
// to the lens of the sub-image under the pointer; its edits are written back into that lens.

#include "plugin/common/gui/overlay/OnImageControl.h"
#include "plugin/common/gui/overlay/OnImageParameter.h"

#include <vector>

namespace oru::plugin_common {

struct LensParameterSet
{
    util::SharedPtr<OnImageParameter<2>> position;
    util::SharedPtr<OnImageParameter<1>> angle;
    util::SharedPtr<OnImageParameter<1>> scale;
};

// Minimum corner inclusive, maximum exclusive.
struct SubimageRect
{
    double x0 = 0.0, y0 = 0.0, x1 = 0.0, y1 = 0.0;
    bool contains(const gui::GuiVec2& p) const { return x0 <= p.x && p.x < x1 && y0 <= p.y && p.y < y1; }
};

class MultilensSimpleOverlay : public OnImageControl
{
public:
    MultilensSimpleOverlay(util::SharedPtr<OnImageParameter<2>> center, util::SharedPtr<OnImageParameter<2>> size,
                           util::SharedPtr<OnImageParameter<1>> angle, unsigned maxLayoutTypes,
                           unsigned maxSubimagesPerType);

    void updateParameterRanges() override;
    void geometryChanged() override;
    void mouseMoved(const gui::GuiVec2& position) override;
    bool mouseMoveResult(const gui::GuiVec2&) override { return false; }
    void mouseLeft() override;

    void setSubimageRects(const std::vector<SubimageRect>& rects);
    void setLayoutType(float percentage);
    void refreshLayoutType();

    // Null for an index outside the sets (-1 included).
    const LensParameterSet* parameterSet(int type, int index) const;
    void setLensPosition(int type, int index, const OverlayVector<2>& p);
    void setLensAngle(int type, int index, float p);
    void setLensScale(int type, int index, float p);
    void setLensPositionDefault(int type, int index, const OverlayVector<2>& p);
    void setLensAngleDefault(int type, int index, float p);
    void setLensScaleDefault(int type, int index, float p);
    ParameterConnector<2> lensPositionConnector(int type, int index) const;
    ParameterConnector<1> lensAngleConnector(int type, int index) const;
    ParameterConnector<1> lensScaleConnector(int type, int index) const;
    OverlayVector<2> sizeForScalePercentage(float p) const;

    int layoutType() const { return layoutType_; }
    int hoveredSubimage() const { return hovered_; }
    int currentSubimage() const { return current_; }
    const std::vector<SubimageRect>& controlRects() const { return controlRects_; }

private:
    LensParameterSet* editedSet();
    void updateRanges();
    void recompute();
    void updateHovered();
    void updatePositionRanges();
    void rebind();
    void showOrHide();

    std::vector<std::vector<LensParameterSet>> subimage_params_;
    util::SharedPtr<OnImageParameter<2>> center_;
    util::SharedPtr<OnImageParameter<2>> size_;
    util::SharedPtr<OnImageParameter<1>> angle_;
    util::SharedPtr<OnImageParameter<1>> layoutTypeParam_;
    std::vector<SubimageRect> relativeRects_;
    std::vector<SubimageRect> imageRects_;
    std::vector<SubimageRect> controlRects_;
    gui::GuiVec2 pointer_{-1.0, -1.0};
    int layoutType_ = -1;
    int hovered_ = -1;
    int current_ = -1;
    unsigned max_subimages_per_type_;
    bool sizeSync_ = true;
};

} // namespace oru::plugin_common

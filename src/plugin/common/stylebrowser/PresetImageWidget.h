#pragma once
// The tile of one preset in a browser: thumbnail, name strip with an optional favourite button,
// hover and selection frames, and for custom and imported presets the update/delete/export buttons
// over the thumbnail. A custom preset's name is edited in place. The thumbnail is asked for the first
// time the tile paints while an image is loaded.

#include "gui/FrameLayout.h"
#include "gui/Widget.h"
#include "plugin/common/gui/Clickable.h"
#include "text/FastString.h"
#include "util/SharedPtr.h"
#include "util/Signal.h"

#include <memory>
#include <vector>

namespace oru::gui {
class EditableLabel;
class ToggleButton;
} // namespace oru::gui

namespace oru::plugin_common {

class ApplicationController;
class Preset;
class PresetImageOverlay;

struct PresetEntryTexts
{
    text::FastString applyToolTipFormat;
    text::FastString favoriteToolTip;
    text::FastString renameToolTip;
    text::FastString updateToolTip;
    text::FastString deleteToolTip;
    text::FastString exportToolTip;
};

class PresetImageWidget : public gui::Widget, public Clickable
{
public:
    // Follows whether the controller has an image and renames through its library, without keeping
    // the controller alive.
    PresetImageWidget(const util::SharedPtr<Preset>& preset, const PresetEntryTexts& texts, bool favoriteButton,
                      const util::SharedPtr<ApplicationController>& controller);
    ~PresetImageWidget() override;

    void setSelected(bool selected);
    bool isSelected() const { return _selected; }
    bool isHovered() const { return _hovered; }
    util::SharedPtr<Preset> preset() const { return _preset; }
    // Two pixels around the image, three more and the 17 high strip below it.
    static gui::GuiVec2 sizeForThumbnail(const gui::GuiVec2& thumbnailSize);
    // The size a thumbnail of iw x ih pixels is drawn at on a canvas of scale (sx, sy), in tile units.
    static gui::GuiVec2 drawnThumbnailSize(double iw, double ih, double sx, double sy);

    gui::GuiRect clickableArea() const override;
    void paint(gui::Canvas& canvas) override;
    void onResized() override;
    void hoverEntered() override;
    void hoverLeft() override;
    bool mouseDown(gui::MouseButtonEvent& e) override;
    bool mouseUp(gui::MouseButtonEvent& e) override;
    void styleChanged() override;

    gui::EditableLabel* caption() const { return _caption.get(); }
    gui::ToggleButton* favoriteButton() const { return _favoriteButton.get(); }
    PresetImageOverlay* overlay() const { return _overlay.get(); }

    util::Signal<> thumbnailWanted;
    util::Signal<int> favoriteToggled;

protected:
    // The viewport's modifier word (0 outside a viewport).
    int keyModifiers() const;

private:
    void restoreCaption();
    void fitCaption();
    void updateToolTips();
    void rename();
    void layoutStrip();
    void thumbnailAreaChanged(const math::Recti& area);

    util::SharedPtr<Preset> _preset;
    util::WeakPtr<ApplicationController> _appController;
    std::unique_ptr<gui::EditableLabel> _caption;
    std::unique_ptr<PresetImageOverlay> _overlay;
    std::unique_ptr<gui::FrameLayout> _bottomStrip;
    std::unique_ptr<gui::FrameLayout> _titleRow;
    std::unique_ptr<gui::ToggleButton> _favoriteButton;
    bool _hovered = false;
    bool _selected = false;
    bool _imageAvailable = false;
    text::FastString _title;
    text::FastString _toolTipFormat;
    std::vector<util::ScopedConnection> _connections;
};

} // namespace oru::plugin_common

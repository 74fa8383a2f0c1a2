#pragma once
// The preview area between the side panels and the bars. It owns the before/after pane, creates the
// editor's zoom and pan control and hosts its navigator, and adds over the image a delayed busy
// indicator, the notification area and a two-line caption (file name; megapixels, ISO, camera)
// under the image's bottom-right corner while the whole image is shown. It follows the controller's
// background mode, image handler and image availability.

#include "gui/GenericViewport.h"
#include "gui/Widget.h"
#include "plugin/common/gui/overlay/OverlayManager.h"
#include "text/FastString.h"
#include "util/SharedPtr.h"
#include "util/Signal.h"

#include <memory>
#include <vector>

namespace oru::gui {
class Label;
class LineEdit;
class SizeCappedEditableLabel;
class StaticWidget;
} // namespace oru::gui

namespace oru::plugin_common {

class ApplicationController;
class BusyIndicatorWidget;
class ImageNavigator;
class NotificationArea;
class Overlay;
class PluginEditPane;
class ZoomAndPanControlInterface;

class BaseImageWidget : public gui::Widget
{
public:
    // Seconds a computation must last before the busy indicator shows.
    static constexpr double BusyDelay = 0.5;

    // Only one may exist at a time: it creates the single zoom and pan control.
    // Follows the controller without keeping it alive.
    explicit BaseImageWidget(const util::SharedPtr<ApplicationController>& controller);
    ~BaseImageWidget() override;

    void onResized() override;
    // The background of the current mode behind everything.
    void paint(gui::Canvas& canvas) override;
    // Handled, so pointer moves over the preview never reach the window.
    bool mouseMove(gui::MouseEvent& e) override;
    virtual void connectToController();

    void setFileNameEditable(bool editable);
    const util::SharedPtr<PluginEditPane>& editPane() const { return _editPane; }
    bool isZoomedIn() const;

    void applyBackgroundColorMode(int mode);
    void updateFileName();
    void updateImageDescription();
    void layoutDescription();
    void placeBusyIndicator();
    void showBusyIndicator();
    void connectImageUpdates();
    void onImageUpdateStarted();
    void onImageUpdateFinished();
    void onOnImageControlsChanged(const OverlayList& controls);
    void onPanOverlayChanged();
    void applyOverlay();
    void onMouseButtonReleased(int button);
    void renameSaveFile(bool committed);
    static bool isValidFileName(const text::FastString& name);
    // "24.0 MP, ISO 200, X100": megapixels to a tenth, then ISO and model when known.
    static text::FastString describeImage(int64_t width, int64_t height, const text::FastString& iso,
                                          const text::FastString& model);

    gui::SizeCappedEditableLabel* fileNameLabel() const { return _fileNameLabel.get(); }
    gui::Label* descriptionLabel() const { return _descriptionLabel.get(); }
    BusyIndicatorWidget* busyIndicator() const { return _busyIndicator.get(); }
    NotificationArea* notificationArea() const { return _notificationArea.get(); }
    const util::SharedPtr<ImageNavigator>& navigator() const { return _navigator; }
    const util::SharedPtr<ZoomAndPanControlInterface>& zoomAndPanControl() const { return _zoomAndPan; }
    bool isBusyTimerPending() const { return bool(_busyTimer); }
    bool hasPanOverlay() const { return bool(_panOverlay); }

private:
    // Empty once the controller is gone.
    util::SharedPtr<ApplicationController> appController() const { return _appController.lock(); }

    util::WeakPtr<ApplicationController> _appController;
    util::SharedPtr<Overlay> _normalOverlay;
    util::SharedPtr<Overlay> _panOverlay;
    util::SharedPtr<PluginEditPane> _editPane;
    util::SharedPtr<ImageNavigator> _navigator;
    std::unique_ptr<gui::SizeCappedEditableLabel> _fileNameLabel;
    std::unique_ptr<gui::Label> _descriptionLabel;
    util::SharedPtr<ZoomAndPanControlInterface> _zoomAndPan;
    gui::TimerHandle _busyTimer;
    util::SharedPtr<BusyIndicatorWidget> _busyIndicator;
    util::SharedPtr<NotificationArea> _notificationArea;
    std::vector<util::ScopedConnection> _controllerConnections;
    std::vector<util::ScopedConnection> _imageConnections;
    gui::StaticWidget* _fileNameCaption = nullptr;
    bool _fileNameEditable = false;
    util::SharedPtr<gui::Widget> _keyWidget;
};

} // namespace oru::plugin_common

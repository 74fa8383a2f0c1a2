/*
 * Arranges a file name, a description, a busy indicator, notifications and the zoom and pan
 * widgets around an edit pane. Controller signals refresh the texts and the background, and pane
 * signals trigger a new placement through layoutDescription(). The name travels both ways:
 * updateFileName() fills the field from the image handler, and renameSaveFile() writes an edited
 * name back to the handler and the controller. Signal handlers and the busy timer capture this
 * widget, so the destructor drops them before the members they use.
 */
#include "plugin/common/gui/base/BaseImageWidget.h"

#include "assert/Assert.h"
#include "debug/Log.h"
#include "filesystem/FSOperations.h"
#include "gui/Application.h"
#include "gui/EditableLabel.h"
#include "gui/Label.h"
#include "gui/LineEdit.h"
#include "gui/StaticWidget.h"
#include "gui/Style.h"
#include "gui/WidgetAnimation.h"
#include "guiext/IOnImageControl.h"
#include "i18n/Translate.h"
#include "imgio/Metadata.h"
#include "plugin/common/core/ApplicationController.h"
#include "plugin/common/gui/BusyIndicatorWidget.h"
#include "plugin/common/gui/NotificationArea.h"
#include "plugin/common/gui/PluginEditPane.h"
#include "plugin/common/gui/overlay/OICContainer.h"
#include "plugin/common/gui/overlay/OICInterface.h"
#include "plugin/common/gui/overlay/Overlay.h"
#include "plugin/common/gui/zoomandpan/ImageNavigator.h"
#include "plugin/common/gui/zoomandpan/ZoomAndPanControl.h"
#include "plugin/common/imagehandling/BaseImageHandler.h"
#include "plugin/common/imagehandling/ScreenScaledImage.h"
#include "text/Format.h"

#include <cmath>
#include <string>

namespace oru::plugin_common {

using gui::GuiVec2;
using text::FastString;

namespace {

constexpr double BusyFadeSeconds = 0.2;
// Initial cap only; layoutDescription() replaces it with the displayed image's width once the
// widget has one.
constexpr double FileNameMaxWidth = 245;
// Vertical space between the bottom of the photograph and the file name.
constexpr double CaptionGap = 3;
constexpr std::uint32_t MoveCursor = 7;

// One row of style names, so that the two texts change together with the background behind them.
struct BackgroundStyles
{
    const char* widget;
    const char* fileName;
    const char* description;
};

// Indexed by the background mode: 0 light, 1 medium, 2 dark. The range test in
// applyBackgroundColorMode() has to match the number of rows.
const BackgroundStyles backgroundStyles[] = {
    {"BackgroundColorLight", "ImageDescriptionFileNameTextLight", "ImageDescriptionTextLight"},
    {"BackgroundColorMedium", "ImageDescriptionFileNameTextMedium", "ImageDescriptionTextMedium"},
    {"BackgroundColorDark", "ImageDescriptionFileNameTextDark", "ImageDescriptionTextDark"},
};

// The text after the last slash or backslash.
std::string lastComponent(const std::string& path)
{
    // Accepts either separator on every platform. A path that ends in one gives an empty string.
    const std::size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The last "." and what follows, unless that dot starts the name.
std::string withoutExtension(const std::string& name)
{
    // "photo.raw.tif" becomes "photo.raw", while ".profile" and a name without a dot come back
    // whole.
    const std::size_t dot = name.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// Works on its own copy, leaving the caller's string alone. It gives the rename code a single
// separator to search for.
std::string forwardSlashes(std::string s)
{
    for (char& c : s)
        if (c == '\\')
            c = '/';
    return s;
}

} // namespace

// The zoom control is built from _editPane, so the class must declare _editPane before
// _zoomAndPan: members are initialised in declaration order.
BaseImageWidget::BaseImageWidget(const util::SharedPtr<ApplicationController>& controller)
    : gui::Widget(false, true), _appController(controller), _editPane(new PluginEditPane(controller)),
      _descriptionLabel(new gui::Label(FastString("ImageDescriptionFont"), gui::ColorRGBAf(0, 0, 0, 1), 0)),
      _zoomAndPan(ZoomAndPanControlInterface::create(_editPane)),
      _busyIndicator(
          new BusyIndicatorWidget(i18n::translate(FastString("Calculating")), GuiVec2(70, 26), controller)),
      _notificationArea(NotificationArea::create())
{
    std::unique_ptr<gui::StaticWidget> caption(
        new gui::StaticWidget(FastString("ImageDescriptionFileNameTextMedium"), true, true));
    // This raw pointer serves applyBackgroundColorMode() and is valid only as long as
    // _fileNameLabel, which takes the caption over below. It must be set before
    // connectToController(), which already restyles the caption.
    _fileNameCaption = caption.get();

    _busyIndicator->hide();
    _busyIndicator->setAutoSize(true);
    addChild(_busyIndicator.get());

    // _fileNameLabel does not exist yet, so this call may use only what is built above: it styles
    // the caption and the description and places the busy indicator. The functions that touch the
    // field are merely connected, to run on later signals.
    connectToController();

    _editPane->setStyleName(FastString("BackgroundColorMedium"));
    setStyleName(FastString("BackgroundColorMedium"));

    _navigator = _zoomAndPan->navigator();
    addChild(_navigator.get());
    _keyWidget = _zoomAndPan->keyWidget();
    addChild(_keyWidget.get());

    std::unique_ptr<gui::LineEdit> edit(new gui::LineEdit(FastString("LineEdit"), FastString(),
                                                          FastString("ImageDescriptionFileNameFont"),
                                                          FastString("DialogTextColor")));
    edit->setTextAlignment(gui::LineEdit::AlignRight);
    edit->setFontStyle(FastString("DialogTextColor"));
    edit->setCursor(MoveCursor);
    // Both unique pointers give up ownership here; from now on the label answers for the caption
    // and the edit field.
    _fileNameLabel.reset(new gui::SizeCappedEditableLabel(caption.release(), edit.release()));
    _fileNameLabel->setValidator([](const FastString& name) { return isValidFileName(name); });
    _controllerConnections.emplace_back(
        _fileNameLabel->editingFinished.connect([this](bool committed) { renameSaveFile(committed); }));

    // Caps the width alone and passes the label's own maximum height back unchanged.
    _fileNameLabel->setMaximumSize(GuiVec2(FileNameMaxWidth, _fileNameLabel->maximumSize().y));
    _fileNameLabel->setEditable(true);
    _fileNameLabel->setAutoSize(true);
    _fileNameLabel->setEditable(false);
    _descriptionLabel->setAutoSize(true);

    addChild(_fileNameLabel.get());
    addChild(_descriptionLabel.get());
    if (_notificationArea) {
        addChild(_notificationArea.get());
        // Painted first, below everything else.
        _notificationArea->lower();
    }

    _editPane->setOICContainer(new OICContainer);

    _controllerConnections.emplace_back(_editPane->imageGeometryChanged().connect([this] { layoutDescription(); }));
    _controllerConnections.emplace_back(
        _editPane->mouseButtonReleased().connect([this](int button) { onMouseButtonReleased(button); }));
    _controllerConnections.emplace_back(_zoomAndPan->overlayStateChanged.connect([this] { onPanOverlayChanged(); }));
}

BaseImageWidget::~BaseImageWidget()
{
    // The pending callback would call into this widget, so it is cancelled first. Cancelling needs
    // a viewport; the handle is dropped either way.
    if (_busyTimer) {
        if (viewport())
            viewport()->cancelTimer(_busyTimer);
        _busyTimer.reset();
    }
    // Hidden at once, without the fade used elsewhere, because the indicator is destroyed just
    // below.
    _busyIndicator->hide();
    removeChild(_busyIndicator.get());
    _busyIndicator.reset();
    // Handlers such as layoutDescription() use the labels and the pane without testing them, so
    // they are disconnected before those are reset.
    _controllerConnections.clear();
    _imageConnections.clear();
    if (_notificationArea)
        removeChild(_notificationArea.get());
    _notificationArea.reset();
    if (_keyWidget)
        removeChild(_keyWidget.get());
    if (_navigator)
        removeChild(_navigator.get());
    // Makes the pane let go of the pan or normal overlay before the zoom control and the overlays
    // are released.
    _editPane->setOverlay(util::SharedPtr<gui::Widget>());
    _zoomAndPan.reset();
    removeChild(_descriptionLabel.get());
    _descriptionLabel.reset();
    removeChild(_fileNameLabel.get());
    _fileNameLabel.reset();
    _keyWidget.reset();
    _navigator.reset();
    _editPane.reset();
    _normalOverlay.reset();
    _panOverlay.reset();
}

void BaseImageWidget::connectToController()
{
    const util::SharedPtr<ApplicationController> appCtrl = appController();
    ORU_ASSERT(appCtrl);
    if (!appCtrl)
        return;
    ApplicationController& c = *appCtrl;
    _controllerConnections.emplace_back(c.backgroundColor.OnValueChange.connect(
        [this](const ApplicationController::BackgroundColor& mode) { applyBackgroundColorMode(mode); }));
    _controllerConnections.emplace_back(c.imageHandler.OnChange.connect([this] { updateFileName(); }));
    _controllerConnections.emplace_back(c.imageHandler.OnChange.connect([this] { updateImageDescription(); }));
    if (c.overlayManager)
        _controllerConnections.emplace_back(c.overlayManager->ConnectFrontListChanged(
            [this](const OverlayList& controls) { onOnImageControlsChanged(controls); }));
    // The signal reports changes only, so the mode already in force is applied once by hand.
    applyBackgroundColorMode(c.backgroundColor.get());
    placeBusyIndicator();
    // Connecting needs both a handler and an available image, and either may change last, so both
    // signals lead to the same function.
    _controllerConnections.emplace_back(c.imageHandler.OnChange.connect([this] { connectImageUpdates(); }));
    _controllerConnections.emplace_back(c.imageAvailable.OnChange.connect([this] { connectImageUpdates(); }));
}

void BaseImageWidget::setFileNameEditable(bool editable)
{
    // The displayed text is not rebuilt here. The extension is added or dropped at the next
    // updateFileName(), so choose the mode before the name is filled in.
    _fileNameEditable = editable;
    _fileNameLabel->setEditable(editable);
}

bool BaseImageWidget::isZoomedIn() const
{
    // Strictly greater: a picture at exactly the fit zoom, or below it, does not count as zoomed
    // in.
    return _editPane->currentZoom() > _editPane->fitZoom();
}

void BaseImageWidget::applyBackgroundColorMode(int mode)
{
    ORU_ASSERT(gui::isGuiThreadOrNoApplication());
    // A mode outside the table keeps the current styles; the widget is repainted all the same.
    if (mode >= 0 && mode < 3) {
        const BackgroundStyles& s = backgroundStyles[mode];
        setStyleName(FastString(s.widget));
        _fileNameCaption->setStyleName(FastString(s.fileName));
        _descriptionLabel->setStyleName(FastString(s.description));
    }
    update();
}

void BaseImageWidget::updateFileName()
{
    const util::SharedPtr<ApplicationController> appCtrl = appController();
    ORU_ASSERT(appCtrl);
    if (!appCtrl)
        return;
    const util::SharedPtr<BaseImageHandler> handler = appCtrl->imageHandler.get();
    std::string name = handler ? lastComponent(handler->getSaveFileName().toStdString()) : std::string();
    // While the name can be edited the extension is left out, because renameSaveFile() puts the
    // file's own extension back. Without a handler the field becomes empty.
    if (_fileNameEditable)
        name = withoutExtension(name);
    _fileNameLabel->setText(FastString(name));
    _fileNameLabel->updateAutoSize();
    layoutDescription();
}

// Joins the parts that are present with commas. A 4032 by 3024 image has 12192768 pixels, which
// round to 122 tenths; with ISO 200 and no model the text is "12.2 MP, ISO 200".
FastString BaseImageWidget::describeImage(int64_t width, int64_t height, const FastString& iso, const FastString& model)
{
    std::string text;
    // Converted before multiplying, so large dimensions cannot overflow the integer type. A size
    // of 0 by 0, as used when there is no handler, yields no megapixel part.
    const double pixels = double(width) * double(height);
    if (pixels > 1) {
        // Tenths of a megapixel, rounded half up.
        const long long tenths = static_cast<long long>(std::floor(pixels * 0.00001 + 0.5));
        text = std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " MP";
    }
    const std::string isoText = iso.empty() ? std::string() : "ISO " + iso.toStdString();
    if (!text.empty() && !isoText.empty())
        text += ", ";
    text += isoText;
    if (!text.empty() && !model.empty())
        text += ", ";
    text += model.toStdString();
    return FastString(text);
}

void BaseImageWidget::updateImageDescription()
{
    const util::SharedPtr<ApplicationController> appCtrl = appController();
    ORU_ASSERT(appCtrl);
    if (!appCtrl)
        return;
    FastString iso, model;
    // Without a handler the size stays zero and both strings empty, which makes the caption empty
    // and clears the previous image's text.
    math::Vec2i size(0, 0);
    if (const util::SharedPtr<BaseImageHandler> handler = appCtrl->imageHandler.get()) {
        size = handler->getOriginalImageSize();
        if (const util::SharedPtr<imgio::Metadata> metadata = handler->getMetadata()) {
            metadata->get(FastString("exif:ISOSpeedRatings"), iso);
            metadata->get(FastString("tiff:Model"), model);
        }
    }
    _descriptionLabel->setCaption(describeImage(size.x, size.y, iso, model));
    _descriptionLabel->updateAutoSize();
    layoutDescription();
}

void BaseImageWidget::layoutDescription()
{
    const double w = width();
    if (w > 0) {
        const double shown = _editPane->displayedImageSize().x;
        // Brings the displayed width to a whole distance from the widget's width: 800 wide with
        // 600.4 shown leaves 199.6, cut to 199, so the cap is 601. The texts are thus limited to
        // about the width of the photograph.
        const double k = w - std::trunc(w - shown);
        _fileNameLabel->setMaximumSize(GuiVec2(k, _fileNameLabel->sizeHint().y));
        _descriptionLabel->setMaximumSize(GuiVec2(k, _descriptionLabel->sizeHint().y));
    }
    // The caption shows only while the whole image is visible.
    if (!_editPane->isAtFit()) {
        _fileNameLabel->hide();
        _descriptionLabel->hide();
        return;
    }
    // The bottom right corner of the displayed image; both texts end at its x and hang below its
    // y.
    const GuiVec2 corner = _editPane->imageOrigin() + _editPane->displayedImageSize();
    _fileNameLabel->show();
    // The name's text ends inside the field's right margin: that edge, not the field's, lines up
    // with the photograph and the description.
    const double fieldMargin = _fileNameLabel->margins().right;
    // With the corner at x 700, a field 200 wide and a margin of 4, the field starts at 504 and
    // ends at 704, which leaves its text ending at 700.
    _fileNameLabel->setTransform(gui::GuiTransform::makeTranslation(
        GuiVec2(corner.x - _fileNameLabel->width() + fieldMargin, corner.y + CaptionGap)));
    _descriptionLabel->show();
    // Sits directly under the file name, so the name's height must be final before this line.
    _descriptionLabel->setTransform(gui::GuiTransform::makeTranslation(GuiVec2(
        corner.x - _descriptionLabel->width(), corner.y + _fileNameLabel->height() + CaptionGap)));
}

void BaseImageWidget::onResized()
{
    if (_navigator)
        _navigator->resize(size());
    layoutDescription();
    // The indicator hangs from the bottom edge, so a new height moves it even when the zoom is
    // unchanged.
    placeBusyIndicator();
    if (_notificationArea)
        _notificationArea->resize(size());
}

void BaseImageWidget::paint(gui::Canvas& canvas)
{
    // Without a style nothing is drawn. The style name is the one applyBackgroundColorMode()
    // selects, which is why that function ends in update().
    if (gui::Style* s = style())
        s->drawPart(canvas, gui::GuiRect(GuiVec2(0, 0), size()), styleName(), FastString("normal"), FastString());
}

bool BaseImageWidget::mouseMove(gui::MouseEvent&)
{
    return true;
}

// Keeps the indicator in the bottom left corner, with its light look and a slightly smaller inset
// while zoomed in. It runs again on each zoom change, because both depend on the zoom.
void BaseImageWidget::placeBusyIndicator()
{
    const bool zoomedIn = isZoomedIn();
    _busyIndicator->setLight(zoomedIn);
    const double x = zoomedIn ? 1 : 2;
    _busyIndicator->setTransform(
        gui::GuiTransform::makeTranslation(GuiVec2(x, height() - _busyIndicator->height())));
}

void BaseImageWidget::connectImageUpdates()
{
    const util::SharedPtr<ApplicationController> apctrl = appController();
    ORU_ASSERT(apctrl);
    // Cleared before any test, so that repeated calls do not stack up connections and the images
    // of a former handler stop reporting, even when no new image is available.
    _imageConnections.clear();
    if (!apctrl || !apctrl->imageAvailable.get())
        return;
    _imageConnections.emplace_back(_editPane->zoomChanged().connect([this] { placeBusyIndicator(); }));
    const util::SharedPtr<BaseImageHandler> handler = apctrl->imageHandler.get();
    if (!handler)
        return;
    // Either of the two images may be absent and is then skipped; both report to the same pair of
    // handlers.
    for (const util::SharedPtr<ScreenScaledImage>& image :
         {handler->getScreenScaledImage(), handler->getOtherScreenScaledImage()}) {
        if (!image)
            continue;
        _imageConnections.emplace_back(image->computationStarted.connect([this] { onImageUpdateStarted(); }));
        _imageConnections.emplace_back(image->computationFinished.connect([this] { onImageUpdateFinished(); }));
    }
}

void BaseImageWidget::onImageUpdateStarted()
{
    // Updates that end within the delay never show the indicator.
    if (_busyTimer || !viewport())
        return;
    // A set _busyTimer means that a delay is running, so further starts within it do not open a
    // second one.
    _busyTimer = viewport()->callLater(BusyDelay, [this] { showBusyIndicator(); });
}

void BaseImageWidget::showBusyIndicator()
{
    // The timer has fired. If the handle stayed set, onImageUpdateStarted() would take it for a
    // running delay and never schedule the indicator again.
    _busyTimer.reset();
    placeBusyIndicator();
    _busyIndicator->show(new gui::LinearFadeAnimation(BusyFadeSeconds));
    _busyIndicator->raise();
}

void BaseImageWidget::onImageUpdateFinished()
{
    ORU_LOG(debug::LogTrace, "Displayed Image update finished");
    // An update that ends within the delay still has its timer pending; without the cancel the
    // indicator would appear after the work was done.
    if (_busyTimer) {
        if (viewport())
            viewport()->cancelTimer(_busyTimer);
        _busyTimer.reset();
    }
    _busyIndicator->hide(new gui::LinearFadeAnimation(BusyFadeSeconds));
    placeBusyIndicator();
}

void BaseImageWidget::onPanOverlayChanged()
{
    const util::SharedPtr<FullOverlay> answer = _zoomAndPan->mouseOverlay();
    // An overlay already held is kept for as long as the control offers one, even if it offers a
    // different object. It is dropped on an empty answer, and only then can a new one be adopted.
    if (_panOverlay) {
        if (!answer)
            _panOverlay.reset();
    } else {
        _panOverlay = answer;
    }
    applyOverlay();
}

void BaseImageWidget::applyOverlay()
{
    // The pan overlay has precedence; once it is empty the normal overlay returns to the pane.
    _editPane->setOverlay(_panOverlay ? util::SharedPtr<gui::Widget>(_panOverlay)
                                      : util::SharedPtr<gui::Widget>(_normalOverlay));
    update();
}

void BaseImageWidget::onOnImageControlsChanged(const OverlayList& controls)
{
    PluginEditPane::ControlList list;
    // The overlay manager lists the plug-in's controls; the pane takes the toolkit's side of them.
    for (OICInterface* control : controls)
        if (auto* c = dynamic_cast<guiext::IOnImageControl*>(control))
            list.push_back(c);
    _editPane->addOnImageControls(list);
    update();
}

// A right click over the first or second view toggles pinning: Locked becomes FollowMouse, and any
// other state becomes Locked. Clicks elsewhere change nothing.
void BaseImageWidget::onMouseButtonReleased(int button)
{
    const util::SharedPtr<ApplicationController> controller = appController();
    if (!controller || button != gui::ButtonRight)
        return;
    const ApplicationController::MouseOverState over = controller->mouseOverState.get();
    if (over != ApplicationController::OverFirstView && over != ApplicationController::OverSecondView)
        return;
    controller->pinToolState = controller->pinToolState.get() != ApplicationController::Locked
                                   ? ApplicationController::Locked
                                   : ApplicationController::FollowMouse;
}

// Separators are refused because renameSaveFile() joins the name to the existing folder. An empty
// name passes here and is dealt with there.
bool BaseImageWidget::isValidFileName(const FastString& name)
{
    return name.toStdString().find_first_of("/\\<>*|?\":") == std::string::npos;
}

// Replaces only the base name: with "C:\shots\a.tif" and "b" typed, the folder is "C:/shots", the
// extension ".tif", and the new path "C:\shots\b.tif" on Windows. The file's own extension is
// appended whatever was typed.
void BaseImageWidget::renameSaveFile(bool committed)
{
    if (!committed)
        return;
    const FastString typed = _fileNameLabel->text();
    const util::SharedPtr<ApplicationController> controller = appController();
    const util::SharedPtr<BaseImageHandler> handler = controller ? controller->imageHandler.get()
                                                                 : util::SharedPtr<BaseImageHandler>();
    // An empty entry is not stored; the field goes back to the name the handler holds.
    if (typed.empty() || !handler) {
        updateFileName();
        return;
    }
    const std::string current = forwardSlashes(handler->getSaveFileName().toStdString());
    const std::size_t cut = current.find_last_of('/');
    const std::string folder = cut == std::string::npos ? std::string() : current.substr(0, cut);
    const std::string leaf = lastComponent(current);
    const std::size_t dot = leaf.find_last_of('.');
    // A dot at the very start belongs to the name, the same rule as in withoutExtension(), so what
    // was cut off for display is exactly what is put back.
    const std::string extension = dot == std::string::npos || dot == 0 ? std::string() : leaf.substr(dot);
    const std::string name = forwardSlashes(typed.toStdString()) + extension;
    const FastString path = filesystem::toNativeSeparators(FastString(folder.empty() ? name : folder + "/" + name));
    handler->setSaveFileName(path);
    // The controller is known to exist here, since a handler can only have come from it. It
    // records the path under the current image's index, alongside the handler's own copy.
    controller->setSaveFileName(controller->currentImageIndex.get(), path);
    // Reads the name back from the handler, so that the field shows what was stored.
    updateFileName();
}

} // namespace oru::plugin_common

/*
 * Builds one preset's tile from child widgets and keeps it in step with the preset and the
 * controller through signals. The constructor wires buttons, caption and subscriptions; after that
 * paint drives the thumbnail, emitting thumbnailWanted until the preset reports a request and
 * drawing a bordered placeholder until the image is ready. The name moves from the preset into
 * _title, from there into the caption, and from the caption into the tooltips, so those steps have
 * to run in that order. An edited name takes the opposite way through rename.
 */
#include "plugin/common/stylebrowser/PresetImageWidget.h"

#include "gui/Button.h"
#include "gui/Canvas.h"
#include "gui/EditableLabel.h"
#include "gui/Event.h"
#include "gui/GenericViewport.h"
#include "gui/LineEdit.h"
#include "gui/LineEditPane.h"
#include "gui/LogicalImage.h"
#include "gui/StaticWidget.h"
#include "gui/Style.h"
#include "gui/WidgetAnimation.h"
#include "i18n/Translate.h"
#include "imaging/Image.h"
#include "plugin/common/core/ApplicationController.h"
#include "plugin/common/gui/PresetImageOverlay.h"
#include "plugin/common/stylebrowser/Preset.h"
#include "plugin/common/stylebrowser/PresetDataController.h"
#include "text/Format.h"

#include <algorithm>
#include <cmath>

namespace oru::plugin_common {

using gui::GuiRect;
using gui::GuiVec2;
using text::FastString;

namespace {

constexpr double StripHeight = 17.0;
// Limits in tile units for a thumbnail that drawnThumbnailSize has to scale. An image that already
// reaches both minimums is not held to the maximum width: 300 x 200 pixels at scale 1 stays 300 x
// 200.
constexpr double MinThumbnailWidth = 103.0;
constexpr double MaxThumbnailWidth = 210.0;
constexpr double ThumbnailHeight = 126.0;

// The name editor keeps every key to itself, so typing a name never fires an editor shortcut;
// of the Control keys it knows select all, copy, paste and deleting the selection.
class PresetLineEdit final : public gui::LineEdit
{
public:
    PresetLineEdit()
        : gui::LineEdit(FastString("PresetLineEdit"), FastString(), FastString("Arial10PBold"),
                        FastString("DialogText"), FastString(), false)
    {
    }

    bool filterKey(const gui::KeyEvent& e) override
    {
        gui::LineEditPane* p = pane();
        // An exact match, so Control together with Shift does not count as Control here.
        const bool ctrl = e.modifiers == gui::ModCtrl;
        // Tested before the Control branches and whatever the modifiers are. Without a selection
        // these keys do nothing here.
        if (e.key == 8 || e.key == 46) {
            if (p->canDeleteSelected())
                p->deleteSelected();
        } else if (ctrl && e.key == 'A') {
            if (p->canSelectAll())
                p->selectAll();
        } else if (ctrl && e.key == 'C') {
            if (p->canCopy())
                p->copy();
        } else if (ctrl && e.key == 'V') {
            if (p->canPaste())
                p->paste();
        }
        // Returned for unknown keys too, which is what keeps them from the editor's shortcuts.
        return true;
    }
};

} // namespace

PresetImageWidget::PresetImageWidget(const util::SharedPtr<Preset>& preset, const PresetEntryTexts& texts,
                                     bool favoriteButton, const util::SharedPtr<ApplicationController>& controller)
    : gui::Widget(true, true), _preset(preset), _appController(controller)
{
    setStyleName(FastString("ControlPointListBackground"));
    _bottomStrip = std::make_unique<gui::FrameLayout>();
    _titleRow = std::make_unique<gui::FrameLayout>();
    _titleRow->setAutoSize(true);
    if (favoriteButton) {
        _favoriteButton = std::make_unique<gui::ToggleButton>(FastString(), FastString("PresetFavoriteButton"),
                                                              FastString("Button"), true);
        _favoriteButton->setMinimumSize(GuiVec2(11, 11));
        _favoriteButton->setMaximumSize(GuiVec2(11, 11));
        _favoriteButton->resize(11, 11);
        _favoriteButton->OnCheckedChanged.connect(
            util::Function1<void, const bool&>([this](const bool& on) { favoriteToggled.emit(on ? 1 : 0); }));
        _favoriteButton->setToolTip(texts.favoriteToolTip);
    }
    _toolTipFormat = texts.applyToolTipFormat;
    // A missing preset counts as built in: it gets no overlay and its caption is not made
    // editable.
    const int kind = _preset ? _preset->kind() : Preset::BuiltIn;
    if (kind == Preset::Custom || kind == Preset::Imported)
        _overlay = std::make_unique<PresetImageOverlay>(texts.updateToolTip, texts.deleteToolTip, texts.exportToolTip,
                                                        kind == Preset::Custom ? 7 : 6);

    auto* lineEdit = new PresetLineEdit;
    lineEdit->setFontStyle(FastString("SubTitelColor"));
    lineEdit->setFont(FastString("Arial10PBold"));
    lineEdit->setTextAlignment(gui::LineEdit::AlignLeft);
    _caption = std::make_unique<gui::EditableLabel>(new gui::StaticWidget(FastString("PresetSubTitel"), false, true),
                                                    lineEdit);
    // The bool the signal carries is ignored, so every end of editing goes through rename.
    _caption->editingFinished.connect(util::Function1<void, const bool&>([this](const bool&) { rename(); }));
    if (kind == Preset::Custom) {
        _caption->setEditable(true);
        _caption->setToolTip(texts.renameToolTip);
    }

    if (_overlay) {
        addChild(_overlay.get());
        _overlay->hide();
        _overlay->deleteClicked.connect(util::Function0<void>([this] { deletePresetWithConfirmation(_preset); }));
        _overlay->exportClicked.connect(util::Function0<void>([this] { exportPreset(_preset); }));
        // The modifiers are read when the button is clicked. The last argument is true only if
        // Shift is the sole modifier at that moment.
        _overlay->updateClicked.connect(util::Function0<void>(
            [this] { replacePreset(_preset, replaceRecipeQuestion(), keyModifiers() == gui::ModShift); }));
    }

    if (const auto& app = controller) {
        // The signal reports changes only, so the present value is also read once after
        // connecting. The favourite state below follows the same pattern.
        _connections.emplace_back(app->imageAvailable.OnValueChange.connect(
            util::Function1<void, const bool&>([this](const bool& on) { _imageAvailable = on; })));
        _imageAvailable = app->imageAvailable.get();
    }
    if (_preset) {
        _connections.emplace_back(_preset->favoriteChanged.connect(util::Function0<void>([this] {
            if (_favoriteButton)
                _favoriteButton->setChecked(_preset->isFavorite());
        })));
        if (_favoriteButton)
            _favoriteButton->setChecked(_preset->isFavorite());
        // The image is looked up only here. If the preset has none yet, this tile never subscribes
        // to its area changes.
        if (auto image = _preset->image())
            _connections.emplace_back(image->_onAreaChanged.connect(util::Function1<void, const math::Recti&>(
                [this](const math::Recti& area) { thumbnailAreaChanged(area); })));
        _title = _preset->name();
    }
    // The caption must be filled first, because the tooltips are built from its text.
    restoreCaption();
    updateToolTips();

    if (_favoriteButton)
        _titleRow->add(_favoriteButton.get(), gui::FrameLayout::Left, 0, 2, 0, 1, 4);
    _titleRow->add(_caption.get(), gui::FrameLayout::Left, 0, 0, 0, 0, 0);
    _bottomStrip->add(_titleRow.get(), gui::FrameLayout::Top, 0, 0, 2, 1, 15);
    addChild(_bottomStrip.get());
}

PresetImageWidget::~PresetImageWidget()
{
    // The preset is shared and can outlive the tile, so its signals are cut off before the widgets
    // their handlers use are destroyed.
    _connections.clear();
    _favoriteButton.reset();
    _titleRow.reset();
    _bottomStrip.reset();
    _overlay.reset();
    _caption.reset();
}

void PresetImageWidget::setSelected(bool selected)
{
    _selected = selected;
    update();
}

// For a 210 x 126 thumbnail this gives 214 x 148. The image then ends at y = 128 and the strip
// starts at 148 - 17 = 131, which leaves the gap of three.
GuiVec2 PresetImageWidget::sizeForThumbnail(const GuiVec2& thumbnailSize)
{
    return GuiVec2(thumbnailSize.x + 4, thumbnailSize.y + 22);
}

GuiVec2 PresetImageWidget::drawnThumbnailSize(double iw, double ih, double sx, double sy)
{
    // Keeps the divisions below away from zero for an empty image.
    iw = std::max(iw, 1.0);
    ih = std::max(ih, 1.0);
    GuiVec2 device(iw, ih);
    if (!(iw >= MinThumbnailWidth && ih >= ThumbnailHeight)) {
        // Picks the factor that makes the image cover the minimum box. At scale 1, 120 x 80 has
        // the ratio 1.5, above 103 / 126, so k = 126 / 80 = 1.575 and the width is 189. 400 x 100
        // would become 504 wide and is clamped to 210, while the narrow 50 x 100 ends at 103. The
        // clamp changes only the width, so the proportions are not kept in that case.
        const double k = iw / ih > MinThumbnailWidth * sx / (ThumbnailHeight * sy) ? ThumbnailHeight * sy / ih
                                                                                    : MinThumbnailWidth * sx / iw;
        const double width = std::clamp(k * iw, MinThumbnailWidth * sx, MaxThumbnailWidth * sx);
        device = GuiVec2(width, ThumbnailHeight * sx);
    }
    return GuiVec2(device.x / sx, device.y / sy);
}

// Takes in the name strip as well as the thumbnail, in the tile's own coordinates.
GuiRect PresetImageWidget::clickableArea() const
{
    return GuiRect(GuiVec2(0, 0), size());
}

int PresetImageWidget::keyModifiers() const
{
    return viewport() ? viewport()->modifiers() : 0;
}

void PresetImageWidget::paint(gui::Canvas& canvas)
{
    // Runs on each paint, so the signal repeats until the preset reports the request. Handlers
    // have to cope with repeats.
    if (_preset && _imageAvailable && !_preset->isThumbnailRequested())
        thumbnailWanted.emit();
    GuiRect frame;
    auto image = _preset ? _preset->thumbnail() : imaging::Image::Ptr();
    if (image && _preset->isThumbnailReady()) {
        const GuiVec2 scale = canvas.transform().scale();
        const double sx = scale.x > 0 ? scale.x : 1.0, sy = scale.y > 0 ? scale.y : 1.0;
        const GuiVec2 m = drawnThumbnailSize(image->size().x, image->size().y, sx, sy);
        const GuiRect target(GuiVec2(2, 2), GuiVec2(2 + m.x, 2 + m.y));
        // The overlay gets its size and place only here, from the size actually drawn, so that its
        // buttons stay on the thumbnail when the canvas scale changes.
        if (_overlay) {
            _overlay->resize(m);
            _overlay->setTransform(gui::GuiTransform::makeTranslation(GuiVec2(2, 2)));
        }
        _preset->image()->draw(&canvas, target, nullptr, 0, util::SharedPtr<gui::RequestTracker>());
        // Two units wider than the image on every side: a 189 x 126 thumbnail gets a 193 x 130
        // frame.
        frame = GuiRect(GuiVec2(0, 0), GuiVec2(m.x + 4, m.y + 4));
    } else {
        const math::Vec2i t = _preset ? _preset->thumbnailSize() : math::Vec2i(210, 126);
        frame = GuiRect(GuiVec2(2, 2), GuiVec2(t.x + 2.0, t.y + 2.0));
        gui::LineStyle line;
        line.width = 2.0;
        if (style())
            line.color = style()->color(FastString("PresetBorderColor"));
        canvas.drawRect(frame, line);
    }
    // Selection wins over hover when both apply.
    if (style() && (_selected || _hovered))
        style()->drawPart(canvas, frame,
                          FastString(_selected ? "PresetImageBorderSelected" : "PresetImageBorderHover"),
                          stateName(), FastString());
    // Comes last, so what the base class paints lies over the thumbnail and its frame.
    gui::Widget::paint(canvas);
}

void PresetImageWidget::onResized()
{
    const GuiVec2 s = size();
    _titleRow->setMaximumSize(GuiVec2(s.x, 20));
    _caption->setMaximumSize(GuiVec2(s.x - 11 - 3, 20));
    fitCaption();
    // Clamped at zero because converting a negative double to size_t is undefined; a tile narrower
    // than 14 would otherwise get there.
    _caption->setMaxLength(static_cast<size_t>(std::max(0.0, s.x - 14)));
    _bottomStrip->resize(s.x, StripHeight);
    _bottomStrip->setTransform(gui::GuiTransform::makeTranslation(GuiVec2(0, s.y - StripHeight)));
}

void PresetImageWidget::styleChanged()
{
    // Text is measured with the style, and fitCaption does nothing without one, so the layout is
    // repeated once a style arrives or changes.
    onResized();
}

void PresetImageWidget::hoverEntered()
{
    _hovered = true;
    if (_overlay)
        _overlay->show(new gui::LinearFadeAnimation(0.2));
    update();
}

void PresetImageWidget::hoverLeft()
{
    _hovered = false;
    if (_overlay)
        _overlay->hide(new gui::LinearFadeAnimation(0.2));
    update();
}

bool PresetImageWidget::mouseDown(gui::MouseButtonEvent& e)
{
    return handleButtonDown(e);
}

bool PresetImageWidget::mouseUp(gui::MouseButtonEvent& e)
{
    return handleButtonUp(e);
}

// On a tile 214 wide the room is 200, with the 11 of the favourite button taken off even if there
// is no button. A text that needs 60 gives a caption of 64, one that needs 250 is held to 200.
void PresetImageWidget::fitCaption()
{
    // The name is drawn in the strip's bold font: the caption is as wide as that text needs.
    if (!style())
        return;
    const double room = std::max(0.0, size().x - 11 - 3);
    const GuiVec2 need = style()->partSize(FastString("PresetSubTitel"), GuiVec2(room, 17), _caption->text());
    _caption->setMinimumSize(GuiVec2(std::min(room, need.x + 4), 17));
    _titleRow->updateAutoSize();
}

// Only built-in names go through translation; a name given by the user is shown as it is.
void PresetImageWidget::restoreCaption()
{
    const bool builtIn = !_preset || _preset->kind() == Preset::BuiltIn;
    _caption->setText(builtIn ? i18n::translate(_title) : _title);
    fitCaption();
}

void PresetImageWidget::updateToolTips()
{
    const FastString tip = (text::makeStringBufferFormat(_toolTipFormat.c_str()) % _caption->text()).str();
    setToolTip(tip);
    if (_overlay)
        _overlay->setToolTip(tip);
}

void PresetImageWidget::rename()
{
    const FastString entered = _caption->text();
    // An empty name is never passed on; the last known title comes back instead.
    if (entered.empty()) {
        restoreCaption();
        return;
    }
    auto app = _appController.lock();
    if (app && app->presetDataController && _preset)
        app->presetDataController->renamePresetByUser(entered, _preset);
    // Read back from the preset rather than taken from the input, so a later restore shows the
    // name the preset really has.
    if (_preset)
        _title = _preset->name();
    fitCaption();
    updateToolTips();
}

void PresetImageWidget::thumbnailAreaChanged(const math::Recti& area)
{
    auto image = _preset ? _preset->thumbnail() : imaging::Image::Ptr();
    if (!image || image->size().x <= 0 || image->size().y <= 0)
        return;
    const double iw = image->size().x;
    const double ih = image->size().y;
    const double W = size().x;
    const double H = size().y;
    // Scales image pixels to the tile and rounds outwards, so partly covered units are repainted
    // too. With an image 200 wide on a tile 210 wide, x from 10 to 20 becomes 10.5 to 21 and is
    // widened to 10 to 21.
    updateRect(GuiRect(GuiVec2(std::floor(area.mins.x * W / iw), std::floor(area.mins.y * H / ih)),
                       GuiVec2(std::ceil(area.maxs.x * W / iw), std::ceil(area.maxs.y * H / ih))));
}

} // namespace oru::plugin_common

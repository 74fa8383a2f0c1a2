#include "plugin/common/gui/PresetImageOverlay.h"

#include "gui/GuiTransform.h"
#include "gui/Pusher.h"

namespace oru::plugin_common {

using text::FastString;

namespace {

constexpr double ButtonSize = 19.0;

std::unique_ptr<gui::Pusher> makeButton(gui::Widget* parent, const char* style, const FastString& toolTip,
                                        util::Signal<>& reported)
{
    auto button = std::make_unique<gui::Pusher>(FastString(), FastString(style), FastString("Button"), 1);
    button->setMinimumSize(gui::GuiVec2(ButtonSize, ButtonSize));
    button->setMaximumSize(gui::GuiVec2(ButtonSize, ButtonSize));
    button->resize(ButtonSize, ButtonSize);
    parent->addChild(button.get());
    // Every release carries the count 1; the presses of a double click carry more and are ignored.
    button->OnClick.connect(util::Function1<void, const int&>([&reported](const int& clicks) {
        if (clicks == 1)
            reported.emit();
    }));
    button->setToolTip(toolTip);
    return button;
}

} // namespace

PresetImageOverlay::PresetImageOverlay(const FastString& updateToolTip, const FastString& deleteToolTip,
                                       const FastString& exportToolTip, int flags)
    : gui::Widget(false, true)
{
    setStyleName(FastString("FullyTransparent"));
    if (flags & UpdateButton)
        _updateButton = makeButton(this, "PresetOverlayButtonUpdate", updateToolTip, updateClicked);
    if (flags & DeleteButton)
        _deleteButton = makeButton(this, "PresetOverlayButtonX", deleteToolTip, deleteClicked);
    if (flags & ExportButton)
        _exportButton = makeButton(this, "PresetOverlayButtonExport", exportToolTip, exportClicked);
}

PresetImageOverlay::~PresetImageOverlay()
{
    _exportButton.reset();
    _deleteButton.reset();
    _updateButton.reset();
}

void PresetImageOverlay::onResized()
{
    const gui::GuiVec2 s = size();
    if (_updateButton)
        _updateButton->setTransform(gui::GuiTransform::makeTranslation(gui::GuiVec2(s.x - _updateButton->size().x, s.y - _updateButton->size().y)));
    if (_deleteButton)
        _deleteButton->setTransform(gui::GuiTransform::makeTranslation(gui::GuiVec2(0, 0)));
    if (_exportButton)
        _exportButton->setTransform(gui::GuiTransform::makeTranslation(gui::GuiVec2(s.x - _exportButton->size().x, 0)));
}

} // namespace oru::plugin_common

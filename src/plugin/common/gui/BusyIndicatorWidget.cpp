/*
 * Draws an animated wait icon and a caption side by side and keeps the pair centred in the widget.
 * onResized() places the two children, so whatever changes the caption or the widget's size has to
 * lead there. The icon and text looks have two writers, setBoxed() and applyBackgroundColor(), and
 * the later call wins.
 */
#include "plugin/common/gui/BusyIndicatorWidget.h"

#include "gui/Canvas.h"
#include "gui/Label.h"
#include "gui/WaitIcon.h"
#include "plugin/common/core/ApplicationController.h"

#include <algorithm>
#include <cmath>

namespace oru::plugin_common {

namespace {

constexpr double IconTextGap = 3.0;

} // namespace

BusyIndicatorWidget::BusyIndicatorWidget(const text::FastString& text, const math::GenVec<double, 2>& size,
                                         const util::SharedPtr<ApplicationController>& controller)
    : gui::Widget(false, true), _size(size)
{
    // The icon exists before the first resize() while the label does not, which is why onResized()
    // and sizeHint() test both pointers.
    _waitIcon.reset(new gui::WaitIcon(text::FastString("WaitIconDefaultBG"), 1.0, 8, true, 0));
    resize(_size.x, _size.y);
    _boxed = false;
    _waitIcon->resize(15.0, 15.0);
    _waitIcon->setColorName(text::FastString("WaitIcon"));
    addChild(_waitIcon.get());
    _label.reset(new gui::Label(text::FastString("Default"), gui::ColorRGBAf{0.81f, 0.81f, 0.81f, 1.0f}, 0));
    _label->setCaption(text);
    _label->setStyleName(text::FastString("WaitIconLabelDark"));
    addChild(_label.get());
    _label->resizeToSizeHint();
    if (controller) {
        _connections.emplace_back(controller->backgroundColor.OnValueChange.connect(
            [this](const ApplicationController::BackgroundColor& c) { applyBackgroundColor(int(c)); }));
        // The signal reports later changes, so the current colour is applied once by hand.
        applyBackgroundColor(int(controller->backgroundColor.get()));
    }
    onResized();
}

BusyIndicatorWidget::~BusyIndicatorWidget()
{
    // _connections is declared before the children and would be destroyed after them, so it is
    // emptied here while the slot's label and icon still exist.
    _connections.clear();
    removeAllChildren();
}

gui::GuiVec2 BusyIndicatorWidget::sizeHint()
{
    if (!_label || !_waitIcon)
        return {1.0, 1.0};
    const gui::GuiVec2 label = _label->sizeHint();
    const gui::GuiVec2 icon = _waitIcon->size();
    // A 15 by 15 icon with a 40 by 12 label gives 61 by 20.
    return {icon.x + label.x + 6.0, std::max(icon.y, label.y) + 5.0};
}

void BusyIndicatorWidget::onResized()
{
    if (!_label || !_waitIcon)
        return;
    const gui::GuiVec2 icon = _waitIcon->size();
    const double labelWidth = _label->sizeHint().x;
    // With width 100, height 20, a 15 by 15 icon and a label 40 wide, x is 21 and y is 2.5. The
    // icon goes to (21, 3) and the label to (39, 2.5).
    const double x = (width() - (icon.x + labelWidth + IconTextGap)) / 2.0;
    const double y = (height() - icon.y) / 2.0;
    _waitIcon->setTransform(gui::GuiTransform::makeTranslation(gui::GuiVec2(std::floor(x + 0.5), std::floor(y + 0.5))));
    // Not rounded: the text's top edge is level with the icon's.
    _label->setTransform(gui::GuiTransform::makeTranslation(gui::GuiVec2(x + icon.x + IconTextGap, y)));
}

void BusyIndicatorWidget::paint(gui::Canvas& canvas)
{
    if (!style() || !_boxed)
        return;
    const double w = width(), h = height();
    canvas.fillRoundedRect(gui::GuiRect(gui::GuiVec2(0.0, 0.0), gui::GuiVec2(w, h)), 2.0,
                           gui::ColorRGBAf{0.0f, 0.0f, 0.0f, 0.9f});
    canvas.drawRoundedRect(gui::GuiRect(gui::GuiVec2(-1.0, -1.0), gui::GuiVec2(w + 1.0, h + 1.0)), 1.0,
                           gui::LineStyle(gui::ColorRGBAf{0.5f, 0.5f, 0.5f, 0.9f}, 2.0));
}

void BusyIndicatorWidget::setBoxed(bool boxed)
{
    if (boxed) {
        _label->setStyleName(text::FastString("WaitIconLabelLight"));
        _waitIcon->setColorName(text::FastString("WaitIcon"));
        resize(sizeHint());
    } else {
        _label->setStyleName(text::FastString("WaitIconLabelDark"));
        _waitIcon->setColorName(text::FastString("WaitIconDark"));
        const gui::GuiVec2 hint = sizeHint();
        // The unboxed look takes more room than the hint: 61 by 20 becomes 76 by 24.
        resize(hint.x + 15.0, hint.y + 4.0);
    }
    _boxed = boxed;
    update();
}

void BusyIndicatorWidget::applyBackgroundColor(int color)
{
    if (color == 0 || color == 1) {
        _label->setStyleName(text::FastString("WaitIconLabelDark"));
        _waitIcon->setColorName(text::FastString("WaitIconDark"));
    } else if (color == 2) {
        _label->setStyleName(text::FastString("WaitIconLabelLight"));
        _waitIcon->setColorName(text::FastString("WaitIcon"));
    } else {
        // Other values keep the present look and skip the repaint.
        return;
    }
    _label->update();
    _waitIcon->update();
}

void BusyIndicatorWidget::setText(const text::FastString& text)
{
    _label->setCaption(text);
    _label->resizeToSizeHint();
    // The widget keeps its own size here, so the row is centred again explicitly for the new text
    // width.
    onResized();
    update();
}

} // namespace oru::plugin_common

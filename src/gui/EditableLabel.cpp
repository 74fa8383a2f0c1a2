#include "gui/EditableLabel.h"

#include "gui/GenericViewport.h"
#include "gui/Style.h"

#include <algorithm>
#include <cmath>

namespace oru::gui {

EditableLabel::EditableLabel(StaticWidget* label, LineEdit* lineEdit)
    : _lineEdit(lineEdit ? lineEdit : new LineEdit("LineEdit", "", "Default", "DialogText", "", false)),
      _label(label ? label : new StaticWidget("StaticWidget", false, true))
{
    setAutoSize(true);
    setUp();
}

EditableLabel::EditableLabel(const text::FastString& labelPart, const text::FastString& editPart,
                             const text::FastString& editFont)
    : _lineEdit(new LineEdit(editPart, "", editFont, "DialogText", "", false)),
      _label(new StaticWidget(labelPart, false, true))
{
    setUp();
}

EditableLabel::~EditableLabel()
{
    dropOutsideClick();
    removeChild(_label.get());
    removeChild(_lineEdit.get());
}

void EditableLabel::setUp()
{
    addChild(_label.get());
    addChild(_lineEdit.get());
    _lineEdit->returnPressed.connect([this] { finishEditing(true); });
    _lineEdit->escapePressed.connect([this] { finishEditing(false); });
    _lineEdit->focusLost.connect([this] { finishEditing(true); });
    _lineEdit->textChanged.connect([this](const text::FastString&) {
        updateAutoSize();
        textChanged.emit();
    });
    _lineEdit->setAutoSize(false);
    _lineEdit->hide();
    _label->show();
}

bool EditableLabel::isEditing() const { return _lineEdit->targetState().visible; }

void EditableLabel::startEditing()
{
    if (isEditing())
        return;
    dropOutsideClick();
    if (GenericViewport* vp = viewport())
        _outsideClick = vp->mousePressed.connect([this](const MouseEvent& e) { outsideClick(e); });
    _lineEdit->show();
    _label->hide();
    _lineEdit->setFocus();
    _lineEdit->selectAll();
    editingStarted.emit();
}

void EditableLabel::finishEditing(bool commitEdit)
{
    if (!isEditing())
        return;
    if (commitEdit)
        commit();
    else
        cancel();
}

void EditableLabel::commit()
{
    const bool focusWasInside = _lineEdit->hasFocusWithin();
    const text::FastString edited = _lineEdit->text();
    const bool changed = !(edited == _label->caption());
    dropOutsideClick();
    _label->setCaption(edited);
    _label->show();
    _lineEdit->hide();
    editingFinished.emit(changed);
    leaveEditing(focusWasInside);
}

void EditableLabel::cancel()
{
    const bool focusWasInside = _lineEdit->hasFocusWithin();
    dropOutsideClick();
    _lineEdit->setText(_label->caption(), true);
    _label->show();
    _lineEdit->hide();
    editingFinished.emit(false);
    leaveEditing(focusWasInside);
}

void EditableLabel::leaveEditing(bool focusWasInside)
{
    // The hidden field must not keep the keys.
    if (focusWasInside)
        _label->setFocus();
}

void EditableLabel::dropOutsideClick()
{
    // Called whether or not an edit is open; disconnecting a closed connection is a fault.
    if (_outsideClick.connected())
        _outsideClick.disconnect();
}

void EditableLabel::setText(const text::FastString& newText, bool notify)
{
    if (newText == text())
        return;
    _label->setCaption(newText);
    _lineEdit->setText(newText, notify);
    updateAutoSize();
}

text::FastString EditableLabel::text() const { return isEditing() ? _lineEdit->text() : _label->caption(); }

GuiVec2 EditableLabel::sizeHint()
{
    // The caption may draw with a wider font than the field measures with: the control must hold
    // whichever is larger, each inside the field's margins.
    GuiVec2 hint = _lineEdit->sizeHint();
    Style* s = style();
    if (s && !_label->caption().empty()) {
        const GuiVec2 offered(1.0e6, 1.0e6);
        const GuiVec2 caption = s->partSize(_label->styleName(), offered, _label->caption());
        // A part the style lacks answers with the whole offer: the field's hint stands then.
        if (caption.x < offered.x && caption.y < offered.y) {
            const Margins m = _lineEdit->margins();
            hint.x = std::max(hint.x, std::ceil(caption.x) + m.left + m.right);
            hint.y = std::max(hint.y, std::ceil(caption.y) + m.top + m.bottom);
        }
    }
    return hint;
}

void EditableLabel::onResized()
{
    const Margins m = _lineEdit->margins();
    _lineEdit->resize(width(), height());
    _label->resize(width() - m.left - m.right, height() - m.top - m.bottom);
}

bool EditableLabel::mouseDown(MouseButtonEvent& e)
{
    if (!_editable || e.button != ButtonLeft)
        return false;
    startEditing();
    return true;
}

void EditableLabel::focusOut() { finishEditing(true); }

void EditableLabel::viewportChanged(GenericViewport* viewport)
{
    Control::viewportChanged(viewport);
    dropOutsideClick();
}

void EditableLabel::styleChanged()
{
    Control::styleChanged();
    updateAutoSize();
    onResized();
    const Margins m = _lineEdit->margins();
    _label->setTransform(GuiTransform::makeTranslation(GuiVec2(m.left, m.top)));
}

void EditableLabel::outsideClick(const MouseEvent& e)
{
    Widget* pressed = e.receiver ? e.receiver : e.hitWidget;
    auto within = [pressed](Widget* w) { return pressed == w || (pressed && w->isAncestorOf(pressed)); };
    if (within(_lineEdit.get()) || within(_label.get()))
        return;
    finishEditing(true);
}

SizeCappedEditableLabel::~SizeCappedEditableLabel() = default;

void SizeCappedEditableLabel::onResized()
{
    const GuiVec2 hint = sizeHint();
    const GuiVec2 capped(std::min(width(), hint.x), std::min(height(), hint.y));
    lineEdit()->resize(capped);
    // The caption sits at the field's top-left margin: it keeps inside the control only when it
    // is shrunk by the margins too, and then ends where the edited text ends.
    const Margins m = margins();
    label()->resize(std::max(0.0, capped.x - m.left - m.right), std::max(0.0, capped.y - m.top - m.bottom));
}

bool SizeCappedEditableLabel::mouseDown(MouseButtonEvent& e)
{
    auto inside = [&e](Widget* w) {
        const GuiRect r = w->geometry();
        return e.position.x >= r.mins.x && e.position.x < r.maxs.x && e.position.y >= r.mins.y &&
               e.position.y < r.maxs.y;
    };
    if (!inside(lineEdit()) && !inside(label()))
        return false;
    return EditableLabel::mouseDown(e);
}

} // namespace oru::gui

#pragma once
// A caption that turns into a line edit for editing, on request or on a click: Enter, a press
// elsewhere or the loss of focus commits, Escape cancels. The size-capped form never lets its two
// children grow past its size hint, so only clicks on the visible text start editing.

#include "gui/LineEdit.h"
#include "gui/StaticWidget.h"
#include "gui/Widget.h"
#include "text/FastString.h"
#include "util/Signal.h"

#include <memory>

namespace oru::gui {

class EditableLabel : public Control
{
public:
    // Takes over what is given and makes what is missing: a "StaticWidget" caption and a
    // "LineEdit" field. Auto-sized.
    EditableLabel(StaticWidget* label, LineEdit* lineEdit);
    // The caption drawn with labelPart, the field with editPart and editFont; auto sizes as they are.
    EditableLabel(const text::FastString& labelPart, const text::FastString& editPart,
                  const text::FastString& editFont);
    ~EditableLabel() override;

    void startEditing();
    // Commits or cancels while editing; nothing otherwise.
    void finishEditing(bool commit);
    bool isEditing() const;
    void setText(const text::FastString& text, bool notify = false);
    text::FastString text() const;
    void setEditable(bool on) { _editable = on; }
    bool isEditable() const { return _editable; }
    void setMaxLength(size_t length) { _lineEdit->setMaxLength(length); }
    void setValidator(LineEditPane::Validator v) { _lineEdit->setValidator(std::move(v)); }
    void setTextTransform(LineEditPane::TextTransform t) { _lineEdit->setTextTransform(std::move(t)); }
    Margins margins() const { return _lineEdit->margins(); }
    void setLabelState(const text::FastString& state) { _label->setState(state); }
    const text::FastString& labelState() const { return _label->state(); }
    StaticWidget* label() const { return _label.get(); }
    LineEdit* lineEdit() const { return _lineEdit.get(); }

    GuiVec2 sizeHint() override;
    void onResized() override;
    bool mouseDown(MouseButtonEvent& e) override;
    void focusOut() override;
    void viewportChanged(GenericViewport* viewport) override;
    void styleChanged() override;
    // The viewport's report of a press anywhere; commits when it fell outside the label and field.
    virtual void outsideClick(const MouseEvent& e);

    util::Signal<> editingStarted;
    util::Signal<> textChanged;
    util::Signal<bool> editingFinished;

private:
    void setUp();
    void commit();
    void cancel();
    void leaveEditing(bool focusWasInside);
    void dropOutsideClick();

    std::unique_ptr<LineEdit> _lineEdit;
    std::unique_ptr<StaticWidget> _label;
    bool _editable = false;
    util::Connection _outsideClick;
};

class SizeCappedEditableLabel : public EditableLabel
{
public:
    using EditableLabel::EditableLabel;
    ~SizeCappedEditableLabel() override;

    void onResized() override;
    // Only presses on the label's or the field's rectangle count.
    bool mouseDown(MouseButtonEvent& e) override;
};

} // namespace oru::gui

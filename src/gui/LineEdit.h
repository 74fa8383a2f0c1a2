#pragma once
// The single-line text field: a styled background with margins, a clipping area that holds a
// LineEditPane and scrolls it so that the caret stays visible, a greyed placeholder while the field
// is empty and unfocused, and an optional small button that clears the text.

#include "gui/LineEditPane.h"
#include "gui/Style.h"
#include "gui/Widget.h"
#include "text/FastString.h"
#include "util/Signal.h"

#include <string>

namespace oru::gui {

class Pusher;

class LineEdit : public Control
{
public:
    // An empty clear-button part means no clear button.
    LineEdit(const text::FastString& backgroundPart, const text::FastString& placeholder = text::FastString(),
             const text::FastString& fontName = "Default", const text::FastString& colorName = "DialogText",
             const text::FastString& clearButtonPart = text::FastString(), bool password = false);
    ~LineEdit() override;

    // Alignment of a text narrower than the field.
    enum Alignment : int
    {
        AlignLeft = 1,
        AlignRight = 2,
        AlignCenter = 15,
    };

    virtual void setText(const text::FastString& text, bool notify = false);
    // Unless the state is forced, "focused" and a repaint; then focusGained.
    virtual void showFocusedLook();
    virtual void showNormalLook();
    virtual void layoutInner();
    // The pane's keys it did not handle itself: swallowed unless only Control is held.
    virtual bool filterKey(const KeyEvent& e);

    text::FastString text() const { return _pane->text(); }
    void selectAll() { _pane->selectAll(); }
    void setSelection(size_t anchor, size_t position) { _pane->setSelection(anchor, position); }
    size_t cursorPosition() const { return _pane->cursorPosition(); }
    // Gives the field the focus first.
    void setCursorPosition(size_t index);
    void setMaxLength(size_t length) { _pane->setMaxLength(length); }
    bool isFull() const;
    void setPassword(bool on) { _pane->setPassword(on); }
    bool isPassword() const { return _pane->isPassword(); }
    void setValidator(LineEditPane::Validator v) { _pane->setValidator(std::move(v)); }
    void setTextTransform(LineEditPane::TextTransform t) { _pane->setTextTransform(std::move(t)); }
    void setKeepCaretOnClick(bool on) { _pane->setKeepCaretOnClick(on); }
    void setTabInsertsTab(bool on) { _pane->setTabInsertsTab(on); }
    void setTabPassesThrough(bool on) { _pane->setTabPassesThrough(on); }
    const text::FastString& fontName() const { return _fontName; }
    util::SharedPtr<Font> font() const { return _pane->font(); }
    void setFont(const text::FastString& name);
    // Names a colour of the style sheet.
    void setFontStyle(const text::FastString& colorName);
    void setTextAlignment(int alignment);
    int textAlignment() const { return _alignment; }
    void setPlaceholderText(const text::FastString& text);
    text::FastString placeholderText() const;
    Margins margins() const { return _margins; }
    void setForcedState(const text::FastString& stateName);
    void clearForcedState();

    LineEditPane* pane() const { return _pane; }
    Widget* clipArea() const { return _clipArea; }
    Pusher* clearButton() const { return _clearButton; }

    void setFocus() override;
    GuiVec2 sizeHint() override;
    void paint(Canvas& canvas) override;
    void onResized() override;
    bool mouseDown(MouseButtonEvent& e) override;
    bool mouseUp(MouseButtonEvent& e) override;
    bool dragStart(MouseEvent& e) override;
    bool dragMove(MouseEvent& e) override;
    bool dragEnd(MouseEvent& e) override;
    void focusIn() override;
    void styleChanged() override;

    util::Signal<> focusGained;
    util::Signal<> focusLost;
    util::Signal<text::FastString> textEdited;
    util::Signal<text::FastString> textChanged;
    util::Signal<> returnPressed;
    util::Signal<> escapePressed;
    util::Signal<> caretMoved;
    util::Signal<> cleared;
    util::Signal<> endReached;
    util::Signal<> startReached;
    util::Signal<KeyEvent> keyPressed;

protected:
    // Keeps the text in view after a change of the text or of the inner layout.
    void placePane();
    void scrollToCaret();
    void onPaneTextChanged();
    void clearClicked();
    void shiftPane(double dx);
    // The event's positions in the pane's coordinates.
    template <class E> E toPane(const E& e) const;

    text::FastString _backgroundPart;
    text::FastString _fontName;
    text::FastString _colorName;
    std::u32string _placeholder;
    Margins _margins;
    Widget* _clipArea = nullptr;
    LineEditPane* _pane = nullptr;
    Pusher* _clearButton = nullptr;
    int _alignment = AlignLeft;
    bool _forcedState = false;
};

} // namespace oru::gui

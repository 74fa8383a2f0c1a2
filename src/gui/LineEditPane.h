#pragma once
// The editing core of every single-line text field: one line of text, a caret and a selection, the
// keyboard, the mouse, drag selection, the clipboard and input-method composition, and the drawing
// of the text with its selection. The owner (LineEdit) clips and scrolls it; the pane is always
// exactly as wide as its text plus the caret.

#include "gui/ICutCopyPaste.h"
#include "gui/IDelete.h"
#include "gui/IGenericViewport.h"
#include "gui/ISelectAll.h"
#include "gui/ITextInput.h"
#include "gui/Widget.h"
#include "text/FastString.h"
#include "util/Function.h"
#include "util/SharedPtr.h"
#include "util/Signal.h"

#include <cstddef>
#include <string>

namespace oru::gui {

class Caret;
class Clipboard;
class Font;

class LineEditPane : public Control,
                     public ICutCopyPaste,
                     public IDelete,
                     public ISelectAll,
                     public ITextInput
{
public:
    // Gets the whole new text and may refuse it.
    using Validator = util::Function1<bool, const text::FastString&>;
    // May rewrite a new text in place; true when it did.
    using TextTransform = util::Function1<bool, text::FastString&>;
    // Asked for the keys the pane does not handle itself; true when handled.
    using KeyFilter = util::Function1<bool, const KeyEvent&>;

    LineEditPane(const text::FastString& fontName, const text::FastString& colorName);
    ~LineEditPane() override;

    void setText(const text::FastString& text, bool notify = false);
    text::FastString text() const;
    // The text as 32-bit characters.
    const std::u32string& wideText() const { return _wText; }
    // Moves the selection's end; the caller keeps the anchor within the text. The caret stays.
    void setSelection(size_t anchor, size_t position);
    size_t selectionStart() const;
    size_t selectionEnd() const;
    bool hasSelection() const { return _currentPos != _markerPos; }
    void setCursorPosition(size_t index);
    size_t cursorPosition() const { return _caretIndex; }
    // The caret widget's position in the pane.
    GuiVec2 caretPosition() const;
    Caret* caret() const { return _caret; }

    void setMaxLength(size_t length) { _maxLength = length; }
    size_t maxLength() const { return _maxLength; }
    void setPassword(bool on);
    bool isPassword() const { return _password; }
    void setTabInsertsTab(bool on) { _tabInsertsTab = on; }
    void setTabPassesThrough(bool on) { _tabPassesThrough = on; }
    void setKeepCaretOnClick(bool on) { _keepCaretOnClick = on; }
    bool isFocused() const { return _focused; }

    void setFontName(const text::FastString& name);
    void setColorName(const text::FastString& name);
    const text::FastString& fontName() const { return _fontName; }
    const text::FastString& colorName() const { return _colorName; }
    util::SharedPtr<Font> font() const { return _font; }

    void setValidator(Validator v) { _validator = std::move(v); }
    void setTextTransform(TextTransform t) { _textTransform = std::move(t); }
    void setKeyFilter(KeyFilter f) { _keyFilter = std::move(f); }
    // Shared by every pane; the editor's keyboard layer installs its own.
    static void setGlobalKeyHandler(KeyFilter handler);
    using ClipboardSource = util::Function0<util::SharedPtr<Clipboard>>;
    // The most a paste reads: far more than a field's line of text, little enough to lay out at once.
    static constexpr size_t kPasteLimitBytes = 64 * 1024;
    // Where cut, copy and paste go; empty means the system clipboard.
    static void setClipboardSource(ClipboardSource source);

    // Editing primitives. Every new text passes the validator, then the text transform.
    void insertText(const std::u32string& text, size_t index);
    bool replaceSelection(const std::u32string& text);
    bool deleteSelection();
    bool replaceRange(const std::u32string& text, size_t start, size_t count, size_t newCaret);

    // Input method: a composition replaces the selection, or the composition before it. The two
    // setters answer whether the text went in whole.
    bool commitCompositionText(const std::u32string& text);
    bool setCompositionText(const std::u32string& text, const CompositionClauses& clauses, size_t cursor);
    GuiRect compositionRect(size_t offset, size_t length);
    size_t compositionStart() const { return _compositionStart; }
    size_t compositionLength() const { return _compositionLength; }

    // ITextInput.
    void commitText(const text::FastString32& text) override;
    void setComposition(const text::FastString32& text, const CompositionClauses& clauses,
                        std::size_t cursor) override;
    GuiRect characterRect(std::size_t index, std::size_t count) override;

    // ICutCopyPaste, IDelete, ISelectAll.
    void cut() override;
    void copy() override;
    void paste() override;
    bool canCut() override;
    bool canCopy() override;
    bool canPaste() override;
    void deleteSelected() override;
    bool canDeleteSelected() override;
    void selectAll() override;
    bool canSelectAll() override;
    void selectNone() override;
    bool canSelectNone() override;

    void paint(Canvas& canvas) override;
    bool keyDown(KeyEvent& e) override;
    bool keyUp(KeyEvent& e) override;
    bool charInput(std::uint32_t code) override;
    void mouseEnter(MouseEvent& e) override;
    bool mouseDown(MouseButtonEvent& e) override;
    bool dragStart(MouseEvent& e) override;
    bool dragMove(MouseEvent& e) override;
    bool dragEnd(MouseEvent& e) override;
    void focusIn() override;
    void focusOut() override;
    void styleChanged() override;

    util::Signal<> textChanged;
    util::Signal<> textEdited;
    util::Signal<> returnPressed;
    util::Signal<KeyEvent> keyPressed;
    util::Signal<> escapePressed;
    util::Signal<> focusGained;
    util::Signal<> focusLost;
    util::Signal<> caretMoved;
    // true reveals text to the right, false to the left.
    util::Signal<bool> autoScroll;
    util::Signal<> endReached;
    util::Signal<> startReached;

protected:
    // Asterisks in password mode, else the text.
    std::u32string displayedText() const;
    // Index of the character boundary nearest to x in the displayed text.
    size_t hitIndex(double x);
    double advanceOf(size_t characters);
    void adjustSize();
    void placeCaret();
    void restartBlinking();
    // Validator, then transform; false when refused.
    bool acceptNewText(std::u32string& text);
    void setEnds(size_t current, size_t marker);
    void completeComposition();
    void moveFocus(int direction);
    // Repeats the drag step dx further on in 0.01 s while the pointer stays outside.
    void scheduleDragStep(const MouseEvent& e, double dx);
    void cancelDragTimer();
    bool filterKey(const KeyEvent& e);
    // A paste cut or refused is told in a message box over the field's window.
    void tellAboutPaste(const text::FastString& message);

    std::u32string _wText;
    size_t _currentPos = 0;
    size_t _markerPos = 0;
    size_t _caretIndex = 0;
    size_t _maxLength = 0;
    bool _password = false;
    bool _tabInsertsTab = false;
    bool _tabPassesThrough = false;
    bool _keepCaretOnClick = false;
    bool _focused = false;
    text::FastString _fontName;
    text::FastString _colorName;
    util::SharedPtr<Font> _font;
    ColorRGBAf _textColor{0.0f, 0.0f, 0.0f, 0.0f};
    ColorRGBAf _selectedTextColor{0.0f, 0.0f, 0.0f, 0.0f};
    Caret* _caret = nullptr;
    TimerHandle _dragTimer;
    size_t _compositionStart = 0;
    size_t _compositionLength = 0;
    CompositionClauses _clauses;
    Validator _validator;
    TextTransform _textTransform;
    KeyFilter _keyFilter;
};

} // namespace oru::gui

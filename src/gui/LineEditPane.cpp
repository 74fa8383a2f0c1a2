/*
 * Holds the editable text of a one-line field as UTF-32 and turns keys, mouse drags, pastes and
 * input-method text into changes of it. The caret index and the two selection ends are offsets
 * into that text, and the displayed string has one character for each stored one, so the same
 * offsets serve for measuring and painting. Typed, pasted and composed text is put together as a
 * candidate string, offered to the validator and transform, and only then stored. After an edit
 * the pane is resized and the caret placed before signals let the owner scroll. Placing the caret
 * requires focus once a font is loaded.
 */
#include "gui/LineEditPane.h"

#include "assert/Assert.h"
#include "gui/Application.h"
#include "gui/Canvas.h"
#include "gui/Caret.h"
#include "gui/Clipboard.h"
#include "gui/Font.h"
#include "gui/GenericViewport.h"
#include "gui/Style.h"
#include "gui/Window.h"
#include "i18n/Translate.h"
#include "text/Utf.h"

#include <algorithm>
#include <cmath>

namespace oru::gui {

namespace {

enum Key : std::int32_t
{
    KeyBackspace = 8,
    KeyTab = 9,
    KeyEnter = 13,
    KeyEscape = 27,
    KeyEnd = 35,
    KeyHome = 36,
    KeyLeft = 37,
    KeyRight = 39,
    KeyDelete = 46,
};

// One handler shared by all panes, made on first use.
LineEditPane::KeyFilter& globalKeyHandler()
{
    static LineEditPane::KeyFilter handler;
    return handler;
}

// Callers finish with the result within the same expression, so a temporary string passed in, such
// as one from substr, lives long enough.
text::FastString32 view(const std::u32string& s)
{
    return text::FastString32(s.data(), s.size(), text::FastString32::Temporary);
}

text::FastString toUtf8(const std::u32string& s)
{
    return text::utf32ToUtf8(view(s));
}

std::u32string toUtf32(const text::FastString& s)
{
    const text::FastString32 w = text::utf8ToUtf32(s);
    return std::u32string(w.data(), w.length());
}

// Every run of carriage returns and line feeds becomes one space: a pasted block stays on one line.
text::FastString joinLines(const text::FastString& s)
{
    // Going byte by byte is fine for UTF-8, because multi-byte characters use only bytes from 0x80
    // up. "a\r\n\r\nb" becomes "a b".
    std::string out;
    out.reserve(s.length());
    bool inBreak = false;
    for (char c : s) {
        if (c == '\r' || c == '\n') {
            if (!inBreak)
                out.push_back(' ');
            inBreak = true;
        } else {
            out.push_back(c);
            inBreak = false;
        }
    }
    return text::FastString(out);
}

util::Function0<util::SharedPtr<Clipboard>>& clipboardSource()
{
    static util::Function0<util::SharedPtr<Clipboard>> source;
    return source;
}

util::SharedPtr<Clipboard> openClipboard()
{
    // A source that was set takes the place of the system clipboard for all panes; with none set,
    // a clipboard is created on each call.
    const auto& source = clipboardSource();
    return source ? source() : Clipboard::create();
}

} // namespace

LineEditPane::LineEditPane(const text::FastString& fontName, const text::FastString& colorName)
    : Control(true, true), _fontName(fontName), _colorName(colorName),
      _caret(new Caret(ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f)))
{
    addChild(_caret);
    adjustSize();
}

LineEditPane::~LineEditPane()
{
    // A pending drag step holds a pointer to this pane and must not fire after its deletion.
    cancelDragTimer();
    Caret* caret = _caret;
    _caret = nullptr;
    delete caret;
}

void LineEditPane::setGlobalKeyHandler(KeyFilter handler)
{
    globalKeyHandler() = std::move(handler);
}

void LineEditPane::setClipboardSource(ClipboardSource source)
{
    clipboardSource() = std::move(source);
}

// ---------------------------------------------------------------------------------------------
// Text, caret and selection

void LineEditPane::setText(const text::FastString& text, bool notify)
{
    // Text set by the program is cut to the maximum length, where 0 means no limit, but goes
    // through neither the validator nor the transform.
    _wText = toUtf32(text);
    if (_maxLength > 0 && _wText.size() >= _maxLength)
        _wText.resize(_maxLength);
    _caretIndex = 0;
    setEnds(0, 0);
    adjustSize();
    if (notify)
        textChanged.emit();
}

text::FastString LineEditPane::text() const
{
    return toUtf8(_wText);
}

size_t LineEditPane::selectionStart() const
{
    return std::min(_currentPos, _markerPos);
}

size_t LineEditPane::selectionEnd() const
{
    return std::max(_currentPos, _markerPos);
}

void LineEditPane::setEnds(size_t current, size_t marker)
{
    _currentPos = current;
    _markerPos = marker;
    // The casts expose an offset that wrapped below zero: 0 - 1 in size_t turns into -1 as an int.
    ORU_ASSERT((int)_currentPos >= 0);
    ORU_ASSERT((int)_markerPos >= 0);
}

void LineEditPane::setSelection(size_t anchor, size_t position)
{
    // Only the moving end is clamped here; the anchor is stored as given, which is why code that
    // cuts the text by the selection clamps both ends again.
    setEnds(std::min(position, _wText.size()), anchor);
    update();
}

void LineEditPane::setCursorPosition(size_t index)
{
    // The pane must have the focus, because placeCaret asserts it. The signal lets the owner
    // scroll to the new place.
    _caretIndex = std::min(index, _wText.size());
    placeCaret();
    caretMoved.emit();
}

GuiVec2 LineEditPane::caretPosition() const
{
    return _caret->position();
}

void LineEditPane::setPassword(bool on)
{
    _password = on;
}

void LineEditPane::setFontName(const text::FastString& name)
{
    _fontName = name;
    styleChanged();
}

void LineEditPane::setColorName(const text::FastString& name)
{
    _colorName = name;
    styleChanged();
}

std::u32string LineEditPane::displayedText() const
{
    // One star per stored character keeps offsets the same in both strings, so hit tests and
    // selection work unchanged on a password.
    if (_password)
        return std::u32string(_wText.size(), U'*');
    return _wText;
}

size_t LineEditPane::hitIndex(double x)
{
    if (!_font)
        return 0;
    const std::u32string shown = displayedText();
    // The result is an offset between characters, from 0 to the text length, and can be used
    // directly as a caret index.
    return std::min<size_t>(_font->characterIndexAt(view(shown), x, true), shown.size());
}

// Measures the displayed text before the given offset: for "abc" and 2 that is the width of "ab",
// or of "**" in a password field. Offsets past the end give the full width.
double LineEditPane::advanceOf(size_t characters)
{
    if (!_font)
        return 0.0;
    const std::u32string shown = displayedText();
    characters = std::min(characters, shown.size());
    return _font->textExtent(view(shown.substr(0, characters))).x;
}

void LineEditPane::adjustSize()
{
    if (!_font)
        return;
    const std::u32string shown = displayedText();
    const double caretWidth = _caret->width();
    if (!shown.empty()) {
        const GuiRect box = _font->boundingBox(view(shown));
        // The caret's width is added so that a caret behind the last character still lies inside
        // the pane. An empty text keeps the font's line height, which leaves room for the caret.
        resize(box.maxs.x + caretWidth - box.mins.x, box.maxs.y - box.mins.y);
    } else {
        resize(1.0 + caretWidth, _font->ascent() + _font->descent());
    }
    update();
}

void LineEditPane::restartBlinking()
{
    _caret->setActive(true);
}

void LineEditPane::placeCaret()
{
    if (!_font)
        return;
    _caret->setTransform(GuiTransform::makeTranslation(GuiVec2(advanceOf(_caretIndex), 0.0)));
    // Callers make sure of the focus first, because showing the caret also starts it blinking.
    ORU_ASSERT(hasFocus());
    restartBlinking();
}

// ---------------------------------------------------------------------------------------------
// Editing primitives

bool LineEditPane::acceptNewText(std::u32string& text)
{
    // The validator sees the whole candidate text before it is transformed, and a refusal leaves
    // the caller's text as it was. The transform's result counts only if it returns true; it may
    // differ in length, so callers clamp the caret afterwards.
    if (_validator && !_validator(toUtf8(text)))
        return false;
    if (_textTransform) {
        text::FastString s = toUtf8(text);
        if (_textTransform(s))
            text = toUtf32(s);
    }
    return true;
}

void LineEditPane::insertText(const std::u32string& text, size_t index)
{
    ORU_ASSERT(index <= _wText.length());
    // Past the end inserts at the end rather than reading outside the text.
    index = std::min(index, _wText.size());
    std::u32string next = _wText.substr(0, index) + text + _wText.substr(index);
    if (!acceptNewText(next))
        return;
    _wText = std::move(next);
    _caretIndex = std::min(index + text.size(), _wText.size());
    if (_maxLength > 0 && _wText.size() >= _maxLength) {
        _wText.resize(_maxLength);
        _caretIndex = _wText.size();
    }
    // Ends equal to the caret mean no selection. Size and caret are settled before the signals,
    // because the field's handlers read the pane's width and the caret position to scroll.
    setEnds(_caretIndex, _caretIndex);
    adjustSize();
    placeCaret();
    textChanged.emit();
    textEdited.emit();
    caretMoved.emit();
}

// Removes and inserts in one step, so the validator judges only the final text and not the gap in
// between. Returns true whenever there was a selection, even if the new text was refused.
bool LineEditPane::replaceSelection(const std::u32string& text)
{
    if (!hasSelection())
        return false;
    const size_t s0 = std::min(selectionStart(), _wText.size());
    const size_t s1 = std::min(selectionEnd(), _wText.size());
    std::u32string next = _wText.substr(0, s0) + text + _wText.substr(s1);
    if (!acceptNewText(next))
        return true;
    _wText = std::move(next);
    _caretIndex = std::min(s0 + text.size(), _wText.size());
    setEnds(_caretIndex, _caretIndex);
    placeCaret();
    adjustSize();
    update();
    textChanged.emit();
    textEdited.emit();
    caretMoved.emit();
    return true;
}

// Returns true if there was a selection, even when the validator kept the text, so callers do not
// go on to erase a single character. It neither resizes the pane nor signals; that is left to the
// caller.
bool LineEditPane::deleteSelection()
{
    if (!hasSelection())
        return false;
    const size_t s0 = std::min(selectionStart(), _wText.size());
    const size_t s1 = std::min(selectionEnd(), _wText.size());
    std::u32string next = _wText.substr(0, s0) + _wText.substr(s1);
    if (!acceptNewText(next))
        return true;
    _wText = std::move(next);
    _caretIndex = std::min(s0, _wText.size());
    setEnds(_caretIndex, _caretIndex);
    placeCaret();
    update();
    return true;
}

bool LineEditPane::replaceRange(const std::u32string& text, size_t start, size_t count, size_t newCaret)
{
    // A range that reaches past the text changes nothing and signals nothing.
    if (start + count > _wText.size())
        return false;
    std::u32string next = _wText.substr(0, start) + text + _wText.substr(start + count);
    bool whole = true;
    if (_maxLength > 0 && next.size() >= _maxLength) {
        next.resize(_maxLength);
        whole = false;
    }
    if (!acceptNewText(next))
        return false;
    _wText = std::move(next);
    _caretIndex = std::min(_wText.size(), newCaret);
    setEnds(_caretIndex, _caretIndex);
    adjustSize();
    placeCaret();
    textChanged.emit();
    caretMoved.emit();
    return whole;
}

// ---------------------------------------------------------------------------------------------
// Input method

bool LineEditPane::commitCompositionText(const std::u32string& text)
{
    // With no composition under way the text takes the place of the selection, or goes in where
    // the two ends meet if nothing is selected.
    if (_compositionLength == 0) {
        _compositionStart = selectionStart();
        _compositionLength = selectionEnd() - selectionStart();
    }
    const bool whole =
        replaceRange(text, _compositionStart, _compositionLength, _compositionStart + text.size());
    _compositionLength = 0;
    _clauses.clear();
    return whole;
}

bool LineEditPane::setCompositionText(const std::u32string& text, const CompositionClauses& clauses,
                                      size_t cursor)
{
    // The first call fixes the start and later calls replace what the previous one put in. In
    // "abc" with the caret at 1, composing "xy" gives "axybc" and a length of 2; composing "z"
    // next replaces those two and gives "azbc".
    if (_compositionLength == 0) {
        _compositionStart = selectionStart();
        _compositionLength = selectionEnd() - selectionStart();
    }
    const bool whole = replaceRange(text, _compositionStart, _compositionLength, _compositionStart + cursor);
    if (whole) {
        _compositionLength = text.size();
        _clauses = clauses;
    } else {
        // The input method is told to finish and the record is dropped, so the next call starts
        // afresh from the selection.
        completeComposition();
        _compositionLength = 0;
        _clauses.clear();
    }
    return whole;
}

GuiRect LineEditPane::compositionRect(size_t offset, size_t length)
{
    // The offset counts from the start of the composition, not of the text.
    const double x0 = advanceOf(_compositionStart + offset);
    const double x1 = advanceOf(_compositionStart + offset + length);
    return GuiRect(GuiVec2(x0, 0.0), GuiVec2(x1, height()));
}

void LineEditPane::commitText(const text::FastString32& text)
{
    commitCompositionText(std::u32string(text.data(), text.length()));
}

void LineEditPane::setComposition(const text::FastString32& text, const CompositionClauses& clauses,
                                  std::size_t cursor)
{
    setCompositionText(std::u32string(text.data(), text.length()), clauses, cursor);
}

GuiRect LineEditPane::characterRect(std::size_t index, std::size_t count)
{
    return compositionRect(index, count);
}

// ---------------------------------------------------------------------------------------------
// Edit interfaces

void LineEditPane::cut()
{
    if (!canCut())
        return;
    // Copy first, since deleting removes the selection that copy reads.
    copy();
    deleteSelected();
}

void LineEditPane::copy()
{
    // A password never leaves the field.
    if (!canCopy())
        return;
    const size_t s0 = std::min(selectionStart(), _wText.size());
    const size_t s1 = std::min(selectionEnd(), _wText.size());
    if (util::SharedPtr<Clipboard> clipboard = openClipboard())
        clipboard->setData("text/plain", toUtf8(_wText.substr(s0, s1 - s0)));
}

void LineEditPane::paste()
{
    deleteSelection();
    util::SharedPtr<Clipboard> clipboard = openClipboard();
    text::FastString pasted;
    const Clipboard::TextRead read =
        clipboard ? clipboard->readText(pasted, kPasteLimitBytes) : Clipboard::TextRead::NoText;
    // insertText joins the caret where deleteSelection left it, at the start of the removed text.
    // An empty clipboard passes without a message; cut or failed reads are reported once the
    // editing is done.
    if (read == Clipboard::TextRead::Whole || read == Clipboard::TextRead::Cut)
        insertText(toUtf32(joinLines(pasted)), _caretIndex);
    ORU_ASSERT(hasFocus());
    restartBlinking();
    if (read == Clipboard::TextRead::Cut)
        tellAboutPaste(
            i18n::translate("The clipboard holds more text than a field takes: only its beginning was "
                            "pasted."));
    else if (read == Clipboard::TextRead::Failed)
        tellAboutPaste(
            i18n::translate("Nothing was pasted: the program that holds the clipboard did not hand its "
                            "text over in time or in a readable form."));
}

void LineEditPane::tellAboutPaste(const text::FastString& message)
{
    Application* app = application();
    if (!app)
        return;
    // Outside a viewport the message box gets no parent window and an empty title.
    Window* window = viewport() ? viewport()->window() : nullptr;
    app->messageBox(MbIconWarning, MbOk, window ? window->title() : text::FastString(), message, window);
}

bool LineEditPane::canCut()
{
    return canCopy();
}

bool LineEditPane::canCopy()
{
    return hasSelection() && !_password;
}

bool LineEditPane::canPaste()
{
    // File names on the clipboard are not text to paste, even when text comes with them. The offer
    // is enough to go by: the text itself is read once, by the paste.
    util::SharedPtr<Clipboard> clipboard = openClipboard();
    return clipboard && !clipboard->hasFormat("text/uri-list") && clipboard->hasFormat("text/plain");
}

void LineEditPane::deleteSelected()
{
    deleteSelection();
    adjustSize();
    textChanged.emit();
}

bool LineEditPane::canDeleteSelected()
{
    return hasSelection();
}

void LineEditPane::selectAll()
{
    setEnds(_wText.size(), 0);
    update();
    _caretIndex = _wText.size();
    placeCaret();
}

bool LineEditPane::canSelectAll()
{
    return !_wText.empty();
}

void LineEditPane::selectNone()
{
    setEnds(_caretIndex, _caretIndex);
    update();
}

bool LineEditPane::canSelectNone()
{
    return hasSelection();
}

// ---------------------------------------------------------------------------------------------
// Keyboard

bool LineEditPane::filterKey(const KeyEvent& e)
{
    const KeyFilter& global = globalKeyHandler();
    if (global) {
        // The pane's own filter goes first and can stop the key by returning true; otherwise the
        // global handler's answer is final. With the field's default filter, that leaves the
        // global handler only the keys pressed with exactly Control.
        if (_keyFilter && _keyFilter(e))
            return true;
        return global(e);
    }
    return _keyFilter ? _keyFilter(e) : false;
}

bool LineEditPane::keyDown(KeyEvent& e)
{
    // Listeners hear of the key before it acts. The text length is read after this, so a change
    // they make to the text is counted.
    keyPressed.emit(e);
    // Exactly Control makes every key a shortcut for the owner.
    if (e.modifiers == ModCtrl)
        return filterKey(e);
    const size_t length = _wText.size();
    switch (e.key) {
    case KeyBackspace: {
        // Read before deleting, which moves the caret: with 0 to 3 selected and the caret at 3,
        // Backspace leaves it at 0 but does not report the start as reached.
        const bool atStart = _caretIndex == 0;
        // Neither the validator nor the transform is asked.
        if (!deleteSelection() && _caretIndex > 0) {
            --_caretIndex;
            _wText.erase(_caretIndex, 1);
        }
        setEnds(_caretIndex, _caretIndex);
        adjustSize();
        placeCaret();
        caretMoved.emit();
        textEdited.emit();
        textChanged.emit();
        if (atStart)
            startReached.emit();
        return true;
    }
    case KeyTab: {
        const bool control = (e.modifiers & ModCtrl) != 0;
        if ((_tabInsertsTab && !control) || (!_tabInsertsTab && control)) {
            deleteSelection();
            insertText(std::u32string(1, U'\t'), _caretIndex);
            return true;
        }
        // Unhandled here means that the key goes back to the caller instead of moving the focus.
        if (_tabPassesThrough)
            return false;
        moveFocus((e.modifiers & ModShift) ? -1 : 1);
        return true;
    }
    case KeyEnter:
        // The caret has not moved, but the signal makes the field scroll it into view before the
        // listeners of returnPressed run.
        caretMoved.emit();
        returnPressed.emit();
        return true;
    case KeyEscape:
        caretMoved.emit();
        escapePressed.emit();
        return true;
    case KeyEnd:
    case KeyHome: {
        const size_t old = _caretIndex;
        _caretIndex = e.key == KeyEnd ? length : 0;
        if (e.modifiers & ModShift)
            setEnds(_caretIndex, old);
        else
            setEnds(_caretIndex, _caretIndex);
        placeCaret();
        caretMoved.emit();
        return true;
    }
    case KeyLeft: {
        const bool atStart = _caretIndex == 0;
        if (_caretIndex > 0)
            --_caretIndex;
        if (e.modifiers == ModShift) {
            setEnds(_caretIndex, _markerPos);
        } else {
            // Without Shift a selection collapses to its left end: with 2 to 5 selected and the
            // caret at 5, Left puts the caret at 2, not at 4. With Shift the marker stays and only
            // the caret's end moves.
            if (hasSelection())
                _caretIndex = selectionStart();
            setEnds(_caretIndex, _caretIndex);
        }
        placeCaret();
        caretMoved.emit();
        if (atStart)
            startReached.emit();
        return true;
    }
    case KeyRight: {
        bool endHit = false;
        // endReached needs a full field: with a maximum of 5, Right at offset 5 reports it, while
        // at the end of a three-character text it does nothing more.
        if (_caretIndex < length)
            ++_caretIndex;
        else if (_maxLength > 0 && _caretIndex >= _maxLength)
            endHit = true;
        if (e.modifiers == ModShift) {
            setEnds(_caretIndex, _markerPos);
        } else {
            if (hasSelection())
                _caretIndex = std::min(selectionEnd(), length);
            setEnds(_caretIndex, _caretIndex);
        }
        placeCaret();
        caretMoved.emit();
        if (endHit)
            endReached.emit();
        return true;
    }
    case KeyDelete:
        if (!deleteSelection() && _caretIndex < _wText.size())
            _wText.erase(_caretIndex, 1);
        adjustSize();
        placeCaret();
        caretMoved.emit();
        textEdited.emit();
        textChanged.emit();
        return true;
    default:
        return filterKey(e);
    }
}

bool LineEditPane::keyUp(KeyEvent&)
{
    return true;
}

bool LineEditPane::charInput(std::uint32_t code)
{
    // Control codes, DEL and the private use range U+E000 to U+F8FF are not text and go back
    // unhandled.
    if (code < 32 || code == 127 || (code >= 0xE000 && code <= 0xF8FF))
        return false;
    // A selection makes room, so typing over it is still allowed in a full field. Otherwise the
    // character is dropped, but counts as handled.
    if (_maxLength > 0 && _wText.size() >= _maxLength && !hasSelection()) {
        endReached.emit();
        return true;
    }
    const std::u32string c(1, char32_t(code));
    if (hasSelection())
        replaceSelection(c);
    else
        insertText(c, _caretIndex);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Mouse and focus

void LineEditPane::mouseEnter(MouseEvent&) {}

bool LineEditPane::mouseDown(MouseButtonEvent& e)
{
    // An open composition is tied to offsets in the text, so it ends before the click moves the
    // caret.
    completeComposition();
    _compositionLength = 0;
    _clauses.clear();
    if (_keepCaretOnClick && hasFocus()) {
        setFocus();
        return true;
    }
    if (e.clicks % 2 == 1) {
        // Focus comes before the hit test's result is stored, because gaining it puts the caret at
        // the end. selectNone then collapses the selection onto the new caret, which becomes the
        // anchor of a drag that follows.
        setFocus();
        _caretIndex = hitIndex(e.position.x);
        placeCaret();
        caretMoved.emit();
        selectNone();
        ORU_ASSERT(hasFocus());
        restartBlinking();
    } else {
        // An even click count selects everything; a third click places the caret again.
        selectAll();
    }
    return true;
}

bool LineEditPane::dragStart(MouseEvent& e)
{
    // The marker stays where the press left it; only the other end follows the pointer.
    setEnds(hitIndex(e.position.x), _markerPos);
    return true;
}

bool LineEditPane::dragMove(MouseEvent& e)
{
    // A new move replaces the waiting step, so a single chain of steps is pending. caretMoved is
    // not emitted here: past the edge the view scrolls by small autoScroll steps instead of
    // jumping to the caret.
    cancelDragTimer();
    _caretIndex = hitIndex(e.position.x);
    setEnds(_caretIndex, _markerPos);
    placeCaret();
    const GuiRect shown = visibleRect();
    const double x = e.position.x;
    if (shown.mins.x > 0.0 && x < shown.mins.x) {
        autoScroll.emit(false);
        // The field has just moved the pane right by 2, so a resting pointer lies 2 further left
        // in pane coordinates. With the pane at -40 a pointer at 35 is 5 left of the visible part;
        // with the pane at -38 the same point is 33. The right side mirrors this, and stops once
        // the text's end and the caret's width are in view.
        scheduleDragStep(e, -2.0);
    } else if (_font && x > shown.maxs.x &&
               shown.maxs.x < _caret->width() + _font->boundingBox(view(displayedText())).maxs.x) {
        autoScroll.emit(true);
        scheduleDragStep(e, 2.0);
    }
    update();
    return true;
}

bool LineEditPane::dragEnd(MouseEvent& e)
{
    if (!hasSelection()) {
        _caretIndex = hitIndex(e.position.x);
        ORU_ASSERT(hasFocus());
        restartBlinking();
        adjustSize();
    }
    cancelDragTimer();
    return true;
}

void LineEditPane::focusIn()
{
    ORU_ASSERT(hasFocus());
    restartBlinking();
    selectAll();
    // Painting goes by this flag, so it is set before the listeners of focusGained run.
    _focused = true;
    // The whole text is selected; the caret waits at its end, where typing continues.
    _caretIndex = _wText.size();
    placeCaret();
    caretMoved.emit();
    focusGained.emit();
}

void LineEditPane::focusOut()
{
    // The selection ends are kept; without the focus, paint draws that text in the normal colour
    // and with no background.
    _caret->setActive(false);
    _focused = false;
    focusLost.emit();
}

void LineEditPane::completeComposition()
{
    if (GenericViewport* vp = viewport())
        vp->completeComposition();
}

void LineEditPane::moveFocus(int direction)
{
    if (GenericViewport* vp = viewport())
        vp->moveFocus(direction);
}

void LineEditPane::scheduleDragStep(const MouseEvent& e, double dx)
{
    GenericViewport* vp = viewport();
    if (!vp)
        return;
    MouseEvent next = e;
    next.position.x += dx;
    // The event is captured by value because the caller's is gone by the time the step runs;
    // mutable lets dragMove take the copy by reference. That call schedules the next step while
    // the pointer stays outside.
    _dragTimer = vp->callLater(0.01, util::Function0<void>([this, next]() mutable { dragMove(next); }));
}

void LineEditPane::cancelDragTimer()
{
    if (_dragTimer && _dragTimer->connected())
        _dragTimer->disconnect();
    _dragTimer.reset();
}

// ---------------------------------------------------------------------------------------------
// Style and painting

void LineEditPane::styleChanged()
{
    Style* s = style();
    if (!s)
        return;
    // An unknown font name leaves the earlier font and colours in place.
    util::SharedPtr<Font> f = s->font(_fontName);
    if (!f)
        return;
    _font = f;
    _textColor = s->color(_colorName);
    _caret->setColor(_textColor);
    _selectedTextColor = s->color("SelectedEditText");
    const GuiRect a = _font->boundingBox(text::FastString("a"));
    // The caret is resized before adjustSize, which adds its width to the pane's.
    _caret->resize(1.0, a.height());
    adjustSize();
}

void LineEditPane::paint(Canvas& canvas)
{
    if (!_font)
        return;
    const std::u32string shown = displayedText();
    Font::Positions pos;
    // Positions are measured once over the whole text, so the three runs drawn below start where
    // they would in an undivided line.
    _font->characterPositions(view(shown), pos);
    // The selection and the clauses also index the position behind the last character, so there
    // must be one more entry than characters; missing ones repeat the last.
    if (pos.size() < shown.size() + 1)
        pos.resize(shown.size() + 1, pos.empty() ? GuiVec2(0.0, 0.0) : pos.back());
    const size_t s0 = std::min(selectionStart(), shown.size());
    const size_t s1 = std::min(selectionEnd(), shown.size());
    // Centres the capital height roughly in the pane: with a height of 20 and an em ascent of 12
    // the baseline is at 16.
    const double baseline = height() * 0.5 + _font->emAscent() * 0.5;
    const int flags = 0;

    if (s0 > 0)
        _font->drawText(canvas, GuiVec2(pos[0].x, baseline), view(shown.substr(0, s0)), _textColor, flags);
    if (s1 > s0) {
        // The selection spans the font's full line around the baseline: with a baseline of 16, an
        // ascent of 14 and a descent of 4 it runs from 2 to 20.
        const double top = baseline - _font->ascent();
        const GuiRect r(GuiVec2(pos[s0].x, top),
                        GuiVec2(pos[s1].x, top + _font->ascent() + _font->descent()));
        ColorRGBAf color = _textColor;
        if (_focused) {
            if (Style* s = style())
                s->drawPart(canvas, r, "LineEditSelectedText", stateName(), text::FastString());
            color = _selectedTextColor;
        }
        _font->drawText(canvas, GuiVec2(pos[s0].x, baseline), view(shown.substr(s0, s1 - s0)), color, flags);
    }
    if (s1 < shown.size())
        _font->drawText(canvas, GuiVec2(pos[s1].x, baseline), view(shown.substr(s1)), _textColor, flags);

    if (_compositionLength == 0)
        return;
    // Each underline is shortened at both ends, so that neighbouring clauses show a gap: a line
    // height of 18 gives 1.26 per end.
    const double inset = 0.07 * (_font->ascent() + _font->descent());
    for (const CompositionClause& c : _clauses) {
        if (!c.decorated)
            continue;
        // Clause starts count from the start of the composition; clamping keeps the indexes within
        // the measured positions.
        const size_t a = std::min<size_t>(_compositionStart + c.start, shown.size());
        const size_t b = std::min<size_t>(_compositionStart + c.start + c.length, shown.size());
        // Puts the line on a half unit, so 17.3 becomes 17.5 and a thin line falls in the middle
        // of a row.
        const double y = std::floor(baseline + pos[a].y + _font->underlinePosition()) + 0.5;
        canvas.drawLine(GuiVec2(pos[a].x + inset, y), GuiVec2(pos[b].x - inset, y),
                        LineStyle(c.color, _font->underlineThickness()));
    }
}

} // namespace oru::gui

/*
 * Runs a one-line text field as a shell around an inner pane: the shell draws the background and
 * the placeholder, while the pane holds the text, the caret and the selection. Mouse events go
 * down to the pane after conversion to its coordinates; changes come back through pane signals
 * connected in the constructor, whose handlers shift the pane inside the clip area and tell the
 * field's own listeners. Layout sizes the clip area before it places the pane, since the pane's
 * offset depends on the clip width. A derived field adds editing shortcuts by overriding the key
 * filter.
 */
#include "gui/LineEdit.h"

#include "gui/Canvas.h"
#include "gui/Font.h"
#include "gui/PastableLineEdit.h"
#include "gui/Pusher.h"
#include "gui/TextLayout.h"
#include "text/Utf.h"

#include <cmath>

namespace oru::gui {

LineEdit::LineEdit(const text::FastString& backgroundPart, const text::FastString& placeholder,
                   const text::FastString& fontName, const text::FastString& colorName,
                   const text::FastString& clearButtonPart, bool password)
    : Control(false, true), _backgroundPart(backgroundPart), _fontName(fontName), _colorName(colorName)
{
    const text::FastString32 p = text::utf8ToUtf32(placeholder);
    _placeholder.assign(p.data(), p.length());
    _clipArea = new Widget(false, false);
    _pane = new LineEditPane(fontName, colorName);
    _pane->setPassword(password);

    _pane->returnPressed.connect([this] { returnPressed.emit(); });
    _pane->escapePressed.connect([this] { escapePressed.emit(); });
    _pane->textChanged.connect([this] { onPaneTextChanged(); });
    _pane->textEdited.connect([this] { textEdited.emit(text()); });
    _pane->caretMoved.connect([this] { scrollToCaret(); });
    // Text to the right comes into view when the pane moves left, and the other way round.
    _pane->autoScroll.connect([this](const bool& right) { shiftPane(right ? -2.0 : 2.0); });
    _pane->focusGained.connect([this] { showFocusedLook(); });
    _pane->focusLost.connect([this] { showNormalLook(); });
    // filterKey is virtual and looked up when a key arrives, so a derived field's override
    // decides, although the connection is made in the base constructor.
    _pane->setKeyFilter([this](const KeyEvent& e) { return filterKey(e); });
    _pane->keyPressed.connect([this](const KeyEvent& e) { keyPressed.emit(e); });
    _pane->endReached.connect([this] { endReached.emit(); });
    _pane->startReached.connect([this] { startReached.emit(); });

    _pane->setFontName(fontName);
    _margins = Margins();
    _clipArea->addChild(_pane);
    addChild(_clipArea);

    if (!clearButtonPart.empty()) {
        _clearButton = new Pusher(text::FastString(), clearButtonPart, "Button", true);
        // Sized here, not by the push buttons' minimum of the "Button" metrics.
        _clearButton->setMinimumSize(GuiVec2(1.0, 1.0));
        addChild(_clearButton);
        _clearButton->resize(14.0, 15.0);
        _clearButton->OnClick.connect([this](const int&) { clearClicked(); });
        // The field starts out empty; the button appears once a text change finds text in the
        // pane.
        _clearButton->hide();
    }
    _alignment = AlignLeft;
}

LineEdit::~LineEdit()
{
    Pusher* button = _clearButton;
    _clearButton = nullptr;
    delete button;
    LineEditPane* pane = _pane;
    delete pane;
    _pane = nullptr;
    Widget* clip = _clipArea;
    _clipArea = nullptr;
    delete clip;
}

void LineEdit::setText(const text::FastString& text, bool notify)
{
    _pane->setText(text, notify);
    // Without notification the text-changed handler does not run, yet the new text must show.
    if (!notify) {
        placePane();
        if (_clearButton)
            _clearButton->setVisible(!_pane->wideText().empty());
        update();
    }
}

void LineEdit::showFocusedLook()
{
    if (!_forcedState) {
        setStateName("focused");
        update();
    }
    focusGained.emit();
}

void LineEdit::showNormalLook()
{
    if (!_forcedState) {
        setStateName("normal");
        update();
    }
    focusLost.emit();
}

void LineEdit::layoutInner()
{
    // The destructor clears _clipArea before it deletes the widget, so a layout asked for during
    // that deletion ends here.
    if (!_clipArea)
        return;
    const double w = width();
    const double h = height();
    const double l = _margins.left;
    const double t = _margins.top;
    const double r = _margins.right;
    const double b = _margins.bottom;
    if (_clearButton) {
        // The button sits 20 from the right edge, centred and one lower: in a field of 200 by 25,
        // a button of 14 by 15 goes to (180, 6). Its width is taken from the clip area even while
        // it is hidden, so the text area keeps its width when the button appears.
        const GuiVec2 bs = _clearButton->size();
        _clearButton->setTransform(GuiTransform::makeTranslation(GuiVec2(w - 20.0, (h - bs.y) * 0.5 + 1.0)));
        _clipArea->resize(w - l - r - bs.x, h - t - b);
    } else {
        _clipArea->resize(w - l - r, h - t - b);
    }
    _clipArea->setTransform(GuiTransform::makeTranslation(GuiVec2(l, t)));
    placePane();
}

void LineEdit::placePane()
{
    _pane->updateAutoSize();
    const double p = _pane->width();
    const double c = _clipArea->width();
    const GuiVec2 at = _pane->position();
    double x = at.x;
    // Alignment counts only for a text that fits. With a clip width of 100, a pane of 150 at -80
    // ends at 70, so it moves to -50 and its end meets the right edge; at +20 it goes back to 0.
    if (p > c) {
        // A text that reaches past the right edge stays put; a gap on the right is closed.
        if (c <= p + x) {
            if (x > 0.0)
                x = 0.0;
        } else {
            x = c - p;
        }
    } else if (_alignment == AlignLeft) {
        x = 0.0;
    } else if (_alignment == AlignRight) {
        x = c - p;
    } else if (_alignment == AlignCenter) {
        // Rounded to a whole unit: a pane of 41 in a clip width of 100 goes to floor(29.5 + 0.5) =
        // 30.
        x = std::floor((c - p) * 0.5 + 0.5);
    }
    if (x != at.x)
        _pane->setTransform(GuiTransform::makeTranslation(GuiVec2(x, at.y)));
}

// Moves the pane just far enough to show the caret. With a clip width of 100, the pane at 0 and
// the caret at 130, the pane goes to -31 and the caret shows at 99, one unit inside the edge. A
// caret left of the clip area is brought to 0.
void LineEdit::scrollToCaret()
{
    const double caretX = _pane->caretPosition().x;
    const double x = _pane->position().x;
    const double c = _clipArea->width();
    const double cx = caretX + x;
    double nx = x;
    if (cx < 0.0)
        nx = -caretX;
    else if (cx > c)
        nx = c - caretX - 1.0;
    if (nx != x)
        _pane->setTransform(GuiTransform::makeTranslation(GuiVec2(nx, _pane->position().y)));
    update();
    caretMoved.emit();
}

// Sets no limits of its own: the pane's dragMove decides whether there is more text to scroll to
// before it asks for a step.
void LineEdit::shiftPane(double dx)
{
    const GuiVec2 at = _pane->position();
    _pane->setTransform(GuiTransform::makeTranslation(GuiVec2(at.x + dx, at.y)));
}

void LineEdit::onPaneTextChanged()
{
    // The pane is placed before the signal goes out, so listeners find the field already laid out
    // for the new text.
    placePane();
    if (_clearButton)
        _clearButton->setVisible(!_pane->wideText().empty());
    update();
    textChanged.emit(text());
}

void LineEdit::clearClicked()
{
    // Notifying is what hides the button again, through onPaneTextChanged; textChanged therefore
    // reaches listeners before cleared.
    setText("", true);
    cleared.emit();
}

bool LineEdit::filterKey(const KeyEvent& e)
{
    // Shortcuts (only Control held) go on to the global handler and the parents.
    return e.modifiers != ModCtrl;
}

void LineEdit::setCursorPosition(size_t index)
{
    // Focus has to come first: the pane asserts it when placing the caret, and gaining it selects
    // the whole text and sends the caret to the end, which would undo an index set earlier.
    setFocus();
    _pane->setCursorPosition(index);
}

bool LineEdit::isFull() const
{
    // A maximum length of 0 means no limit, so such a field is never full.
    return _pane->maxLength() > 0 && _pane->wideText().size() == _pane->maxLength();
}

void LineEdit::setFont(const text::FastString& name)
{
    _fontName = name;
    _pane->setFontName(name);
}

void LineEdit::setFontStyle(const text::FastString& colorName)
{
    _colorName = colorName;
    _pane->setColorName(colorName);
}

void LineEdit::setTextAlignment(int alignment)
{
    _alignment = alignment;
    layoutInner();
}

void LineEdit::setPlaceholderText(const text::FastString& text)
{
    const text::FastString32 p = text::utf8ToUtf32(text);
    _placeholder.assign(p.data(), p.length());
    update();
}

text::FastString LineEdit::placeholderText() const
{
    return text::utf32ToUtf8(text::FastString32(_placeholder));
}

void LineEdit::setForcedState(const text::FastString& stateName)
{
    _forcedState = true;
    setStateName(stateName);
    update();
}

void LineEdit::clearForcedState()
{
    _forcedState = false;
    // Focus changes made while the state was forced did not touch the look, so it is taken from
    // the present focus.
    setStateName(_pane->hasFocus() ? "focused" : "normal");
    update();
}

void LineEdit::setFocus()
{
    _pane->setFocus();
}

void LineEdit::focusIn()
{
    _pane->setFocus();
}

GuiVec2 LineEdit::sizeHint()
{
    // The pane is sized to its text, so the hint grows and shrinks with what is typed.
    return GuiVec2(_pane->width() + _margins.left + _margins.right,
                   _pane->height() + _margins.top + _margins.bottom);
}

void LineEdit::paint(Canvas& canvas)
{
    Style* s = style();
    if (!s)
        return;
    const double w = width();
    const double h = height();
    s->drawPart(canvas, GuiRect(GuiVec2(0.0, 0.0), GuiVec2(w, h)), _backgroundPart, stateName(),
                text::FastString());
    if (_pane->hasFocus() || !_pane->wideText().empty() || _placeholder.empty() || !_pane->font())
        return;
    // The clear button's width is not left out here, because the button is hidden while the text
    // is empty.
    const GuiRect r(GuiVec2(_margins.left, _margins.top), GuiVec2(w - _margins.right, h - _margins.bottom));
    const TextStyle ts(_pane->font(), s->color("GreyedOutDialogText"),
                       unsigned(gui::AlignLeft | gui::AlignTop));
    canvas.drawText(r, text::FastString32(_placeholder), ts, WrapBackEllipsis);
}

void LineEdit::onResized()
{
    layoutInner();
}

// Undoes the clip area's offset and then the pane's: with the clip area at 4 and the pane at -40,
// x = 30 in the field is 66 in the pane. Works on a copy, so the caller's event keeps the field's
// coordinates.
template <class E> E LineEdit::toPane(const E& e) const
{
    E copy = e;
    copy.mapped(_pane->inverseTransform() * _clipArea->inverseTransform());
    return copy;
}

bool LineEdit::mouseDown(MouseButtonEvent& e)
{
    // Convert before focusing: gaining focus moves the caret to the end and may scroll the pane,
    // after which the same point would hit a different character.
    MouseButtonEvent p = toPane(e);
    _pane->setFocus();
    return _pane->mouseDown(p);
}

bool LineEdit::mouseUp(MouseButtonEvent& e)
{
    MouseButtonEvent p = toPane(e);
    return _pane->mouseUp(p);
}

bool LineEdit::dragStart(MouseEvent& e)
{
    MouseEvent p = toPane(e);
    _pane->setFocus();
    return _pane->dragStart(p);
}

bool LineEdit::dragMove(MouseEvent& e)
{
    MouseEvent p = toPane(e);
    return _pane->dragMove(p);
}

bool LineEdit::dragEnd(MouseEvent& e)
{
    MouseEvent p = toPane(e);
    return _pane->dragEnd(p);
}

void LineEdit::styleChanged()
{
    Style* s = style();
    if (!s)
        return;
    // The margins feed the clip area's size and position, so a new style needs a new layout.
    // Without a style the earlier margins stay.
    _margins.left = s->metric(_backgroundPart, "LeftMargin", 0.0);
    _margins.top = s->metric(_backgroundPart, "TopMargin", 0.0);
    _margins.right = s->metric(_backgroundPart, "RightMargin", 0.0);
    _margins.bottom = s->metric(_backgroundPart, "BottomMargin", 0.0);
    layoutInner();
}

PastableLineEdit::PastableLineEdit(const text::FastString& backgroundPart)
    : LineEdit(backgroundPart, text::FastString(), "Default", "DialogText", text::FastString(), false)
{
}

bool PastableLineEdit::filterKey(const KeyEvent& e)
{
    LineEditPane* p = pane();
    // The pane handles Backspace and Delete itself unless exactly Control is held, so from the
    // pane these keys arrive here only with Control. They delete a selection and are swallowed
    // even when there is none.
    if (e.key == 8 || e.key == 46) {
        if (p->canDeleteSelected())
            p->deleteSelected();
        return true;
    }
    // Unlike the base filter, this one lets other keys through, so they can reach the global
    // handler.
    if (e.modifiers != ModCtrl)
        return false;
    switch (e.key) {
    case 65:
        if (p->canSelectAll())
            p->selectAll();
        return true;
    case 67:
        if (p->canCopy())
            p->copy();
        return true;
    case 86:
        if (p->canPaste())
            p->paste();
        return true;
    case 88:
        // Both are checked first, so a password, which cannot be copied, is not deleted by
        // Control+X either.
        if (p->canCopy() && p->canDeleteSelected()) {
            p->copy();
            p->deleteSelected();
        }
        return true;
    default:
        return false;
    }
}

} // namespace oru::gui

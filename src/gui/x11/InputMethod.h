#pragma once
// The input method of a viewport window as the window procedure asks it: the committed result, the
// composition with its clause boundaries and caret, switching it on and off with the text focus,
// and finishing a composition. XimInputMethod speaks XIM; tests use a fake of their own.

#include "math/Rect.h"
#include "math/Vec.h"
#include "text/FastString.h"
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace oru::gui {

// What a composition message carries in lParam: which parts changed.
constexpr std::uint32_t GCS_COMPSTR = 0x8;
constexpr std::uint32_t GCS_COMPCLAUSE = 0x20;
constexpr std::uint32_t GCS_CURSORPOS = 0x80;
constexpr std::uint32_t GCS_RESULTSTR = 0x800;
// The input method's request for the caret character's position (wParam of the request message).
constexpr std::uintptr_t IMR_QUERYCHARPOSITION = 6;

// The answer to a character-position request; lParam of the request points to it.
struct ImeCharPosition
{
    std::uint32_t charPos = 0;
    // The character's top-left corner in screen coordinates.
    math::Vec2i pt;
    std::uint32_t lineHeight = 0;
    // The window's screen rectangle.
    math::Recti document;
};

class InputMethod
{
public:
    virtual ~InputMethod();

    // Texts are code points; clause boundaries and the cursor count code points too.
    virtual text::FastString32 resultString() const = 0;
    virtual text::FastString32 compositionString() const = 0;
    virtual std::vector<std::uint32_t> clauseBoundaries() const = 0;
    virtual std::uint32_t cursorPosition() const = 0;
    // On while a text widget has the focus.
    virtual void setEnabled(bool enabled) = 0;
    virtual bool isEnabled() const = 0;
    // Asks the input method to hand over what it has as a result.
    virtual void completeComposition() = 0;
    // Where the candidate window goes: the caret character's top-left corner in the window and the
    // line height.
    virtual void setSpot(math::Vec2i clientPoint, int lineHeight) = 0;

    // The committed text of a key press (an XKeyEvent); empty when the key gives none.
    virtual text::FastString32 lookupString(const void* keyEvent) = 0;
    // Whether a composition is shown: text of a key press then counts as its result.
    virtual bool isComposing() const = 0;
    // Hands a committed result over for the next composition message.
    virtual void setResult(const text::FastString32& text) = 0;
};

// XIM: the composition arrives through the preedit callbacks, which the object turns into the
// composition messages of its window; committed text comes with key presses.
class XimInputMethod : public InputMethod
{
public:
    // Sends a message (number, lParam) to the window procedure at once.
    using Sender = std::function<void(std::uint32_t, std::intptr_t)>;

    // Null when the display has no input method for the window.
    static std::unique_ptr<XimInputMethod> create(unsigned long window, const Sender& send);
    ~XimInputMethod() override;

    text::FastString32 resultString() const override { return _result; }
    text::FastString32 compositionString() const override;
    std::vector<std::uint32_t> clauseBoundaries() const override;
    std::uint32_t cursorPosition() const override { return _caret; }
    void setEnabled(bool enabled) override;
    bool isEnabled() const override { return _enabled; }
    void completeComposition() override;
    void setSpot(math::Vec2i clientPoint, int lineHeight) override;
    text::FastString32 lookupString(const void* keyEvent) override;
    bool isComposing() const override { return _composing; }
    void setResult(const text::FastString32& text) override { _result = text; }

    // Passes an X event to the input method of the display; true when it took the event.
    static bool filterEvent(void* xevent);

    // The preedit callbacks of XIM.
    void preeditStart();
    void preeditDone();
    // Replaces `length` characters from `first` with the text (UTF-8) and its per-character
    // feedback; the caret goes to `caret`.
    void preeditDraw(int caret, int first, int length, const std::vector<char32_t>& text,
                     const std::vector<unsigned long>& feedback);
    void preeditCaret(int position);

private:
    XimInputMethod(unsigned long window, const Sender& send);
    void sendComposition();

    unsigned long _window = 0;
    void* _ic = nullptr;
    Sender _send;
    bool _enabled = false;
    bool _composing = false;
    text::FastString32 _result;
    std::vector<char32_t> _composition;
    std::vector<unsigned long> _feedback;
    std::uint32_t _caret = 0;
};

} // namespace oru::gui

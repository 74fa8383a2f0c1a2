#pragma once
// The toolkit's own message box on X11: a small modal window drawn with the server's core font,
// with the buttons of the button set, Enter for the first button and Escape or the close box for
// the cancelling one. Its loop is the application's pump, so posted calls and GL jobs go on.

#include "gui/x11/ApplicationWin32.h"

namespace oru::gui {

class MessageBoxX11 : public MessageBoxBackend
{
public:
    explicit MessageBoxX11(ApplicationWin32* app) : _app(app) {}
    int show(int icon, int buttons, const text::FastString& caption, const text::FastString& text,
             Window* parent) override;

    // The answers of a button set, in the order the buttons stand.
    static std::vector<int> answersOf(int buttons);
    // The answer of Escape and the close box: Cancel where the set has it, OK for OK alone, else 0
    // (the box stays open).
    static int cancelAnswerOf(int buttons);

private:
    ApplicationWin32* _app;
};

} // namespace oru::gui

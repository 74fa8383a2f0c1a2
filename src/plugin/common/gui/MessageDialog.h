#pragma once
// The program's modal message box in a top-level window of its own: a message to acknowledge, a
// question to confirm or refuse, or one line of text to type. Confirmations may carry a "Do not
// show again" box; the caller owns the remembered choice and lets storeDoNotShowAgain write it.

#include "gui/FrameLayout.h"
#include "math/Vec.h"
#include "text/FastString.h"
#include "util/Function.h"
#include "util/Signal.h"

namespace oru::gui {
class Window;
}

namespace oru::plugin_common {

class MessageDialog : public gui::FrameLayout
{
public:
    // Makes the dialog's top-level window from the window flags (normally a child of the editor's
    // main window). Must be set.
    using WindowFactory = util::Function1<gui::Window*, unsigned>;

    enum Result : int
    {
        Accepted = 1,
        Rejected = 2,
    };

    // Kinds of create: 0 OK; 1 OK with the box; 2 OK/CANCEL; 3 OK/CANCEL with the box; 4 YES/NO;
    // 5 YES/NO with the box; 6 a line of text with OK/CANCEL. Null above 6. Built; the caller deletes.
    static MessageDialog* create(const WindowFactory& factory, const text::FastString& title,
                                 const text::FastString& text, unsigned kind);
    // Two buttons whose captions are used as given (neither translated nor upper-cased).
    static MessageDialog* createWithCaptions(const WindowFactory& factory, const text::FastString& title,
                                             const text::FastString& text, const text::FastString& okCaption,
                                             const text::FastString& cancelCaption);
    // Asks for a line of text; `inOut` is the initial text and receives the typed text whatever the
    // answer. Returns 1 for OK, 2 for CANCEL.
    static int getText(const WindowFactory& factory, const text::FastString& title, const text::FastString& text,
                       text::FastString& inOut);

    // Whether the window flags describe a dialog inside a host application; the application sets
    // this from its constants store before the first dialog.
    static void setHostPlugin(bool inHost);
    static bool hostPlugin();

    ~MessageDialog() override;

    // Runs the window modally: 1 for OK/YES/Return, 2 for CANCEL/NO/Escape/the close box.
    int exec();
    // Writes false under the key of "Sticky UI States" when the box is ticked, whatever button
    // closed the dialog; nothing without a global configuration.
    void storeDoNotShowAgain(const text::FastString& key);

    gui::Window* window() const { return _window; }

    // Ends the modal loop with the result; 1 is ignored while OK is disabled.
    virtual void done(int result) = 0;
    // Creates, places and sizes the controls and attaches the dialog to its window.
    virtual void build();
    virtual math::Vec2i minimumDialogSize() const = 0;
    virtual void placeControls() = 0;
    virtual void createControls() = 0;
    virtual void createOkButton() = 0;
    virtual void createText() = 0;
    virtual bool isDoNotShowAgainChecked() const = 0;

    bool keyDown(gui::KeyEvent& e) override;
    void shownChanged(bool shown) override;

protected:
    MessageDialog(const WindowFactory& factory, const text::FastString& title);

    // The dialog itself, or the field the user types into.
    virtual void takeFocus();

    // Window flags: caption and close box, no sizing border; 0x100 marks a dialog in a host.
    static unsigned windowFlags();

    gui::Window* _window = nullptr;
    gui::FrameLayout _contentLayout;
    gui::FrameLayout _buttonLayout;
    util::ScopedConnection _closeRequest;
};

} // namespace oru::plugin_common

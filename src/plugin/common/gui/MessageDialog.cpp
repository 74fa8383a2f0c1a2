/*
 * Puts together a family of modal dialogs from one base, one class with an OK button and small
 * mix-ins for a cancel button and a "Do not show again" box. The static makers construct a
 * concrete class and then call build, because the controls come from virtual methods that a base
 * constructor could not reach. build creates the controls, lays them out, attaches the dialog to
 * its window and sizes that window last. exec then blocks in the modal loop, and buttons, keys and
 * the close box end it through done, whose result exec returns. The dialog outlives the loop, so
 * the box and the typed text can still be read before it is deleted.
 */
#include "plugin/common/gui/MessageDialog.h"

#include "filesystem/FSOperations.h"
#include "gui/Application.h"
#include "gui/Checkbox.h"
#include "gui/Event.h"
#include "gui/Font.h"
#include "gui/GenericViewport.h"
#include "gui/Icon.h"
#include "gui/Label.h"
#include "gui/PastableLineEdit.h"
#include "gui/Pusher.h"
#include "gui/TextLayout.h"
#include "gui/Window.h"
#include "i18n/Translate.h"
#include "plugin/common/core/GlobalConfiguration.h"

#include <algorithm>

namespace oru::plugin_common {

using text::FastString;

namespace {

constexpr int kKeyReturn = 13;
constexpr int kKeyEscape = 27;

// Starts as false. The value is read while a dialog is constructed, so a later change affects only
// dialogs made after it.
bool& hostFlag()
{
    static bool inHost = false;
    return inHost;
}

// Translates first and upper-cases afterwards, so the lookup uses the text as written here: "Yes"
// is looked up in that form and then shown in capitals.
FastString buttonCaption(const char* text)
{
    return i18n::translate(text).toUpper();
}

// Base of the concrete dialogs. It supplies the icon, the text, the OK button and the one
// implementation of done that the others forward to.
class OneButtonMessageDialog : public MessageDialog
{
public:
    // The button starts without a caption; _okCaption keeps it until createOkButton runs as part
    // of build.
    OneButtonMessageDialog(const WindowFactory& factory, const FastString& title, const FastString& text,
                           const FastString& okCaption)
        : MessageDialog(factory, title), _okButton("", "PushButton", "Button", true), _icon("Attention-Normal"),
          _okCaption(okCaption)
    {
        _textLabel.setCaption(text);
    }

    void done(int result) override
    {
        // Return cannot accept while OK is disabled (an input dialog with no text yet).
        if ((_okButton.isEnabled() || result != Accepted) && _window)
            _window->endModal(result);
    }
    math::Vec2i minimumDialogSize() const override { return {280, 150}; }
    void placeControls() override
    {
        placeIconAndText();
        placeOkButton();
    }
    // Runs once from build, before placeControls. Overrides call this version first and then add
    // or adjust their own controls.
    void createControls() override
    {
        createOkButton();
        _buttonLayout.resize(280, 33);
        _buttonLayout.setAutoSize(false);
        _buttonLayout.setStyleName("BottomBarBGNoSizeBtn");
        createText();
        _icon.resize(40, 40);
    }
    void createOkButton() override
    {
        _okButton.resize(88, 26);
        _okButton.applyStyleName("BottomBarButtonFocus");
        _okButton.setAutoSize(false);
        _okButton.setCaption(_okCaption);
        // Goes through the virtual done, so a click, Return and the close box share one path.
        // _okClick is declared after the button and is therefore disconnected before the button is
        // destroyed.
        _okClick = util::ScopedConnection(_okButton.OnClick.connect([this](int) { done(Accepted); }));
    }
    void createText() override
    {
        _textLabel.setAutoSize(true);
        _textLabel.setTextStyle(gui::AlignLeft | gui::AlignVCenter);
        _textLabel.setFontStyle("Default");
        // The style's dialog text on the dark dialog body.
        _textLabel.setTextColor(gui::ColorRGBAf(0.86f, 0.86f, 0.86f, 1));
        _textLabel.setWrapMode(gui::WrapWord);
    }
    // Answer for dialogs without a box, which makes storeDoNotShowAgain do nothing for them.
    bool isDoNotShowAgainChecked() const override { return false; }

    gui::Pusher& okButton() { return _okButton; }

protected:
    void placeOkButton() { _buttonLayout.add(&_okButton, gui::FrameLayout::Right, 5, 2, 2, 0, gui::AlignVCenter); }
    // The text block sits in the middle between the icon and the right edge, with the icon's gap at
    // least on either side, whatever the length of its lines in the language shown.
    void placeIconAndText()
    {
        constexpr std::int32_t gap = 15;
        _contentLayout.add(&_icon, gui::FrameLayout::Left, 17, gap, 40, 0, 0);
        _contentLayout.add(&_textLabel, gui::FrameLayout::Fill, 0, gap, 20, 5, gui::AlignHCenter);
    }

    gui::Pusher _okButton;
    gui::Icon _icon;
    gui::Label _textLabel;
    FastString _okCaption;
    util::ScopedConnection _okClick;
};

// The CANCEL button of the two-button and input dialogs.
class AddCancelButtonClass
{
public:
    explicit AddCancelButtonClass(const FastString& cancelCaption)
        : _cancelButton(cancelCaption, "PushButton", "Button", true)
    {
    }
    virtual ~AddCancelButtonClass() = default;
    // Unrelated to MessageDialog::done as far as the language is concerned. A class that inherits
    // both must override done once, and that override serves both bases.
    virtual void done(int result) = 0;

protected:
    void createCancelButton()
    {
        _cancelButton.resize(88, 26);
        _cancelButton.applyStyleName("BottomBarButton");
        _cancelButton.setAutoSize(false);
        // Rejected passes the check in OneButtonMessageDialog::done even while OK is disabled, so
        // an input dialog can be cancelled with an empty field.
        _cancelClick = util::ScopedConnection(
            _cancelButton.OnClick.connect([this](int) { done(MessageDialog::Rejected); }));
    }
    void placeCancelButton(gui::FrameLayout& buttons)
    {
        buttons.add(&_cancelButton, gui::FrameLayout::Right, 0, 0, 2, 2, gui::AlignVCenter);
    }

    gui::Pusher _cancelButton;
    util::ScopedConnection _cancelClick;
};

// Holds the box and nothing about its meaning; the dialog that mixes it in has to report its state
// through isDoNotShowAgainChecked.
class DoNotShowAgainClass
{
public:
    DoNotShowAgainClass() : _doNotShowAgainBox("", "ZuCheckbox", "Checkbox", true) {}
    virtual ~DoNotShowAgainClass() = default;

protected:
    void createBox()
    {
        _doNotShowAgainBox.resize(150, 20);
        _doNotShowAgainBox.setCaption(i18n::translate("Do not show again"));
        // Starts unticked, so a user who ignores the box leaves the stored choice as it is.
        _doNotShowAgainBox.setChecked(false, true);
    }
    void placeBox(gui::FrameLayout& buttons) { buttons.add(&_doNotShowAgainBox, gui::FrameLayout::Left, 10, 0, 0, 0, 0); }

    gui::Checkbox _doNotShowAgainBox;
};

// Adds the box to the bottom bar; also the base of the two-button version, which takes over its
// size and layout.
class OneButtonNotAgainMessageDialog : public OneButtonMessageDialog, public DoNotShowAgainClass
{
public:
    using OneButtonMessageDialog::OneButtonMessageDialog;

    // Wider than the 280 of the plain dialog because the bar may hold the box and two buttons: 150
    // + 88 + 88 = 326 fits into 350 but not into 280.
    math::Vec2i minimumDialogSize() const override { return {350, 150}; }
    void placeControls() override
    {
        // Repeats the base's steps instead of calling it, so that the box enters the bar before
        // the OK button.
        placeIconAndText();
        placeBox(_buttonLayout);
        placeOkButton();
    }
    void createControls() override
    {
        OneButtonMessageDialog::createControls();
        createBox();
    }
    bool isDoNotShowAgainChecked() const override { return _doNotShowAgainBox.isChecked(); }
};

class TwoButtonMessageDialog : public OneButtonMessageDialog, public AddCancelButtonClass
{
public:
    TwoButtonMessageDialog(const WindowFactory& factory, const FastString& title, const FastString& text,
                           const FastString& okCaption, const FastString& cancelCaption)
        : OneButtonMessageDialog(factory, title, text, okCaption), AddCancelButtonClass(cancelCaption)
    {
    }

    // Overrides the done of both bases. Without it the class would stay abstract, since the cancel
    // mix-in's done is pure virtual.
    void done(int result) override { OneButtonMessageDialog::done(result); }
    void placeControls() override
    {
        OneButtonMessageDialog::placeControls();
        placeCancelButton(_buttonLayout);
    }
    void createControls() override
    {
        OneButtonMessageDialog::createControls();
        createCancelButton();
    }
};

// Derives from the one-button dialog with the box rather than from TwoButtonMessageDialog.
// Inheritance here is not virtual, so combining those two dialogs would give the object two
// MessageDialog parts and two windows.
class TwoButtonNotAgainMessageDialog : public OneButtonNotAgainMessageDialog, public AddCancelButtonClass
{
public:
    TwoButtonNotAgainMessageDialog(const WindowFactory& factory, const FastString& title, const FastString& text,
                                   const FastString& okCaption, const FastString& cancelCaption)
        : OneButtonNotAgainMessageDialog(factory, title, text, okCaption), AddCancelButtonClass(cancelCaption)
    {
    }

    void done(int result) override { OneButtonNotAgainMessageDialog::done(result); }
    void placeControls() override
    {
        OneButtonNotAgainMessageDialog::placeControls();
        placeCancelButton(_buttonLayout);
    }
    void createControls() override
    {
        OneButtonNotAgainMessageDialog::createControls();
        createCancelButton();
    }
};

// Asks for one line of text. The inherited icon is created but not placed, which leaves the full
// width to the text and the field.
class InputMessageDialog : public OneButtonMessageDialog, public AddCancelButtonClass
{
public:
    InputMessageDialog(const WindowFactory& factory, const FastString& title, const FastString& text,
                       const FastString& okCaption, const FastString& cancelCaption)
        : OneButtonMessageDialog(factory, title, text, okCaption), AddCancelButtonClass(cancelCaption),
          _lineEdit("SplashLineEdit")
    {
        // OK follows the field: clearing the text disables it, and the first character enables it
        // again.
        _connections.emplace_back(_lineEdit.textChanged.connect(
            [this](const FastString& t) { _okButton.setEnabled(!t.empty()); }));
        // Return in an empty field leads to done(Accepted), which is ignored while OK is disabled,
        // so the dialog stays open.
        _connections.emplace_back(_lineEdit.returnPressed.connect([this] { done(Accepted); }));
        _connections.emplace_back(_lineEdit.escapePressed.connect([this] { done(Rejected); }));
    }

    void done(int result) override { OneButtonMessageDialog::done(result); }
    void placeControls() override
    {
        _contentLayout.add(&_textLabel, gui::FrameLayout::Fill, 20, 20, 20, 5, 0);
        _contentLayout.add(&_lineEdit, gui::FrameLayout::Bottom, 20, 20, 10, 20, 0);
        placeOkButton();
        placeCancelButton(_buttonLayout);
    }
    void createControls() override
    {
        OneButtonMessageDialog::createControls();
        createCancelButton();
        _lineEdit.resize(100, 21);
        _textLabel.setTextStyle(gui::AlignHCenter | gui::AlignVCenter);
        // Matches the field, which is still empty here. Text set afterwards has to be announced
        // through textChanged, or OK stays disabled.
        _okButton.disable();
    }
    // Calls the FrameLayout version directly, not MessageDialog's, which takes the focus on hiding
    // as well as on showing.
    void shownChanged(bool shown) override
    {
        gui::FrameLayout::shownChanged(shown);
        if (shown)
            _lineEdit.setFocus();
    }
    // exec calls this just before the modal loop, so typing can start without a click into the
    // field.
    void takeFocus() override { _lineEdit.setFocus(); }

    gui::PastableLineEdit& lineEdit() { return _lineEdit; }

private:
    gui::PastableLineEdit _lineEdit;
    std::vector<util::ScopedConnection> _connections;
};

} // namespace

void MessageDialog::setHostPlugin(bool inHost)
{
    hostFlag() = inHost;
}

bool MessageDialog::hostPlugin()
{
    return hostFlag();
}

// 152 is 0x98 and 408 is 0x198, so the two differ only in 0x100. With 0x20 added the results are
// 184 and 440.
unsigned MessageDialog::windowFlags()
{
    // Caption and close box, never a sizing border; 0x80 always and 0x100 in a host mark the dialog
    // kind. Every window here draws through OpenGL (0x20): the software canvas is safe mode's, and
    // it fills no rounded button faces.
    return (hostPlugin() ? 408u : 152u) | 0x20u;
}

// An empty factory or one that returns null leaves _window null. The dialog can still be built
// then: build skips the window steps, done does nothing and exec returns Rejected at once.
MessageDialog::MessageDialog(const WindowFactory& factory, const FastString& title) : gui::FrameLayout(true, true)
{
    _window = factory ? factory(windowFlags()) : nullptr;
    if (!_window)
        return;
    _window->setTitle(title);
    if (gui::hasApplication())
        _window->setIcon(filesystem::join(gui::application()->resourceFolder(), "Plugin.ico"));
}

// The dialog owns its window. The close connection goes first, because the derived class is
// already destroyed and its done must not be called from here. Leaving the parent comes before the
// delete, so that the window's widget tree no longer refers to this object.
MessageDialog::~MessageDialog()
{
    _closeRequest = util::ScopedConnection();
    if (parent())
        parent()->removeChild(this);
    delete _window;
}

// Kinds 4 and 5 reuse the OK/CANCEL classes with other captions, so Yes gives Accepted and No
// gives Rejected. An unknown kind returns before any window is made.
MessageDialog* MessageDialog::create(const WindowFactory& factory, const FastString& title, const FastString& text,
                                     unsigned kind)
{
    MessageDialog* dialog = nullptr;
    switch (kind) {
    case 0:
        dialog = new OneButtonMessageDialog(factory, title, text, buttonCaption("OK"));
        break;
    case 1:
        dialog = new OneButtonNotAgainMessageDialog(factory, title, text, buttonCaption("OK"));
        break;
    case 2:
        dialog = new TwoButtonMessageDialog(factory, title, text, buttonCaption("OK"), buttonCaption("CANCEL"));
        break;
    case 3:
        dialog =
            new TwoButtonNotAgainMessageDialog(factory, title, text, buttonCaption("OK"), buttonCaption("CANCEL"));
        break;
    case 4:
        dialog = new TwoButtonMessageDialog(factory, title, text, buttonCaption("Yes"), buttonCaption("No"));
        break;
    case 5:
        dialog = new TwoButtonNotAgainMessageDialog(factory, title, text, buttonCaption("Yes"), buttonCaption("No"));
        break;
    case 6:
        dialog = new InputMessageDialog(factory, title, text, buttonCaption("OK"), buttonCaption("CANCEL"));
        break;
    default:
        return nullptr;
    }
    dialog->build();
    return dialog;
}

MessageDialog* MessageDialog::createWithCaptions(const WindowFactory& factory, const FastString& title,
                                                 const FastString& text, const FastString& okCaption,
                                                 const FastString& cancelCaption)
{
    MessageDialog* dialog = new TwoButtonMessageDialog(factory, title, text, okCaption, cancelCaption);
    dialog->build();
    return dialog;
}

// The text is overwritten after a cancel too, so a caller that wants to keep the old value must
// check the result first.
int MessageDialog::getText(const WindowFactory& factory, const FastString& title, const FastString& text,
                           FastString& inOut)
{
    auto* dialog = new InputMessageDialog(factory, title, text, buttonCaption("OK"), buttonCaption("CANCEL"));
    // Must come before setText: createControls disables OK, and the notification from a non-empty
    // initial text then enables it.
    dialog->build();
    // With notification, so that OK follows the initial text.
    dialog->lineEdit().setText(inOut, true);
    const int result = dialog->exec();
    inOut = dialog->lineEdit().text();
    // Destroys the field as well, so the text has to be copied out before this.
    delete dialog;
    return result;
}

// Call once, after construction. Controls are created before they are placed, and the layout is
// complete before the window is measured.
void MessageDialog::build()
{
    setStyleName("MessageDialogPanel");
    setMargins(0, 0, 0, 0);
    setAutoSize(true);
    createControls();
    placeControls();
    setClient(&_contentLayout, 0, 0, 0, 0, 0);
    _contentLayout.setAutoSize(true);
    add(&_buttonLayout, Bottom, 0, 0, 0, 0, 0);
    if (!_window)
        return;
    if (gui::GenericViewport* viewport = _window->viewport())
        viewport->rootWidget()->addChild(this);
    // Measured at the minimum width with room below, so a long text wraps there and the window
    // grows downwards.
    const math::Vec2i minimum = minimumDialogSize();
    // With a minimum of 280 by 150, a hint of 260 by 120 gives a 280 by 150 window, and a hint of
    // 280 by 210 gives 280 by 210.
    const gui::GuiVec2 hint = sizeHintFor(gui::GuiVec2(minimum.x, 4096));
    _window->setClientSize(math::Vec2i(std::max(int(hint.x), minimum.x), std::max(int(hint.y), minimum.y)), true);
    _closeRequest = util::ScopedConnection(_window->OnClose.connect([this] { done(Rejected); }));
}

int MessageDialog::exec()
{
    if (!_window)
        return Rejected;
    takeFocus();
    return _window->showModal();
}

// An unticked box writes nothing, rather than true, so a value stored earlier survives.
void MessageDialog::storeDoNotShowAgain(const FastString& key)
{
    if (!isDoNotShowAgainChecked())
        return;
    if (util::SharedPtr<GlobalConfiguration> configuration = GlobalConfiguration::Instance().lock())
        configuration->setBool("Sticky UI States", key, false, true);
}

void MessageDialog::takeFocus()
{
    setFocus();
}

// Return and Escape act like the two buttons and are consumed here; other keys go on to the
// layout. In a Yes/No dialog Return therefore means Yes.
bool MessageDialog::keyDown(gui::KeyEvent& e)
{
    if (e.key == kKeyReturn) {
        done(Accepted);
        return true;
    }
    if (e.key == kKeyEscape) {
        done(Rejected);
        return true;
    }
    return gui::FrameLayout::keyDown(e);
}

void MessageDialog::shownChanged(bool shown)
{
    gui::FrameLayout::shownChanged(shown);
    takeFocus();
}

} // namespace oru::plugin_common

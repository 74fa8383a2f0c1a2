#pragma once
// Asks once whether anonymous usage statistics may be sent. "Proceed" stays disabled until one of
// the two answers is chosen; the answer goes to "Instrumentation"/"AllowSending" of the family's
// shared configuration, and "ShowInstrumentationScreen" becomes false so the question is not asked
// again. Nothing is sent before the answer is yes. Keys: Escape answers no and proceeds, as the
// "No" row followed by "Proceed" would; Return proceeds once an answer is chosen.

#include "plugin/common/gui/splashscreen/MessageScreen.h"
#include "util/Function.h"
#include "util/SharedPtr.h"
#include "util/Signal.h"

namespace oru::gui {
class Pusher;
class RadioButton;
} // namespace oru::gui

namespace oru::plugin_common {

class ClickableLayout;
class Configuration;

class InstrumentationScreen : public MessageScreen
{
public:
    // Opens the shared configuration for writing (saved when released).
    using SharedConfigurationOpener = util::Function0<util::SharedPtr<Configuration>>;

    // The collection version is shown in the welcome line; the address is the "Learn more" page.
    static InstrumentationScreen* create(const WindowCreator& windowCreator, const text::FastString& styleName,
                                         const SharedConfigurationOpener& openSharedConfiguration,
                                         const text::FastString& collectionVersion,
                                         const text::FastString& learnMoreAddress);
    ~InstrumentationScreen() override;

    // 0 yes, 1 no; either enables "Proceed".
    void chooseAnswer(int index);
    // Stores the answer and closes; nothing while "Proceed" is disabled.
    void proceed();
    bool keyDown(gui::KeyEvent& e) override;
    // Escape and Return as above; false for other keys.
    bool answerKey(const gui::KeyEvent& e);

    gui::Pusher* proceedButton() const { return _proceedButton; }
    gui::Pusher* learnMoreButton() const { return _learnMoreButton; }
    gui::RadioButton* radioButton(int index) const { return index == 0 ? _yesButton : _noButton; }
    ClickableLayout* answerRow(int index) const { return index == 0 ? _yesRow : _noRow; }
    // Paragraphs: 0 the welcome, 1 the request, 2 where to change the answer, 3 what usage statistics are.

protected:
    InstrumentationScreen(const WindowCreator& windowCreator, const text::FastString& styleName,
                          const SharedConfigurationOpener& openSharedConfiguration,
                          const text::FastString& collectionVersion, const text::FastString& learnMoreAddress);

    void declareOwnStyleFields(StyleWidget& styleWidget) override;
    text::FastString headlineText() const override;
    text::FastString headlineFont(StyleWidget& styleWidget) const override;
    void fillContent(StyleWidget& styleWidget, gui::FrameLayout& column, gui::FrameLayout& buttons) override;
    virtual util::SharedPtr<Configuration> openSharedConfiguration();

private:
    SharedConfigurationOpener _openSharedConfiguration;
    text::FastString _collectionVersion;
    text::FastString _learnMoreAddress;
    gui::Pusher* _proceedButton = nullptr;
    gui::Pusher* _learnMoreButton = nullptr;
    gui::RadioButton* _yesButton = nullptr;
    gui::RadioButton* _noButton = nullptr;
    ClickableLayout* _yesRow = nullptr;
    ClickableLayout* _noRow = nullptr;
    // Keys that no widget of the window took (nothing has the focus before the first click).
    util::ScopedConnection _unhandledKeys;
};

} // namespace oru::plugin_common

/*
 * Asks for consent to usage statistics and stores the answer. The content is built with both
 * answers unchecked and the proceed button disabled; choosing a row sets the two radio buttons as
 * a pair and enables it. Mouse and keyboard end in the same two steps, chooseAnswer() and then
 * proceed(), which writes to the shared configuration and closes the screen. Keys arrive by two
 * routes, the screen's own keyDown() and the viewport's signal, and both lead to answerKey().
 */
#include "plugin/common/gui/splashscreen/InstrumentationScreen.h"

#include "gui/Checkbox.h"
#include "gui/Event.h"
#include "gui/GenericViewport.h"
#include "gui/Window.h"
#include "gui/Label.h"
#include "gui/Pusher.h"
#include "i18n/Translate.h"
#include "plugin/common/gui/StyleWidget.h"
#include "plugin/common/gui/splashscreen/ClickableLayout.h"
#include "plugin/common/io/Configuration.h"
#include "text/Format.h"

namespace oru::plugin_common {

using gui::FrameLayout;
using text::FastString;

namespace {

// The style fields this screen adds to the common ones. fillContent() and headlineFont() look them
// up by the same names, so a renamed field must change in both places.
const char* const UsageScreenStringFields[] = {"ProceedButtonDrawPart", "ProceedButtonStylePart", "LearnMoreStylePart",
                                               "LearnMoreDrawPart",     "RadioButtonTextPart",    "HeadlineFont",
                                               "RadioButtonFont"};

const FastString Instrumentation("Instrumentation");

constexpr int KeyReturn = 13;
constexpr int KeyEscape = 27;

} // namespace

InstrumentationScreen::InstrumentationScreen(const WindowCreator& windowCreator, const FastString& styleName,
                                             const SharedConfigurationOpener& openSharedConfiguration,
                                             const FastString& collectionVersion, const FastString& learnMoreAddress)
    : MessageScreen(windowCreator, styleName, 4),
      _openSharedConfiguration(openSharedConfiguration),
      _collectionVersion(collectionVersion),
      _learnMoreAddress(learnMoreAddress)
{
    // Without a window or viewport there is no signal to connect, and keys reach answerKey()
    // through keyDown() alone.
    if (window() && window()->viewport())
        _unhandledKeys = util::ScopedConnection(
            window()->viewport()->keyPressed.connect([this](const gui::KeyEvent& e) { answerKey(e); }));
}

InstrumentationScreen::~InstrumentationScreen() = default;

InstrumentationScreen* InstrumentationScreen::create(const WindowCreator& windowCreator, const FastString& styleName,
                                                     const SharedConfigurationOpener& openSharedConfiguration,
                                                     const FastString& collectionVersion,
                                                     const FastString& learnMoreAddress)
{
    auto* screen =
        new InstrumentationScreen(windowCreator, styleName, openSharedConfiguration, collectionVersion, learnMoreAddress);
    // Called after construction because virtual calls made from a base class constructor would not
    // reach this class's overrides.
    screen->initialize();
    return screen;
}

void InstrumentationScreen::declareOwnStyleFields(StyleWidget& styleWidget)
{
    for (const char* name : UsageScreenStringFields)
        styleWidget.addString(FastString(name));
}

FastString InstrumentationScreen::headlineText() const
{
    return tr("Improve Oru Collection");
}

FastString InstrumentationScreen::headlineFont(StyleWidget& sw) const
{
    return sw.getString(FastString("HeadlineFont"));
}

void InstrumentationScreen::fillContent(StyleWidget& sw, FrameLayout& column, FrameLayout& buttons)
{
    auto str = [&sw](const char* key) { return sw.getString(FastString(key)); };
    addParagraph(sw, column, 0, (text::FormatStream(tr("Welcome to version %*.").c_str()) % _collectionVersion).str(),
                 true);
    addParagraph(sw, column, 1,
                 tr("With this new version you can help us to improve the Oru Collection by sending "
                    "anonymous usage statistics to our team."),
                 true);
    // What is asked for, before the person answers: the report's contents and when it goes.
    addParagraph(sw, column, 3,
                 tr("Usage statistics are one short message each time the editor starts: the "
                    "product's name and version, the operating system, the host program and a "
                    "random number made on this computer. No photographs, file names or settings "
                    "are sent, and nothing at all unless you answer yes."),
                 true);
    // Index 2 is added after index 3 on purpose: the calls follow the reading order, while the
    // indexes keep the numbering listed in the header.
    addParagraph(sw, column, 2,
                 (text::FormatStream(tr("Not sure? You can always change your decision under %* > %*.").c_str()) %
                  tr("Settings") % tr("Improve the Oru Collection"))
                     .str(),
                 false);

    // The texts are only marked for translation here; tr() translates them in the loop.
    const char* answers[2] = {
        i18n::translatable(
            "Yes, I want to help to improve this product by sending anonymous usage statistics to Ferrow."),
        i18n::translatable("No, I don't want to send my usage statistics.")};
    gui::RadioButton** radios[2] = {&_yesButton, &_noButton};
    ClickableLayout** rows[2] = {&_yesRow, &_noRow};
    for (int i = 0; i < 2; ++i) {
        auto* row = new ClickableLayout(FastString("InstrumentationAnswerRow"));
        row->setAutoSize(true);
        auto* radio = new gui::RadioButton(FastString(), FastString("InstrumentationScreenRadioButton"));
        radio->setAutoSize(false);
        radio->resize(gui::GuiVec2(18, 17));
        radio->setMinimumSize(gui::GuiVec2(18, 17));
        // Neither answer is preselected, so the user has to make a choice.
        radio->setChecked(false, true);
        row->addOwned(radio, FrameLayout::Left, 0, 24, 0, 0, 5);
        row->addOwned(wrappedText(tr(answers[i]), str("RadioButtonTextPart"), str("RadioButtonFont")),
                      FrameLayout::Fill, 0, 0, 0, 0, 5);
        if (i == 0)
            column.addOwned(row, FrameLayout::Top, 0, 0, 28, 5, 1);
        else
            column.addOwned(row, FrameLayout::Top, 0, 0, 0, 0, 1);
        // The row's covering pusher takes the click, so the radio button only displays the state
        // that chooseAnswer() sets. The index is captured by value because the loop variable is
        // gone when the click comes.
        keepConnection(row->connectClicked([this, i](const int&) { chooseAnswer(i); }));
        *radios[i] = radio;
        *rows[i] = row;
    }

    _learnMoreButton = addButton(buttons, tr("Learn more about usage statistics ..."), str("LearnMoreDrawPart"),
                                 str("LearnMoreStylePart"), FrameLayout::Left, 0, 9,
                                 [this] { openLink(_learnMoreAddress); });
    // The final false matches the rule that Proceed starts disabled; chooseAnswer() is what
    // enables it.
    _proceedButton = addButton(buttons, tr("Proceed"), str("ProceedButtonDrawPart"), str("ProceedButtonStylePart"),
                               FrameLayout::Right, 10, 0, [this] { proceed(); }, false);
}

void InstrumentationScreen::chooseAnswer(int index)
{
    // The buttons are null until fillContent() has run, and a choice made before that is ignored.
    // Afterwards 0 means yes and every other index means no.
    if (!_yesButton || !_noButton)
        return;
    _yesButton->setChecked(index == 0, true);
    _noButton->setChecked(index != 0, true);
    _proceedButton->setEnabled(true);
}

void InstrumentationScreen::proceed()
{
    // Nothing is stored before the user answered.
    if (!_proceedButton || !_proceedButton->isEnabled())
        return;
    // The yes button alone decides, since chooseAnswer() keeps the two opposite.
    const bool allow = _yesButton->isChecked();
    // If no configuration can be opened, neither value is written but the screen still closes. The
    // pointer lives only inside this block, so this reference is released before close().
    if (util::SharedPtr<Configuration> shared = openSharedConfiguration()) {
        shared->setBool(Instrumentation, FastString("AllowSending"), allow, true);
        shared->setBool(Instrumentation, FastString("ShowInstrumentationScreen"), false, true);
    }
    close();
}

bool InstrumentationScreen::keyDown(gui::KeyEvent& e)
{
    // Escape and Return are tried here first; the base class sees a key only when answerKey() did
    // not use it.
    return answerKey(e) || MessageScreen::keyDown(e);
}

bool InstrumentationScreen::answerKey(const gui::KeyEvent& e)
{
    // A key with any modifier held is left alone, so Return together with a modifier does not
    // proceed.
    if (e.modifiers != 0)
        return false;
    // Escape declines: the editor never waits on a question the person wants to skip, and
    // skipping sends nothing.
    if (e.key == KeyEscape) {
        // The choice must come first because proceed() does nothing while its button is disabled.
        // It also replaces an earlier choice: yes followed by Escape stores AllowSending as false.
        chooseAnswer(1);
        proceed();
        return true;
    }
    // Return before an answer was chosen falls through to false, leaving the key to other
    // handlers.
    if (e.key == KeyReturn && _proceedButton && _proceedButton->isEnabled()) {
        proceed();
        return true;
    }
    return false;
}

util::SharedPtr<Configuration> InstrumentationScreen::openSharedConfiguration()
{
    // An empty opener yields a null pointer, which proceed() treats as nowhere to store the
    // answer.
    return _openSharedConfiguration.empty() ? util::SharedPtr<Configuration>() : _openSharedConfiguration();
}

} // namespace oru::plugin_common

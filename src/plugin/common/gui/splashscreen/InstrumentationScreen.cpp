#include "plugin/common/gui/splashscreen/InstrumentationScreen.h"

#include "assert/Assert.h"
#include "gui/Checkbox.h"
#include "gui/Label.h"
#include "gui/Pusher.h"
#include "gui/Window.h"
#include "i18n/Translate.h"
#include "plugin/common/gui/StyleWidget.h"
#include "plugin/common/gui/helpsystem/OpenWebHelp.h"
#include "plugin/common/gui/splashscreen/ClickableLayout.h"
#include "plugin/common/io/Configuration.h"
#include "text/Format.h"

namespace oru::plugin_common {

using gui::FrameLayout;
using text::FastString;

namespace {

const char* const StringFields[] = {"ProceedButtonDrawPart", "ProceedButtonStylePart", "LearnMoreStylePart",
                                    "BackgroundPart",        "LogoPart",               "HeadlineTextPart",
                                    "MainTextPart",          "LearnMoreDrawPart",      "RadioButtonTextPart",
                                    "HeadlineFont",          "MainTextFont",           "RadioButtonFont"};
const char* const MarginsFields[] = {"BackgroundShadowMargins", "DialogMargins"};
const char* const MetricFields[] = {"TotalWidth", "TotalHeigth", "LogoWidth", "LogoHeight"};

const FastString Instrumentation("Instrumentation");

FastString tr(const char* text)
{
    return i18n::translate(FastString(text));
}

void setInnerMargins(FrameLayout* layout, const gui::Margins& m)
{
    layout->setMargins(static_cast<int>(m.left), static_cast<int>(m.right), static_cast<int>(m.top),
                       static_cast<int>(m.bottom));
}

gui::Label* wrappedText(const FastString& text, const FastString& part, const FastString& font)
{
    auto* label = new gui::Label;
    label->setCaption(text);
    label->setWrapMode(2);
    label->setStyleName(part);
    label->setFontStyle(font);
    return label;
}

} // namespace

InstrumentationScreen::InstrumentationScreen(const WindowCreator& windowCreator, const FastString& styleName,
                                             const SharedConfigurationOpener& openSharedConfiguration,
                                             const FastString& collectionVersion, const FastString& learnMoreAddress)
    : ModalScreen(windowCreator, FastString(), styleName),
      _openSharedConfiguration(openSharedConfiguration),
      _collectionVersion(collectionVersion),
      _learnMoreAddress(learnMoreAddress)
{
}

InstrumentationScreen::~InstrumentationScreen()
{
    _connections.clear();
}

InstrumentationScreen* InstrumentationScreen::create(const WindowCreator& windowCreator, const FastString& styleName,
                                                     const SharedConfigurationOpener& openSharedConfiguration,
                                                     const FastString& collectionVersion,
                                                     const FastString& learnMoreAddress)
{
    auto* screen =
        new InstrumentationScreen(windowCreator, styleName, openSharedConfiguration, collectionVersion, learnMoreAddress);
    screen->initialize();
    return screen;
}

void InstrumentationScreen::declareStyleFields(StyleWidget& styleWidget)
{
    for (const char* name : StringFields)
        styleWidget.addString(FastString(name));
    for (const char* name : MarginsFields)
        styleWidget.addMargins(FastString(name));
    for (const char* name : MetricFields)
        styleWidget.addMetric(FastString(name));
}

void InstrumentationScreen::readStyleValues(StyleWidget& styleWidget)
{
    _totalWidth = static_cast<int>(styleWidget.getMetric(FastString("TotalWidth")));
    _totalHeight = static_cast<int>(styleWidget.getMetric(FastString("TotalHeigth")));
}

void InstrumentationScreen::configureWindow(gui::Window& window)
{
    window.setSize(math::Vec2i(_totalWidth, _totalHeight), true);
}

gui::Widget* InstrumentationScreen::createContent(StyleWidget& sw)
{
    _connections.clear();
    auto str = [&sw](const char* key) { return sw.getString(FastString(key)); };
    const FastString mainPart = str("MainTextPart"), mainFont = str("MainTextFont");

    auto* background = new FrameLayout;
    background->setAutoSize(true);
    setInnerMargins(background, sw.getMargins(FastString("BackgroundShadowMargins")));
    background->setStyleName(str("BackgroundPart"));

    auto* dialog = new FrameLayout;
    dialog->setAutoSize(true);
    setInnerMargins(dialog, sw.getMargins(FastString("DialogMargins")));
    background->addOwned(dialog, FrameLayout::Fill);

    auto* logo = new gui::Widget(false, false);
    logo->setAutoSize(false);
    logo->setStyleName(str("LogoPart"));
    const gui::GuiVec2 logoSize(sw.getMetric(FastString("LogoWidth")), sw.getMetric(FastString("LogoHeight")));
    logo->resize(logoSize);
    logo->setMinimumSize(logoSize);
    logo->setMaximumSize(logoSize);
    dialog->addOwned(logo, FrameLayout::Top, 0, 0, 0, 24, 7);

    _headline = new gui::Label;
    _headline->setCaption(tr("Improve Oru Collection"));
    _headline->setStyleName(str("HeadlineTextPart"));
    _headline->setFontStyle(str("HeadlineFont"));
    dialog->addOwned(_headline, FrameLayout::Top);

    auto* column = new FrameLayout;
    column->setAutoSize(true);
    column->setMargins(44, 0, 35, 40);
    dialog->addOwned(column, FrameLayout::Top);

    auto* buttons = new FrameLayout;
    buttons->setAutoSize(true);
    dialog->addOwned(buttons, FrameLayout::Bottom);

    _paragraphs[0] =
        wrappedText((text::FormatStream(tr("Welcome to version %*.").c_str()) % _collectionVersion).str(), mainPart,
                    mainFont);
    column->addOwned(_paragraphs[0], FrameLayout::Top, 0, 0, 0, 12, 1);
    _paragraphs[1] = wrappedText(tr("With this new version you can help us to improve the Oru Collection by sending "
                                    "anonymous usage statistics to our team."),
                                 mainPart, mainFont);
    column->addOwned(_paragraphs[1], FrameLayout::Top, 0, 0, 0, 12, 1);
    // What is asked for, before the person answers: the report's contents and when it goes.
    _paragraphs[3] =
        wrappedText(tr("Usage statistics are one short message each time the editor starts: the "
                       "product's name and version, the operating system, the host program and a "
                       "random number made on this computer. No photographs, file names or settings "
                       "are sent, and nothing at all unless you answer yes."),
                    mainPart, mainFont);
    column->addOwned(_paragraphs[3], FrameLayout::Top, 0, 0, 0, 12, 1);
    _paragraphs[2] = wrappedText((text::FormatStream(tr("Not sure? You can always change your decision under %* > %*.")
                                                         .c_str()) %
                                  tr("Settings") % tr("Improve the Oru Collection"))
                                     .str(),
                                 mainPart, mainFont);
    column->addOwned(_paragraphs[2], FrameLayout::Top);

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
        radio->setChecked(false, true);
        row->addOwned(radio, FrameLayout::Left, 0, 24, 0, 0, 5);
        row->addOwned(wrappedText(tr(answers[i]), str("RadioButtonTextPart"), str("RadioButtonFont")),
                      FrameLayout::Fill, 0, 0, 0, 0, 5);
        if (i == 0)
            column->addOwned(row, FrameLayout::Top, 0, 0, 28, 5, 1);
        else
            column->addOwned(row, FrameLayout::Top, 0, 0, 0, 0, 1);
        _connections.emplace_back(row->connectClicked([this, i](const int&) { chooseAnswer(i); }));
        *radios[i] = radio;
        *rows[i] = row;
    }

    _learnMoreButton = new gui::Pusher(tr("Learn more about usage statistics ..."), str("LearnMoreDrawPart"),
                                       str("LearnMoreStylePart"), false);
    _learnMoreButton->setAutoSize(true);
    buttons->addOwned(_learnMoreButton, FrameLayout::Left, 0, 0, 0, 0, 9);
    _connections.emplace_back(
        _learnMoreButton->OnClick.connect([this](const int&) { openLink(_learnMoreAddress); }));

    _proceedButton =
        new gui::Pusher(tr("Proceed"), str("ProceedButtonDrawPart"), str("ProceedButtonStylePart"), false);
    _proceedButton->setAutoSize(true);
    _proceedButton->setEnabled(false);
    buttons->addOwned(_proceedButton, FrameLayout::Right, 10, 0, 0, 0, 0);
    _connections.emplace_back(_proceedButton->OnClick.connect([this](const int&) { proceed(); }));
    return background;
}

void InstrumentationScreen::chooseAnswer(int index)
{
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
    const bool allow = _yesButton->isChecked();
    if (util::SharedPtr<Configuration> shared = openSharedConfiguration()) {
        shared->setBool(Instrumentation, FastString("AllowSending"), allow, true);
        shared->setBool(Instrumentation, FastString("ShowInstrumentationScreen"), false, true);
    }
    close();
}

void InstrumentationScreen::openLink(const FastString& address)
{
    openWebAddress(address);
}

util::SharedPtr<Configuration> InstrumentationScreen::openSharedConfiguration()
{
    return _openSharedConfiguration.empty() ? util::SharedPtr<Configuration>() : _openSharedConfiguration();
}

} // namespace oru::plugin_common

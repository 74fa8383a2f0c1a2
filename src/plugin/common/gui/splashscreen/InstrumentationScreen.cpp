#include "plugin/common/gui/splashscreen/InstrumentationScreen.h"

#include "plugin/common/io/Configuration.h"

namespace oru::plugin_common {

using text::FastString;

InstrumentationScreen::InstrumentationScreen(const WindowCreator& windowCreator, const FastString& styleName,
                                             const SharedConfigurationOpener& openSharedConfiguration,
                                             const FastString& collectionVersion, const FastString& learnMoreAddress)
    : ModalScreen(windowCreator, FastString(), styleName),
      _openSharedConfiguration(openSharedConfiguration),
      _collectionVersion(collectionVersion),
      _learnMoreAddress(learnMoreAddress)
{
}

InstrumentationScreen::~InstrumentationScreen() = default;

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

void InstrumentationScreen::chooseAnswer(int) {}
void InstrumentationScreen::proceed() {}

gui::Widget* InstrumentationScreen::createContent(StyleWidget& styleWidget)
{
    return ModalScreen::createContent(styleWidget);
}

void InstrumentationScreen::declareStyleFields(StyleWidget&) {}
void InstrumentationScreen::configureWindow(gui::Window&) {}
void InstrumentationScreen::readStyleValues(StyleWidget&) {}
void InstrumentationScreen::openLink(const FastString&) {}

util::SharedPtr<Configuration> InstrumentationScreen::openSharedConfiguration()
{
    return _openSharedConfiguration.empty() ? util::SharedPtr<Configuration>() : _openSharedConfiguration();
}

} // namespace oru::plugin_common

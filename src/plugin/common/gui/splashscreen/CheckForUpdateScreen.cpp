#include "plugin/common/gui/splashscreen/CheckForUpdateScreen.h"

#include "assert/Assert.h"
#include "debug/Log.h"
#include "gui/Label.h"
#include "gui/Pusher.h"
#include "gui/Window.h"
#include "i18n/Translate.h"
#include "plugin/common/gui/StyleWidget.h"
#include "plugin/common/gui/helpsystem/OpenWebHelp.h"
#include "text/Format.h"

#include <cctype>

namespace oru::plugin_common {

using gui::FrameLayout;
using text::FastString;

namespace {

const char* const StringFields[] = {"ButtonDrawPart",   "ButtonStylePart", "BackgroundPart", "LogoPart",
                                    "HeadlineTextPart", "MainTextPart",    "MainTextFont"};
const char* const MarginsFields[] = {"BackgroundShadowMargins", "DialogMargins"};
const char* const MetricFields[] = {"TotalWidth", "TotalHeigth", "LogoWidth", "LogoHeight"};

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

// Enabled itself and in every ancestor: a click on a button of a disabled screen does nothing.
bool enabledWithAncestors(const gui::Widget* widget)
{
    for (; widget; widget = widget->parent())
        if (!widget->isEnabled())
            return false;
    return true;
}

} // namespace

CheckForUpdateScreen::CheckForUpdateScreen(const WindowCreator& windowCreator, const FastString& styleName,
                                           const std::string& newVersion, const std::string& downloadURL,
                                           const LinkOpener& opener)
    : ModalScreen(windowCreator, FastString(), styleName),
      _newVersion(newVersion),
      _downloadURL(downloadURL),
      _opener(opener)
{
}

CheckForUpdateScreen::~CheckForUpdateScreen()
{
    _connections.clear();
}

CheckForUpdateScreen* CheckForUpdateScreen::create(const WindowCreator& windowCreator, const FastString& styleName,
                                                   const std::string& newVersion, const std::string& downloadURL,
                                                   const LinkOpener& opener)
{
    auto* screen = new CheckForUpdateScreen(windowCreator, styleName, newVersion, downloadURL, opener);
    screen->initialize();
    return screen;
}

bool CheckForUpdateScreen::isSafeDownloadAddress(const std::string& address)
{
    if (address.size() <= 8)
        return false;
    std::string scheme = address.substr(0, 8);
    for (char& c : scheme)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (scheme != "https://")
        return false;
    // A host must follow, and nothing in the text may be a control character or a blank, which a
    // program receiving the text could read as the end of the address.
    const char first = address[8];
    if (first == '/' || first == '?' || first == '#' || first == '@' || first == ':')
        return false;
    for (unsigned char c : address)
        if (c <= ' ' || c == 0x7F)
            return false;
    return true;
}

void CheckForUpdateScreen::declareStyleFields(StyleWidget& styleWidget)
{
    for (const char* name : StringFields)
        styleWidget.addString(FastString(name));
    for (const char* name : MarginsFields)
        styleWidget.addMargins(FastString(name));
    for (const char* name : MetricFields)
        styleWidget.addMetric(FastString(name));
}

void CheckForUpdateScreen::readStyleValues(StyleWidget& styleWidget)
{
    _totalWidth = static_cast<int>(styleWidget.getMetric(FastString("TotalWidth")));
    _totalHeight = static_cast<int>(styleWidget.getMetric(FastString("TotalHeigth")));
}

void CheckForUpdateScreen::configureWindow(gui::Window& window)
{
    window.setSize(math::Vec2i(_totalWidth, _totalHeight), true);
}

gui::Widget* CheckForUpdateScreen::createContent(StyleWidget& sw)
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
    _headline->setCaption(tr("Oru Collection - Update available"));
    _headline->setStyleName(str("HeadlineTextPart"));
    _headline->setFontStyle(FastString());
    dialog->addOwned(_headline, FrameLayout::Top);

    auto* column = new FrameLayout;
    column->setAutoSize(true);
    column->setMargins(44, 0, 35, 40);
    dialog->addOwned(column, FrameLayout::Top);

    auto* buttons = new FrameLayout;
    buttons->setAutoSize(true);
    dialog->addOwned(buttons, FrameLayout::Bottom);

    // The version is put in after translating, so it is never translated itself.
    _paragraphs[0] = wrappedText(
        (text::FormatStream(tr("New version available (Build %*)").c_str()) % FastString(_newVersion)).str(),
        mainPart, mainFont);
    column->addOwned(_paragraphs[0], FrameLayout::Top, 0, 0, 0, 12, 1);
    _paragraphs[1] = wrappedText(tr("Would you like to download this new version now?"), mainPart, mainFont);
    column->addOwned(_paragraphs[1], FrameLayout::Top, 0, 0, 0, 12, 1);
    column->addOwned(new gui::Label, FrameLayout::Top);

    _installButton = new gui::Pusher(tr("Install now"), str("ButtonDrawPart"), str("ButtonStylePart"), false);
    _installButton->setAutoSize(true);
    buttons->addOwned(_installButton, FrameLayout::Right, 10, 0, 0, 0, 0);
    _connections.emplace_back(_installButton->OnClick.connect([this](const int&) { installNow(); }));

    _laterButton = new gui::Pusher(tr("Later"), str("ButtonDrawPart"), str("ButtonStylePart"), false);
    _laterButton->setAutoSize(true);
    buttons->addOwned(_laterButton, FrameLayout::Right, 10, 0, 0, 0, 0);
    _connections.emplace_back(_laterButton->OnClick.connect([this](const int&) { later(); }));
    return background;
}

void CheckForUpdateScreen::installNow()
{
    if (!enabledWithAncestors(_installButton))
        return;
    openLink(FastString(_downloadURL));
    close();
}

void CheckForUpdateScreen::later()
{
    if (!enabledWithAncestors(_laterButton))
        return;
    close();
}

void CheckForUpdateScreen::openLink(const FastString& address)
{
    // The address came from the network: a file, a program or another scheme is never opened.
    if (!isSafeDownloadAddress(address.toStdString())) {
        ORU_LOG(debug::LogWarning, "Ignoring a download address that is not an https address: '%*'") % address;
        return;
    }
    if (!_opener.empty())
        _opener(address);
    else
        openWebAddress(address);
}

} // namespace oru::plugin_common

/*
 * Fills in the hooks ModalScreen calls, so a screen built on it has to supply just its headline,
 * style fields, paragraphs and buttons. The style fields are declared once at initialisation; each
 * style change then reads the window size, builds a fresh widget tree through createContent() and
 * fillContent(), and last titles and sizes the window. The tree owns the widgets, while the class
 * keeps plain pointers to the labels and holds the click connections. Those pointers and
 * connections are good only until the next build.
 */
#include "plugin/common/gui/splashscreen/MessageScreen.h"

#include "gui/Label.h"
#include "gui/Pusher.h"
#include "gui/Window.h"
#include "i18n/Translate.h"
#include "plugin/common/gui/StyleWidget.h"
#include "plugin/common/gui/helpsystem/OpenWebHelp.h"

namespace oru::plugin_common {

using gui::FrameLayout;
using text::FastString;

namespace {

const char* const MessageScreenStringFields[] = {"BackgroundPart", "LogoPart", "HeadlineTextPart", "MainTextPart",
                                                 "MainTextFont"};
const char* const MessageScreenMarginsFields[] = {"BackgroundShadowMargins", "DialogMargins"};
// "TotalHeigth" is the style sheets' spelling.
const char* const MessageScreenMetricFields[] = {"TotalWidth", "TotalHeigth", "LogoWidth", "LogoHeight"};

void setMessageScreenMargins(FrameLayout* layout, const gui::Margins& m)
{
    layout->setMargins(static_cast<int>(m.left), static_cast<int>(m.right), static_cast<int>(m.top),
                       static_cast<int>(m.bottom));
}

} // namespace

// The base gets an empty title because headlineText() belongs to the derived class and can't be
// called yet; configureWindow() sets it later. The paragraph slots start as null, and
// paragraphCount fixes which indices addParagraph() and paragraph() may use.
MessageScreen::MessageScreen(const WindowCreator& windowCreator, const FastString& styleName, int paragraphCount)
    : ModalScreen(windowCreator, FastString(), styleName), _paragraphs(size_t(paragraphCount), nullptr)
{
}

MessageScreen::~MessageScreen()
{
    _connections.clear();
}

FastString MessageScreen::tr(const char* text)
{
    return i18n::translate(FastString(text));
}

gui::Label* MessageScreen::wrappedText(const FastString& text, const FastString& part, const FastString& font)
{
    auto* label = new gui::Label;
    label->setCaption(text);
    label->setWrapMode(2);
    label->setStyleName(part);
    label->setFontStyle(font);
    return label;
}

void MessageScreen::declareStyleFields(StyleWidget& styleWidget)
{
    // readStyleValues(), createContent() and addParagraph() look the fields up by the same names,
    // so a renamed field must change in both places.
    for (const char* name : MessageScreenStringFields)
        styleWidget.addString(FastString(name));
    for (const char* name : MessageScreenMarginsFields)
        styleWidget.addMargins(FastString(name));
    for (const char* name : MessageScreenMetricFields)
        styleWidget.addMetric(FastString(name));
    declareOwnStyleFields(styleWidget);
}

void MessageScreen::readStyleValues(StyleWidget& styleWidget)
{
    _totalWidth = static_cast<int>(styleWidget.getMetric(FastString("TotalWidth")));
    _totalHeight = static_cast<int>(styleWidget.getMetric(FastString("TotalHeigth")));
}

void MessageScreen::configureWindow(gui::Window& window)
{
    // The headline names the window, as the other dialogs' titles name theirs.
    window.setTitle(headlineText());
    // placeWindow() runs right after this and centres by the window's size, so the size has to be
    // set here.
    window.setSize(math::Vec2i(_totalWidth, _totalHeight), true);
}

FastString MessageScreen::headlineFont(StyleWidget&) const
{
    return FastString();
}

gui::Widget* MessageScreen::createContent(StyleWidget& sw)
{
    // ModalScreen still holds the old content while the new one is built, so the old pushers'
    // clicks are disconnected first. Without this the list would grow with each style reload.
    _connections.clear();
    auto str = [&sw](const char* key) { return sw.getString(FastString(key)); };

    auto* background = new FrameLayout;
    background->setAutoSize(true);
    setMessageScreenMargins(background, sw.getMargins(FastString("BackgroundShadowMargins")));
    background->setStyleName(str("BackgroundPart"));

    auto* dialog = new FrameLayout;
    dialog->setAutoSize(true);
    setMessageScreenMargins(dialog, sw.getMargins(FastString("DialogMargins")));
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
    _headline->setCaption(headlineText());
    _headline->setStyleName(str("HeadlineTextPart"));
    _headline->setFontStyle(headlineFont(sw));
    dialog->addOwned(_headline, FrameLayout::Top);

    auto* column = new FrameLayout;
    column->setAutoSize(true);
    // In the order left, right, top, bottom: 44 to the left, none to the right, 35 above and 40
    // below the paragraphs.
    column->setMargins(44, 0, 35, 40);
    dialog->addOwned(column, FrameLayout::Top);

    auto* buttons = new FrameLayout;
    buttons->setAutoSize(true);
    dialog->addOwned(buttons, FrameLayout::Bottom);

    // The derived screen must add each of its paragraphs again on every call, since the earlier
    // labels go with the old content.
    fillContent(sw, *column, *buttons);
    return background;
}

gui::Label* MessageScreen::addParagraph(StyleWidget& sw, FrameLayout& column, int index, const FastString& text,
                                        bool spaced)
{
    gui::Label* label =
        wrappedText(text, sw.getString(FastString("MainTextPart")), sw.getString(FastString("MainTextFont")));
    if (spaced)
        column.addOwned(label, FrameLayout::Top, 0, 0, 0, 12, 1);
    else
        column.addOwned(label, FrameLayout::Top);
    // The caller keeps index within 0 to paragraphCount - 1. If an index is used twice, both
    // labels stay in the column and paragraph() returns the later one.
    _paragraphs[size_t(index)] = label;
    return label;
}

gui::Pusher* MessageScreen::addButton(FrameLayout& row, const FastString& caption, const FastString& drawPart,
                                      const FastString& stylePart, std::int32_t side, int leftSpace, int align,
                                      const util::Function0<void>& onClick, bool enabled)
{
    auto* button = new gui::Pusher(caption, drawPart, stylePart, false);
    button->setAutoSize(true);
    if (!enabled)
        button->setEnabled(false);
    row.addOwned(button, side, leftSpace, 0, 0, 0, align);
    // The lambda holds its own copy of onClick, so the caller's function object may be a
    // temporary; the signal's int is dropped.
    keepConnection(button->OnClick.connect([onClick](const int&) { onClick(); }));
    return button;
}

void MessageScreen::keepConnection(util::ScopedConnection connection)
{
    _connections.push_back(std::move(connection));
}

void MessageScreen::openLink(const FastString& address)
{
    openWebAddress(address);
}

} // namespace oru::plugin_common

#include "plugin/common/gui/SimpleHTMLView.h"

#include "assert/Assert.h"
#include "debug/Log.h"
#include "gui/Event.h"
#include "gui/Font.h"
#include "gui/FontManager.h"
#include "gui/FrameLayout.h"
#include "gui/Label.h"
#include "gui/OpenUrl.h"
#include "gui/TextLayout.h"
#include "plugin/common/gui/Clickable.h"
#include "plugin/common/gui/SimpleHTMLStyle.h"
#include "xml/XmlDocument.h"
#include "xml/XmlException.h"

#include <exception>
#include <string>

namespace oru::plugin_common {

using text::FastString;

namespace {

// Canvas alignment of every row: left and top.
constexpr unsigned RowAlignment = 5;
constexpr std::uint32_t CursorArrow = 0;
constexpr std::uint32_t CursorPointingHand = 6;

SimpleHTMLView::LinkOpener& linkOpener()
{
    static SimpleHTMLView::LinkOpener opener;
    return opener;
}

class ClickableLabel : public gui::Label, public Clickable
{
public:
    ClickableLabel() : gui::Label(FastString("Default"), gui::ColorRGBAf{0.0f, 0.0f, 0.0f, 1.0f}, RowAlignment, false, true)
    {
    }
    bool acceptsMouse() const override { return true; }
    bool mouseDown(gui::MouseButtonEvent& e) override { return handleButtonDown(e); }
    bool mouseUp(gui::MouseButtonEvent& e) override { return handleButtonUp(e); }
    gui::GuiRect clickableArea() const override
    {
        return gui::GuiRect(gui::GuiVec2(0.0, 0.0), gui::GuiVec2(width(), height()));
    }
};

class LinkLabel : public ClickableLabel
{
public:
    ~LinkLabel() override
    {
        _normalFont.reset();
        _hoverFont.reset();
    }

    void setLook(const gui::Font::Ref& normalFont, const gui::ColorRGBAf& normalColour, const gui::Font::Ref& hoverFont,
                 const gui::ColorRGBAf& hoverColour)
    {
        _normalFont = normalFont;
        _normalColour = normalColour;
        _hoverFont = hoverFont;
        _hoverColour = hoverColour;
        setFont(_normalFont);
        setTextColor(_normalColour);
    }

    void mouseEnter(gui::MouseEvent& e) override
    {
        ClickableLabel::mouseEnter(e);
        setTextColor(_hoverColour);
        setFont(_hoverFont);
        setCursor(CursorPointingHand);
    }
    void mouseLeave() override
    {
        ClickableLabel::mouseLeave();
        setTextColor(_normalColour);
        setFont(_normalFont);
        setCursor(CursorArrow);
    }

private:
    gui::Font::Ref _normalFont;
    gui::ColorRGBAf _normalColour{0.0f, 0.0f, 0.0f, 1.0f};
    gui::Font::Ref _hoverFont;
    gui::ColorRGBAf _hoverColour{0.0f, 0.0f, 0.0f, 1.0f};
};

gui::Font::Ref rowFont(const SimpleHTMLStyle& style)
{
    gui::FontManager* manager = gui::fontManager();
    if (!manager)
        return gui::Font::Ref();
    return manager->getFont(style.fontFamily, style.fontSize, std::uint32_t(style.fontFlags & 7), 0, 0.0f, FastString());
}

xml::XmlDocument::NodeIterator findBody(const xml::XmlDocument::NodeIterator& node)
{
    for (auto child = node.firstChild(); child.valid(); ++child) {
        if (child.name().toUpper() == "BODY")
            return child;
        auto found = findBody(child);
        if (found.valid())
            return found;
    }
    return xml::XmlDocument::NodeIterator();
}

struct Builder
{
    gui::FrameLayout& layout;
    SimpleHTMLStyleMap styles;

    SimpleHTMLStyle ownStyle(const xml::XmlDocument::NodeIterator& element) const
    {
        const auto it = styles.find(element.name().toUpper());
        SimpleHTMLStyle own = it == styles.end() ? SimpleHTMLStyle() : it->second;
        own.merge(classStyle(classAttribute(element), styles), true);
        return own;
    }

    void children(const xml::XmlDocument::NodeIterator& node, const SimpleHTMLStyle& inherited)
    {
        for (auto child = node.firstChild(); child.valid(); ++child) {
            const FastString name = child.name();
            if (name.toUpper() == "HEAD")
                continue;
            if (!child.firstChild().valid()) {
                row(child, inherited);
                continue;
            }
            SimpleHTMLStyle combined = inherited;
            combined.merge(ownStyle(child), false);
            ORU_LOG(debug::LogDebug, "push: %*") % name;
            children(child, combined);
            ORU_LOG(debug::LogDebug, "pop: %*") % name;
        }
    }

    void row(const xml::XmlDocument::NodeIterator& leaf, const SimpleHTMLStyle& inherited)
    {
        // A text node's name is empty; an empty element shows as an empty row.
        const FastString text = leaf.name().empty() ? leaf.value() : FastString();
        ORU_LOG(debug::LogDebug, "Child value: %*") % text;
        SimpleHTMLStyle style = inherited;
        style.applyDefaults();
        const gui::Font::Ref font = rowFont(style);
        const xml::XmlDocument::NodeIterator parent = leaf.parent();
        gui::Label* label = nullptr;
        if (parent.valid() && parent.name().toUpper() == "A") {
            const xml::AttributeIterator href = parent.attribute(FastString("href"));
            const FastString address = href.valid() ? href.value() : FastString();
            auto* link = new LinkLabel;
            link->setLook(font, style.color, rowFont(style), style.color);
            link->setToolTip(address);
            link->setCaption(text);
            link->setWrapMode(gui::WrapWord);
            if (font) {
                const gui::GuiRect extent = font->boundingBox(text);
                link->setMaximumSize(gui::GuiVec2(extent.width(), extent.height()));
            }
            link->clicked.connect([address] { SimpleHTMLView::openLink(address); });
            label = link;
        } else {
            auto* plain = new gui::Label(FastString("Default"), style.color, RowAlignment);
            if (font)
                plain->setFont(font);
            plain->setCaption(text);
            plain->setWrapMode(gui::WrapWord);
            if (style.height != SimpleHTMLStyle::Unset)
                plain->setMinimumSize(gui::GuiVec2(20.0, double(style.height)));
            label = plain;
        }
        layout.addOwned(label, gui::FrameLayout::Top, style.paddingLeft, style.paddingRight, style.paddingTop,
                        style.paddingBottom, 0);
    }
};

} // namespace

SimpleHTMLView::SimpleHTMLView()
    : gui::ScrollArea(false, true, "ScrollBarLight", "VScrollBarBTDown", "VScrollBarBTUp", "VScrollBarBTBack",
                      "QySettingsDialogVerticalScrollBarThumbDrawPart", "QySettingsDialogVerticalScrollBarBackgroundPart",
                      "HScrollBarButtonRight", "HScrollBarButtonLeft", "HScrollBarBack", "HScrollBarThumb",
                      "HScrollBarBackground")
{
    setAutoSize(true);
    setStretchClient(true, false);
}

SimpleHTMLView::~SimpleHTMLView() = default;

bool SimpleHTMLView::setText(const FastString& text)
{
    if (text == _text)
        return true;
    _text = text;
    return rebuild();
}

bool SimpleHTMLView::rebuild()
{
    auto* layout = new gui::FrameLayout;
    bool built = false;
    try {
        built = buildDocument(layout, preprocessHtml(_text));
    } catch (const std::exception& e) {
        // A document without a body, or one the XML layer cannot walk: the old content stays.
        ORU_LOG(debug::LogWarning, "Could not show the formatted text: %*") % e.what();
        built = false;
    }
    if (!built) {
        delete layout;
        return false;
    }
    setOwnedClient(layout);
    setScrollPosition(gui::GuiVec2(0.0, 0.0));
    _content = layout;
    layout->setStyleName(FastString("BackgroundColorLight"));
    layout->setAutoSize(true);
    return true;
}

bool SimpleHTMLView::buildDocument(gui::FrameLayout* layout, const FastString& text)
{
    const xml::XmlDocument document = xml::XmlDocument::fromString(text);
    if (document.empty()) {
        ORU_LOG(debug::LogWarning, "Could not load configuration XML file!");
        return false;
    }
    const xml::XmlDocument::NodeIterator root = document.root();
    Builder builder{*layout, defaultTagStyles()};
    for (const auto& [key, rule] : parseHeadStyles(root))
        builder.styles[key] = rule;
    const xml::XmlDocument::NodeIterator body = findBody(root);
    ORU_ASSERT(body != xml::XmlDocument::NodeIterator());
    if (!body.valid())
        return false;
    SimpleHTMLStyle style = builder.ownStyle(body);
    style.applyDefaults();
    layout->setMargins(style.paddingLeft, style.paddingRight, style.paddingTop, style.paddingBottom);
    layout->setSpacing(0, 0);
    style.paddingLeft = style.paddingRight = style.paddingTop = style.paddingBottom = 0;
    builder.children(body, style);
    return true;
}

void SimpleHTMLView::setLinkOpener(const LinkOpener& opener)
{
    linkOpener() = opener;
}

bool SimpleHTMLView::isOpenableAddress(const FastString& address)
{
    const std::string s = address.toStdString();
    for (const char* scheme : {"http://", "https://"}) {
        const std::string prefix(scheme);
        if (s.size() <= prefix.size())
            continue;
        bool same = true;
        for (size_t i = 0; i < prefix.size(); ++i)
            same = same && std::tolower(static_cast<unsigned char>(s[i])) == prefix[i];
        if (!same)
            continue;
        // A host must follow, and nothing that a terminal or shell would read as control text.
        const char first = s[prefix.size()];
        if (first == '/' || first == '?' || first == '#')
            return false;
        for (unsigned char c : s)
            if (c < 0x21 || c == 0x7f)
                return false;
        return true;
    }
    return false;
}

bool SimpleHTMLView::openLink(const FastString& address)
{
    if (!isOpenableAddress(address)) {
        ORU_LOG(debug::LogWarning, "Link not opened, only http and https addresses are: '%*'") % address;
        return false;
    }
    if (linkOpener())
        return linkOpener()(address);
    return gui::openUrl(address, false);
}

} // namespace oru::plugin_common

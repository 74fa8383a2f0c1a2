#pragma once
// Shows a short text in a small subset of HTML with CSS rules as a vertical stack of rows in a
// scroll area: one row per run of text, a label for plain text (wrapped to the width) and a link
// label for text directly inside "A". Links open only absolute http(s) addresses; anything else
// in the markup is shown as text and never run or fetched.

#include "gui/ScrollArea.h"
#include "text/FastString.h"
#include "util/Function.h"

namespace oru::gui {
class FrameLayout;
}
namespace oru::xml {
class XmlNode;
}

namespace oru::plugin_common {

struct SimpleHTMLStyle;

class SimpleHTMLView : public gui::ScrollArea
{
public:
    // Opens a link's address; returns whether it was handed on.
    using LinkOpener = util::Function1<bool, text::FastString>;

    SimpleHTMLView();
    ~SimpleHTMLView() override;

    // True when the view shows the text; on false the previous content stays.
    bool setText(const text::FastString& text);
    const text::FastString& text() const { return _text; }
    // The content layout, null while empty.
    gui::FrameLayout* content() const { return _content; }

    // The default opens http(s) addresses through the desktop; tests record instead.
    static void setLinkOpener(const LinkOpener& opener);
    // True for an absolute http or https address with a host.
    static bool isOpenableAddress(const text::FastString& address);
    static bool openLink(const text::FastString& address);

private:
    bool rebuild();
    bool buildDocument(gui::FrameLayout* layout, const text::FastString& text);

    text::FastString _text;
    gui::FrameLayout* _content = nullptr;
};

} // namespace oru::plugin_common

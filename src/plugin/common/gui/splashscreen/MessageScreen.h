#pragma once
// The look the start-up screens share: a shadowed background, the logo, a headline, a column of
// wrapped paragraphs and a row of buttons, every part, font, margin and size taken from the
// screen's style entry. A screen names its headline and fills the column and the button row.

#include "gui/FrameLayout.h"
#include "plugin/common/gui/splashscreen/ModalScreen.h"
#include "util/Function.h"
#include "util/Signal.h"

#include <cstdint>
#include <vector>

namespace oru::gui {
class Label;
class Pusher;
} // namespace oru::gui

namespace oru::plugin_common {

class MessageScreen : public ModalScreen
{
public:
    ~MessageScreen() override;

    gui::Label* headline() const { return _headline; }
    gui::Label* paragraph(int index) const { return _paragraphs[size_t(index)]; }
    int totalWidth() const { return _totalWidth; }
    int totalHeight() const { return _totalHeight; }

protected:
    MessageScreen(const WindowCreator& windowCreator, const text::FastString& styleName, int paragraphCount);

    // The screen's own style fields, beside the shared look's.
    virtual void declareOwnStyleFields(StyleWidget& styleWidget) = 0;
    virtual text::FastString headlineText() const = 0;
    // The headline's font; the part's own font by default.
    virtual text::FastString headlineFont(StyleWidget& styleWidget) const;
    // Adds the screen's paragraphs and rows to the column and its buttons to the button row.
    virtual void fillContent(StyleWidget& styleWidget, gui::FrameLayout& column, gui::FrameLayout& buttons) = 0;
    // Opens a web address in the browser.
    virtual void openLink(const text::FastString& address);

    static text::FastString tr(const char* text);
    // A label that wraps its text, drawn with the given part and font.
    static gui::Label* wrappedText(const text::FastString& text, const text::FastString& part,
                                   const text::FastString& font);
    // Paragraph `index` in the main text's part and font, added at the column's bottom; a spaced
    // paragraph keeps a gap below it.
    gui::Label* addParagraph(StyleWidget& styleWidget, gui::FrameLayout& column, int index,
                             const text::FastString& text, bool spaced);
    // A pusher that sizes itself to its caption, with its click connected for the screen's content's lifetime.
    gui::Pusher* addButton(gui::FrameLayout& row, const text::FastString& caption, const text::FastString& drawPart,
                           const text::FastString& stylePart, std::int32_t side, int leftSpace, int align,
                           const util::Function0<void>& onClick, bool enabled = true);
    void keepConnection(util::ScopedConnection connection);

private:
    gui::Widget* createContent(StyleWidget& styleWidget) final;
    void declareStyleFields(StyleWidget& styleWidget) final;
    void configureWindow(gui::Window& window) final;
    void readStyleValues(StyleWidget& styleWidget) final;

    gui::Label* _headline = nullptr;
    std::vector<gui::Label*> _paragraphs;
    std::vector<util::ScopedConnection> _connections;
    int _totalWidth = 0;
    int _totalHeight = 0;
};

} // namespace oru::plugin_common

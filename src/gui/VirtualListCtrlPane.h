#pragma once
// A single-column list whose rows come one at a time from a provider: it draws the rows it can see,
// keeps a current row and reports clicks, double clicks and focus changes. ListCtrl scrolls one.

#include "gui/Widget.h"
#include "text/FastString.h"
#include "util/Function.h"
#include "util/SharedPtr.h"
#include "util/Signal.h"

#include <cstdint>

namespace oru::imaging {
class Image;
}

namespace oru::gui {

class Font;

struct ListItem
{
    text::FastString text;
    util::SharedPtr<imaging::Image> image;
    // Style state of the row part: "normal", "activated" or "activated.focused".
    text::FastString state{"normal"};
    void* userData = nullptr;

    ListItem() = default;
    ListItem(const text::FastString& text_, const util::SharedPtr<imaging::Image>& image_)
        : text(text_), image(image_)
    {
    }
};

class VirtualListCtrlPane : public Control
{
public:
    using RowProvider = util::Function1<ListItem, std::uint64_t>;

    // styleName is the owning control's and unused here; every row draws rowPartName.
    VirtualListCtrlPane(bool focusOnClick, const text::FastString& styleName, const text::FastString& rowPartName);
    ~VirtualListCtrlPane() override;

    // An empty provider yields empty rows.
    void setRowProvider(const RowProvider& provider) { _rowProvider = provider; }
    void setRowCount(std::uint64_t n);
    std::uint64_t rowCount() const { return _rowCount; }
    // Stores any index without a range check; rows outside the list are simply drawn nowhere.
    void setCurrentRow(std::int64_t row);
    std::int64_t currentRow() const { return _currentRow; }
    double rowHeight() const { return _rowHeight; }
    // Sees a single left press before it moves the current row; true takes it (an owner that
    // chooses several rows with Ctrl and Shift).
    using PressFilter = util::Function1<bool, const MouseButtonEvent&>;
    void setPressFilter(const PressFilter& filter) { _pressFilter = filter; }
    // Enter, Page Up/Down, End, Home, Up and Down; owners call it, key events do not.
    bool handleKey(std::int32_t keyCode);

    GuiVec2 sizeHint() override;
    void paint(Canvas& canvas) override;
    bool mouseDown(MouseButtonEvent& e) override;
    void focusIn() override;
    void focusOut() override;
    void styleChanged() override;
    void readStyle();

    util::Signal<std::int64_t> OnCurrentRowChanged;
    util::Signal<std::int64_t> OnRowActivated;
    util::Signal<bool> OnFocusChanged;

private:
    ListItem row(std::uint64_t index) const;
    bool isRow(std::int64_t row) const { return row >= 0 && std::uint64_t(row) < _rowCount; }

    RowProvider _rowProvider;
    PressFilter _pressFilter;
    util::SharedPtr<Font> _font;
    text::FastString _fontName{"Default"};
    text::FastString _rowPartName;
    bool _focusOnClick;
    std::uint64_t _rowCount = 0;
    std::int64_t _currentRow = -1;
    double _rowHeight = 20.0;
};

} // namespace oru::gui

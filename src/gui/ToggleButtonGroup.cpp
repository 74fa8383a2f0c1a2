/*
 * Owns a list of buttons in index order and works out their style names, size and positions again
 * whenever one is added or removed. A toggle travels from the button's OnCheckedChanged through
 * the slot made in addButton, which turns the button pointer into an index and emits
 * buttonToggled. The multi group listens to that signal, brings the other buttons into line
 * through setCurrent and then emits currentChanged. The list and the widget tree hold the same
 * buttons but not always in the same order, because raising a checked button changes its place
 * among the children.
 */
#include "gui/ToggleButtonGroup.h"

#include "assert/Assert.h"
#include "gui/GuiTransform.h"
#include "gui/Style.h"

#include <algorithm>
#include <cmath>

namespace oru::gui {

ToggleButtonGroupButton::ToggleButtonGroupButton(const text::FastString& metricsName)
    : ToggleButton(text::FastString(), text::FastString("ToggleButton"), metricsName, true)
{
    // The group sizes its buttons.
    setAutoSize(false);
}

void ToggleButtonGroupButton::setOverlayPart(const text::FastString& part)
{
    _overlayPart = part;
    update();
}

void ToggleButtonGroupButton::paintOverlay(Canvas& canvas)
{
    if (_overlayPart.empty())
        return;
    if (Style* s = style())
        s->drawPart(canvas, GuiRect(GuiVec2(0.0, 0.0), size()), _overlayPart, stateName(), text::FastString());
}

ToggleButtonGroup::ToggleButtonGroup(std::size_t count, const text::FastString& partBase, bool positionSuffixes,
                                     const text::FastString& metricsName)
    : _partBase(partBase), _positionSuffixes(positionSuffixes), _metricsName(metricsName)
{
    for (std::size_t i = 0; i < count; ++i)
        addButton(-1);
}

ToggleButtonGroup::~ToggleButtonGroup()
{
    std::vector<ToggleButtonGroupButton*> buttons;
    // The member list is emptied first, so a toggle signalled while the buttons go finds no index
    // and is not passed on. The widget tree detaches children without deleting them, which leaves
    // the deleting to the group.
    buttons.swap(_buttons);
    for (ToggleButtonGroupButton* b : buttons) {
        removeChild(b);
        delete b;
    }
}

ToggleButtonGroupButton* ToggleButtonGroup::addButton(int index)
{
    auto* b = new ToggleButtonGroupButton(_metricsName);
    // The index is looked up when the signal arrives, since insertions and removals shift
    // positions: after an insert at 0 the button that was 1 reports 2.
    b->OnCheckedChanged.connect([this, b](const bool& checked) {
        auto it = std::find(_buttons.begin(), _buttons.end(), b);
        if (it != _buttons.end())
            buttonToggled.emit(ButtonToggle{std::size_t(it - _buttons.begin()), checked});
    });
    const std::size_t at = (index < 0 || std::size_t(index) >= _buttons.size()) ? _buttons.size() : std::size_t(index);
    _buttons.insert(_buttons.begin() + std::ptrdiff_t(at), b);
    addChild(b);
    renameButtons();
    updateAutoSize();
    // Needed even when the size stays the same, for instance with auto size off, because a new
    // count changes the widths and offsets.
    layoutButtons();
    return b;
}

void ToggleButtonGroup::removeButton(ToggleButtonGroupButton* button)
{
    auto it = std::find(_buttons.begin(), _buttons.end(), button);
    if (it == _buttons.end())
        return;
    _buttons.erase(it);
    removeChild(button);
    delete button;
    renameButtons();
    updateAutoSize();
    layoutButtons();
}

ToggleButtonGroupButton* ToggleButtonGroup::button(std::size_t id) const
{
    ORU_ASSERT(id < _buttons.size());
    return id < _buttons.size() ? _buttons[id] : nullptr;
}

void ToggleButtonGroup::setCurrent(std::size_t id)
{
    for (std::size_t i = 0; i < _buttons.size(); ++i)
        _buttons[i]->setChecked(i == id);
    // Raising makes it the last child, which is painted after its neighbours and so covers them
    // where they overlap. An id past the end raises nothing.
    if (id < _buttons.size())
        _buttons[id]->raise();
    update();
}

void ToggleButtonGroup::setChecked(std::size_t id, bool checked)
{
    ORU_ASSERT(id < _buttons.size());
    if (id >= _buttons.size())
        return;
    ToggleButtonGroupButton* b = _buttons[id];
    b->setChecked(checked);
    if (checked)
        b->raise();
}

bool ToggleButtonGroup::isChecked(std::size_t id) const
{
    ToggleButtonGroupButton* b = button(id);
    return b && b->isChecked();
}

void ToggleButtonGroup::setCaption(const text::FastString& text, std::size_t id)
{
    if (ToggleButtonGroupButton* b = button(id))
        b->setCaption(text);
}

void ToggleButtonGroup::setColumns(std::size_t columns)
{
    _columns = columns;
    resizeToSizeHint();
}

GuiVec2 ToggleButtonGroup::sizeHint()
{
    const std::size_t n = _buttons.size();
    // Must leave early: with no buttons, n - 1 would wrap round in the unsigned arithmetic below.
    if (n == 0)
        return GuiVec2(0.0, 0.0);
    GuiVec2 m(0.0, 0.0);
    for (ToggleButtonGroupButton* b : _buttons) {
        const GuiVec2 h = b->sizeHint();
        m.x = std::max(m.x, h.x);
        m.y = std::max(m.y, h.y);
    }
    if (_columns == 0)
        return GuiVec2(double(n - 1) * _spacing + double(n) * m.x, m.y);
    // Rounds up to whole rows: 5 buttons in 2 columns give (5 - 1) / 2 + 1 = 3 rows, 4 buttons
    // give 2.
    const std::size_t rows = (n - 1) / _columns + 1;
    return GuiVec2(double(_columns) * m.x, double(rows) * m.y);
}

void ToggleButtonGroup::setToolTip(const text::FastString&)
{
    // Each button carries its own tool tip.
    ORU_ASSERT(false);
}

void ToggleButtonGroup::onResized()
{
    layoutButtons();
}

void ToggleButtonGroup::styleChanged()
{
    updateAutoSize();
}

void ToggleButtonGroup::renameButtons()
{
    const std::size_t n = _buttons.size();
    for (std::size_t i = 0; i < n; ++i) {
        text::FastString name = _partBase;
        // Index 0 is tested first, so a lone button becomes "Left" and a pair becomes "Left" and
        // "Right".
        if (_positionSuffixes)
            name += i == 0 ? "Left" : (i == n - 1 ? "Right" : "Center");
        _buttons[i]->changeStyleName(name);
    }
    update();
}

void ToggleButtonGroup::layoutButtons()
{
    const std::size_t n = _buttons.size();
    if (n == 0)
        return;
    const double w = width();
    const double h = height();
    if (_columns == 0) {
        // Rounded to a whole unit: a width of 100 with 3 buttons and no spacing gives 33 each,
        // placed at 0, 33 and 66.
        const double bw = std::floor((w - double(n - 1) * _spacing) / double(n) + 0.5);
        for (std::size_t i = 0; i < n; ++i) {
            _buttons[i]->resize(GuiVec2(bw, h));
            _buttons[i]->setTransform(GuiTransform::makeTranslation(GuiVec2(double(i) * (bw + _spacing), 0.0)));
        }
        return;
    }
    const std::size_t k = _columns;
    const std::size_t rows = (n - 1) / k + 1;
    const double bw = (w - double(k) * _spacing) / double(k);
    const double bh = h / double(rows);
    for (std::size_t j = 0; j < n; ++j) {
        _buttons[j]->resize(GuiVec2(bw, bh));
        // Fills row by row: with 3 columns, button 5 lands in column 5 % 3 = 2 of row 5 / 3 = 1.
        _buttons[j]->setTransform(GuiTransform::makeTranslation(
            GuiVec2(double(j % k) * (bw + _spacing), double(j / k) * (bh + _spacing))));
    }
}

MultiToggleButtonGroup::MultiToggleButtonGroup(std::size_t count, const text::FastString& partBase,
                                               bool positionSuffixes, const text::FastString& metricsName)
    : ToggleButtonGroup(count, partBase, positionSuffixes, metricsName)
{
    // Connected before the first check below, so that check already passes through
    // onButtonToggled.
    buttonToggled.connect([this](const ButtonToggle& t) { onButtonToggled(t); });
    if (count > 0)
        setCurrent(0);
}

void MultiToggleButtonGroup::onButtonToggled(const ButtonToggle& t)
{
    // Unchecking the others passes here silently.
    if (_guard)
        return;
    // setCurrent makes other buttons toggle, and their signals come back here. Without the guard
    // each of them would make itself current again.
    _guard = true;
    // The checked flag of t is not looked at: unchecking the current button checks it again, which
    // keeps one button on.
    setCurrent(t.index);
    _guard = false;
    currentChanged.emit(t.index);
}

void MultiToggleButtonGroup::setOverlayPart(const text::FastString& part, std::size_t id)
{
    if (ToggleButtonGroupButton* b = button(id))
        b->setOverlayPart(part);
}

void MultiToggleButtonGroup::setToolTip(const text::FastString& text, std::size_t id)
{
    if (ToggleButtonGroupButton* b = button(id))
        b->setToolTip(text);
}

} // namespace oru::gui

/*
 * Keeps one list of pages to delete and one of children in order of arrival, with at most one
 * widget current. setCurrentIndex turns a position into a widget and hands over to
 * setCurrentWidget, which places the new page, swaps visibility and updates the automatic size.
 * Hidden pages are not resized, so a page gets its rectangle from placeCurrent when it becomes
 * current.
 */
#include "gui/StackedLayout.h"

#include "assert/Assert.h"
#include "gui/GenericViewport.h"
#include "gui/GuiTransform.h"
#include "gui/WidgetAnimation.h"

#include <algorithm>

namespace oru::gui {

StackedLayout::StackedLayout() = default;

StackedLayout::~StackedLayout()
{
    _current = nullptr;
    for (Widget* page : _pages) {
        // Ownership follows addPage, not the parent: a page that has another parent by now is
        // deleted as well.
        if (page->parent() == this)
            removeChild(page);
        delete page;
    }
}

void StackedLayout::addPage(Widget* page)
{
    if (!page)
        return;
    _pages.push_back(page);
    addChild(page);
}

int StackedLayout::currentIndex() const
{
    if (!_current)
        return -1;
    auto it = std::find(_children.begin(), _children.end(), _current);
    return it == _children.end() ? -1 : int(it - _children.begin());
}

void StackedLayout::setCurrentIndex(int index, WidgetAnimation* animation)
{
    if (index == currentIndex()) {
        delete animation;
        return;
    }
    // With three children, index 7 or -1 picks the child at index 2. If that one is already
    // current, setCurrentWidget deletes the animation.
    Widget* w = nullptr;
    if (!_children.empty())
        w = (index < 0 || size_t(index) >= _children.size()) ? _children.back() : _children[size_t(index)];
    ORU_ASSERT(w);
    setCurrentWidget(w, animation);
}

void StackedLayout::setCurrentWidget(Widget* page, WidgetAnimation* animation)
{
    if (page == _current) {
        delete animation;
        return;
    }
    Widget* previous = _current;
    _current = page;
    // Placed before it is shown, so the page appears at its final size.
    placeCurrent();
    if (previous && viewport()) {
        // Hides the old page and shows the new one with the animation (the new one with a copy).
        viewport()->switchWidgets(previous, page, animation);
    } else {
        delete animation;
        if (previous)
            previous->hide();
        if (page)
            page->show();
    }
    updateAutoSize();
}

void StackedLayout::setMargins(double left, double right, double top, double bottom)
{
    _leftMargin = left;
    _rightMargin = right;
    _topMargin = top;
    _bottomMargin = bottom;
    onResized();
}

GuiVec2 StackedLayout::sizeHint()
{
    return _current ? _current->sizeHint() : GuiVec2(0.0, 0.0);
}

void StackedLayout::childAdded(Widget* child)
{
    if (std::find(_children.begin(), _children.end(), child) == _children.end())
        _children.push_back(child);
    // The current widget may have been set before it became a child.
    if (child == _current)
        child->show();
    else
        child->hide();
    doLayout(child);
    updateAutoSize();
}

void StackedLayout::childRemoved(Widget* child)
{
    std::erase(_children, child);
    if (child == _current)
        _current = nullptr;
    updateAutoSize();
}

void StackedLayout::arrange(Widget*)
{
    placeCurrent();
}

void StackedLayout::placeCurrent()
{
    if (!_current)
        return;
    // In a 200 x 100 layout with margins left 10, right 20, top 5 and bottom 15, the page becomes
    // 170 x 80 at (10, 5).
    _current->resize(GuiVec2(width() - _leftMargin - _rightMargin, height() - _topMargin - _bottomMargin));
    _current->setTransform(GuiTransform::makeTranslation(GuiVec2(_leftMargin, _topMargin)));
}

} // namespace oru::gui

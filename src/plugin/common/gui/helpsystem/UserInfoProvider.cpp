/*
 * Turns pointer movement over widgets into show and hide signals for instant help. Viewport
 * signals report widgets entered, left and removed; a widget counts only if the registry gives it
 * an id and content was added under that id. The hovered widgets are kept ordered from ancestor to
 * descendant, and the last one supplies the content when the shown widget goes away. The result
 * reaches the display through the application controller's signals.
 */
#include "plugin/common/gui/helpsystem/UserInfoProvider.h"

#include "assert/Assert.h"
#include "debug/Log.h"
#include "gui/IGenericViewport.h"
#include "gui/Widget.h"
#include "plugin/common/core/ApplicationController.h"
#include "plugin/common/gui/helpsystem/WidgetRegistry.h"

namespace oru::plugin_common {

using text::FastString;

// An ancestor sorts before its descendants, so the innermost hovered widget comes last. Unrelated
// widgets are not less than each other in either direction.
bool UserInfoProvider::WidgetContentPair::operator<(const WidgetContentPair& other) const
{
    return widget && other.widget && widget != other.widget && widget->isAncestorOf(other.widget);
}

UserInfoProvider::UserInfoProvider() = default;

UserInfoProvider::~UserInfoProvider()
{
    // The contents and hovered pairs point into the owned containers, so those are released last.
    _infos.clear();
    _hovered.clear();
    _connections.clear();
    _owned.clear();
}

bool UserInfoProvider::initialize(gui::IGenericViewport* viewport)
{
    if (!viewport) {
        ORU_LOG(debug::LogError, "Can not initialize UserInfoProvider: viewport is a nullptr.");
        return false;
    }
    // Drops the earlier connections first, so initializing again doesn't handle each event twice.
    detach();
    _connections.emplace_back(
        viewport->mouseEnteredWidget.connect([this](gui::Widget* const& w) { onWidgetEntered(w); }));
    _connections.emplace_back(viewport->mouseLeftWidget.connect([this](gui::Widget* const& w) { onWidgetLeft(w); }));
    _connections.emplace_back(
        viewport->widgetRemovedSignal.connect([this](gui::Widget* const& w) { onWidgetRemoved(w); }));
    return true;
}

// Forgets the hover state without emitting a hide, so content already on show stays there.
void UserInfoProvider::detach()
{
    _connections.clear();
    _hovered.clear();
    _currentWidget = nullptr;
}

void UserInfoProvider::addInfo(UserInfoContainer* caption, UserInfoContainer* body, const FastString& widgetId)
{
    ORU_ASSERT(caption);
    ORU_ASSERT(body);
    ORU_ASSERT(!widgetId.empty());
    // Ownership is taken before the checks below, so a container passed in is released by the
    // provider even when the entry is refused.
    if (caption)
        _owned.emplace(caption);
    if (body)
        _owned.emplace(body);
    if (!caption || !body || widgetId.empty())
        return;
    // The first entry for a widget id wins; a later one is not put in its place.
    _infos.emplace(widgetId, Content{caption, body});
}

const UserInfoProvider::Content* UserInfoProvider::info(const FastString& widgetId) const
{
    auto it = _infos.find(widgetId);
    return it == _infos.end() ? nullptr : &it->second;
}

bool UserInfoProvider::contentFor(gui::Widget* widget, Content& content)
{
    // A registry set on the provider takes precedence over the controller's. The controller
    // pointer is declared outside the branch to keep it alive while its registry is used.
    WidgetRegistryInterface* registry = _registry;
    util::SharedPtr<ApplicationController> controller;
    if (!registry) {
        controller = ApplicationController::instance();
        if (controller && controller->widgetRegistry)
            registry = controller->widgetRegistry.get();
    }
    if (!registry)
        return false;
    const FastString id = registry->getWidgetId(widget);
    if (id.empty())
        return false;
    const Content* found = info(id);
    if (!found)
        return false;
    content = *found;
    return true;
}

void UserInfoProvider::onWidgetEntered(gui::Widget* widget)
{
    ORU_ASSERT_MSG(widget, "widget_entered");
    if (!widget)
        return;
    WidgetContentPair pair;
    pair.widget = widget;
    if (!contentFor(widget, pair.content))
        return;
    _hovered.insert(pair);
    // Entering the ancestors of what is shown keeps the innermost content on show.
    if (!_currentWidget || !widget->isAncestorOf(_currentWidget))
        showInfo(pair);
}

void UserInfoProvider::onWidgetLeft(gui::Widget* widget)
{
    ORU_ASSERT_MSG(widget, "widget_left");
    if (!widget)
        return;
    // The same filter as on entering: a widget without content was not added to the hovered ones,
    // so leaving it must not remove an entry.
    Content content;
    if (!contentFor(widget, content))
        return;
    // The last entry is taken as the one being left. With a panel and a button inside it both
    // hovered, leaving the button removes the last entry and brings the panel's content back.
    if (!_hovered.empty())
        _hovered.erase(_hovered.size() - 1);
    if (!_hovered.empty()) {
        _currentWidget = nullptr;
        showInfo(_hovered[_hovered.size() - 1]);
        return;
    }
    if (!_currentWidget || _currentWidget == widget) {
        _currentWidget = nullptr;
        hideInfo();
    }
}

// Handles a widget that disappears under the pointer, so that neither the hovered entries nor the
// current widget keeps pointing at it or its descendants.
void UserInfoProvider::onWidgetRemoved(gui::Widget* widget)
{
    if (!widget)
        return;
    bool lostShown = false;
    // Runs backwards, so erasing an entry doesn't shift those still to be checked.
    for (size_t i = _hovered.size(); i-- > 0;) {
        gui::Widget* w = _hovered[i].widget;
        if (w == widget || widget->isAncestorOf(w))
            _hovered.erase(i);
    }
    if (_currentWidget && (_currentWidget == widget || widget->isAncestorOf(_currentWidget))) {
        _currentWidget = nullptr;
        lostShown = true;
    }
    // If what is on show wasn't affected, no signal is sent and the display isn't rebuilt.
    if (!lostShown)
        return;
    if (!_hovered.empty())
        showInfo(_hovered[_hovered.size() - 1]);
    else
        hideInfo();
}

void UserInfoProvider::showInfo(const WidgetContentPair& pair)
{
    ORU_ASSERT_MSG(pair.widget, "pair.widget");
    ORU_ASSERT_MSG(pair.content.caption, "pair.content.caption");
    ORU_ASSERT_MSG(pair.content.body, "pair.content.body");
    // Recorded even without a controller, so the hover logic stays consistent when nobody receives
    // the signal.
    _currentWidget = pair.widget;
    if (util::SharedPtr<ApplicationController> controller = ApplicationController::instance())
        controller->OnShowUserInfo.emit(pair.content);
}

void UserInfoProvider::hideInfo()
{
    if (util::SharedPtr<ApplicationController> controller = ApplicationController::instance())
        controller->OnHideUserInfo.emit();
}

// The provider takes over both new containers, so the caller has nothing to delete.
void addInfoText(UserInfoProvider* provider, const FastString& widgetId, const FastString& caption,
                 const FastString& body)
{
    ORU_ASSERT_MSG(provider, "info_provider");
    if (!provider)
        return;
    provider->addInfo(new InfoTextContainer(caption), new InfoTextContainer(body), widgetId);
}

} // namespace oru::plugin_common

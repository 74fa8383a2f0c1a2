#pragma once
// Instant help: holds help content by help id, follows the viewport's hover signals, finds the id
// of a hovered widget in the widget registry and tells the application controller which caption
// and body to show (OnShowUserInfo) or that nothing is to be shown (OnHideUserInfo).
//
// Hovered widgets with content are kept outermost first; leaving one shows the innermost that is
// still hovered. The viewport's widget-removed notice takes a destroyed widget out, so no pointer
// to a dead widget is kept. GUI thread only.

#include "container/SortedArraySet.h"
#include "plugin/common/gui/helpsystem/UserInfoContainer.h"
#include "text/FastString.h"
#include "util/Signal.h"

#include <map>
#include <memory>
#include <set>
#include <vector>

namespace oru::gui {
class IGenericViewport;
class Widget;
} // namespace oru::gui

namespace oru::plugin_common {

class WidgetRegistryInterface;

class UserInfoProvider
{
public:
    using Content = UserInfoContent;

    struct WidgetContentPair
    {
        gui::Widget* widget = nullptr;
        Content content;
        // An ancestor comes first; widgets that are not nested count as equal.
        bool operator<(const WidgetContentPair& other) const;
    };

    UserInfoProvider();
    UserInfoProvider(const UserInfoProvider&) = delete;
    UserInfoProvider& operator=(const UserInfoProvider&) = delete;
    ~UserInfoProvider();

    // False (and logged) for a null viewport. Follows one viewport at a time.
    bool initialize(gui::IGenericViewport* viewport);
    // Lets go of the viewport; must happen before the viewport goes.
    void detach();
    // The provider owns both containers from now on; an id that has content keeps its first one.
    void addInfo(UserInfoContainer* caption, UserInfoContainer* body, const text::FastString& widgetId);

    void onWidgetEntered(gui::Widget* widget);
    void onWidgetLeft(gui::Widget* widget);
    // Forgets a widget that is going away (and what is shown for it).
    void onWidgetRemoved(gui::Widget* widget);

    // The registry used to find help ids; the application controller's unless set (tests).
    void setRegistry(WidgetRegistryInterface* registry) { _registry = registry; }

    // Null when nothing is shown.
    gui::Widget* currentWidget() const { return _currentWidget; }
    // Null when the id has no content.
    const Content* info(const text::FastString& widgetId) const;
    std::size_t infoCount() const { return _infos.size(); }

private:
    bool contentFor(gui::Widget* widget, Content& content);
    void showInfo(const WidgetContentPair& pair);
    void hideInfo();

    std::map<text::FastString, Content> _infos;
    std::set<std::unique_ptr<UserInfoContainer>> _owned;
    std::vector<util::ScopedConnection> _connections;
    gui::Widget* _currentWidget = nullptr;
    container::SortedArraySet<WidgetContentPair> _hovered{true};
    WidgetRegistryInterface* _registry = nullptr;
};

// Two plain-text containers with the default format, entered under the id.
void addInfoText(UserInfoProvider* provider, const text::FastString& widgetId, const text::FastString& caption,
                 const text::FastString& body);

// The built-in texts of the editor's common controls; "%1" becomes the product name. Translated
// once, when entered, so the language must be loaded first.
// In a host the OK button reads "OK" and its help is titled so; stand-alone it saves.
void addCommonHelpContent(UserInfoProvider* provider, const text::FastString& productName, bool hostPlugin = false);

} // namespace oru::plugin_common

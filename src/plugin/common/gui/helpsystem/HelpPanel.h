#pragma once
// The INSTANT HELP panel at the bottom of the left panel: shows the caption and body the instant
// help announces through the application controller, and scrolls a body taller than its area
// slowly to its end, 3.5 s after it appeared. The close button clears the controller's
// showHelpPanel; the left panel collapses and expands the panel by that value.

#include "gui/SnapPanel.h"
#include "gui/Style.h"
#include "gui/Widget.h"
#include "plugin/common/gui/helpsystem/UserInfoContainer.h"
#include "text/FastString.h"
#include "util/SharedPtr.h"
#include "util/Signal.h"

#include <memory>
#include <vector>

namespace oru::gui {
class FrameLayout;
class Pusher;
class TimerConnection;
} // namespace oru::gui

namespace oru::plugin_common {

class ApplicationController;

struct HelpPanelStyle
{
    text::FastString panelBackground;
    double panelHeight = 0.0;
    double headerHeight = 0.0;
    gui::Margins captionMargins;
    gui::Margins closeButtonMargins;
    gui::Margins bodyMargins;
    text::FastString captionTextPart;
    text::FastString captionFontName;
    text::FastString bodyTextPart;
    text::FastString bodyFontName;
    text::FastString closeButtonDrawPart;
    text::FastString closeButtonStylePart;
    text::FastString headerIconButtonPart;
    text::FastString headerIconButtonStyle;
};

class HelpPanel : public gui::SnapPanel
{
public:
    // Holds one content widget; a body scrolls to its end by itself.
    class ContentContainer : public gui::Widget
    {
    public:
        ContentContainer();
        ~ContentContainer() override;

        // Takes the widget over.
        void setContent(gui::Widget* widget);
        void clear();
        void startAutoScroll();
        void scrollToEnd();
        void layoutContent();

        gui::Widget* content() const { return _content; }
        bool isScrolled() const { return _scrolled; }
        bool isPointerInside() const { return _pointerInside; }
        bool isScrollPending() const;
        std::size_t retiredCount() const { return _retired.size(); }

        gui::GuiVec2 sizeHintFor(gui::GuiVec2 available) override;
        gui::GuiVec2 sizeHint() override;
        void onResized() override;
        // Also when the pointer comes to or leaves a descendant's area from outside.
        void hoverEntered() override;
        void hoverLeft() override;

        // Seconds from new content to the start of the scroll; units per second while scrolling.
        static constexpr double ScrollDelay = 3.5;
        static constexpr double ScrollSpeed = 35.0;
        static constexpr double MeasureHeight = 10000.0;

    private:
        gui::GuiVec2 measured(gui::GuiVec2 available) const;
        void releaseContent();
        void dropRetired();
        void cancelScroll();

        gui::Widget* _content = nullptr;
        bool _scrolled = false;
        bool _pointerInside = false;
        util::SharedPtr<gui::TimerConnection> _scrollTimer;
        // Content replaced while the pointer was over it lives until the pointer leaves.
        std::vector<util::SharedPtr<gui::Widget>> _retired;
    };

    // Shows what the controller's instant help sends; the panel does not keep the controller alive.
    HelpPanel(const text::FastString& styleName, const util::SharedPtr<ApplicationController>& controller);
    ~HelpPanel() override;

    void styleChanged() override;

    void onShowUserInfo(const UserInfoContent& content);
    // Empties the panel, then shows the panel's own text ("hover over a control") when the
    // controller's help content has one, so that an open panel never stands empty.
    void onHideUserInfo();
    void onCloseClicked();

    const HelpPanelStyle& panelStyle() const { return _style; }
    ContentContainer* captionContainer() const { return _captionContainer.get(); }
    ContentContainer* bodyContainer() const { return _bodyContainer.get(); }
    gui::Pusher* closeButton() const { return _closeButton.get(); }
    gui::Pusher* titleButton() const { return _titleButton.get(); }
    const InfoTextFormat& captionFormat() const { return _captionFormat; }
    const InfoTextFormat& bodyFormat() const { return _bodyFormat; }

private:
    void readPanelStyle();
    void rebuildLayout();
    void showPanelInfo();

    util::WeakPtr<ApplicationController> _appController;
    text::FastString _styleName;
    std::unique_ptr<gui::FrameLayout> _mainLayout;
    std::unique_ptr<gui::FrameLayout> _captionArea;
    std::unique_ptr<gui::FrameLayout> _bodyTextArea;
    std::unique_ptr<gui::FrameLayout> _header;
    std::unique_ptr<gui::Pusher> _closeButton;
    std::unique_ptr<gui::Pusher> _titleButton;
    std::unique_ptr<gui::FrameLayout> _bodyLayout;
    std::unique_ptr<ContentContainer> _captionContainer;
    std::unique_ptr<ContentContainer> _bodyContainer;
    InfoTextFormat _captionFormat;
    InfoTextFormat _bodyFormat;
    HelpPanelStyle _style;
    std::vector<util::ScopedConnection> _connections;
};

} // namespace oru::plugin_common

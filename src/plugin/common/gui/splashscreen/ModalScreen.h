#pragma once
// Base of the small start-up screens shown modally over the editor (usage statistics, update
// available): a frame layout in a top-level window of its own that takes every size, part and font
// of its look from one named style-sheet entry, builds its content only once that style is known,
// and runs its window modally until one of its buttons ends the run.

#include "gui/FrameLayout.h"
#include "math/Rect.h"
#include "math/Vec.h"
#include "text/FastString.h"
#include "util/Function.h"
#include "util/SharedPtr.h"

#include <memory>

namespace oru::gui {
class Window;
}

namespace oru::plugin_common {

class StyleWidget;

class ModalScreen : public gui::FrameLayout
{
public:
    // Creates a top-level window from window flags (normally a child of the editor's main window).
    using WindowCreator = util::Function1<gui::Window*, unsigned>;

    ModalScreen(const WindowCreator& windowCreator, const text::FastString& title, const text::FastString& styleName);
    ~ModalScreen() override;

    // A plain screen, initialised.
    static ModalScreen* create(const WindowCreator& windowCreator, const text::FastString& title,
                               const text::FastString& styleName);

    // Declares the style fields and sets the window up; the factories call it after construction.
    void initialize();
    // Runs the window modally; the result of its run.
    int show();
    // Ends the modal run with 1.
    void close();
    void rebuildContent();

    // Builds the content from the style whenever the style is set or reloaded.
    void styleChanged() override;

    gui::Window* window() const { return _window.get(); }
    StyleWidget* styleWidget() const { return _styleWidget.get(); }
    bool isGuiInitializedByStyle() const { return gui_initialized_by_style_; }

    // Centre of the monitor, kept inside it.
    static math::Vec2i centredOnMonitor(const math::Recti& monitor, math::Vec2i windowSize);

protected:
    // Becomes the screen's client; a plain empty widget by default.
    virtual gui::Widget* createContent(StyleWidget& styleWidget);
    virtual void declareStyleFields(StyleWidget& styleWidget);
    virtual void configureWindow(gui::Window& window);
    virtual void readStyleValues(StyleWidget& styleWidget);
    // The whole monitor that holds the window (the primary one when it is on none).
    virtual math::Recti monitorRect() const;

    void setUpWindow();
    void placeWindow();

private:
    std::unique_ptr<gui::Window> _window;
    text::FastString _title;
    util::SharedPtr<StyleWidget> _styleWidget;
    bool gui_initialized_by_style_ = false;
};

} // namespace oru::plugin_common

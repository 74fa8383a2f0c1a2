#pragma once
// The side panel's "LOUPE & HISTOGRAM" area: a tab control with the loupe and the histogram of the
// current image. The shown tab and the histogram channel are sticky and part of the UI state record.

#include "gui/FrameLayout.h"
#include "gui/Widget.h"
#include "plugin/common/core/StatefulUiElement.h"
#include "plugin/common/gui/helpsystem/WidgetRegistration.h"
#include "plugin/common/io/IStickyness.h"
#include "util/Function.h"
#include "util/SharedPtr.h"
#include "util/Signal.h"

#include <memory>
#include <vector>

namespace oru::plugin_common {

class ApplicationController;
class HistogramControl;
class HistogramWidget;
class SpecialTabControl;

class LoupeHistogramWidget : public gui::Widget, public IStickyness, public StatefulUiElement
{
public:
    // The controller must exist; the loupe and the tab control come from its factory. The area
    // follows it without keeping it alive.
    explicit LoupeHistogramWidget(const util::SharedPtr<ApplicationController>& controller);
    // Leaves the controller's registry of stateful elements.
    ~LoupeHistogramWidget() override;

    void onResized() override;

    // IStickyness: "ShowLoupeOrHistogram" and "ShowHistogramChannel" of "Sticky UI States".
    void loadStickyState() override;
    void saveStickyState() override;
    void restoreUiState(const UiStateFlags& flags) override;
    void saveUiState(UiStateFlags* flags) override;

    // Null when the factory made none.
    gui::Widget* loupe() const { return _loupe; }
    SpecialTabControl* tabControl() const { return _tabControl; }
    HistogramWidget& histogram() { return *_histogram; }
    gui::FrameLayout& histogramFrame() { return _histogramFrame; }
    // 0 loupe, 1 histogram.
    int shownTab() const;

private:
    void registerHelp(gui::Widget* widget, const text::FastString& helpId);
    // Only stored page numbers that name a tab are taken.
    void selectTabChecked(long long pageNumber);

    util::WeakPtr<ApplicationController> _appController;
    gui::Widget* _loupe = nullptr;
    gui::FrameLayout _histogramFrame;
    std::unique_ptr<HistogramWidget> _histogram;
    SpecialTabControl* _tabControl = nullptr;
    util::SharedPtr<HistogramControl> _histogramControl;
    util::ScopedConnection _pinConnection;
    util::Function0<void> _controlDisconnector;
    std::vector<util::ScopedConnection> _connections;
    WidgetRegistration _helpRegistration;
    bool _registeredAsStateful = false;
};

} // namespace oru::plugin_common

#pragma once
// The editor's observable state and its global operations. The window form and what it builds get
// the controller from their creator (instance() serves the places that have no owner to pass it);
// they connect to the signals of its values and set them directly; a change notifies synchronously
// on the GUI thread. The operations are abstract but for the few with a neutral answer:
// BaseApplicationController implements them.
//
// Who may set what: a value that widgets, the keyboard, scripts or the product's creator change is a
// plain public member. What the controller keeps in step with its own records (the image list, the
// current image's handler, undo history and comparison list, the services it creates) is a
// ReadOnlyValue or ReadOnlyPtr: every holder reads and watches it, only the controller's own code
// changes it, through change(). Signals stay public: their senders are the widgets and services.

#include "math/Vec.h"
#include "plugin/common/core/StatefulUiElement.h"
#include "plugin/common/core/UiStateFlags.h"
#include "plugin/common/core/UserInfoContent.h"
#include "plugin/common/scripting/CommandReceiver.h"
#include "text/FastString.h"
#include "util/SharedPtr.h"
#include "util/Signal.h"
#include "util/Value.h"

#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

namespace oru::filtermodule {
class FilterModuleManager;
class IFilterModule;
} // namespace oru::filtermodule

namespace oru::undo {
class CommandManager;
}

namespace oru::icc {
class ColorProfile;
}

namespace oru::gui {
class Window;
}

namespace oru::plugin_common {

class BaseFactory;
class BaseFilterModuleSerializer;
class BaseImageHandler;
class FilterModuleListControllerBase;
class FilterModuleXMLConfiguration;
class HelpTourManager;
class IHistoryComparisonList;
class OverlayManager;
class PresetDataController;
class PreviewMode;
class UserInfoProvider;
class WidgetRegistry;

class ApplicationController : public scripting::CommandReceiver, public StatefulUiElement
{
public:
    enum BackgroundColor : int32_t
    {
        White = 0,
        Gray = 1,
        Black = 2,
    };
    enum MouseOverState : int32_t
    {
        Outside = 0,
        OverPane = 1,
        OverFirstView = 2,
        OverSecondView = 3,
    };
    enum PinToolState : int32_t
    {
        Locked = 0,
        FollowMouse = 1,
        Picking = 2,
    };

    using ModuleList = std::vector<util::SharedPtr<filtermodule::IFilterModule>>;

    // An observable that every holder may read and watch and only the controller may change.
    template <class T>
    class ReadOnlyValue : private util::Value<T>
    {
    public:
        using util::Value<T>::value;
        using util::Value<T>::get;
        using util::Value<T>::operator const T&;
        using util::Value<T>::toString;
        using util::Value<T>::OnBeforeChange;
        using util::Value<T>::OnChange;
        using util::Value<T>::OnValueChange;
        using util::Value<T>::OnAfterChange;

    private:
        friend class ApplicationController;
        using util::Value<T>::set;
    };

    // A service the controller owns: holders use it, only the controller replaces it.
    template <class T>
    class ReadOnlyPtr
    {
    public:
        operator const util::SharedPtr<T>&() const noexcept { return _pointer; }
        template <class Base>
            requires(!std::is_same_v<Base, T> && std::is_convertible_v<T*, Base*>)
        operator util::SharedPtr<Base>() const
        {
            return _pointer;
        }
        T* get() const noexcept { return _pointer.get(); }
        T* operator->() const noexcept { return _pointer.get(); }
        T& operator*() const noexcept { return *_pointer; }
        explicit operator bool() const noexcept { return bool(_pointer); }

    private:
        friend class ApplicationController;
        util::SharedPtr<T> _pointer;
    };

    ApplicationController();
    ApplicationController(const ApplicationController&) = delete;
    ApplicationController& operator=(const ApplicationController&) = delete;
    ~ApplicationController() override;

    // Empty when none is registered or it is gone.
    static util::SharedPtr<ApplicationController> instance() { return registered().lock(); }
    // An empty pointer is reported and registers nothing; replacing a live controller is reported.
    static void setInstance(const util::SharedPtr<ApplicationController>& newInstance);

    virtual void cancel() = 0;
    // The user's Cancel (the button, Escape, the close box): asks first when something changed.
    virtual void requestCancel() { cancel(); }
    virtual void acceptAndQuit() = 0;
    virtual void ok() = 0;
    virtual void openImages() = 0;
    virtual void saveImageAs() = 0;
    virtual void saveFilterStateAsPreset() = 0;
    virtual void openWebHelp() = 0;
    virtual void applySelectively() = 0;
    virtual void showOptionsDialog() = 0;
    virtual void undo() = 0;
    virtual void redo() = 0;
    virtual void toggleSidePanels() = 0;
    virtual void cycleBackgroundColor() = 0;
    virtual void showError(const text::FastString& message) = 0;
    virtual gui::Window* mainWindow() = 0;
    virtual bool isAboutMode() const = 0;
    // Around every replacement of the editor's whole filter state.
    virtual void beginImageLoad() = 0;
    virtual void endImageLoad() = 0;
    virtual BaseFactory& factory() = 0;
    // The module that becomes active when a list is restored: the last one, -1 for none.
    virtual int32_t lastIndex(const ModuleList& list) const = 0;
    virtual bool registerStatefulUiElement(StatefulUiElement* element) = 0;
    virtual bool unregisterStatefulUiElement(StatefulUiElement* element) = 0;
    virtual UiStateFlags captureUiState() = 0;
    virtual void applyUiState(const UiStateFlags& flags) = 0;
    // False when the preset library has no preset of that name; else its stored filter state,
    // which is empty when that state is not a module stack. Without a library there is none.
    virtual bool findPresetConfiguration(const text::FastString& name,
                                         util::SharedPtr<FilterModuleXMLConfiguration>& configuration);
    // The name the image at the index is saved under; the common controller keeps it.
    virtual void setSaveFileName(uint64_t index, const text::FastString& name)
    {
        (void)index;
        (void)name;
    }

    util::Value<BackgroundColor> backgroundColor;
    util::Value<bool> placeControlPointMode;
    util::Value<bool> placeControlPointModeAlt;
    util::Value<bool> imageAvailable;
    util::Value<bool> rightPanelCollapsed;
    util::Value<bool> leftPanelCollapsed;
    util::Value<bool> showOriginal;
    // A control point is being placed or dragged; the loupe shows its cross-hair meanwhile.
    util::Value<bool> crossHairVisible;
    util::Value<bool> showHelpPanel;
    util::Value<PinToolState> pinToolState;
    util::Value<MouseOverState> mouseOverState;
    // All bits set: no image is current.
    util::Value<uint64_t> currentImageIndex;
    // The length of the controller's image list.
    ReadOnlyValue<uint64_t> imageCount;
    util::Value<util::SharedPtr<PreviewMode>> previewMode;
    // 0 fits the image to the view, else the scale (1 = 100 %).
    util::Value<double> zoomFactor;
    util::Value<math::GenVec<double, 2>> zoomCenter;
    util::Value<int32_t> activeFilterModuleIndex;
    util::Value<math::GenVec<double, 2>> pointerImagePosition;
    util::SharedPtr<filtermodule::FilterModuleManager> filterModuleManager;
    util::SharedPtr<BaseFilterModuleSerializer> filterModuleSerializer;
    util::Value<ModuleList> filterModules;
    util::Value<ModuleList> comparisonFilterModules;
    // The current image's own: swapped in by the controller whenever another image becomes current.
    ReadOnlyValue<util::SharedPtr<BaseImageHandler>> imageHandler;
    ReadOnlyValue<util::SharedPtr<undo::CommandManager>> commandManager;
    ReadOnlyValue<util::SharedPtr<IHistoryComparisonList>> historyComparisonList;
    util::SharedPtr<PresetDataController> presetDataController;
    ReadOnlyPtr<OverlayManager> overlayManager;
    ReadOnlyPtr<HelpTourManager> helpTourManager;
    ReadOnlyPtr<WidgetRegistry> widgetRegistry;
    ReadOnlyPtr<UserInfoProvider> userInfoProvider;
    util::SharedPtr<FilterModuleListControllerBase> filterModuleListController;
    util::Value<text::FastString> initialStateName;
    // Caption of the history row above the initial state; empty shows the translated "INITIAL STATE".
    util::Value<text::FastString> initialStateTitle;
    // The history slider row the before-state knob rests on after the history is rebuilt.
    int initialBeforeStateRow = 0;
    // Instant help: the caption and body to show (owned by the sender), and that nothing is shown.
    util::Signal<UserInfoContent> OnShowUserInfo;
    util::Signal<> OnHideUserInfo;
    util::Signal<> newCustomPresetRequested;
    util::Value<util::SharedPtr<const icc::ColorProfile>> screenColorProfile;

protected:
    template <class T>
    static void change(ReadOnlyValue<T>& member, const std::type_identity_t<T>& value)
    {
        member.set(value);
    }
    template <class T>
    static void change(ReadOnlyPtr<T>& member, std::type_identity_t<util::SharedPtr<T>> service)
    {
        member._pointer = std::move(service);
    }

private:
    static util::WeakPtr<ApplicationController>& registered()
    {
        static util::WeakPtr<ApplicationController> _instance;
        return _instance;
    }
};

} // namespace oru::plugin_common

/*
 * Builds the controller, window form and filter sections of an editor window that is to be
 * pictured, and picks a photograph when none is given. ShotApplication creates a ShotController
 * and publishes it as the global instance; the window form makes a ShotImageWidget, which looks
 * that instance up and follows its image handler. The controller therefore has to exist before the
 * main window form. The filter sections hold slider values but no filter or parameter model, and
 * the change callbacks of their sliders are empty.
 */
#include "EditorShot.h"

#include "BuildPaths.h"
#include "filtermodule/IFilterModule.h"
#include "filtermodule/Parameter.h"
#include "filtermodule/ParameterControlInfo.h"
#include "filtermodule/gui/ParameterListWidget.h"
#include "gui/FrameLayout.h"
#include "guiext/ImageWidget.h"
#include "plugin/common/core/ApplicationController.h"
#include "plugin/common/core/PluginConstantsStore.h"
#include "plugin/common/gui/LeftPanel.h"
#include "plugin/common/gui/PluginTwirlerButton.h"
#include "plugin/common/gui/base/BaseImageWidget.h"
#include "plugin/common/gui/base/BaseWindowForm.h"
#include "plugin/common/imagehandling/BaseImageHandler.h"
#include "plugin/common/imagehandling/ScreenScaledImage.h"

#include <algorithm>
#include <filesystem>
#include <memory>

namespace oru::editor_shot {

using plugin_common::ApplicationController;
using text::FastString;

namespace {

// A filter section as the product's sections look: a header with its on/off box and reset button
// over a few sliders. The module keeps the parameters the sliders are bound to.
class StandInModule : public filtermodule::IFilterModule
{
public:
    StandInModule(const char* caption, std::vector<std::pair<const char*, float>> sliders) : _caption(caption)
    {
        _info.id = FastString(caption);
        _info.displayName = FastString(caption);
        for (const auto& [name, position] : sliders) {
            auto* info = new filtermodule::SliderControlInfo();
            info->caption = FastString(name);
            info->defaultPosition = position;
            _parameters.emplace_back(
                filtermodule::makeSliderParameter(FastString(name), info, [](const float&) {}));
            // The value is the position divided by 100: "Amplify Blacks" at 35 holds 0.35, while
            // the control info keeps 35 as its default position.
            _parameters.back()->typedValue().set(position / 100.0f);
        }
    }

    gui::Widget* createWidget() override { return section(); }
    util::SharedPtr<void> hook2() override { return {}; }
    int hook3() override { return 0; }
    // Only the first of the two widgets is filled; the second stays empty.
    Widgets createWidgets() override { return {section(), {}}; }
    const filtermodule::FilterModuleInfo& moduleInfo() const override { return _info; }
    util::SharedPtr<filtermodule::ParameterModel> parameterModel() const override { return {}; }
    util::SharedPtr<filtermodule::FilterModel> filterModel() const override { return {}; }

private:
    // Builds a new widget tree on each call and hands it to the caller as a plain pointer. The
    // tree can be built more than once, and the trees then share the same parameters.
    gui::Widget* section()
    {
        auto* layout = new gui::FrameLayout(false, true);
        layout->setAutoSize(true);
        auto* header = new plugin_common::PluginTwirlerButton(
            _caption, false, true, true, FastString("TwirlerButtonBackground"), FastString(), FastString(),
            FastString(), FastString(), true,
            plugin_common::PluginTwirlerButton::TopLine | plugin_common::PluginTwirlerButton::BottomLine);
        layout->addOwned(header, gui::FrameLayout::Top);
        // The list gets plain pointers; ownership stays with _parameters, so the module must
        // outlive the widgets made from it.
        std::vector<filtermodule::ParameterBase*> parameters;
        for (auto& p : _parameters)
            parameters.push_back(p.get());
        auto* sliders = new filtermodule::ParameterListWidget(parameters, 10, 10, 6, 10, 0);
        sliders->setAutoSize(true);
        layout->addOwned(sliders, gui::FrameLayout::Top);
        return layout;
    }

    FastString _caption;
    filtermodule::FilterModuleInfo _info;
    // Held by pointer so that a parameter keeps its address when the vector grows.
    std::vector<std::unique_ptr<filtermodule::Parameter<float>>> _parameters;
};

// Until the edit pane draws the photograph itself, it is shown fitted in a plain image widget over
// the pane; with the pane asked for, the image view is left as it is.
class ShotImageWidget : public plugin_common::BaseImageWidget
{
public:
    // With editPaneView set, no fallback and no connection are made, which is why the other
    // methods test _fallback first.
    ShotImageWidget(bool editPaneView, const util::SharedPtr<ApplicationController>& controller)
        : BaseImageWidget(controller)
    {
        if (editPaneView)
            return;
        _fallback = std::make_unique<guiext::ImageWidget>(false, false, true);
        _fallback->setFitMode(guiext::ImageWidget::FitInside);
        addChild(_fallback.get());
        // This is the global instance, not the constructor's argument. If none has been published,
        // the fallback widget stays without an image.
        if (auto controller = ApplicationController::instance()) {
            ApplicationController* c = controller.get();
            _connection =
                util::ScopedConnection(c->imageHandler.OnChange.connect([this, c] { showImage(*c); }));
            // The handler may have been set before the connection was made, and no signal would
            // come for it, so its image is fetched once here.
            showImage(*c);
        }
    }
    ~ShotImageWidget() override
    {
        // Disconnected first, so that a change of the handler cannot call showImage while the
        // widget is being taken down.
        _connection = util::ScopedConnection();
        // The fallback belongs to the unique_ptr, so it leaves the child list before that pointer
        // deletes it.
        if (_fallback)
            removeChild(_fallback.get());
    }

    void onResized() override
    {
        BaseImageWidget::onResized();
        if (!_fallback)
            return;
        // The margin a fitted preview keeps around the print.
        constexpr double margin = 40;
        _fallback->setTransform(gui::GuiTransform::makeTranslation(gui::GuiVec2(margin, margin)));
        // A widget of 1000 by 700 gives a fallback of 920 by 620 at (40, 40). Below 80 in either
        // direction the difference would be negative, so it is held at 0.
        _fallback->resize(std::max(0.0, width() - 2 * margin), std::max(0.0, height() - 2 * margin));
    }

private:
    // Without a handler an empty image is set, which takes the previous photograph off the widget.
    void showImage(ApplicationController& c)
    {
        const auto& handler = c.imageHandler.value();
        _fallback->setImage(handler ? util::SharedPtr<gui::LogicalImage>(handler->getScreenScaledImage())
                                    : util::SharedPtr<gui::LogicalImage>());
    }

    std::unique_ptr<guiext::ImageWidget> _fallback;
    util::ScopedConnection _connection;
};

class ShotWindowForm : public plugin_common::BaseWindowForm
{
public:
    explicit ShotWindowForm(bool editPaneView) : _editPaneView(editPaneView) {}

    util::SharedPtr<plugin_common::BaseImageWidget> createImageWidget() override
    {
        return util::SharedPtr<plugin_common::BaseImageWidget>(new ShotImageWidget(_editPaneView, appController()));
    }
    util::SharedPtr<gui::Widget> createLeftPanel() override { return plugin_common::LeftPanel::make(appController()); }

private:
    bool _editPaneView;
};

} // namespace

ShotController::ShotController(plugin_common::BaseApplication* application)
    : BaseApplicationController(application, util::SharedPtr<plugin_common::BaseFactory>())
{
}

void ShotController::createDefaultFilterModules()
{
    ModuleList modules;
    modules.emplace_back(new StandInModule(
        "BRIGHTNESS", {{"Brightness", 50}, {"Amplify Whites", 20}, {"Amplify Blacks", 35}}));
    modules.emplace_back(new StandInModule("CONTRAST", {{"Contrast", 60}, {"Soft Contrast", 40}}));
    modules.emplace_back(
        new StandInModule("STRUCTURE", {{"Structure", 55}, {"Highlights", 50}, {"Shadows", 45}}));
    // Assigned once with the list complete, so filterModules does not pass through half-built
    // states.
    filterModules = modules;
}

ShotApplication::ShotApplication(const util::SharedPtr<plugin_common::PluginConstantsStore>& store,
                                 const util::SharedPtr<eos::SystemInformation>& systemInformation,
                                 bool editPaneView)
    : BaseApplication(store, 0, systemInformation), _editPaneView(editPaneView)
{
}

void ShotApplication::createController()
{
    _applicationController = util::SharedPtr<ApplicationController>(new ShotController(this));
    // Published before the window form is made, because ShotImageWidget connects through
    // instance() in its constructor.
    ApplicationController::setInstance(_applicationController);
}

// Needs createController to have run: the form is initialised with that controller, and becomes
// the main form only after initialize has returned.
void ShotApplication::createMainWindowForm()
{
    util::SharedPtr<plugin_common::BaseWindowForm> form(new ShotWindowForm(_editPaneView));
    form->initialize(_applicationController);
    _mainWindowForm = form;
}

std::string defaultPhotograph()
{
    std::error_code error;
    std::vector<std::string> photos;
    // With the error_code overload a folder that cannot be opened gives an empty range instead of
    // an exception, and the result is then an empty string.
    for (const auto& entry : std::filesystem::directory_iterator(ORU_SHARED_PHOTOS_DIR, error)) {
        std::string ext = entry.path().extension().string();
        // Lower case makes "A.JPG" match ".jpg". The unsigned char parameter matters because
        // tolower is undefined for negative values other than EOF.
        std::transform(ext.begin(), ext.end(), ext.begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });
        if (ext == ".jpg" || ext == ".jpeg" || ext == ".tif" || ext == ".tiff" || ext == ".png")
            photos.push_back(entry.path().string());
    }
    // Directory order is unspecified; sorting makes the choice repeatable. The comparison is by
    // bytes, so "B.jpg" comes before "a.jpg".
    std::sort(photos.begin(), photos.end());
    return photos.empty() ? std::string() : photos.front();
}

} // namespace oru::editor_shot

/*
 * Sets up and tears down the state that the section tests inherit. The constructor connects
 * controller, undo adapter and module in that order, and the widget column is added at once or
 * later through buildWidget. Tests then change parameters by name, find widgets by walking the
 * tree from the column, and read the outcome from the command list. The destructor takes the
 * column down first and the controller last.
 */
#pragma once
// A headless conversion editor: the product's filter module under a stand-in controller with a
// command manager and the undo adapter, its section column in a fake viewport with a fake style.

#include "filtermodule/Parameter.h"
#include "filtermodule/ParameterModel.h"
#include "gui/FrameLayout.h"
#include "gui/testkit/FakeStyle.h"
#include "gui/testkit/FakeViewport.h"
#include "plugin/common/base/FakeApplicationController.h"
#include "plugin/common/gui/overlay/OnImageControlFactoryImplementation.h"
#include "plugin/common/modules/FilterModuleUndoAdapter.h"
#include "plugin/varnel/filtermodule/FilterUIStickyness.h"
#include "plugin/varnel/filtermodule/VarnelFilterModule.h"
#include "undo/CommandManager.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace oru::varnel::test {

// Every widget of the tree, depth first, that is a T.
template <class T>
void collect(gui::Widget* w, std::vector<T*>& out)
{
    // The cast accepts classes derived from T as well, and w itself is a candidate. w must not be
    // null, since its children are read next.
    if (auto* t = dynamic_cast<T*>(w))
        out.push_back(t);
    for (gui::Widget* c : w->children())
        collect(c, out);
}

// The pointers are borrowed from the tree and dangle once their widgets are deleted. A parent
// comes before its children.
template <class T>
std::vector<T*> all(gui::Widget* w)
{
    std::vector<T*> out;
    collect(w, out);
    return out;
}

// The stand-in controller, with the real factory of on-image controls.
struct EditorController : oru::test::NullController
{
    struct Factory : oru::test::NullFactory
    {
        plugin_common::OnImageControlFactory* createOnImageControlFactory() override
        {
            return new plugin_common::OnImageControlFactoryImplementation();
        }
    };
    // Refers to a member, so the reference is valid only as long as this controller.
    plugin_common::BaseFactory& factory() override { return oicFactory; }
    Factory oicFactory;
};

class EditorFixture
{
public:
    // With build false the test makes the widget itself (after changing the sticky flags).
    explicit EditorFixture(bool build = true)
    {
        viewport.setStyle(&style);
        viewport.animationsOn = false;
        controller = util::SharedPtr<EditorController>(new EditorController);
        plugin_common::ApplicationController::setInstance(controller);
        // The command manager is in place before the undo adapter is constructed on this
        // controller.
        oru::test::setAsController(controller->commandManager,
                                   util::SharedPtr<undo::CommandManager>(new undo::CommandManager));
        undoAdapter = std::make_unique<plugin_common::FilterModuleUndoAdapter>(*controller);
        // The module works on the fixture's own flags through this pointer, so a test can read in
        // sticky what a click changed. The module is released before sticky is destroyed.
        module = util::SharedPtr<VarnelFilterModule>(new VarnelFilterModule(&sticky));
        controller->filterModules.set({util::staticPointerCast<filtermodule::IFilterModule>(module)});
        controller->imageAvailable.set(true);
        if (build)
            buildWidget();
    }
    ~EditorFixture()
    {
        // The widgets go while the module and its parameters still exist. column is null if no
        // widget was built or a test has already deleted it, and deleting null does nothing.
        delete column;
        controller->imageAvailable.set(false);
        // Drops the controller's reference to the module before the fixture releases its own.
        controller->filterModules.set({});
        undoAdapter.reset();
        module.reset();
        controller.reset();
    }

    void buildWidget()
    {
        column = module->createWidget();
        viewport.root()->addChild(column);
        // The column of 300 by 2000 fits within the viewport of 400 by 4000.
        column->resize(300, 2000);
    }

    filtermodule::ParameterModel& model() const { return *module->parameterModel(); }
    undo::CommandManager& commands() const { return *controller->commandManager.get(); }
    template <class T>
    filtermodule::Parameter<T>& parameter(const char* name) const
    {
        auto* p = filtermodule::parameterCast<T>(model().findParameter(text::FastString(name)));
        // A wrong name fails with the name in the message instead of a null dereference.
        if (!p)
            throw std::runtime_error(std::string("no parameter ") + name);
        return *p;
    }
    float value(const char* name) const { return parameter<float>(name).typedValue().value(); }
    std::string lastDescription() const
    {
        // With no commands there is no last one, and count() - 1 would not be a valid index, so
        // the result is an empty string.
        return commands().count() ? commands().commandAt(commands().count() - 1)->description().toStdString()
                                  : std::string();
    }

    // Declared before the viewport, which holds its address, and therefore destroyed after it.
    gui::testkit::FakeStyle style;
    gui::testkit::FakeViewport viewport{gui::GuiVec2(400, 4000)};
    util::SharedPtr<EditorController> controller;
    std::unique_ptr<plugin_common::FilterModuleUndoAdapter> undoAdapter;
    FilterUIStickyness sticky;
    util::SharedPtr<VarnelFilterModule> module;
    gui::FrameLayout* column = nullptr;
};

} // namespace oru::varnel::test

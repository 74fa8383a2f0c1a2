/*
 * Supplies the history tests with a HistoryController whose recorded states can be told apart by
 * name. A test executes a Step through commands(); the list under test then calls the serializer,
 * which answers with a numbered state. For the way back a test sets nextList and applyResult
 * beforehand and reads applied afterwards. Modules and commands have no effect of their own, so
 * undo and redo only move the position in the history.
 */
#pragma once
// A controller with an undo history, a module list and a serializer that only counts, so the
// history list and browser are seen through the states they record and apply.

#include "filtermodule/FilterModuleXMLConfiguration.h"
#include "filtermodule/IFilterModule.h"
#include "plugin/common/base/FakeApplicationController.h"
#include "plugin/common/modules/BaseFilterModuleSerializer.h"
#include "undo/CommandManager.h"
#include "undo/ICommand.h"

#include <string>
#include <vector>

namespace oru::test {

// Only moduleInfo() has content; widgets and models are empty. The display name is the id followed
// by " module".
struct FakeModule : filtermodule::IFilterModule
{
    explicit FakeModule(const char* id) : info{text::FastString(id), text::FastString(id) + " module"} {}
    gui::Widget* createWidget() override { return nullptr; }
    util::SharedPtr<void> hook2() override { return {}; }
    int hook3() override { return 0; }
    Widgets createWidgets() override { return {}; }
    const filtermodule::FilterModuleInfo& moduleInfo() const override { return info; }
    util::SharedPtr<filtermodule::ParameterModel> parameterModel() const override { return {}; }
    util::SharedPtr<filtermodule::FilterModel> filterModel() const override { return {}; }
    filtermodule::FilterModuleInfo info;
};

// Each call makes a new object, so tests can tell a kept module from a replaced one with the same
// id by comparing pointers.
inline util::SharedPtr<filtermodule::IFilterModule> module(const char* id)
{
    return util::SharedPtr<filtermodule::IFilterModule>(new FakeModule(id));
}

// Each serialised state carries the module ids and a serial number as its preset name.
struct CountingSerializer : plugin_common::BaseFilterModuleSerializer
{
    util::SharedPtr<plugin_common::FilterModuleXMLConfiguration> serializeModuleList(const ModuleList& modules,
                                                                                    bool withPoints) override
    {
        auto state = util::makeShared<plugin_common::FilterModuleXMLConfiguration>();
        std::string ids;
        for (const auto& m : modules)
            ids += m->moduleInfo().id.toStdString() + ",";
        // The number is raised before use, so the first state is "s1"; "p" is added when control
        // points were asked for, as in "s5p".
        state->fromXmlText(text::FastString("<configuration><group name=\"general\"><key name=\"name\" type=\"string\" value=\"s" +
                                            std::to_string(++serial) + (withPoints ? "p" : "") + "\"/></group></configuration>"));
        states.push_back(ids);
        return state;
    }
    // Notes the name of the state but does not read modules from it: the result is whatever the
    // test put in nextList, the same objects on each call.
    ModuleList deserializeModuleList(const plugin_common::FilterModuleXMLConfiguration& c, bool) override
    {
        built.push_back(c.presetName().toStdString());
        return nextList;
    }
    using plugin_common::BaseFilterModuleSerializer::deserializeModuleList;
    // Leaves the module untouched and notes the call as "bw<-s1". The note is made even when
    // applyResult is false, which plays a failed apply.
    bool deserializeModule(const util::SharedPtr<filtermodule::IFilterModule>& m,
                           const plugin_common::FilterModuleXMLConfiguration& c, bool, bool) override
    {
        applied.push_back(m->moduleInfo().id.toStdString() + "<-" + c.presetName().toStdString());
        return applyResult;
    }

    int serial = 0;
    std::vector<std::string> states, built, applied;
    ModuleList nextList;
    bool applyResult = true;
};

struct Step : undo::ICommand
{
    explicit Step(std::string d) : text(std::move(d)) {}
    void execute() override {}
    void undo() override {}
    void redo() override {}
    // Without merging, each executed Step stays a separate entry in the history.
    bool canMerge(const ICommand&) const override { return false; }
    text::FastString description() const override { return text::FastString(text); }
    std::string text;
};

struct HistoryController : NullController
{
    HistoryController()
    {
        // Held twice: the base class hands it to the code under test, while serializer keeps the
        // concrete type for the tests.
        serializer = util::SharedPtr<CountingSerializer>(new CountingSerializer);
        filterModuleSerializer = serializer;
        change(commandManager, util::makeShared<undo::CommandManager>());
        // One module is set from the start, so the initial state has something to serialise and to
        // take its name from.
        filterModules.set({module("bw")});
    }
    undo::CommandManager& commands() { return *commandManager.get(); }
    util::SharedPtr<CountingSerializer> serializer;
};

} // namespace oru::test

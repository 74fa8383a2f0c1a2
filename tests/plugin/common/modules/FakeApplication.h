/*
 * Lets filter modules run in a test without the real application. A ControllerScope creates a
 * FakeController and registers it as the application controller; from there the code under test
 * reaches the fake overlay manager and the fake factory, which in turn hands out the factory for
 * the controls. Tests steer the fakes through public fields and afterwards read the logs, lists
 * and counters they filled.
 */
#pragma once
// In-memory stand-ins for the application controller, its factory, the overlay manager and the
// on-image controls, recording what the filter modules ask of them.

#include "plugin/common/base/FakeApplicationController.h"
#include "plugin/common/gui/overlay/DummyOverlay.h"
#include "plugin/common/gui/overlay/OICInterface.h"
#include "plugin/common/gui/overlay/OnImageControlFactory.h"
#include "plugin/common/gui/overlay/OverlayManager.h"
#include "plugin/common/stylebrowser/Preset.h"
#include "plugin/common/stylebrowser/PresetDataController.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace oru::test {

// The control operations the filter modules do not use, as no-ops.
template <class Base>
struct InertOic : Base
{
    // setActive and isActive are left to the derived fakes, which keep that state in a field. The
    // getters below give fixed answers, whatever their setters were told.
    void updateParameterRanges() override {}
    util::Connection connectPressed(plugin_common::OICInterface::PressedSlot) override { return {}; }
    void keepConnection(util::ScopedConnection) override {}
    void addMirror(plugin_common::OICInterface*) override {}
    void removeMirror(plugin_common::OICInterface*) override {}
    void setRaiseOnActivate(bool) override {}
    bool raisesOnActivate() const override { return false; }
    void setAutoHide(bool) override {}
    bool autoHides() const override { return true; }
};

struct FakeOic : InertOic<plugin_common::OICInterface>
{
    explicit FakeOic(std::string n = std::string()) : name(std::move(n)) {}
    void setActive(bool on) override { active = on; }
    bool isActive() const override { return active; }
    std::string name;
    bool active = false;
};

struct FakeDummyOverlay : InertOic<plugin_common::DummyOverlay>
{
    void setActive(bool on) override { active = on; }
    bool isActive() const override { return active; }
    bool active = false;
};

struct FakeOverlayManager : plugin_common::OverlayManager
{
    // The counter is raised before use, so ids start at 1 and 0 remains free to mean that there is
    // no list.
    plugin_common::OverlayListId AddOverlayList(const plugin_common::OverlayList& list) override
    {
        stack.emplace_back(++counter, list);
        log.push_back("add " + std::to_string(counter));
        return counter;
    }
    void RemoveOverlayList(plugin_common::OverlayListId id) override
    {
        log.push_back("remove " + std::to_string(id));
        // An unknown id removes nothing but still appears in the log, so a test can see a needless
        // removal.
        stack.erase(std::remove_if(stack.begin(), stack.end(), [&](const auto& e) { return e.first == id; }),
                    stack.end());
    }
    void PushOverlayListToFront(plugin_common::OverlayListId id) override
    {
        log.push_back("front " + std::to_string(id));
        // The front list is the last element. The rotation moves the found one there and keeps the
        // order of the rest: with 1, 2, 3 on the stack, bringing 1 to the front gives 2, 3, 1. An
        // unknown id changes nothing except the log.
        auto it = std::find_if(stack.begin(), stack.end(), [&](const auto& e) { return e.first == id; });
        if (it != stack.end())
            std::rotate(it, it + 1, stack.end());
    }
    plugin_common::OverlayListId GetFrontOverlayListId() const override
    {
        return stack.empty() ? 0 : stack.back().first;
    }
    util::Connection ConnectFrontListChanged(util::Function1<void, const plugin_common::OverlayList&> slot) override
    {
        return frontListChanged.connect(std::move(slot));
    }
    // Adding, removing and reordering lists do not emit this signal; a test that needs the
    // notification emits it by hand.
    util::Signal<plugin_common::OverlayList> frontListChanged;

    plugin_common::OverlayListId counter = 0;
    std::vector<std::pair<plugin_common::OverlayListId, plugin_common::OverlayList>> stack;
    std::vector<std::string> log;
};

struct FakeOicFactory : plugin_common::OnImageControlFactory
{
    explicit FakeOicFactory(bool dummyOfRightKind) : _right(dummyOfRightKind) {}
    // Gives a DummyOverlay for "DummyControl" only while the flag is set. Without it the same id
    // yields a plain FakeOic, which lets a test show code a control of the wrong kind. The object
    // is not kept here, so the caller takes charge of it.
    plugin_common::OICInterface* CreateControl(const text::FastString& id) override
    {
        if (std::string(id.c_str()) == "DummyControl" && _right)
            return new FakeDummyOverlay;
        return new FakeOic(id.c_str());
    }
    plugin_common::on_image_control::CombinedControl* CreateCombinedControl(const text::FastString&) override
    {
        return nullptr;
    }
    bool _right;
};

struct FakeFactory : NullFactory
{
    // The flag is copied into the new factory, so a test has to change dummyOfRightKind before
    // this call; factories made earlier keep the old value.
    plugin_common::OnImageControlFactory* createOnImageControlFactory() override
    {
        ++oicFactories;
        return new FakeOicFactory(dummyOfRightKind);
    }
    int oicFactories = 0;
    bool dummyOfRightKind = true;
};

struct FakeController : NullController
{
    // The raw pointer and the owning one are set in one step. The raw pointer gives tests the
    // fake's own fields and stays valid only as long as overlayManager holds this object.
    FakeController()
    {
        change(overlayManager,
               util::SharedPtr<plugin_common::OverlayManager>(overlays = new FakeOverlayManager));
    }
    plugin_common::BaseFactory& factory() override { return fakeFactory; }
    void beginImageLoad() override { events.push_back("begin load"); }
    void endImageLoad() override { events.push_back("end load"); }
    // Without a preset data controller, or with a name it does not know, the answer is false and
    // the caller's configuration stays as it was.
    bool findPresetConfiguration(const text::FastString& name,
                                 util::SharedPtr<plugin_common::FilterModuleXMLConfiguration>& configuration) override
    {
        const auto preset = presetDataController ? presetDataController->findPreset(name)
                                                 : util::SharedPtr<plugin_common::Preset>();
        if (!preset)
            return false;
        configuration = preset->configuration();
        return true;
    }

    // Both ends of a load go into one list, so a test can check their order and that they come in
    // pairs.
    std::vector<std::string> events;

    FakeOverlayManager* overlays;
    FakeFactory fakeFactory;
};

// Registers a fresh controller for the lifetime of the object.
struct ControllerScope
{
    ControllerScope() : controller(new FakeController)
    {
        // From here on, code that asks for the application controller gets this one, so the scope
        // has to be set up before such code runs.
        plugin_common::ApplicationController::setInstance(controller);
    }
    // The registration ends with the controller.
    FakeController& operator*() const { return *static_cast<FakeController*>(controller.get()); }
    FakeController* operator->() const { return static_cast<FakeController*>(controller.get()); }

    // The constructor puts a FakeController in here, and the casts in the two operators rely on
    // that; an object of another type must not be assigned.
    util::SharedPtr<plugin_common::ApplicationController> controller;
};

} // namespace oru::test

/*
 * Checks a store of named style values and the registry of elements that save their UI state.
 * Fields are added with a default, and readFromStyle then overwrites them from the sheet under
 * keys made of the widget's name, a slash and the field's name. The registry tests put a recording
 * controller behind ApplicationController and show that the static calls of StatefulUiElement
 * reach it, and what they return once it is gone.
 */
#include "plugin/common/gui/StyleWidget.h"

#include "debug/ILogWriter.h"
#include "debug/Log.h"
#include "debug/LogDispatcher.h"
#include "gui/testkit/FakeStyle.h"
#include "plugin/common/base/FakeApplicationController.h"
#include "plugin/common/core/StatefulUiElement.h"
#include "plugin/common/core/UiStateFlags.h"
#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace oru::plugin_common {
namespace {

using text::FastString;

// Registers itself with the shared dispatcher for as long as it lives. The destructor has to take
// it out again, or the dispatcher would be left with a pointer to a dead object.
struct LogCapture : debug::ILogWriter
{
    LogCapture() { debug::LogDispatcher::instance().addWriter(this); }
    ~LogCapture() override { debug::LogDispatcher::instance().removeWriter(this); }
    void write(const char*, int, int level, const char* text) override
    {
        // Keeps only records below the critical level, each as its level, a colon and the text,
        // which is the form compared below.
        if (level < debug::LogCritical)
            records.push_back(std::to_string(level) + ":" + text);
    }
    std::vector<std::string> records;
};

TEST(StyleWidget, DefaultsUntilReadThenTheSheetsValues)
{
    StyleWidget fields(FastString("Splash"));
    fields.addMetric(FastString("Width"), 5.0);
    fields.addMetric(FastString("Height"), 7.0);
    fields.addString(FastString("Title"), FastString("first"));
    // Adding a name a second time replaces its default.
    fields.addString(FastString("Title"), FastString("newer"));
    fields.addMargins(FastString("Pad"), gui::Margins{1, 2, 3, 4});
    EXPECT_EQ(fields.getMetric(FastString("Width")), 5.0);
    EXPECT_EQ(fields.getString(FastString("Title")).toStdString(), "newer");
    EXPECT_EQ(fields.getMargins(FastString("Pad")), (gui::Margins{1, 2, 3, 4}));

    gui::testkit::FakeStyle style;
    style.metrics["Splash/Height"] = 12;
    style.strings["Splash/Title"] = "From sheet";
    fields.readFromStyle(&style);
    // What the sheet lacks becomes zero, not the default given.
    EXPECT_EQ(fields.getMetric(FastString("Width")), 0.0);
    EXPECT_EQ(fields.getMetric(FastString("Height")), 12.0);
    EXPECT_EQ(fields.getString(FastString("Title")).toStdString(), "From sheet");
    EXPECT_EQ(fields.getMargins(FastString("Pad")), gui::Margins());

    test::AssertionRecorder asserts;
    // A null style is reported once and changes nothing: the height read before is still 12.
    fields.readFromStyle(nullptr);
    EXPECT_EQ(asserts.count(), 1u);
    EXPECT_EQ(fields.getMetric(FastString("Height")), 12.0);
}

TEST(StyleWidget, FieldsNeverAddedAreLoggedAndZero)
{
    const StyleWidget fields(FastString("Splash"));
    LogCapture log;
    EXPECT_TRUE(fields.getString(FastString("Caption")).empty());
    EXPECT_EQ(fields.getMetric(FastString("Gap")), 0.0);
    EXPECT_EQ(fields.getMargins(FastString("Pad")), gui::Margins());
    // Each getter names its own field type in the message, and the records come in the order of
    // the calls.
    EXPECT_EQ(log.records,
              (std::vector<std::string>{"4:The <string> field 'Caption' was not added to the style widget 'Splash'",
                                        "4:The <metric> field 'Gap' was not added to the style widget 'Splash'",
                                        "4:The <margins> field 'Pad' was not added to the style widget 'Splash'"}));
}

// The registry operations reach the controller's registry.
struct RegistryController : test::NullController
{
    // insert reports true only for an element not yet in the set, so registering twice fails the
    // second time. erase returns the number removed, so unregistering an unknown element gives
    // false.
    bool registerStatefulUiElement(StatefulUiElement* e) override { return registered.insert(e).second; }
    bool unregisterStatefulUiElement(StatefulUiElement* e) override { return registered.erase(e) == 1; }
    UiStateFlags captureUiState() override
    {
        UiStateFlags flags;
        // The elements write into one shared flags object, so where two set the same field the
        // later one in the set wins.
        for (StatefulUiElement* e : registered)
            e->saveUiState(&flags);
        return flags;
    }
    std::set<StatefulUiElement*> registered;
};

struct ZoomElement : StatefulUiElement
{
    void restoreUiState(const UiStateFlags&) override {}
    // The value 3 differs from the default of -1, so a capture shows whether this element was
    // asked.
    void saveUiState(UiStateFlags* flags) override { flags->zoomFactor = 3; }
};

TEST(StatefulUiElement, RegistryOperationsGoThroughTheController)
{
    util::SharedPtr<RegistryController> controller(new RegistryController);
    ApplicationController::setInstance(controller);
    ZoomElement element;
    EXPECT_EQ(StatefulUiElement::captureUiState().zoomFactor, -1);
    EXPECT_TRUE(StatefulUiElement::registerElement(&element));
    EXPECT_FALSE(StatefulUiElement::registerElement(&element));
    EXPECT_EQ(StatefulUiElement::captureUiState().zoomFactor, 3);
    EXPECT_TRUE(StatefulUiElement::unregisterElement(&element));
    EXPECT_FALSE(StatefulUiElement::unregisterElement(&element));
    // Releasing this pointer is expected to be enough to leave the application without a
    // controller; no further setInstance call is made.
    controller.reset();

    // Without a controller: reported, nothing registered, the defaults captured.
    test::AssertionRecorder asserts;
    EXPECT_FALSE(StatefulUiElement::registerElement(&element));
    EXPECT_EQ(StatefulUiElement::captureUiState().zoomFactor, -1);
    // One report from the registration and one from the capture.
    EXPECT_EQ(asserts.count(), 2u);
}

} // namespace
} // namespace oru::plugin_common

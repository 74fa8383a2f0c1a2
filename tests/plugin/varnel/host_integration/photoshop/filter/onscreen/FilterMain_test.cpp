// The plug-in's entry as the image editor calls it, in-process, over the stand-in host: the
// selectors, the instance between them, the runs with and without the editor and what they record.

#include "plugin/varnel/host_integration/photoshop/filter/FilterMain.h"
#include "plugin/varnel/host_integration/photoshop/filter/onscreen/FilterSessionHome.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "HostCore.h"
#include "debug/ILogWriter.h"
#include "debug/LogDispatcher.h"
#include "eos/MainThreadCaller.h"
#include "filtermodule/FilterModel.h"
#include "filtermodule/IFilterModule.h"
#include "filtermodule/Parameter.h"
#include "filtermodule/ParameterModel.h"
#include "gui/Application.h"
#include "i18n/Translate.h"
#include "platform/x11/Messages.h"
#include "plugin/common/core/ApplicationController.h"
#include "plugin/common/gui/HistoryItem.h"
#include "plugin/common/gui/helpsystem/WidgetRegistry.h"
#include "plugin/common/historybrowser/HistoryBrowser.h"
#include "plugin/common/http/HttpsClient.h"
#include "plugin/common/modules/FilterModuleListControllerBase.h"
#include "plugin/varnel/host_integration/photoshop/common/ApplicationPhotoshop.h"
#include "plugin/varnel/host_integration/photoshop/filter/PhotoshopVarnel.h"
#include "text/Encode.h"
#include "thread/IThreadPool.h"
#include "thread/Task.h"
#include "thread/ThreadPool.h"
#include "undo/CommandManager.h"
#include "xml/XmlDocument.h"

namespace oru::test {
namespace {

using hostapp::DescriptorEntry;
using text::FastString;
namespace host = platform::host;

// Collects the entry's own log lines.
class EntryLog : public debug::ILogWriter
{
public:
    EntryLog() { debug::LogDispatcher::instance().addWriter(this); }
    ~EntryLog() override { debug::LogDispatcher::instance().removeWriter(this); }
    void write(const char*, int, int, const char* text) override
    {
        const std::string line(text);
        if (line.rfind("Photoshop: ", 0) == 0) {
            std::lock_guard<std::mutex> lock(_mutex);
            _lines.push_back(line);
        }
    }
    std::vector<std::string> lines()
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return _lines;
    }
    int count(const std::string& prefix)
    {
        int n = 0;
        for (const std::string& l : lines())
            n += l.rfind(prefix, 0) == 0;
        return n;
    }

private:
    std::mutex _mutex;
    std::vector<std::string> _lines;
};

// A fresh per-user folder for each test: the first start's statistics question answered, OK
// writing into the current layer, and the product's resources found beside the test program.
class FilterMainTest : public ::testing::Test
{
protected:
    void SetUp() override { _home = test::filter_session::makeHome("/tmp/oru_filtermain_XXXXXX"); }
    void TearDown() override
    {
        varnel::PhotoshopVarnel::setDialogHook({});
        std::system(("rm -rf '" + _home + "'").c_str());
    }

    static void writeFile(const std::string& folder, const std::string& name, const std::string& text)
    {
        test::filter_session::writeFile(folder, name, text);
    }

    // A colourful document: red across, green down, blue constant.
    void makeDocument(int w, int h, int bytes)
    {
        core.reset();
        core = std::make_unique<hostapp::HostCore>(w, h, bytes, false);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int top = bytes == 2 ? 32768 : 255;
                const int rgb[3] = {x * top / (w - 1), y * top / (h - 1), top / 4};
                for (int c = 0; c < 3; ++c) {
                    if (bytes == 2)
                        core->setSample16(x, y, c, std::uint16_t(rgb[c]));
                    else
                        core->pixel(x, y)[c] = std::uint8_t(rgb[c]);
                }
            }
        const std::u16string name = u"Test.tif";
        std::vector<std::uint8_t> bytesOfName;
        for (char16_t ch : name)
            bytesOfName.push_back(std::uint8_t(ch)), bytesOfName.push_back(std::uint8_t(ch >> 8));
        core->setComplexProperty(host::fourCC("unnm"), 0, bytesOfName);
    }

    std::int16_t call(std::int16_t selector)
    {
        std::int16_t result = 0x7777;
        filterMain(selector, core->record(), &data, &result);
        return result;
    }

    // Parameters, Prepare, Start and Finish, stopping at the first failure; answers Start's result.
    std::int16_t invoke()
    {
        for (std::int16_t selector : {1, 2}) {
            const std::int16_t r = call(selector);
            if (r != 0)
                return r;
        }
        const std::int16_t start = call(3);
        if (start == 0) {
            EXPECT_EQ(call(5), 0);
        }
        EXPECT_EQ(varnel::currentFilterInstance(), nullptr);
        return start;
    }

    const DescriptorEntry* entry(const char (&key)[5])
    {
        _descriptor = core->descriptor();
        for (const DescriptorEntry& e : _descriptor)
            if (e.key == host::fourCC(key))
                return &e;
        return nullptr;
    }

    std::int32_t resultState()
    {
        const DescriptorEntry* e = entry("dRes");
        return e ? e->asInteger() : -1;
    }

    // The recorded filter state's root element.
    std::string confRoot()
    {
        const DescriptorEntry* e = entry("conf");
        if (!e)
            return "(none)";
        FastString text;
        if (!text::base64DecodeToString(FastString(e->asText()), text))
            return "(not Base64)";
        return xml::XmlDocument::fromString(text).root().name().toStdString();
    }

    int sample(int x, int y, int c) const
    {
        return core->bytesPerChannel() == 2 ? core->sample16(x, y, c) : core->pixel(x, y)[c];
    }
    bool isMonochrome(int x, int y) const
    {
        return sample(x, y, 0) == sample(x, y, 1) && sample(x, y, 1) == sample(x, y, 2);
    }

    std::string _home;
    std::unique_ptr<hostapp::HostCore> core;
    std::intptr_t data = 0;
    std::vector<DescriptorEntry> _descriptor;
};

TEST_F(FilterMainTest, PlaybackConvertsTheDocumentTileByTileAndRecordsTheState)
{
    makeDocument(3000, 2000, 2);
    core->setDescriptor({});
    core->setPlayInfo(0);
    EntryLog log;
    EXPECT_EQ(invoke(), 0);

    EXPECT_EQ(log.count("Photoshop: Selector "), 4);
    const std::vector<std::string> lines = log.lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Photoshop: deleting filter instance (Err = 0)");
    EXPECT_EQ(resultState(), 5104);
    EXPECT_EQ(confRoot(), "Tonvale2_filter");
    EXPECT_EQ(entry("name"), nullptr) << "no preset was applied by name";

    // Written back tile by tile (one advance-state call each), the tiles covering the document once.
    EXPECT_GT(core->outRects().size(), 1u);
    std::int64_t area = 0;
    for (const math::Recti& r : core->outRects())
        area += std::int64_t(r.width()) * r.height();
    EXPECT_EQ(area, 3000 * 2000);
    core->commitOutput();
    for (const auto& [x, y] : {std::pair{0, 0}, {2999, 0}, {1500, 1000}, {0, 1999}, {2999, 1999}})
        EXPECT_TRUE(isMonochrome(x, y)) << x << "," << y;
    // Red across the width still shows as a brightness ramp.
    EXPECT_LT(sample(100, 1000, 0), sample(2900, 1000, 0));
}

// What a person does in the editor, once its image is there.
enum class Press
{
    Ok,
    Cancel,
    Brush,
};

void pressWhenReady(varnel::ApplicationPhotoshop& app, Press press)
{
    auto controller = app.controller();
    if (!controller->imageAvailable.value()) {
        // The host image is still loading: look again on the next pass of the loop.
        eos::MainThreadCaller::instance().postCall(
            util::Function0<void>([&app, press] { pressWhenReady(app, press); }));
        return;
    }
    switch (press) {
    case Press::Ok:
        controller->filterModuleListController->setAppliedPresetName(FastString("Evening Light"));
        controller->ok();
        break;
    case Press::Cancel:
        controller->cancel();
        break;
    case Press::Brush:
        controller->applySelectively();
        break;
    }
}

TEST_F(FilterMainTest, EditorExitsGiveTheHostResultAndState)
{
    struct Case
    {
        Press press;
        std::int16_t result;
        std::int32_t state;
        bool pixelsWritten;
        const char* name;
    };
    const Case cases[] = {
        {Press::Ok, 0, 5104, true, "Evening Light (TVL 2)"},
        {Press::Cancel, -128, 5100, false, nullptr},
        {Press::Brush, 0, 5102, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.press));
        makeDocument(300, 200, 1);
        core->setPlayInfo(host::kPlayShowDialog);
        data = 0;
        varnel::PhotoshopVarnel::setDialogHook(
            [press = c.press](varnel::ApplicationPhotoshop& app) { pressWhenReady(app, press); });
        EXPECT_EQ(invoke(), c.result);
        EXPECT_EQ(resultState(), c.state);
        EXPECT_EQ(!core->outRects().empty(), c.pixelsWritten);
        const DescriptorEntry* name = entry("name");
        // Texts are recorded with their terminating zero.
        EXPECT_EQ(name ? name->asText() : std::string("(none)"),
                  c.name ? std::string(c.name) + '\0' : "(none)");
        EXPECT_EQ(confRoot(), c.result == 0 ? "Tonvale2_filter" : "(none)");
        if (c.pixelsWritten) {
            core->commitOutput();
            EXPECT_TRUE(isMonochrome(150, 100));
        } else {
            EXPECT_FALSE(isMonochrome(150, 100));
        }
    }
}

void setFloat(plugin_common::ApplicationController& controller, const char* name, float value)
{
    auto* p = filtermodule::parameterCast<float>(
        controller.filterModules.value().front()->parameterModel()->findParameter(FastString(name)));
    ASSERT_TRUE(p) << name;
    p->typedValue() = value;
}

// OK writes the picture that the host's playback of the recorded state gives, byte for byte, also
// for values the recorded text cannot hold (it keeps six significant digits): under strong grain a
// difference in the last digits moves the grain's pick at scattered pixels.
TEST_F(FilterMainTest, OkWritesThePictureThatPlayingBackItsRecordingGives)
{
    const int w = 600, h = 400;
    const auto written = [&] {
        core->commitOutput();
        std::vector<int> v;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 3; ++c)
                    v.push_back(sample(x, y, c));
        return v;
    };
    makeDocument(w, h, 1);
    core->setPlayInfo(host::kPlayShowDialog);
    std::function<void(varnel::ApplicationPhotoshop&)> edit = [&](varnel::ApplicationPhotoshop& app) {
        auto controller = app.controller();
        if (!controller->imageAvailable.value()) {
            eos::MainThreadCaller::instance().postCall(util::Function0<void>([&app, &edit] { edit(app); }));
            return;
        }
        setFloat(*controller, "grainSliderStrength", 150.0f);
        setFloat(*controller, "globalBrightness", 100.0f / 3.0f);
        // A control point placed and raised as a pointer would: values of many digits.
        auto point = controller->filterModules.value().front()->filterModel()->addControlPoint();
        if (!point) {
            ADD_FAILURE() << "no control point";
            controller->cancel();
            return;
        }
        point->setPosition(math::GenVec<double, 2>(1.0 / 3.0, 3.0 / 7.0));
        point->setParam(FastString("brightness"), 2.0f / 3.0f);
        controller->ok();
    };
    varnel::PhotoshopVarnel::setDialogHook([&edit](varnel::ApplicationPhotoshop& app) { edit(app); });
    ASSERT_EQ(invoke(), 0);
    ASSERT_EQ(resultState(), 5104);
    const std::vector<int> edited = written();
    EXPECT_TRUE(isMonochrome(w / 2, h / 2)) << "OK wrote no converted picture";
    const std::vector<std::uint8_t> recording = core->descriptorBytes();

    makeDocument(w, h, 1);
    ASSERT_TRUE(core->setDescriptorBytes(recording));
    core->setPlayInfo(0);
    data = 0;
    ASSERT_EQ(invoke(), 0);
    const std::vector<int> played = written();
    EXPECT_TRUE(isMonochrome(w / 2, h / 2)) << "the playback wrote no converted picture";
    ASSERT_EQ(edited.size(), played.size());
    int differ = 0;
    for (std::size_t i = 0; i < edited.size(); ++i)
        differ += edited[i] != played[i];
    EXPECT_EQ(differ, 0) << "samples of " << edited.size();
}

// A border chosen in the editor: OK writes it with the GPU filters on (their paper textures are
// read whole, one wider than a GPU tile, and every border once failed the result), and the
// playback of its recording gives the same picture.
TEST_F(FilterMainTest, OkWithABorderWritesItAndPlaysItBack)
{
    const int w = 400, h = 300;
    const auto written = [&] {
        core->commitOutput();
        std::vector<int> v;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 3; ++c)
                    v.push_back(sample(x, y, c));
        return v;
    };
    makeDocument(w, h, 2);
    core->setPlayInfo(host::kPlayShowDialog);
    std::function<void(varnel::ApplicationPhotoshop&)> edit = [&](varnel::ApplicationPhotoshop& app) {
        auto controller = app.controller();
        if (!controller->imageAvailable.value()) {
            eos::MainThreadCaller::instance().postCall(util::Function0<void>([&app, &edit] { edit(app); }));
            return;
        }
        auto* type = filtermodule::parameterCast<int>(
            controller->filterModules.value().front()->parameterModel()->findParameter(FastString("borderType")));
        if (!type) {
            ADD_FAILURE() << "no border type";
            controller->cancel();
            return;
        }
        type->typedValue() = 1;
        setFloat(*controller, "borderSize", 20.0f);
        controller->ok();
    };
    varnel::PhotoshopVarnel::setDialogHook([&edit](varnel::ApplicationPhotoshop& app) { edit(app); });
    ASSERT_EQ(invoke(), 0);
    ASSERT_EQ(resultState(), 5104);
    const std::vector<int> edited = written();
    EXPECT_TRUE(isMonochrome(w / 2, h / 2)) << "OK wrote no converted picture";
    const std::vector<std::uint8_t> recording = core->descriptorBytes();

    // Without the border, the edge of the picture is another.
    std::vector<int> plain;
    {
        makeDocument(w, h, 2);
        data = 0;
        core->setPlayInfo(host::kPlayShowDialog);
        std::function<void(varnel::ApplicationPhotoshop&)> ok = [&](varnel::ApplicationPhotoshop& app) {
            auto controller = app.controller();
            if (!controller->imageAvailable.value()) {
                eos::MainThreadCaller::instance().postCall(util::Function0<void>([&app, &ok] { ok(app); }));
                return;
            }
            controller->ok();
        };
        varnel::PhotoshopVarnel::setDialogHook([&ok](varnel::ApplicationPhotoshop& app) { ok(app); });
        ASSERT_EQ(invoke(), 0);
        plain = written();
    }
    int differ = 0;
    for (std::size_t i = 0; i < edited.size(); ++i)
        differ += edited[i] != plain[i];
    EXPECT_GT(differ, int(edited.size() / 50)) << "the border changed too little";

    makeDocument(w, h, 2);
    ASSERT_TRUE(core->setDescriptorBytes(recording));
    core->setPlayInfo(0);
    data = 0;
    ASSERT_EQ(invoke(), 0);
    const std::vector<int> played = written();
    ASSERT_EQ(edited.size(), played.size());
    differ = 0;
    for (std::size_t i = 0; i < edited.size(); ++i)
        differ += edited[i] != played[i];
    EXPECT_EQ(differ, 0) << "samples of " << edited.size();
}

// The value the recorded filter state holds for a parameter, "(none)" without one.
std::string recordedValue(const std::vector<DescriptorEntry>& descriptor, const std::string& parameter)
{
    for (const DescriptorEntry& e : descriptor) {
        if (e.key != host::fourCC("conf"))
            continue;
        FastString text;
        if (!text::base64DecodeToString(FastString(e.asText()), text))
            return "(not Base64)";
        const std::string xml = text.toStdString();
        const std::string at = "name=\"" + parameter + "\" value=\"";
        const std::size_t p = xml.find(at);
        if (p == std::string::npos)
            return "(none)";
        const std::size_t begin = p + at.size();
        return xml.substr(begin, xml.find('"', begin) - begin);
    }
    return "(no state)";
}

// A film and a toning chosen in the editor, from the ends of their lists, are recorded by OK and played
// back as that same choice, without a word about a range: the lists' values count the gap rows
// between their groups (every value of both lists is checked at the reader, RecordedSetting_test).
TEST_F(FilterMainTest, FilmAndToningAreRecordedAndPlayedBackAsChosen)
{
    // "Kodak Tri-X 400TX Pro" with the first sepia toning, and the last entry of each list.
    const std::pair<int, int> choices[] = {{20, 26}, {25, 32}};
    EntryLog log;
    for (const auto& [filmValue, toningValue] : choices) {
        const std::string film = std::to_string(filmValue);
        const std::string toning = std::to_string(toningValue);
        SCOPED_TRACE("film " + film + ", toning " + toning);
        makeDocument(300, 200, 1);
        core->setPlayInfo(host::kPlayShowDialog);
        data = 0;
        // Woken by the image's arrival: a call posted again at once could run in the same pass of
        // the loop that loads the image, and spin there.
        util::ScopedConnection waiting;
        std::function<void(varnel::ApplicationPhotoshop&)> choose = [&](varnel::ApplicationPhotoshop& app) {
            auto controller = app.controller();
            if (!controller->imageAvailable.value()) {
                waiting = util::ScopedConnection(
                    controller->imageAvailable.OnValueChange.connect([&app, &choose](const bool& available) {
                        if (available)
                            eos::MainThreadCaller::instance().postCall(
                                util::Function0<void>([&app, &choose] { choose(app); }));
                    }),
                    controller);
                return;
            }
            waiting.reset();
            auto model = controller->filterModules.value().front()->parameterModel();
            auto* filmChoice =
                filtermodule::parameterCast<int>(model->findParameter(FastString("filmTypesPresets")));
            auto* toningChoice =
                filtermodule::parameterCast<int>(model->findParameter(FastString("toningPresets")));
            if (!filmChoice || !toningChoice) {
                ADD_FAILURE() << "no film or toning choice";
                controller->cancel();
                return;
            }
            filmChoice->typedValue() = std::stoi(film);
            toningChoice->typedValue() = std::stoi(toning);
            controller->ok();
        };
        varnel::PhotoshopVarnel::setDialogHook([&choose](varnel::ApplicationPhotoshop& app) { choose(app); });
        ASSERT_EQ(invoke(), 0);
        const std::vector<std::uint8_t> recording = core->descriptorBytes();
        EXPECT_EQ(recordedValue(core->descriptor(), "filmTypesPresets"), film);
        EXPECT_EQ(recordedValue(core->descriptor(), "toningPresets"), toning);

        varnel::PhotoshopVarnel::setDialogHook({});
        makeDocument(300, 200, 1);
        ASSERT_TRUE(core->setDescriptorBytes(recording));
        core->setPlayInfo(0);
        data = 0;
        ASSERT_EQ(invoke(), 0);
        EXPECT_EQ(recordedValue(core->descriptor(), "filmTypesPresets"), film);
        EXPECT_EQ(recordedValue(core->descriptor(), "toningPresets"), toning);
    }
    for (const std::string& line : log.lines())
        EXPECT_EQ(line.find("out of its range"), std::string::npos) << line;
}

float brightness(plugin_common::ApplicationController& controller)
{
    const auto modules = controller.filterModules.value();
    if (modules.empty())
        return -1000.0f;
    auto* p = filtermodule::parameterCast<float>(
        modules.front()->parameterModel()->findParameter(FastString("globalBrightness")));
    return p ? float(p->typedValue().value()) : -1000.0f;
}

void setBrightness(plugin_common::ApplicationController& controller, float value)
{
    auto* p = filtermodule::parameterCast<float>(
        controller.filterModules.value().front()->parameterModel()->findParameter(
            FastString("globalBrightness")));
    p->typedValue() = value;
}

// The filter state the host records, written and read back inside a running editor; the checks run
// on the GUI thread and leave the editor through the separate-layer exit.
TEST_F(FilterMainTest, RecordedFilterStateRoundTripsAndItsFormsAreTold)
{
    makeDocument(200, 120, 1);
    core->setPlayInfo(host::kPlayShowDialog);
    std::vector<std::string> failures;
    auto check = [&failures](bool ok, const std::string& what) {
        if (!ok)
            failures.push_back(what);
    };
    std::function<void(varnel::ApplicationPhotoshop&)> steps = [&](varnel::ApplicationPhotoshop& app) {
        auto controller = app.controller();
        if (!controller->imageAvailable.value()) {
            eos::MainThreadCaller::instance().postCall(util::Function0<void>([&app, &steps] { steps(app); }));
            return;
        }
        using Doc = varnel::ApplicationPhotoshop::XmlDocumentPtr;
        setBrightness(*controller, 0.25f);
        const Doc written = app.filterStateDocument();
        check(written && written->root().name() == FastString("Tonvale2_filter"),
              "root of the written state");
        setBrightness(*controller, 0.0f);
        // A module id beside the document: the document wins.
        app.applyRecordedSettings(written, FastString("NoSuchModule"), FastString());
        check(controller->filterModules.value().size() == 1 && brightness(*controller) == 0.25f,
              "the written state read back");
        check(controller->initialStateName.value() == i18n::translate(FastString("INITIAL STATE")),
              "initial state after a recorded state");

        // Only the exact name "params" selects the older form; "Params" is read as the first form,
        // which without filter entries empties the stack.
        app.applyFilterStateDocument(Doc(new xml::XmlDocument(
            xml::XmlDocument::fromString(FastString("<Params><config name=\"x\"/></Params>")))));
        check(controller->filterModules.value().empty(), "\"Params\" read as the first form");
        check(!app.filterStateDocument(), "no state without modules");

        app.applyFilterModuleById(FastString("VarnelFilter"));
        check(controller->filterModules.value().size() == 1, "module by id");
        check(controller->initialStateName.value() == FastString("Tonvale 2"), "module's display name");

        // The older form: the product's parameters from "filter_parameters"; without that group the
        // stack is emptied and "cpset" ignored.
        app.applyFilterStateDocument(Doc(new xml::XmlDocument(xml::XmlDocument::fromString(
            FastString("<params><config name=\"a\"><group name=\"filter_parameters\">"
                       "<key name=\"globalBrightness\" type=\"float\" value=\"0.5\"/></group></config>"
                       "<config name=\"b\"/></params>")))));
        check(brightness(*controller) == 0.5f, "older form read");
        app.applyFilterStateDocument(Doc(new xml::XmlDocument(
            xml::XmlDocument::fromString(FastString("<params><config name=\"a\"/><cpset/></params>")))));
        check(controller->filterModules.value().empty(), "older form without parameters");

        app.applyFilterModuleById(FastString("NoSuchModule"));
        check(controller->filterModules.value().empty(), "unknown module id");

        // A plain OK after the separate-layer code keeps that code.
        app.setExitCode(1001);
        app.quit(1);
    };
    varnel::PhotoshopVarnel::setDialogHook([&steps](varnel::ApplicationPhotoshop& app) { steps(app); });
    EXPECT_EQ(invoke(), 0);
    EXPECT_EQ(resultState(), 5103);
    EXPECT_TRUE(core->outRects().empty());
    for (const std::string& f : failures)
        ADD_FAILURE() << f;
}

filtermodule::Parameter<int>* intParameter(plugin_common::ApplicationController& controller, const char* name)
{
    return filtermodule::parameterCast<int>(
        controller.filterModules.value().front()->parameterModel()->findParameter(FastString(name)));
}

int intValue(plugin_common::ApplicationController& controller, const char* name)
{
    auto* p = intParameter(controller, name);
    return p ? p->typedValue().value() : -1;
}

// A setting played into the editor is where its history starts: the initial state, nothing to undo
// back to the defaults, and no rows for moving its values into the editor's module (they came
// under internal names and without their values).
TEST_F(FilterMainTest, APlayedSettingIsTheInitialStateOfTheEditorsHistory)
{
    makeDocument(300, 200, 1);
    core->setPlayInfo(host::kPlayShowDialog);
    util::ScopedConnection waiting;
    std::function<void(varnel::ApplicationPhotoshop&)> choose = [&](varnel::ApplicationPhotoshop& app) {
        auto controller = app.controller();
        if (!controller->imageAvailable.value()) {
            waiting = util::ScopedConnection(
                controller->imageAvailable.OnValueChange.connect([&app, &choose](const bool& available) {
                    if (available)
                        eos::MainThreadCaller::instance().postCall(
                            util::Function0<void>([&app, &choose] { choose(app); }));
                }),
                controller);
            return;
        }
        waiting.reset();
        intParameter(*controller, "filmTypesPresets")->typedValue() = 20;
        intParameter(*controller, "toningPresets")->typedValue() = 26;
        controller->ok();
    };
    varnel::PhotoshopVarnel::setDialogHook([&choose](varnel::ApplicationPhotoshop& app) { choose(app); });
    ASSERT_EQ(invoke(), 0);
    const std::vector<std::uint8_t> recording = core->descriptorBytes();

    makeDocument(300, 200, 1);
    ASSERT_TRUE(core->setDescriptorBytes(recording));
    core->setPlayInfo(host::kPlayShowDialog);
    data = 0;
    std::vector<std::string> failures;
    auto check = [&failures](bool ok, const std::string& what) {
        if (!ok)
            failures.push_back(what);
    };
    const FastString initial = i18n::translate(FastString("INITIAL STATE"));
    // Woken when the played setting names the initial state, its last step.
    std::function<void(varnel::ApplicationPhotoshop&)> look = [&](varnel::ApplicationPhotoshop& app) {
        auto controller = app.controller();
        if (!(controller->initialStateName.value() == initial)) {
            waiting =
                util::ScopedConnection(controller->initialStateName.OnChange.connect([&app, &look, &initial] {
                    auto c = app.controller();
                    if (c && c->initialStateName.value() == initial)
                        eos::MainThreadCaller::instance().postCall(
                            util::Function0<void>([&app, &look] { look(app); }));
                }),
                                       controller);
            return;
        }
        waiting.reset();
        undo::CommandManager& commands = *controller->commandManager.value();
        check(intValue(*controller, "filmTypesPresets") == 20 && intValue(*controller, "toningPresets") == 26,
              "the played film and toning");
        check(commands.count() == 0, "steps left in the history: " + std::to_string(commands.count()));
        auto* history = dynamic_cast<plugin_common::HistoryBrowser*>(
            controller->widgetRegistry->getWidget(FastString("CommonHistoryListArea")));
        check(history && history->stateRows().size() == 1 && history->stateRows()[0]->_text == initial,
              "the history's rows");

        // A change made after it undoes back to the played setting.
        setBrightness(*controller, 0.25f);
        check(commands.count() == 1, "one step for a change");
        if (commands.canUndo())
            commands.undo();
        check(brightness(*controller) == 0.0f && intValue(*controller, "toningPresets") == 26,
              "undone to the played setting");
        controller->cancel();
    };
    varnel::PhotoshopVarnel::setDialogHook([&look](varnel::ApplicationPhotoshop& app) { look(app); });
    EXPECT_EQ(invoke(), -128);
    for (const std::string& f : failures)
        ADD_FAILURE() << f;
}

TEST_F(FilterMainTest, PrepareNegotiatesMemoryAndEndsEarlyInvocations)
{
    makeDocument(64, 64, 1);
    EntryLog log;
    // A companion tool's memory request: at most what the host has, and the run records 5100.
    for (const auto& [request, expected] : {std::pair{50000000, 20000000}, std::pair{-1, 20000000}}) {
        core->setDescriptor({DescriptorEntry::integer(host::fourCC("dmmy"), request)});
        core->record()->maxSpace = 20000000;
        data = 0;
        EXPECT_EQ(call(1), 0);
        EXPECT_EQ(call(2), 0);
        EXPECT_EQ(core->record()->bufferSpace, expected) << request;
        EXPECT_EQ(call(3), -128);
        EXPECT_EQ(resultState(), 5100);
        EXPECT_EQ(varnel::currentFilterInstance(), nullptr);
    }

    // A host without memory to spare: 'PARM', of which the word keeps the low half.
    core->setDescriptor({});
    core->record()->maxSpace = 0;
    EXPECT_EQ(call(2), 0x524D);
    EXPECT_EQ(varnel::currentFilterInstance(), nullptr);

    // A re-entry after the host applied the result: no instance, 5100 recorded, Start ends it.
    core->record()->maxSpace = 0x3000000;
    core->setDescriptor({DescriptorEntry::integer(host::fourCC("dRes"), 4)});
    EXPECT_EQ(call(2), 0);
    EXPECT_EQ(varnel::currentFilterInstance(), nullptr);
    EXPECT_EQ(resultState(), 5100);
    EXPECT_EQ(call(3), -128);
    EXPECT_EQ(log.lines().back(), "Photoshop: deleting filter instance (Err = -128)");
}

TEST_F(FilterMainTest, UnsupportedModeEndsTheInvocation)
{
    makeDocument(64, 64, 1);
    core->record()->imageMode = host::kModeRGB32;
    EntryLog log;
    EXPECT_EQ(call(1), 0);
    EXPECT_EQ(call(2), 0);
    EXPECT_EQ(call(3), -30101);
    EXPECT_EQ(varnel::currentFilterInstance(), nullptr);
    EXPECT_EQ(log.lines().back(), "Photoshop: deleting filter instance (Err = -30101)");

    // Continue and Finish without an instance do nothing; Finish still reports the deletion.
    EXPECT_EQ(call(4), 0);
    EXPECT_EQ(call(5), 0);
    EXPECT_EQ(log.lines().back(), "Photoshop: deleting filter instance (Err = 0)");
}

// Waits for the web services' own log lines (they run on the pool after the editor opened).
class ServiceLog : public debug::ILogWriter
{
public:
    ServiceLog() { debug::LogDispatcher::instance().addWriter(this); }
    ~ServiceLog() override { debug::LogDispatcher::instance().removeWriter(this); }
    void write(const char*, int, int, const char* text) override
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _text += text;
        _text += '\n';
    }
    bool saw(const char* line)
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return _text.find(line) != std::string::npos;
    }

private:
    std::mutex _mutex;
    std::string _text;
};

// An interactive run with the shipped defaults opens no network connection, even when the person
// said yes to usage statistics: no service is set, so neither the update check nor the usage report
// calls the HTTPS client.
TEST_F(FilterMainTest, AnInteractiveRunWithTheDefaultsSendsNothing)
{
    writeFile(_home + "/Ferrow/Oru Collection", "OruCollection.cfg",
              "<configuration><group name=\"Instrumentation\">"
              "<key name=\"ShowInstrumentationScreen\" type=\"bool\" value=\"0\"/>"
              "<key name=\"AllowSending\" type=\"bool\" value=\"1\"/></group></configuration>");
    ServiceLog log;
    const unsigned before = plugin_common::http::exchangesStarted();
    makeDocument(300, 200, 1);
    core->setPlayInfo(host::kPlayShowDialog);
    data = 0;
    varnel::PhotoshopVarnel::setDialogHook(
        [](varnel::ApplicationPhotoshop& app) { pressWhenReady(app, Press::Cancel); });
    EXPECT_EQ(invoke(), -128);
    for (int i = 0;
         i < 600 && !(log.saw("No update service is set") && log.saw("No usage-statistics service is set"));
         ++i)
        ::usleep(100 * 1000);
    EXPECT_TRUE(log.saw("No update service is set"));
    EXPECT_TRUE(log.saw("No usage-statistics service is set"));
    EXPECT_EQ(plugin_common::http::exchangesStarted(), before);
}

// Cancel in a session the person did not change asks nothing, also when it began with a setting
// recorded after an edit: putting that setting in place is no edit of theirs.
TEST_F(FilterMainTest, CancelInAnUnchangedSessionAsksNothing)
{
    for (const bool played : {false, true}) {
        SCOPED_TRACE(played ? "with a recorded setting" : "with the defaults");
        makeDocument(300, 200, 1);
        core->setPlayInfo(host::kPlayShowDialog);
        data = 0;
        if (played) {
            std::function<void(varnel::ApplicationPhotoshop&)> edit = [&](varnel::ApplicationPhotoshop& app) {
                auto controller = app.controller();
                if (!controller->imageAvailable.value()) {
                    eos::MainThreadCaller::instance().postCall(
                        util::Function0<void>([&app, &edit] { edit(app); }));
                    return;
                }
                setFloat(*controller, "grainSliderStrength", 150.0f);
                setFloat(*controller, "globalBrightness", 20.0f);
                controller->ok();
            };
            varnel::PhotoshopVarnel::setDialogHook([&edit](varnel::ApplicationPhotoshop& app) { edit(app); });
            ASSERT_EQ(invoke(), 0);
            ASSERT_EQ(confRoot(), "Tonvale2_filter");
            data = 0;
        }
        struct Seen
        {
            std::size_t windows = 0;
            bool asked = false;
        };
        auto seen = std::make_shared<Seen>();
        std::function<void(varnel::ApplicationPhotoshop&)> cancel =
            [&, seen](varnel::ApplicationPhotoshop& app) {
                auto controller = app.controller();
                if (!controller->imageAvailable.value()) {
                    eos::MainThreadCaller::instance().postCall(
                        util::Function0<void>([&app, &cancel] { cancel(app); }));
                    return;
                }
                // Served by the question's own loop, should one open: it is noted and closed.
                seen->windows = platform::x11::topLevelWindows().size();
                eos::MainThreadCaller::instance().postCall(util::Function0<void>([seen] {
                    const std::vector<platform::x11::Hwnd> windows = platform::x11::topLevelWindows();
                    if (windows.size() > seen->windows) {
                        seen->asked = true;
                        platform::x11::postMessage(windows.back(), platform::x11::WM_CLOSE, 0, 0);
                    }
                }));
                app.cancelSession();
                if (seen->asked)
                    controller->cancel();
            };
        varnel::PhotoshopVarnel::setDialogHook([&cancel](varnel::ApplicationPhotoshop& app) { cancel(app); });
        EXPECT_EQ(invoke(), -128);
        EXPECT_FALSE(seen->asked);
    }
}

// A filter call whose start-up cannot run (work an earlier session left running past its end's
// bound still holds the services) ends at once with the cause, leaving the document as it was;
// run without its services it would wait for ever on calls the GUI thread refuses. The next call,
// once that work has ended, runs as ever.
TEST_F(FilterMainTest, AStartUpThatCannotRunEndsTheCallWithItsCause)
{
    makeDocument(300, 200, 1);
    core->setDescriptor({});
    core->setPlayInfo(0);
    ASSERT_EQ(call(1), 0);
    gui::Application* gui = gui::application();
    gui->setWorkInFlightBound(0.01);
    ASSERT_TRUE(gui->startup(false));
    std::promise<void> started, ended;
    std::atomic<bool> mayEnd{false};
    util::SharedPtr<thread::IThreadPool> pool = thread::defaultThreadPool();
    thread::TaskPtr task = pool->submit(
        [&] {
            started.set_value();
            // Bounded only so that a test that never lets it go still ends.
            for (int i = 0; i < 6000 && !mayEnd; ++i)
                ::usleep(10 * 1000);
            ended.set_value();
        },
        0, true);
    task->setName("slow reader");
    pool->start(task);
    pool.reset();
    ASSERT_EQ(started.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
    gui->shutdown();

    ASSERT_EQ(call(2), 0);
    gui::application()->setWorkInFlightBound(0.01);
    EXPECT_EQ(call(3), photoshop::kResultException);
    const std::string cause(core->record()->errorText);
    EXPECT_NE(cause.find("the filter could not start"), std::string::npos) << cause;
    EXPECT_NE(cause.find("slow reader"), std::string::npos) << cause;
    EXPECT_EQ(varnel::currentFilterInstance(), nullptr);
    EXPECT_TRUE(core->outRects().empty());

    mayEnd = true;
    ASSERT_EQ(ended.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
    task.reset();
    core->record()->errorText[0] = '\0';
    EXPECT_EQ(invoke(), 0);
    EXPECT_FALSE(core->outRects().empty());
}

} // namespace
} // namespace oru::test

// Editor sessions that end while their work is still in flight: one process runs many sessions over
// the plug-in's entry, each ended by OK or Cancel a few milliseconds after an edit started new
// previews. Every session must end cleanly (no logged check: the program is watched) and leave
// nothing behind that the next one meets: each OK writes the picture its edit gives.

#include "plugin/varnel/host_integration/photoshop/filter/FilterMain.h"
#include "plugin/varnel/host_integration/photoshop/filter/onscreen/FilterSessionHome.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "HostCore.h"
#include "LocalTlsServer.h"
#include "eos/MainThreadCaller.h"
#include "filtermodule/FilterModel.h"
#include "filtermodule/IFilterModule.h"
#include "filtermodule/Parameter.h"
#include "filtermodule/ParameterModel.h"
#include "plugin/common/core/ApplicationController.h"
#include "plugin/common/http/HttpsClient.h"
#include "plugin/common/stylebrowser/Preset.h"
#include "plugin/common/stylebrowser/PresetDataController.h"
#include "plugin/varnel/host_integration/photoshop/common/ApplicationPhotoshop.h"
#include "plugin/varnel/host_integration/photoshop/filter/PhotoshopVarnel.h"

namespace oru::test {
namespace session_ends_test {
namespace {

namespace host = platform::host;
using text::FastString;
using Clock = std::chrono::steady_clock;

enum class Edit
{
    Slider,
    Preset,
    Zoom,
    ControlPoint,
};
constexpr int kEdits = 4;

const char* editName(Edit e)
{
    switch (e) {
    case Edit::Slider:
        return "slider";
    case Edit::Preset:
        return "preset";
    case Edit::Zoom:
        return "zoom";
    case Edit::ControlPoint:
        return "control point";
    }
    return "?";
}

// Sessions in the process. A session is a whole editor start, some ten seconds on a busy machine
// under the sanitizers: the suite runs every edit once with OK and once with Cancel, which stays
// well inside a test's time on two busy cores; ORU_SESSION_ENDS asks for more (a long run of a
// hundred and more).
int sessionCount()
{
    const char* text = std::getenv("ORU_SESSION_ENDS");
    const int n = text ? std::atoi(text) : 0;
    return n > 0 ? n : 2 * kEdits;
}

class SessionEnds : public ::testing::Test
{
protected:
    void SetUp() override { _home = test::filter_session::makeHome("/tmp/oru_session_ends_XXXXXX"); }
    void TearDown() override
    {
        varnel::PhotoshopVarnel::setDialogHook({});
        std::system(("rm -rf '" + _home + "'").c_str());
    }

    static void writeFile(const std::string& folder, const std::string& name, const std::string& text)
    {
        test::filter_session::writeFile(folder, name, text);
    }

    // Red across, green down, blue constant.
    void makeDocument()
    {
        core.reset();
        core = std::make_unique<hostapp::HostCore>(kWidth, kHeight, 1, false);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const int rgb[3] = {x * 255 / (kWidth - 1), y * 255 / (kHeight - 1), 64};
                for (int c = 0; c < 3; ++c)
                    core->pixel(x, y)[c] = std::uint8_t(rgb[c]);
            }
        core->setPlayInfo(host::kPlayShowDialog);
        data = 0;
    }

    std::int16_t call(std::int16_t selector)
    {
        std::int16_t result = 0x7777;
        filterMain(selector, core->record(), &data, &result);
        return result;
    }

    // Parameters, Prepare, Start and, after a good Start, Finish; answers Start's result.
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
        return start;
    }

    std::vector<std::uint8_t> picture() const
    {
        std::vector<std::uint8_t> v;
        v.reserve(std::size_t(kWidth) * kHeight * 3);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                for (int c = 0; c < 3; ++c)
                    v.push_back(core->pixel(x, y)[c]);
        return v;
    }

    static constexpr int kWidth = 160;
    static constexpr int kHeight = 120;
    std::string _home;
    std::unique_ptr<hostapp::HostCore> core;
    std::intptr_t data = 0;
};

void setFloat(plugin_common::ApplicationController& controller, const char* name, float value)
{
    auto* p = filtermodule::parameterCast<float>(
        controller.filterModules.value().front()->parameterModel()->findParameter(FastString(name)));
    if (p)
        p->typedValue() = value;
    else
        ADD_FAILURE() << "no parameter " << name;
}

// Each edit starts new previews at once; the model holds its result before the previews are done.
void applyEdit(plugin_common::ApplicationController& controller, Edit edit)
{
    switch (edit) {
    case Edit::Slider:
        setFloat(controller, "globalBrightness", 30.0f);
        break;
    case Edit::Preset: {
        // The shipped preset first by name, as a click in the browser applies it.
        auto presets = controller.presetDataController;
        if (!presets) {
            ADD_FAILURE() << "no preset library";
            break;
        }
        presets->waitForLoading();
        util::SharedPtr<plugin_common::Preset> first;
        for (const auto& preset : presets->presets())
            if (preset && (!first || preset->name() < first->name()))
                first = preset;
        if (first)
            presets->applyPreset(first, false);
        else
            ADD_FAILURE() << "no preset";
        break;
    }
    case Edit::Zoom:
        controller.zoomFactor = 2.0;
        break;
    case Edit::ControlPoint:
        if (auto point = controller.filterModules.value().front()->filterModel()->addControlPoint()) {
            point->setPosition(math::GenVec<double, 2>(0.25, 0.5));
            point->setParam(FastString("brightness"), 0.5f);
        } else {
            ADD_FAILURE() << "no control point";
        }
        break;
    }
}

// Ends the session once the moment has come; until then the editor's loop goes on computing.
void endAt(varnel::ApplicationPhotoshop& app, Clock::time_point when, bool ok)
{
    if (Clock::now() < when) {
        eos::MainThreadCaller::instance().postCall(
            util::Function0<void>([&app, when, ok] { endAt(app, when, ok); }));
        return;
    }
    if (ok)
        app.controller()->ok();
    else
        app.controller()->cancel();
}

void editThenEnd(varnel::ApplicationPhotoshop& app, Edit edit, int delayMs, bool ok)
{
    auto controller = app.controller();
    if (!controller->imageAvailable.value()) {
        // The host image is still loading: look again on the next pass of the loop.
        eos::MainThreadCaller::instance().postCall(
            util::Function0<void>([&app, edit, delayMs, ok] { editThenEnd(app, edit, delayMs, ok); }));
        return;
    }
    if (controller->filterModules.value().empty()) {
        ADD_FAILURE() << "the editor opened without a filter";
        controller->cancel();
        return;
    }
    applyEdit(*controller, edit);
    endAt(app, Clock::now() + std::chrono::milliseconds(delayMs), ok);
}

// The moments of the ends vary (0-50 ms after the edit) so that they meet the work in every
// state; the checks hold whatever the moment, and the seed keeps a failing run repeatable.
TEST_F(SessionEnds, EachSessionEndedDuringItsWorkEndsCleanlyAndTheNextOneWritesTheRightPicture)
{
    std::mt19937 random(20261218);
    std::uniform_int_distribution<int> delays(0, 50);
    std::map<Edit, std::vector<std::uint8_t>> expected;
    makeDocument();
    const std::vector<std::uint8_t> original = picture();
    const int sessions = sessionCount();
    for (int i = 0; i < sessions; ++i) {
        // Edits take turns, and OK and Cancel take turns over a round of them.
        const Edit edit = Edit(i % kEdits);
        const bool ok = (i / kEdits) % 2 == 0;
        const int delayMs = delays(random);
        SCOPED_TRACE(::testing::Message() << "session " << i << ": " << editName(edit) << ", "
                                          << (ok ? "OK" : "Cancel") << " after " << delayMs << " ms");
        makeDocument();
        varnel::PhotoshopVarnel::setDialogHook(
            [edit, delayMs, ok](varnel::ApplicationPhotoshop& app) { editThenEnd(app, edit, delayMs, ok); });
        const std::int16_t result = invoke();
        EXPECT_EQ(varnel::currentFilterInstance(), nullptr);
        if (!ok) {
            EXPECT_EQ(result, -128);
            EXPECT_TRUE(core->outRects().empty()) << "Cancel wrote pixels";
            EXPECT_EQ(picture(), original);
            continue;
        }
        ASSERT_EQ(result, 0);
        core->commitOutput();
        const std::vector<std::uint8_t> written = picture();
        auto known = expected.find(edit);
        if (known == expected.end()) {
            // The first OK of an edit, in the first round, is the one the later ones must give again.
            EXPECT_NE(written, original) << "OK wrote no converted picture";
            expected.emplace(edit, written);
            continue;
        }
        int differ = 0;
        for (std::size_t k = 0; k < written.size(); ++k)
            differ += written[k] != known->second[k];
        EXPECT_EQ(differ, 0) << "samples of " << written.size();
        if (::testing::Test::HasFailure())
            break;
    }
    // Zoom changes what is shown, not the picture: its OK gives the unedited conversion, which no
    // other edit gives.
    ASSERT_EQ(expected.size(), std::size_t(kEdits));
    EXPECT_NE(expected[Edit::Zoom], expected[Edit::Slider]);
    EXPECT_NE(expected[Edit::Zoom], expected[Edit::Preset]);
    EXPECT_NE(expected[Edit::Zoom], expected[Edit::ControlPoint]);
}

// Presses OK once the host image is in and the server holds both requests (the update check's and
// the usage report's), read in full when it answers them at all; looks again on the next pass of
// the loop until then.
void okOnceHeld(varnel::ApplicationPhotoshop& app, const oru::testing::LocalTlsServer& server, bool reads,
                Clock::time_point giveUpAt, const std::function<void()>& pressed)
{
    const bool held = server.accepted() >= 2 && (!reads || server.requests().size() >= 2);
    if ((!held && Clock::now() < giveUpAt) || !app.controller()->imageAvailable.value()) {
        eos::MainThreadCaller::instance().postCall(
            util::Function0<void>([&app, &server, reads, giveUpAt, pressed] {
                okOnceHeld(app, server, reads, giveUpAt, pressed);
            }));
        return;
    }
    EXPECT_TRUE(held) << "the web services never reached the server";
    pressed();
    app.controller()->ok();
}

// An update server and a statistics server, consented to, that hold their requests (accepting and
// never answering, or answering a byte now and then) do not hold the session's end: the requests
// are not the person's work and are given up at OK, and the picture is written.
TEST_F(SessionEnds, ServersThatHoldTheirRequestsDoNotHoldTheEnd)
{
    using Behaviour = oru::testing::LocalTlsServer::Behaviour;
    const std::string host = "services.test";
    writeFile(_home + "/Ferrow/Oru Collection", "OruCollection.cfg",
              "<configuration><group name=\"Instrumentation\">"
              "<key name=\"ShowInstrumentationScreen\" type=\"bool\" value=\"0\"/>"
              "<key name=\"AllowSending\" type=\"bool\" value=\"1\"/>"
              "<key name=\"AnalyticsServer\" type=\"string\" value=\"" +
                  host +
                  "\"/>"
                  "<key name=\"AnalyticsToken\" type=\"string\" value=\"0123456789abcdef0123456789abcdef\"/>"
                  "</group><group name=\"Checkforupdate\">"
                  "<key name=\"Server\" type=\"string\" value=\"" +
                  host + "\"/></group></configuration>");
    for (const Behaviour behaviour : {Behaviour::Silent, Behaviour::Trickle}) {
        const bool trickles = behaviour == Behaviour::Trickle;
        SCOPED_TRACE(trickles ? "a server that trickles" : "a silent server");
        oru::testing::LocalTlsServer server(host);
        ASSERT_TRUE(server.ok()) << "the local TLS server did not start";
        server.setBehaviour(behaviour);
        plugin_common::http::setHttpsRouting({server.caFile(), {server.connectTo(host)}});
        makeDocument();
        const std::vector<std::uint8_t> original = picture();

        // Bounds only so that a session held by the server fails the test instead of hanging it:
        // a minute after OK the server lets its clients go.
        std::mutex mutex;
        std::condition_variable changed;
        bool okPressed = false, invokeReturned = false, heldTooLong = false;
        std::thread watchdog([&] {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [&] { return okPressed || invokeReturned; });
            if (changed.wait_for(lock, std::chrono::seconds(60), [&] { return invokeReturned; }))
                return;
            heldTooLong = true;
            lock.unlock();
            server.stop();
        });
        auto tell = [&](bool& what) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                what = true;
            }
            changed.notify_all();
        };
        const Clock::time_point giveUpAt = Clock::now() + std::chrono::seconds(60);
        varnel::PhotoshopVarnel::setDialogHook([&](varnel::ApplicationPhotoshop& app) {
            okOnceHeld(app, server, trickles, giveUpAt, [&] { tell(okPressed); });
        });
        const std::int16_t result = invoke();
        tell(invokeReturned);
        watchdog.join();
        plugin_common::http::setHttpsRouting({});
        EXPECT_TRUE(okPressed);
        EXPECT_FALSE(heldTooLong) << "the session's end waited for the server";
        ASSERT_EQ(result, 0);
        core->commitOutput();
        EXPECT_NE(picture(), original) << "OK wrote no converted picture";
    }
}

} // namespace
} // namespace session_ends_test
} // namespace oru::test

// The host program and the script runner run as programs: cancel, OK with its progress, a new user's
// settings, OK while a tile still holds the filter, the same bytes twice.

#include "ProductOnScreenFixture.h"

namespace oru::test {
namespace product_on_screen_test {
namespace {

// The host program's editor window, found by its process, closed with Escape: no result, no file.
TEST_F(Product, CancelInTheHostProgramLeavesNoOutput)
{
    const fs::path out = work / "cancelled.tif";
    bool sawWindow = false;
    const std::optional<int> status = runHostPressing(XK_Escape, out, sawWindow);
    EXPECT_TRUE(sawWindow) << "no window of the host program";
    ASSERT_TRUE(status) << "the host program did not end";
    const std::string err = e2e::readWholeFile(work / "host.err");
    EXPECT_EQ(*status, 2) << err;
    EXPECT_EQ(oru::test::assertionLines(err), "") << "the host program's failed checks";
    EXPECT_FALSE(fs::exists(out));
}

// After OK into the current layer the photograph is converted and written: the terminal says so from
// the start, shows how far it is in steps of ten percent until the file is written, and carries
// nothing else.
TEST_F(Product, OkInTheHostProgramShowsTheProgressUntilTheOutputIsWritten)
{
    const fs::path out = work / "ok.tif";
    bool sawWindow = false;
    const std::optional<int> status = runHostPressing(XK_Return, out, sawWindow);
    EXPECT_TRUE(sawWindow) << "no window of the host program";
    const std::string err = e2e::readWholeFile(work / "host.err");
    ASSERT_TRUE(status) << "the host program did not end: " << err << e2e::readWholeFile(work / "host.out");
    EXPECT_EQ(*status, 0) << err;
    EXPECT_TRUE(fs::exists(out));
    EXPECT_EQ(e2e::readWholeFile(work / "host.out"), "");
    // Line by line: each stage opens with its name, then its steps, each at most once and in order.
    std::vector<std::string> lines;
    for (std::size_t at = 0, end; (end = err.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(err.substr(at, end - at));
    const std::string writing = "oru_host: writing " + out.string();
    std::size_t next = 0;
    for (const std::string& stage : {std::string("oru_host: converting the photograph"), writing}) {
        ASSERT_LT(next, lines.size()) << err;
        ASSERT_EQ(lines[next++], stage + "...") << err;
        int last = 0;
        for (; next < lines.size() && lines[next].rfind(stage + " ", 0) == 0; ++next) {
            const int percent = std::atoi(lines[next].c_str() + stage.size() + 1);
            EXPECT_EQ(lines[next], stage + " " + std::to_string(percent) + "%") << err;
            EXPECT_GT(percent, last) << err;
            EXPECT_EQ(percent % 10, 0) << err;
            last = percent;
        }
        EXPECT_EQ(last, 100) << err;
    }
    ASSERT_LT(next, lines.size()) << err;
    EXPECT_EQ(lines[next++], "oru_host: " + out.string() + " is written") << err;
    EXPECT_EQ(next, lines.size()) << "nothing else on the terminal:\n" << err;
}

// With a new user's settings OK puts the effect onto a separate layer: the editor ends with its code
// and the host plays the setting back onto the document. The terminal says so as soon as the editor
// has ended, before the plug-in is called again, and goes on until the file is written.
TEST_F(Product, OkWithANewUsersSettingsIsSaidBeforeThePlugInIsCalledAgain)
{
    test::writeProductSettings(work / "home", "", "");
    const fs::path out = work / "ok.tif";
    bool sawWindow = false;
    const std::optional<int> status = runHostPressing(XK_Return, out, sawWindow, ORU_RELAY_PLUGIN);
    EXPECT_TRUE(sawWindow) << "no window of the host program";
    const std::string err = e2e::readWholeFile(work / "host.err");
    ASSERT_TRUE(status) << "the host program did not end: " << err;
    EXPECT_EQ(*status, 0) << err;
    EXPECT_TRUE(fs::exists(out));
    std::vector<std::string> lines;
    for (std::size_t at = 0, end; (end = err.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(err.substr(at, end - at));
    const auto first = [&lines](const std::string& line, std::size_t from = 0) {
        return std::size_t(std::find(lines.begin() + std::ptrdiff_t(std::min(from, lines.size())), lines.end(), line) -
                           lines.begin());
    };
    const std::size_t editor = first("relay: selector 3");
    const std::size_t said = first("oru_host: converting the photograph...");
    const std::size_t again = first("relay: selector 1", first("relay: selector 1") + 1);
    ASSERT_LT(again, lines.size()) << "the host did not play the setting back:\n" << err;
    EXPECT_LT(editor, said) << err;
    EXPECT_LT(said, again) << "the terminal was silent until the plug-in was called again:\n" << err;
    EXPECT_EQ(lines.back(), "oru_host: " + out.string() + " is written") << err;
}

// OK tells the host at once, before anything of its own waits for the filter: here a tile of the
// preview still holds it (as one of a large photograph does on a busy machine). The result is written
// once the tile lets go.
TEST_F(Product, OkTellsTheHostAtOnceWhileATileStillHoldsTheFilter)
{
    hostapp::HostDocumentFile doc = hostapp::loadHostDocument(photo, {});
    hostapp::HostCore& core = *doc.host;
    core.setPlayInfo(host::kPlayShowDialog);
    std::atomic<bool> held{false}, reported{false}, reportedWhileHeld{false};
    std::promise<void> firstReport;
    std::future<void> firstReported = firstReport.get_future();
    core.onProgress([&](double) {
        if (!reported.exchange(true)) {
            reportedWhileHeld = held.load();
            firstReport.set_value();
        }
    });
    std::atomic<bool> ended{false};
    std::promise<varnel::ApplicationPhotoshop*> shown;
    std::future<varnel::ApplicationPhotoshop*> shownApp = shown.get_future();
    varnel::PhotoshopVarnel::setDialogHook(
        [&shown](varnel::ApplicationPhotoshop& app) { shown.set_value(&app); });

    std::string failure;
    std::thread person([&] {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(300);
        while (shownApp.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready)
            if (ended || std::chrono::steady_clock::now() > end) {
                failure = "the editor never showed";
                return;
            }
        EditorDriver editor(shownApp.get(), ended);
        if (!editor.waitUntil([&editor] { return editor.controller().imageAvailable.get(); })) {
            failure = "the photograph never became the editor's";
            return;
        }
        const auto filter = editor.onGui([&editor] {
            const auto model = editor.model();
            return model ? model->filterReference() : filtering::FilterReference();
        });
        if (!filter || !*filter) {
            failure = "no filter";
            return;
        }
        {
            const util::SharedPtr<filtering::Filter> tile = (*filter)->lockShared();
            held = true;
            varnel::ApplicationPhotoshop* app = &editor.app();
            eos::MainThreadCaller::instance().postCall(
                util::Function0<void>([app] { app->controller()->ok(); }));
            if (firstReported.wait_for(std::chrono::seconds(120)) != std::future_status::ready)
                failure = "the host heard nothing while a tile held the filter";
            held = false;
        }
    });

    const std::int16_t answer = runFilter(core, ended, person);
    core.onProgress({});
    EXPECT_EQ(failure, "");
    EXPECT_TRUE(reportedWhileHeld);
    ASSERT_EQ(answer, 0);
    const fs::path out = work / "out.tif";
    core.commitOutput();
    hostapp::saveHostDocument(core, out.string(), doc.metadata, doc.profile);
    const Raster written = readTiff(out);
    EXPECT_EQ(int(written.width), core.width());
    EXPECT_EQ(int(written.height), core.height());
}

// The same script run twice gives the same file, byte for byte. On the half-size sample: a quarter
// of the full photograph's pixels take a quarter of its time, and the comparison is the same.
TEST_F(Product, TheScriptRunnerGivesTheSameBytesTwice)
{
    const std::string photo = (fs::path(ORU_SAMPLE_PHOTOS_DIR) / "Kite.jpg").string();
    const hostapp::HostDocumentFile doc = hostapp::loadHostDocument(photo, {});
    for (int i = 1; i <= 2; ++i) {
        const fs::path out = work / ("run" + std::to_string(i) + ".tif");
        const fs::path script = work / "edit.script";
        writeFile(script, "OPENFILE(\"" + photo +
                              "\")\n"
                              "WAITFORFINISH(120)\n"
                              "SETCOMBOBOXVALUE(\"filmTypesPresets\", 4)\n"
                              "SETSLIDERVALUE(\"globalStructure\", 30)\n"
                              "ADDCP(0.4, 0.45, 0.2)\n"
                              "SETCPSLIDERVALUE(\"brightness\", 0.4)\n"
                              "SETPRESET(\"High Key\")\n"
                              "WAITFORFINISH(120)\n"
                              "SAVEFILEAS(\"" +
                              out.string() +
                              "\")\n"
                              "SAVEANDQUIT()\n");
        const e2e::RunResult run = e2e::run({ORU_SCRIPT_RUNNER, script.string()}, work);
        ASSERT_EQ(run.status, 0) << run.err;
        const Raster r = readTiff(out);
        ASSERT_FALSE(r.bytes.empty()) << out;
        EXPECT_EQ(int(r.width), doc.host->width());
        EXPECT_EQ(int(r.height), doc.host->height());
    }
    const std::vector<std::uint8_t> first = fileBytes(work / "run1.tif"), second = fileBytes(work / "run2.tif");
    EXPECT_FALSE(first.empty());
    EXPECT_TRUE(first == second) << first.size() << " and " << second.size() << " bytes";
}

} // namespace
} // namespace product_on_screen_test

} // namespace oru::test

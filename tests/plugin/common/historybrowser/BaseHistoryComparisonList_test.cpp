/*
 * Checks which states a BaseHistoryComparisonList holds and how it applies them to the
 * controller's comparison modules. Static entries come first, then the initial state, then one
 * state per command, so with a single static entry the initial state is at index 1. The tests
 * record by hand: initFirstEntry() first, then addCurrentState() after each executed command. The
 * fixture's serializer numbers its states, so a name such as "s5p" tells which call made the
 * state.
 */
#include "plugin/common/historybrowser/BaseHistoryComparisonList.h"

#include "HistoryFixture.h"
#include "filesystem/FSOperations.h"
#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

namespace oru::plugin_common {
namespace {

using text::FastString;

// Owns a folder of its own under /tmp and removes it with its contents at the end of the test.
struct TempFolder
{
    TempFolder()
    {
        // mkdtemp writes the final name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char name[] = "/tmp/oru_history_XXXXXX";
        path = mkdtemp(name);
    }
    ~TempFolder() { filesystem::removeAll(FastString(path)); }
    void write(const std::string& name, const std::string& presetName)
    {
        // The least XML that yields a preset name. The name goes in unescaped, so it must not
        // contain quotes or markup.
        std::ofstream(path + "/" + name) << "<configuration><group name=\"general\"><key name=\"name\" "
                                            "type=\"string\" value=\""
                                         << presetName << "\"/></group></configuration>";
    }
    std::string path;
};

// Finds a piece anywhere inside a recorded text, for messages of which the test knows only a part.
bool mentions(const test::AssertionRecorder& asserts, const std::string& piece)
{
    for (const auto& t : asserts.texts())
        if (t.find(piece) != std::string::npos)
            return true;
    return false;
}

struct HistoryListTest : ::testing::Test
{
    HistoryListTest() { ApplicationController::setInstance(controller); }
    util::SharedPtr<test::HistoryController> controller{new test::HistoryController};
    test::AssertionRecorder asserts;
};

TEST_F(HistoryListTest, StaticEntriesAreThePresetFilesOfTheFolderOrOneEmptyState)
{
    TempFolder folder;
    // The extension is matched without regard to case, but as a whole, and the directory B.op does
    // not count as a file. That leaves one entry.
    folder.write("A.Op", "Sepia");
    folder.write("A.opx", "ignored");
    filesystem::createDirectories(FastString(folder.path + "/B.op"));
    BaseHistoryComparisonList list{FastString(folder.path)};
    EXPECT_EQ(list.numberOfStaticEntries(), 1u);
    EXPECT_EQ(list.stateName(0).toStdString(), "Sepia");

    BaseHistoryComparisonList missing{FastString(folder.path + "/nothing")};
    EXPECT_EQ(missing.numberOfStaticEntries(), 1u);
    EXPECT_EQ(missing.stateName(0).toStdString(), "");
    // The initial state is not there yet.
    EXPECT_EQ(missing.stateName(1).toStdString(), "");
    EXPECT_TRUE(asserts.saw("index < _filterModuleStates.size()"));
}

TEST_F(HistoryListTest, OneStatePerCommandCutBackWhenANewCommandReplacesUndoneOnes)
{
    BaseHistoryComparisonList list{FastString("/nonexistent")};
    auto& commands = controller->commands();
    list.initFirstEntry();
    for (const char* d : {"a", "b", "c"}) {
        commands.execute(new test::Step(d));
        list.addCurrentState();
    }
    EXPECT_EQ(list.size(), 5u);
    // Undoing alone removes no states: one static, one initial and three command states remain, 5
    // in all.
    commands.undo();
    commands.undo();
    EXPECT_EQ(list.size(), 5u);
    // Of a, b and c only a is still done, so the list is cut back to static, initial and a before
    // d is added at index 3. It was the fifth serialisation, hence "s5p".
    commands.execute(new test::Step("d"));
    list.addCurrentState();
    ASSERT_EQ(list.size(), 4u);
    // The initial state leaves the control points out; every later state keeps them.
    EXPECT_EQ(list.stateName(1).toStdString(), "s1");
    EXPECT_EQ(list.stateName(3).toStdString(), "s5p");
    EXPECT_EQ(asserts.count(), 0u);
}

TEST_F(HistoryListTest, SecondInitialStateReplacesTheFirstAndIsReported)
{
    BaseHistoryComparisonList list{FastString("/nonexistent")};
    // With an empty name the first entry takes its name from the module in the list, "bw".
    controller->initialStateName.set(FastString());
    list.initFirstEntry();
    EXPECT_EQ(controller->initialStateName.get().toStdString(), "bw module");
    list.initFirstEntry();
    EXPECT_EQ(list.size(), 2u);
    EXPECT_EQ(list.stateName(1).toStdString(), "s2");
    EXPECT_TRUE(mentions(asserts, "exactly ONCE"));

    // A recorded setting applied after the image opened says so: no failed check.
    asserts.clear();
    list.replaceFirstEntry();
    EXPECT_EQ(list.size(), 2u);
    EXPECT_EQ(list.stateName(1).toStdString(), "s3");
    EXPECT_EQ(asserts.count(), 0u);
}

TEST_F(HistoryListTest, ApplyingUpdatesMatchingModulesInPlaceAndReplacesOtherwise)
{
    BaseHistoryComparisonList list{FastString("/nonexistent")};
    list.initFirstEntry();
    auto& s = *controller->serializer;
    s.nextList = {test::module("bw")};
    const ApplicationController::ModuleList current{test::module("bw")};
    controller->comparisonFilterModules.set(current);

    list.applyComparisonState(1);
    // The ids match, so the module object already in place is kept and the state is applied to it.
    EXPECT_EQ(controller->comparisonFilterModules.get().front(), current.front());
    EXPECT_EQ(s.applied, std::vector<std::string>{"bw<-s1"});

    s.nextList = {test::module("bw"), test::module("grain")};
    list.applyComparisonState(1);
    EXPECT_EQ(controller->comparisonFilterModules.get().size(), 2u);

    // A failed apply also replaces the list.
    s.nextList = {test::module("bw"), test::module("grain")};
    const auto before = controller->comparisonFilterModules.get();
    // The ids match this time, so only the refused apply can be the reason for new module objects.
    s.applyResult = false;
    list.applyComparisonState(1);
    EXPECT_NE(controller->comparisonFilterModules.get().front(), before.front());

    list.applyComparisonState(7);
    EXPECT_TRUE(asserts.saw("i >= 0 && i < (int)_filterModuleStates.size()"));
}

} // namespace
} // namespace oru::plugin_common

/*
 * Drives a CommandManager through single steps, merges, groups, recursion, misuse and exceptions,
 * and compares the outcome with exact expected lists. The fixture makes heap-allocated commands
 * that change a Param and write their calls to a shared log, while its signal handlers write to a
 * second list, so a test pins the order within one list but not between the two. Commands also
 * count their living instances, and the fixture expects zero after its final clear().
 */
#include "undo/CommandManager.h"

#include "debug/ILogWriter.h"
#include "debug/Log.h"
#include "debug/LogDispatcher.h"
#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

using oru::text::FastString;
using oru::undo::CommandManager;
using oru::undo::ICommand;

// A parameter change from an old to a new value; consecutive changes of one parameter merge.
struct Param
{
    std::string name;
    int value = 0;
};

struct ParamCommand : ICommand
{
    // The old value is taken at construction, not when the command runs, so a command should be
    // made just as it is handed in: one built while the parameter is 1 restores 1.
    ParamCommand(Param& p, int to, std::vector<std::string>* log, int* alive)
        : param(p), from(p.value), to(to), log(log), alive(alive)
    {
        ++*alive;
    }
    ~ParamCommand() override { --*alive; }

    void execute() override
    {
        param.value = to;
        log->push_back("exec " + param.name + "=" + std::to_string(to));
        // Runs after the value is set, so commands made by the hook see the new value as their old
        // one. redo() does not call the hook.
        if (onExecute)
            onExecute();
    }
    void undo() override
    {
        param.value = from;
        log->push_back("undo " + param.name + "=" + std::to_string(from));
    }
    void redo() override
    {
        param.value = to;
        log->push_back("redo " + param.name + "=" + std::to_string(to));
    }
    // The address of the Param decides, not its name; a command of another type gives a null cast
    // and no merge.
    bool canMerge(const ICommand& other) const override
    {
        auto* o = dynamic_cast<const ParamCommand*>(&other);
        return o && &o->param == &param;
    }
    // Keeps its own from and takes only the newer target: 0 to 1 followed by 1 to 2 becomes 0 to
    // 2. The unchecked cast relies on canMerge() having accepted the same command.
    void mergeWith(const ICommand& other) override { to = static_cast<const ParamCommand&>(other).to; }
    bool isNoOp() const override { return from == to; }
    FastString description() const override { return FastString(("set " + param.name).c_str()); }

    Param& param;
    int from;
    int to;
    std::vector<std::string>* log;
    int* alive;
    std::function<void()> onExecute;
};

struct LogCapture : oru::debug::ILogWriter
{
    LogCapture() { oru::debug::LogDispatcher::instance().addWriter(this); }
    ~LogCapture() override { oru::debug::LogDispatcher::instance().removeWriter(this); }
    void write(const char*, int, int level, const char* text) override
    {
        if (level == oru::debug::LogCritical) // failed checks, seen through AssertionRecorder
            return;
        records.push_back(std::to_string(level) + ":" + text);
    }
    std::vector<std::string> records;
};

class CommandManagerTest : public ::testing::Test
{
protected:
    CommandManagerTest()
    {
        mgr.commandExecuted.connect([this] { signals.push_back("executed"); });
        mgr.commandUndone.connect([this] { signals.push_back("undone"); });
        mgr.commandRedone.connect([this] { signals.push_back("redone"); });
        mgr.canUndoChanged.connect([this](bool b) { signals.push_back(b ? "canUndo(1)" : "canUndo(0)"); });
        mgr.canRedoChanged.connect([this](bool b) { signals.push_back(b ? "canRedo(1)" : "canRedo(0)"); });
    }
    ~CommandManagerTest() override
    {
        // mgr is destroyed only after this body, so its commands have to go here before alive can
        // be checked.
        mgr.clear();
        EXPECT_EQ(alive, 0) << "commands leaked or deleted twice";
    }

    ParamCommand* set(Param& p, int to) { return new ParamCommand(p, to, &log, &alive); }
    std::vector<std::string> takeSignals() { return std::exchange(signals, {}); }

    int alive = 0;
    std::vector<std::string> log;
    std::vector<std::string> signals;
    Param a{"a"}, b{"b"};
    // Declared last and so destroyed first: its commands refer to the members above, and its
    // signal handlers write to one of them.
    CommandManager mgr;
};

TEST_F(CommandManagerTest, FirstStepUndoAndRedoSignals)
{
    mgr.execute(set(a, 1));
    EXPECT_EQ(takeSignals(), (std::vector<std::string>{"canUndo(1)", "executed"}));
    mgr.undo();
    EXPECT_EQ(a.value, 0);
    EXPECT_EQ(takeSignals(), (std::vector<std::string>{"canRedo(1)", "canUndo(0)", "undone"}));
    mgr.redo();
    EXPECT_EQ(a.value, 1);
    EXPECT_EQ(takeSignals(), (std::vector<std::string>{"canUndo(1)", "canRedo(0)", "redone"}));
}

TEST_F(CommandManagerTest, ConsecutiveChangesMergeUnlessMergeIsDisabled)
{
    mgr.execute(set(a, 1));
    mgr.execute(set(a, 2));
    EXPECT_EQ(mgr.count(), 1u);
    mgr.disableMerge();
    mgr.execute(set(a, 3));
    EXPECT_EQ(mgr.count(), 2u);
    mgr.undo();
    mgr.undo();
    EXPECT_EQ(a.value, 0); // the merged step restores the value from before its first change
}

TEST_F(CommandManagerTest, MergedChangesBackToTheStartStayOneStep)
{
    mgr.execute(set(a, 5));
    // The merged command now goes from 0 to 0, which isNoOp() would call a no-op, yet the step
    // stays: a merge result is not dropped as a fresh no-op is.
    mgr.execute(set(a, 0));
    EXPECT_EQ(mgr.count(), 1u);
    EXPECT_TRUE(mgr.canUndo());
}

TEST_F(CommandManagerTest, ExecuteAfterUndoDropsTheUndoneStepAndDoesNotMerge)
{
    mgr.execute(set(a, 1));
    mgr.disableMerge();
    mgr.execute(set(a, 2));
    mgr.undo();
    takeSignals();
    mgr.execute(set(a, 7)); // would merge into "a=1" were merging not switched off by the undo
    EXPECT_EQ(takeSignals(), (std::vector<std::string>{"canRedo(0)", "executed"}));
    EXPECT_EQ(mgr.count(), 2u);
    EXPECT_FALSE(mgr.canRedo());
    // The new step started at 1, so undoing it gives 1; merged into the first step it would have
    // given 0.
    mgr.undo();
    EXPECT_EQ(a.value, 1);
}

TEST_F(CommandManagerTest, NoOpAndCommandsDuringUndoAreDropped)
{
    mgr.execute(set(a, 0));
    EXPECT_EQ(mgr.count(), 0u);
    EXPECT_TRUE(takeSignals().empty());
    EXPECT_EQ(alive, 0);

    mgr.execute(set(a, 1));
    // Called inside undo(), when canRedo turns true. The isUndoingOrRedoing() test also keeps the
    // listener quiet when the fixture's clear() turns canRedo off again.
    mgr.canRedoChanged.connect([this](bool) {
        if (mgr.isUndoingOrRedoing())
            mgr.execute(set(b, 9));
    });
    mgr.undo();
    EXPECT_EQ(b.value, 0);
    EXPECT_EQ(mgr.count(), 1u);
}

TEST_F(CommandManagerTest, GroupIsOneStepUndoneInReverse)
{
    mgr.beginCommandGroup();
    mgr.execute(set(a, 1));
    mgr.execute(set(b, 2));
    mgr.execute(set(a, 3)); // not next to the first change of a: no merge
    EXPECT_EQ(takeSignals(), std::vector<std::string>{});
    mgr.endCommandGroup(FastString(), true);
    EXPECT_EQ(takeSignals(), (std::vector<std::string>{"canUndo(1)", "executed"}));
    ASSERT_EQ(mgr.count(), 1u);
    EXPECT_EQ(mgr.commandAt(0)->description(), "set a");

    log.clear();
    mgr.undo();
    // Undone in the order of execution, a would go to 0 and then back to 1; only the reverse order
    // ends at its start.
    EXPECT_EQ(log, (std::vector<std::string>{"undo a=1", "undo b=0", "undo a=0"}));
}

TEST_F(CommandManagerTest, ThreeCommandGroupUsesFirstOrLastDescription)
{
    mgr.beginCommandGroup();
    mgr.execute(set(a, 1));
    mgr.execute(set(b, 1));
    // With no description given, the flag picks a member's: false takes the last one, here that of
    // b. A given text such as "Reset" is used as it is.
    mgr.endCommandGroup(FastString(), false);
    EXPECT_EQ(mgr.commandAt(0)->description(), "set b");
    mgr.beginCommandGroup();
    mgr.execute(set(a, 2));
    mgr.endCommandGroup(FastString("Reset"), true);
    EXPECT_EQ(mgr.commandAt(1)->description(), "Reset");
}

TEST_F(CommandManagerTest, NestedGroupsRecordOnlyAtTheOuterEnd)
{
    mgr.beginCommandGroup();
    mgr.execute(set(a, 1));
    mgr.beginCommandGroup();
    mgr.execute(set(b, 1));
    mgr.endCommandGroup(FastString("inner"), true);
    EXPECT_EQ(mgr.count(), 0u);
    EXPECT_TRUE(takeSignals().empty());
    mgr.endCommandGroup(FastString("outer"), true);
    EXPECT_EQ(takeSignals(), (std::vector<std::string>{"canUndo(1)", "executed"}));
    ASSERT_EQ(mgr.count(), 1u);
    auto* outer = dynamic_cast<oru::undo::CommandGroup*>(mgr.commandAt(0));
    ASSERT_NE(outer, nullptr);
    // The members are the change of a and the inner group, which is kept as a group of its own.
    EXPECT_EQ(outer->size(), 2u);
    mgr.undo();
    EXPECT_EQ(a.value, 0);
    EXPECT_EQ(b.value, 0);
}

TEST_F(CommandManagerTest, CancelUndoesTheOpenGroupWithoutRecording)
{
    mgr.beginCommandGroup();
    mgr.execute(set(a, 1));
    mgr.execute(set(b, 2));
    takeSignals();
    log.clear();
    mgr.cancelCommandGroup();
    EXPECT_EQ(log, (std::vector<std::string>{"undo b=0", "undo a=0"}));
    EXPECT_EQ(mgr.count(), 0u);
    EXPECT_TRUE(takeSignals().empty());
    EXPECT_EQ(alive, 0);
}

TEST_F(CommandManagerTest, RecursiveExecuteQueuesLastHandedInFirst)
{
    LogCapture capture;
    ParamCommand* outer = set(a, 1);
    // Both commands are built while a is 1, so B goes from 1 to 5 and its merge makes the outer
    // step 0 to 5. Neither runs on the spot, or A would come before B in the log.
    outer->onExecute = [this] {
        mgr.execute(set(b, 1)); // A
        mgr.execute(set(a, 5)); // B
    };
    mgr.execute(outer);
    EXPECT_EQ(log, (std::vector<std::string>{"exec a=1", "exec a=5", "exec b=1"}));
    EXPECT_EQ(std::count(capture.records.begin(), capture.records.end(), "1: recursive execute_it() "), 2);
    EXPECT_EQ(mgr.count(), 2u); // B merged into the outer change of a, A recorded after it
    EXPECT_EQ(takeSignals(), (std::vector<std::string>{"canUndo(1)", "executed"}));
}

TEST_F(CommandManagerTest, MisuseIsReportedAndChangesNothing)
{
    oru::test::AssertionRecorder rec;
    LogCapture capture;
    mgr.undo();
    EXPECT_TRUE(rec.saw("_offsetRedo != _cmdList.begin()"));
    mgr.redo();
    EXPECT_TRUE(rec.saw("_offsetRedo != _cmdList.end()"));
    EXPECT_TRUE(takeSignals().empty());
    // A refused call must not leave the manager marked as busy, because commands handed in during
    // an undo are dropped.
    EXPECT_FALSE(mgr.isUndoingOrRedoing());

    mgr.endCommandGroup(FastString("Paint"), true);
    // The stack holds one entry even with no group open, hence a check for more than 1 and a
    // reported size of 1.
    EXPECT_EQ(rec.countOf("\"_cmdGroupStack.size() > 1\""), 1u);
    EXPECT_EQ(capture.records,
              (std::vector<std::string>{"1:endCommandGroup without beginCommandGroup. Stacksize: 1 : CommandDescription Paint ",
                                        "3:endCommandGroup without beginCommandGroup"}));
    mgr.cancelCommandGroup();
    EXPECT_EQ(rec.countOf("\"_cmdGroupStack.size() > 1\""), 2u);

    capture.records.clear();
    mgr.beginCommandGroup();
    mgr.endCommandGroup(FastString(), true);
    EXPECT_EQ(capture.records,
              (std::vector<std::string>{"1:CommandManager::endCommandGroup: command group is empty : Stacksize: 1"}));
    // The empty group was not recorded, so index 0 is still out of range, which gives null and a
    // failed check.
    EXPECT_EQ(mgr.commandAt(0), nullptr);
    EXPECT_TRUE(rec.saw("index < _cmdList.size()"));

    mgr.execute(set(a, 1)); // a normal step after all that
    EXPECT_EQ(mgr.count(), 1u);
    EXPECT_EQ(takeSignals(), (std::vector<std::string>{"canUndo(1)", "executed"}));
}

TEST_F(CommandManagerTest, ThrowingCommandLeavesTheManagerUsable)
{
    struct Throwing : ICommand
    {
        void execute() override { throw std::runtime_error("disk full"); }
        void undo() override {}
        void redo() override {}
    };
    // The exception reaches the caller, and the next execute() must still run and record its
    // command instead of being queued as a recursive one.
    EXPECT_THROW(mgr.execute(new Throwing), std::runtime_error);
    EXPECT_EQ(mgr.count(), 0u);
    mgr.execute(set(a, 1));
    EXPECT_EQ(mgr.count(), 1u);
}

TEST_F(CommandManagerTest, ClearEmptiesAndSignals)
{
    mgr.execute(set(a, 1));
    mgr.disableMerge();
    mgr.execute(set(a, 2));
    // With one step done and one undone, canUndo and canRedo are both true, so clear() has two
    // changes to signal.
    mgr.undo();
    takeSignals();
    mgr.clear();
    EXPECT_EQ(mgr.count(), 0u);
    EXPECT_FALSE(mgr.canUndo());
    EXPECT_FALSE(mgr.canRedo());
    EXPECT_EQ(takeSignals(), (std::vector<std::string>{"canUndo(0)", "canRedo(0)"}));
}

} // namespace

/*
 * Checks the XML form of an undo history: a CommandManager is filled, written to text and read
 * into a second one, which must give the same text when written again. The factory links command
 * classes to the numeric ids in the text, and AddCommand makes the effect of undo and redo visible
 * in a global total. The last test covers a history that cannot be written, texts that cannot be
 * read, and commands that the serialiser or the factory refuses.
 */
#include "undo/CommandXml.h"

#include "util/AssertionRecorder.h"
// Values and commands share one serialisation context: both headers go together.
#include "util/Value.h"
#include "undo/CommandFactory.h"
#include "undo/CommandManager.h"

#include <gtest/gtest.h>

namespace oru::undo {
namespace {

using Node = xml::XmlDocument::NodeIterator;
using text::FastString;

// Adds its amount to a shared total; its XML form is the amount.
int g_total = 0;

class AddCommand : public ICommand, public ISerializableCommand
{
public:
    // The default lets a command exist before its amount is known; deserialize() fills it in.
    AddCommand(int amount = 0) : _amount(amount) {}
    void execute() override { g_total += _amount; }
    void undo() override { g_total -= _amount; }
    void redo() override { g_total += _amount; }
    void serialize(Node element, util::SerializationContext&, CommandFactory&) const override
    {
        element.addAttribute("amount", _amount);
    }
    // Restores the amount without running the command, so reading a history leaves g_total alone.
    void deserialize(Node element, util::SerializationContext&, CommandFactory&) override
    {
        _amount = element.requiredAttribute("amount").toInt();
    }
    int amount() const { return _amount; }

private:
    int _amount;
};

// Registered with the factory but not an ISerializableCommand, so its class is known and it still
// cannot be written.
class PlainCommand : public ICommand
{
public:
    void execute() override {}
    void undo() override {}
    void redo() override {}
};

class CommandXmlTest : public ::testing::Test
{
protected:
    CommandXmlTest()
    {
        // Ids follow the order of registration: the expected texts have AddCommand as 0 and
        // CommandGroup as 1, so reordering these lines breaks them.
        factory.registerClass<AddCommand>();
        factory.registerClass<CommandGroup>();
        factory.registerClass<PlainCommand>();
        // The total is global and outlives the fixture, so each test has to start it afresh.
        g_total = 0;
    }

    std::string write(const CommandManager& manager)
    {
        xml::XmlDocument doc("history");
        serializeCommandManager(manager, doc.root(), context, factory);
        return doc.toString().toStdString();
    }

    void read(CommandManager& manager, const std::string& text)
    {
        xml::XmlDocument doc = xml::XmlDocument::fromString(FastString(text));
        // A failed ASSERT returns from this helper only, not from the calling test, and needs the
        // helper to return void.
        ASSERT_FALSE(doc.empty());
        deserializeCommandManager(manager, doc.root(), context, factory);
    }

    CommandFactory factory;
    util::SerializationContext context;
};

TEST_F(CommandXmlTest, HistoryWithUndoneStepRoundTrips)
{
    CommandManager manager;
    manager.execute(new AddCommand(1));
    manager.disableMerge();
    manager.execute(new AddCommand(10));
    manager.disableMerge();
    manager.execute(new AddCommand(100));
    manager.undo();
    // Three steps with the last one undone give an offsetRedo of 2: the number of done steps, and
    // the index of the next one to redo.
    const std::string text = write(manager);
    // Undoing switches merging off, so the next command starts a step of its own.
    EXPECT_EQ("<history offsetRedo=\"2\" cmdDescription=\"\" mergeEnabled=\"0\" undoing=\"0\" redoing=\"0\" "
              "recursiveCallFlag=\"0\">\n\t<cmdList>\n"
              "\t\t<command classId=\"0\" amount=\"1\"/>\n"
              "\t\t<command classId=\"0\" amount=\"10\"/>\n"
              "\t\t<command classId=\"0\" amount=\"100\"/>\n"
              "\t</cmdList>\n</history>\n\n",
              text);

    CommandManager restored;
    read(restored, text);
    EXPECT_EQ(3u, restored.count());
    EXPECT_EQ(2u, restored.doneCount());
    EXPECT_TRUE(restored.canUndo());
    EXPECT_TRUE(restored.canRedo());
    // The two done steps amount to 1 + 10; redoing the third adds its 100.
    g_total = 11;
    restored.redo();
    EXPECT_EQ(111, g_total);
    EXPECT_EQ(text, [&] {
        restored.undo();
        return write(restored);
    }());
}

TEST_F(CommandXmlTest, GroupsNestTheirCommands)
{
    CommandManager manager;
    manager.beginCommandGroup();
    manager.execute(new AddCommand(2));
    manager.disableMerge();
    manager.execute(new AddCommand(3));
    manager.endCommandGroup("both", false);
    const std::string text = write(manager);
    // The search text stops before the value of mergeEnabled, so that value is not fixed here.
    EXPECT_NE(std::string::npos, text.find("<command classId=\"1\" cmdDescription=\"both\" mergeEnabled=\""));

    CommandManager restored;
    read(restored, text);
    ASSERT_EQ(1u, restored.count());
    auto* group = dynamic_cast<CommandGroup*>(restored.commandAt(0));
    ASSERT_NE(nullptr, group);
    EXPECT_EQ("both", group->storedDescription().toStdString());
    ASSERT_EQ(2u, group->size());
    EXPECT_EQ(2, static_cast<AddCommand*>(group->commands().front())->amount());
    EXPECT_EQ(3, static_cast<AddCommand*>(group->commands().back())->amount());
    EXPECT_EQ(text, write(restored));
}

TEST_F(CommandXmlTest, EmptyHistory)
{
    // A fresh manager has merging on. The cmdList element is written even when it has no children,
    // because reading throws without it.
    CommandManager manager;
    EXPECT_EQ("<history offsetRedo=\"0\" cmdDescription=\"\" mergeEnabled=\"1\" undoing=\"0\" redoing=\"0\" "
              "recursiveCallFlag=\"0\">\n\t<cmdList/>\n</history>\n\n",
              write(manager));
}

TEST_F(CommandXmlTest, Failures)
{
    CommandManager manager;
    manager.execute(new AddCommand(5));
    // An open group is enough to refuse writing, even with nothing in it.
    manager.beginCommandGroup();
    {
        // The recorder's destructor clears the callback and does not restore an earlier one, so
        // this block has to end before the next recorder is made.
        oru::test::AssertionRecorder rec;
        xml::XmlDocument doc("history");
        try {
            serializeCommandManager(manager, doc.root(), context, factory);
            FAIL();
        } catch (const xml::XmlException& e) {
            EXPECT_STREQ("CommandManager::serializeCommandManager: CannotCannot serialize command manager due to "
                         "non-empty group/recursice stack.",
                         e.what());
        }
        EXPECT_TRUE(rec.saw("false"));
        EXPECT_FALSE(doc.root().firstChild().valid()) << "nothing written";
    }
    // Drops the open group without recording it, which leaves the single step counted after each
    // failed reading.
    manager.cancelCommandGroup();

    struct Case { const char* text; const char* error; };
    const Case cases[] = {
        {"<h offsetRedo='0' cmdDescription='' mergeEnabled='1' undoing='0' redoing='0' recursiveCallFlag='0'/>",
         "unnamednamespace::CommandManager Cannot find node cmdList"},
        {"<h cmdDescription='' mergeEnabled='1' undoing='0' redoing='0' recursiveCallFlag='0'><cmdList/></h>",
         "Required xml attribute 'offsetRedo' not found"},
        {"<h offsetRedo='x' cmdDescription='' mergeEnabled='1' undoing='0' redoing='0' recursiveCallFlag='0'><cmdList/></h>",
         "Cannot convert to int"},
        {"<h offsetRedo='1' cmdDescription='' mergeEnabled='1' undoing='0' redoing='0' recursiveCallFlag='0'>"
         "<cmdList><command classId='0' amount='1'/><command/></cmdList></h>",
         "Required xml attribute 'classId' not found"},
    };
    for (const Case& c : cases) {
        try {
            read(manager, c.text);
            // Unlike FAIL(), this does not leave the test, so the remaining cases still run.
            ADD_FAILURE() << c.text;
        } catch (const xml::XmlException& e) {
            EXPECT_STREQ(c.error, e.what());
        }
        EXPECT_EQ(1u, manager.count()) << "a failed reading leaves the manager as it was";
    }

    oru::test::AssertionRecorder rec;
    PlainCommand plain;
    xml::XmlDocument doc("c");
    serializeCommand(plain, doc.root(), context, factory);
    EXPECT_TRUE(rec.saw("false"));
    EXPECT_FALSE(doc.root().firstAttribute().valid());
    rec.clear();
    CommandFactory empty;
    // An unknown id gives null and an unknown class gives -1; these two calls account for the two
    // failed checks counted since clear().
    EXPECT_EQ(nullptr, empty.create(0));
    EXPECT_EQ(-1, empty.classId(plain));
    EXPECT_EQ(2u, rec.count());
}

} // namespace
} // namespace oru::undo

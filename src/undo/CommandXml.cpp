/*
 * Writes an undo history to XML and rebuilds it from there. Writing goes from the manager through
 * writeCommand to serializeCommand, which calls writeCommand again for the members of a group, so
 * nested groups become nested elements. Reading mirrors this path: readCommands has the factory
 * make an object from its class id, then deserializeCommand fills it. Commands being read stay in
 * an OwnedList and move into their group or manager only once the whole list has been read.
 */
#include "undo/CommandXml.h"

#include "assert/Assert.h"
#include "undo/CommandFactory.h"
#include "undo/CommandManager.h"

#include <memory>

namespace oru::undo {

using Node = xml::XmlDocument::NodeIterator;

namespace {

// Reaches the manager's protected state through member pointers taken in a derived class, so the
// history can be written and rebuilt without running any command.
struct ManagerState : CommandManager
{
    // Naming a protected member through the derived class satisfies access, while the pointer's
    // type names the class that declares it, so it applies to managers that are not a
    // ManagerState.
    static constexpr auto cmdList = &ManagerState::_cmdList;
    static constexpr auto description = &ManagerState::_description;
    static constexpr auto mergeEnabled = &ManagerState::_mergeEnabled;
    static constexpr auto offsetRedo = &ManagerState::_offsetRedo;
    static constexpr auto groupStack = &ManagerState::_cmdGroupStack;
    static constexpr auto pending = &ManagerState::_pending;
    static constexpr auto undoing = &ManagerState::_undoing;
    static constexpr auto redoing = &ManagerState::_redoing;
    static constexpr auto recursiveCallFlag = &ManagerState::_recursiveCallFlag;
};

// Deletes whatever is still listed when the scope ends, so an exception while reading frees the
// commands made so far. Splicing or swapping the nodes out hands ownership on; a copy would delete
// them twice.
struct OwnedList
{
    std::list<ICommand*> commands;
    ~OwnedList()
    {
        for (ICommand* c : commands)
            delete c;
    }
};

void writeCommand(const ICommand& command, Node parent, util::SerializationContext& context, CommandFactory& factory)
{
    Node element = parent.addChild("command");
    element.addAttribute("classId", factory.classId(command));
    serializeCommand(command, element, context, factory);
}

// Every child element of `list` in order, each made by the factory and read back.
void readCommands(Node list, util::SerializationContext& context, CommandFactory& factory, OwnedList& out)
{
    for (Node child = list.firstChild(); child != Node(); ++child) {
        const int id = child.requiredAttribute("classId").toInt();
        ICommand* command = factory.create(id);
        if (!command)
            continue;
        // Listed before its data is read, so that the list frees it if reading throws.
        out.commands.push_back(command);
        deserializeCommand(*command, child, context, factory);
    }
}

bool flag(Node element, const char* name)
{
    return element.requiredAttribute(name).toInt() == 1;
}

} // namespace

void serializeCommand(const ICommand& command, Node element, util::SerializationContext& context, CommandFactory& factory)
{
    // Groups are tested before ISerializableCommand, here and in deserializeCommand; the two must
    // agree, or a class that is both would be read in another form than it was written.
    if (const auto* group = dynamic_cast<const CommandGroup*>(&command)) {
        element.addAttribute("cmdDescription", group->storedDescription());
        element.addAttribute("mergeEnabled", group->mergeEnabled() ? 1 : 0);
        for (const ICommand* c : group->commands())
            writeCommand(*c, element, context, factory);
        return;
    }
    if (const auto* serializable = dynamic_cast<const ISerializableCommand*>(&command)) {
        serializable->serialize(element, context, factory);
        return;
    }
    ORU_ASSERT(false);
}

void deserializeCommand(ICommand& command, Node element, util::SerializationContext& context, CommandFactory& factory)
{
    if (auto* group = dynamic_cast<CommandGroup*>(&command)) {
        const xml::AttributeIterator description = element.requiredAttribute("cmdDescription");
        const bool merge = flag(element, "mergeEnabled");
        // Children are read apart from the group, so a failure in one of them leaves the group's
        // own list untouched. The splice then empties `read`, whose destructor has nothing left to
        // delete.
        OwnedList read;
        readCommands(element, context, factory, read);
        std::list<ICommand*>& list = group->*ManagerState::cmdList;
        list.splice(list.end(), read.commands);
        group->setDescription(description.value());
        group->*ManagerState::mergeEnabled = merge;
        return;
    }
    if (auto* serializable = dynamic_cast<ISerializableCommand*>(&command)) {
        serializable->deserialize(element, context, factory);
        return;
    }
    ORU_ASSERT(false);
}

void serializeCommandManager(const CommandManager& manager, Node element, util::SerializationContext& context,
                             CommandFactory& factory)
{
    // One entry on the group stack passes as the idle state; a second one or a pending command
    // stops the export before the element is touched.
    if ((manager.*ManagerState::groupStack).size() > 1 || !(manager.*ManagerState::pending).empty()) {
        ORU_ASSERT(false);
        throw xml::XmlException("CommandManager::serializeCommandManager: CannotCannot serialize command manager due "
                                "to non-empty group/recursice stack.");
    }
    Node list = element.addChild("cmdList");
    for (const ICommand* c : manager.commands())
        writeCommand(*c, list, context, factory);
    // Saved as a count, since an iterator means nothing in a document: 2 with three commands is
    // read back as an iterator to the third.
    element.addAttribute("offsetRedo", static_cast<int>(manager.doneCount()));
    element.addAttribute("cmdDescription", manager.storedDescription());
    element.addAttribute("mergeEnabled", manager.mergeEnabled() ? 1 : 0);
    element.addAttribute("undoing", manager.isUndoing() ? 1 : 0);
    element.addAttribute("redoing", manager.isRedoing() ? 1 : 0);
    element.addAttribute("recursiveCallFlag", (manager.*ManagerState::recursiveCallFlag) ? 1 : 0);
}

void deserializeCommandManager(CommandManager& manager, Node element, util::SerializationContext& context,
                               CommandFactory& factory)
{
    // Attributes are read into locals first, leaving the manager unchanged if one of them fails.
    const bool merge = flag(element, "mergeEnabled");
    const bool undoing = flag(element, "undoing");
    const bool redoing = flag(element, "redoing");
    const bool recursive = flag(element, "recursiveCallFlag");
    const text::FastString description = element.requiredAttribute("cmdDescription").value();
    int offset = element.requiredAttribute("offsetRedo").toInt();

    Node list;
    for (Node child = element.firstChild(); child != Node(); ++child) {
        if (child.name() == "cmdList") {
            list = child;
            break;
        }
    }
    if (!list.valid())
        throw xml::XmlException("unnamednamespace::CommandManager Cannot find node cmdList");

    OwnedList read;
    readCommands(list, context, factory, read);

    // Nothing above threw: the new history replaces the old one.
    std::list<ICommand*>& commands = manager.*ManagerState::cmdList;
    OwnedList old;
    old.commands.swap(commands);
    commands.swap(read.commands);
    ORU_ASSERT(offset >= 0 && static_cast<size_t>(offset) <= commands.size());
    // Clamped so that std::next stays within the list: 5 with three commands becomes 3, which is
    // the end.
    offset = std::max(0, std::min(offset, static_cast<int>(commands.size())));
    // Set after the swaps, because end() does not travel with swapped nodes and the previous
    // iterator belongs to the history about to be deleted.
    manager.*ManagerState::offsetRedo = std::next(commands.begin(), offset);
    manager.*ManagerState::mergeEnabled = merge;
    manager.*ManagerState::undoing = undoing;
    manager.*ManagerState::redoing = redoing;
    manager.*ManagerState::recursiveCallFlag = recursive;
    manager.setDescription(description);
}

} // namespace oru::undo

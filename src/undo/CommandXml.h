#pragma once

// The XML form of an undo history: the manager's state and one "command" element per step, each
// with its "classId" and the command's own data. Groups nest their commands.

// The serialisation context is the values' own (one class for values and commands).
#include "util/Value.h"
#include "xml/XmlDocument.h"

namespace oru::undo {

class CommandFactory;
class CommandGroup;
class CommandManager;
class ICommand;

// Commands with data of their own give it an XML form by implementing this beside ICommand.
class ISerializableCommand
{
public:
    virtual ~ISerializableCommand() = default;
    virtual void serialize(xml::XmlDocument::NodeIterator element, util::SerializationContext& context,
                           CommandFactory& factory) const = 0;
    virtual void deserialize(xml::XmlDocument::NodeIterator element, util::SerializationContext& context,
                             CommandFactory& factory) = 0;
};

// A command's own data; groups write their commands, a command without an XML form reports and
// writes nothing.
void serializeCommand(const ICommand& command, xml::XmlDocument::NodeIterator element, util::SerializationContext& context,
                      CommandFactory& factory);
void deserializeCommand(ICommand& command, xml::XmlDocument::NodeIterator element, util::SerializationContext& context,
                        CommandFactory& factory);

// Throws XmlException when a group is open or a command is pending; nothing is written then.
void serializeCommandManager(const CommandManager& manager, xml::XmlDocument::NodeIterator element,
                             util::SerializationContext& context, CommandFactory& factory);
// Replaces the manager's history; on an exception the manager is left as it was. No signal is emitted.
void deserializeCommandManager(CommandManager& manager, xml::XmlDocument::NodeIterator element,
                               util::SerializationContext& context, CommandFactory& factory);

} // namespace oru::undo

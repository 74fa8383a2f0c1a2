#pragma once
// What runs script commands: the application controller. The scripting module implements the
// commands and the parser; this is as much as the application base needs of it.

#include "text/FastString.h"
#include "util/SharedPtr.h"
#include "util/Signal.h"

namespace oru::plugin_common::scripting {

class Command;

class CommandReceiver
{
public:
    virtual ~CommandReceiver() = default;

    virtual void executeCommand(const util::SharedPtr<Command>& command) = 0;
    // Parse errors propagate as the scripting module's exceptions.
    virtual util::SharedPtr<Command> createCommand(const text::FastString& line) = 0;

    // Emitted by a command with its id when it has finished.
    util::Signal<int> commandFinished;
};

} // namespace oru::plugin_common::scripting

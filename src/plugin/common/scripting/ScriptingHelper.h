#pragma once
// Changes a script makes to the editor's model by name, as a person would with a slider, a combo
// box or a control point, and the three commands the executor treats apart: the waits and the
// empty line. The helpers work on the last filter module of the edited image; they log each
// failure and return false, and change nothing then. An item a choice does not have and a control
// point off the photograph (x, y or size outside 0 to 1) are failures too. GUI thread only.

#include "plugin/common/scripting/Command.h"
#include "text/FastString.h"

namespace oru::plugin_common::scripting {

class CommandReceiver;

bool SetComboboxValue(CommandReceiver& receiver, const text::FastString& name, int index);
bool SetSliderValue(CommandReceiver& receiver, const text::FastString& name, float value);
bool AddControlPoint(CommandReceiver& receiver, float x, float y, float size);
bool AddControlPointWithStrength(CommandReceiver& receiver, float x, float y, float size, float strength);
// Sets the value on the last control point of the set.
bool SetCPSliderValue(CommandReceiver& receiver, const text::FastString& name, float value);

// WAITFORFINISH(seconds): ends when the preview has no outstanding tile. The executor waits at
// most the timeout; a negative one waits without a limit, 0 is refused.
class WaitForFinishCommand : public Command
{
public:
    explicit WaitForFinishCommand(const text::FastString& line) : Command(line) {}
    double timeout() const;
    void execute(CommandReceiver& receiver, std::uint64_t id) override;
};

// WAIT(seconds): the executor sleeps that long; never executed.
class WaitCommand : public Command
{
public:
    explicit WaitCommand(const text::FastString& line) : Command(line) {}
    double seconds() const;
    void execute(CommandReceiver& receiver, std::uint64_t id) override;
};

// An empty line or a comment; never executed.
class EmptyCommand : public Command
{
public:
    explicit EmptyCommand(const text::FastString& line) : Command(line) {}
    void execute(CommandReceiver& receiver, std::uint64_t id) override;
};

} // namespace oru::plugin_common::scripting

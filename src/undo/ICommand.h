#pragma once

#include "text/FastString.h"

namespace oru::undo {

// An undoable change. The command manager owns every command handed to it.
class ICommand
{
public:
    virtual ~ICommand() = default;

    virtual void execute() = 0;
    virtual void undo() = 0;
    virtual void redo() = 0;
    // True when `other`, recorded right after this command, can be folded into it.
    virtual bool canMerge(const ICommand& other) const;
    // Folds `other` into this command, which then stands for both.
    virtual void mergeWith(const ICommand& other);
    virtual bool isNoOp() const;
    // The text shown for the step in the history and the menus.
    virtual text::FastString description() const;
};

} // namespace oru::undo

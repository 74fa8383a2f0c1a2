/*
 * Supplies the optional half of a command: unless overridden, nothing merges and the description
 * is empty.
 */
#include "undo/ICommand.h"

namespace oru::undo {

bool ICommand::canMerge(const ICommand&) const { return false; }

void ICommand::mergeWith(const ICommand&) {}

bool ICommand::isNoOp() const { return false; }

text::FastString ICommand::description() const { return text::FastString(); }

} // namespace oru::undo

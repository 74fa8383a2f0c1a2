/*
 * By default a command refuses merging, is not a no-op and describes itself emptily.
 */
#include "util/undo/ICommand.h"

namespace oru::util {

bool ICommand::canMerge(const ICommand&) const { return false; }

void ICommand::mergeWith(const ICommand&) {}

bool ICommand::isNoOp() const { return false; }

text::FastString ICommand::description() const { return text::FastString(); }

} // namespace oru::util

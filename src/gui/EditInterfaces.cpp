#include "gui/ICutCopyPaste.h"
#include "gui/IDelete.h"
#include "gui/ISelectAll.h"

namespace oru::gui {

// Out of line so that each interface has one home for its type information.
ICutCopyPaste::~ICutCopyPaste() = default;
IDelete::~IDelete() = default;
ISelectAll::~ISelectAll() = default;

} // namespace oru::gui

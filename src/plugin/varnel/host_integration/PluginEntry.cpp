// The plug-in's shared object: its one entry comes from the host integration library; this file
// only gives the target a source of its own and names the entry so that the linker keeps it.

#include "plugin/varnel/host_integration/photoshop/filter/FilterMain.h"

namespace {
[[maybe_unused]] void (*const s_entry)(std::int16_t, void*, std::intptr_t*, std::int16_t*) = &filterMain;
}

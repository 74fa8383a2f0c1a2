// The plug-in's shared object: its entries come from the host integration library; this file only
// gives the target a source of its own and names the entries so that the linker keeps them.

#include "plugin/varnel/host_integration/photoshop/filter/FilterMain.h"

namespace {
[[maybe_unused]] void (*const s_entry)(std::int16_t, void*, std::intptr_t*, std::int16_t*) = &filterMain;
[[maybe_unused]] void (*const s_removeSaves)() = &removeSavesInFlight;
}

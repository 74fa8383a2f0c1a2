#pragma once
// The tiling image source lives in imaging; this name stays for code that still spells it here.

#include "imaging/TilingImageSource.h"

namespace oru::imgio {

using imaging::TilingImageSource;

} // namespace oru::imgio

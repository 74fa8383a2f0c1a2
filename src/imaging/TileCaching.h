#pragma once
// Switching tile caching for a whole chain of sources at once: a save or a host write requests every
// tile exactly once, so caching them would only hold memory.

#include "imaging/ImageSource.h"

namespace oru::imaging {

// Tile caching off for the source and everything it reads from (each once), or back to each
// source's own default.
void setTileCachingRecursive(const ImageSource::Ptr& source, bool enable);

} // namespace oru::imaging

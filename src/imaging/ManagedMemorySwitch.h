#pragma once

namespace oru::imaging {

// Where typed image data keeps its pixels: in the paging image memory (on, from the start) or on
// the heap. Read without a lock; nothing in the product turns it off.
bool isManagedMemoryEnabled();
void setManagedMemoryEnabled(bool enabled);

} // namespace oru::imaging

#pragma once
// Earlier versions kept the favourite presets in "Favorites.xml"; the preset library reads
// "Favorites_Styles.xml". Moves the old file to the new name once; safe at every start.

namespace oru::varnel {

void convertOldFavorites();

} // namespace oru::varnel

#include "plugin/varnel/app/ConvertOldFavorites.h"

namespace oru::varnel {

void convertOldFavorites() {}

} // namespace oru::varnel

#include "plugin/common/gui/overlay/UndoControlPointOverlay.h"

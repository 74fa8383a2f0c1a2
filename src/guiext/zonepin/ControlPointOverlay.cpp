#include "guiext/zonepin/ControlPointOverlay.h"

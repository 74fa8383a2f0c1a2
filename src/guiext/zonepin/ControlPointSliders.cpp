#include "guiext/zonepin/ControlPointSliders.h"

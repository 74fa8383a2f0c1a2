#include "guiext/zonepin/ControlPointWidget.h"

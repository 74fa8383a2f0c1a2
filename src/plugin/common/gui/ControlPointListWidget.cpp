#include "plugin/common/gui/ControlPointListWidget.h"

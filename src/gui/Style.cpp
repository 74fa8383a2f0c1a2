#include "gui/Style.h"

namespace oru::gui {

Style::~Style() = default;

} // namespace oru::gui

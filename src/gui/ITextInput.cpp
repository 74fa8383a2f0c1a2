#include "gui/ITextInput.h"

namespace oru::gui {

ITextInput::~ITextInput() = default;

} // namespace oru::gui

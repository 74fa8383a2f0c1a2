#pragma once
// Every failure of the style sheet, loading or drawing, reaches callers as this exception.

#include "exception/Exception.h"

namespace oru::gui {

class StyleException : public CloneableException<StyleException>
{
public:
    using CloneableException<StyleException>::CloneableException;
};

} // namespace oru::gui

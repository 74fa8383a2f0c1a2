#pragma once
// A line edit whose key filter adds the clipboard shortcuts (Control+A, C, V, X) and deletes a
// selection on Control+Backspace or Control+Delete.

#include "gui/LineEdit.h"

namespace oru::gui {

class PastableLineEdit : public LineEdit
{
public:
    explicit PastableLineEdit(const text::FastString& backgroundPart);

    bool filterKey(const KeyEvent& e) override;
};

} // namespace oru::gui

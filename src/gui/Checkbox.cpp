/*
 * Keeps a checked flag on top of the pusher and reports changes through OnCheckedChanged.
 * Programmatic changes go through setChecked, check and uncheck, while a user's click arrives in
 * emitUserChecked. RadioButton replaces that click step with one that also clears its siblings.
 */
#include "gui/Checkbox.h"

#include <typeinfo>
#include <vector>

namespace oru::gui {

Checkbox::Checkbox(const text::FastString& caption, const text::FastString& partName,
                   const text::FastString& metricsName, bool acceptsFocus)
    : Pusher(caption, partName, metricsName, acceptsFocus)
{
    _checkable = true;
    _checked = false;
}

bool Checkbox::isChecked() const
{
    return _checked;
}

void Checkbox::setChecked(bool checked, bool notify)
{
    if (checked == _checked)
        return;
    // The flag changes before the signal goes out, so a slot that calls isChecked() already gets
    // the new value.
    _checked = checked;
    updateState();
    update();
    if (notify)
        OnCheckedChanged.emit(_checked);
}

void Checkbox::check()
{
    if (_checked)
        return;
    _checked = true;
    updateState();
    update();
    OnCheckedChanged.emit(true);
}

void Checkbox::uncheck()
{
    if (!_checked)
        return;
    _checked = false;
    updateState();
    update();
    OnCheckedChanged.emit(false);
}

void Checkbox::emitUserChecked()
{
    Pusher::emitUserChecked();
    update();
}

RadioButton::RadioButton(const text::FastString& caption, const text::FastString& partName)
    : Checkbox(caption, partName, text::FastString("Checkbox"), true)
{
}

void RadioButton::emitUserChecked()
{
    // A click never unchecks a radio button.
    if (!_checked) {
        _checked = true;
        updateState();
    }
    // Exclusive among the siblings of exactly this class; collected first, as slots may change the tree.
    std::vector<RadioButton*> others;
    if (Widget* p = parent())
        for (Widget* c : p->children())
            if (c != this && typeid(*c) == typeid(*this))
                others.push_back(static_cast<RadioButton*>(c));
    // By now this button is checked, so a sibling's slot already finds the new choice in place.
    // Its own click signals come last, through Pusher.
    for (RadioButton* r : others) {
        // Siblings that were not checked stay silent.
        if (!r->_checked)
            continue;
        r->_checked = false;
        r->updateState();
        r->update();
        r->OnCheckedChanged.emit(false);
    }
    Pusher::emitUserChecked();
    update();
}

} // namespace oru::gui

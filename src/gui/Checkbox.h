#pragma once
// Check boxes and radio buttons: checkable pushers drawn entirely by their style part. A click never
// unchecks a radio button, and checking one unchecks its siblings of the same class.

#include "gui/Pusher.h"

namespace oru::gui {

class Checkbox : public Pusher
{
public:
    Checkbox(const text::FastString& caption, const text::FastString& partName,
             const text::FastString& metricsName, bool acceptsFocus);

    bool isChecked() const;
    // Nothing when unchanged; OnCheckedChanged only with notify.
    void setChecked(bool checked, bool notify);
    // Nothing when already so; otherwise always emit OnCheckedChanged.
    void check();
    void uncheck();

protected:
    void emitUserChecked() override;
};

class RadioButton : public Checkbox
{
public:
    RadioButton(const text::FastString& caption, const text::FastString& partName);

protected:
    void emitUserChecked() override;
};

} // namespace oru::gui

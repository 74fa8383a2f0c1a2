#pragma once
// What the viewport's select-all and select-none commands call on the nearest widget that offers them.

namespace oru::gui {

class ISelectAll
{
public:
    virtual ~ISelectAll();
    virtual void selectAll() {}
    virtual bool canSelectAll() { return false; }
    virtual void selectNone() {}
    virtual bool canSelectNone() { return false; }
};

} // namespace oru::gui

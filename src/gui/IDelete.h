#pragma once
// What the viewport's delete command calls on the nearest widget that offers it.

namespace oru::gui {

class IDelete
{
public:
    virtual ~IDelete();
    virtual void deleteSelected() {}
    virtual bool canDeleteSelected() { return false; }
};

} // namespace oru::gui

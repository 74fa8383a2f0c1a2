#pragma once
// What the viewport's cut, copy and paste commands call on the nearest widget that offers them,
// starting with the focus widget and climbing its parents.

namespace oru::gui {

class ICutCopyPaste
{
public:
    virtual ~ICutCopyPaste();
    virtual void cut() {}
    virtual void copy() {}
    virtual void paste() {}
    virtual bool canCut() { return false; }
    virtual bool canCopy() { return false; }
    virtual bool canPaste() { return false; }
};

} // namespace oru::gui

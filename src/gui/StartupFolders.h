#pragma once
// The folders that the plug-in's start-up hands to the GUI application: where the plug-in file lies,
// the resource folder and the swap folder. The GUI application implements it next to Application;
// start-up finds it on the application object.

#include "text/FastString.h"

namespace oru::gui {

class StartupFolders
{
public:
    virtual ~StartupFolders() = default;

    // The path of the plug-in file.
    virtual text::FastString moduleFileName() const = 0;
    virtual void setResourceFolder(const text::FastString& folder) = 0;
    // Created (or reported) when the application starts.
    virtual void setSwapFolder(const text::FastString& folder) = 0;
};

} // namespace oru::gui

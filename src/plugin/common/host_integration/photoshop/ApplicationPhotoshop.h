#pragma once
// The GUI application inside the host: the toolkit's application on the host's thread (the thread
// that constructs it becomes the GUI thread), with the plug-in file as its module so that start-up
// finds the resource folder next to it. The filter instance installs it and removes it again.

#include "gui/StartupFolders.h"
#include "gui/x11/ApplicationWin32.h"

namespace oru::gui {

class ApplicationPhotoshop : public ApplicationWin32, public StartupFolders
{
public:
    explicit ApplicationPhotoshop(const util::SharedPtr<eos::Module>& module);
    ~ApplicationPhotoshop() override;

    // The plug-in file; empty when the module cannot name it.
    text::FastString moduleFileName() const override;
    void setResourceFolder(const text::FastString& folder) override;
    void setSwapFolder(const text::FastString& folder) override;
};

} // namespace oru::gui

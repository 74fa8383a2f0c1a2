#pragma once
// The desktop portal's file chooser (org.freedesktop.portal.FileChooser on the session bus): it
// shows the desktop's own dialog, which offers the file types, several files or a folder, but no
// controls of ours.

#include "gui/win32/FileOpenDialogWin.h"

#include <memory>

namespace oru::gui {

class PortalFileChooser : public FileDialogBackend
{
public:
    // The chooser when a portal answers on the session bus, else null; asked once per process.
    static std::shared_ptr<FileDialogBackend> available();

    bool canShow(const FileDialogRequest& request) const override;
    bool run(const FileDialogRequest& request, FileDialogAnswer& answer) override;
};

} // namespace oru::gui

/*
 * Offers no portal chooser: available gives null, and run returns false and leaves the answer as
 * it was.
 */
#include "gui/win32/PortalFileChooser.h"

namespace oru::gui {

std::shared_ptr<FileDialogBackend> PortalFileChooser::available()
{
    return {};
}

bool PortalFileChooser::canShow(const FileDialogRequest& request) const
{
    return request.controls.empty();
}

bool PortalFileChooser::run(const FileDialogRequest&, FileDialogAnswer&)
{
    return false;
}

} // namespace oru::gui

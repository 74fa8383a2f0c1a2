/*
 * Accepts file and folder requests once an application exists, and shows each in a dialog object
 * that lives only for that run.
 */
#include "gui/x11/FileChooserX11.h"

#include "gui/Application.h"

namespace oru::gui {

bool FileChooserX11::canShow(const FileDialogRequest& request) const
{
    return hasApplication() &&
           (request.mode == FileOpenDialog::FOD_FILE || request.mode == FileOpenDialog::FOD_FOLDER);
}

bool FileChooserX11::run(const FileDialogRequest& request, FileDialogAnswer& answer)
{
    FileChooserDialog dialog(request);
    return dialog.run(answer);
}

} // namespace oru::gui

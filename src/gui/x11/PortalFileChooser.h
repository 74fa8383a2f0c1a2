#pragma once
// The desktop portal's file chooser (org.freedesktop.portal.FileChooser on the session bus): the
// desktop's own dialog, with the file types, several files or a folder, but no controls of ours.
// While it is open the application's loop keeps running and the program's windows take no input.

#include "gui/x11/FileOpenDialogWin.h"

#include <memory>
#include <string>

struct DBusConnection;

namespace oru::gui {

class PortalFileChooser : public FileDialogBackend
{
public:
    // The chooser of the session bus when a portal answers there, else null; asked once per process.
    static std::shared_ptr<FileDialogBackend> available();
    // A chooser on the bus at the address; null when no portal answers there.
    static std::shared_ptr<PortalFileChooser> open(const std::string& busAddress);

    ~PortalFileChooser() override;

    bool canShow(const FileDialogRequest& request) const override;
    bool run(const FileDialogRequest& request, FileDialogAnswer& answer) override;

    // The local path of a file URI ("file:///a%20b.jpg" gives "/a b.jpg"); empty for other URIs.
    static std::string pathOfUri(const std::string& uri);

private:
    explicit PortalFileChooser(DBusConnection* connection) : _connection(connection) {}

    DBusConnection* _connection;
};

} // namespace oru::gui

/*
 * Shows the desktop's own file dialog by a D-Bus method call and turns its answer into local
 * paths. A chooser exists only after the bus accepted the connection and the portal answered a
 * probe, and it then owns that private connection until it is destroyed. Running a request
 * subscribes to the answer first, sends the call, then waits for a Response signal, since the
 * call's reply carries just a handle. On the GUI thread the wait turns the application's loop with
 * the windows disabled; elsewhere it polls the connection. The URIs that come back are decoded to
 * paths, and a save is checked once more under its final name.
 */
#include "gui/x11/PortalFileChooser.h"

#include "debug/Log.h"
#include "gui/x11/ApplicationWin32.h"
#include "gui/x11/FileChooserX11.h"
#include "i18n/Translate.h"
#include "platform/x11/Messages.h"
#include "text/Encode.h"

#include <dbus/dbus.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <vector>

namespace oru::gui {

namespace pw = platform::x11;

namespace {

constexpr const char* kService = "org.freedesktop.portal.Desktop";
constexpr const char* kObject = "/org/freedesktop/portal/desktop";
constexpr const char* kInterface = "org.freedesktop.portal.FileChooser";
// Bounds the wait for a method call's reply, not the time the user may take: the choice comes
// later as a signal, for which there is no limit.
constexpr int kCallTimeoutMs = 5000;

// Asks the portal for its interface version; false when nobody answers.
bool portalAnswers(DBusConnection* c)
{
    // Reading a property is a probe without side effects. The version itself is not looked at: a
    // normal reply of whatever value counts, while an error reply or a timeout comes back from
    // libdbus as null.
    DBusMessage* m =
        dbus_message_new_method_call(kService, kObject, "org.freedesktop.DBus.Properties", "Get");
    const char* iface = kInterface;
    const char* prop = "version";
    dbus_message_append_args(m, DBUS_TYPE_STRING, &iface, DBUS_TYPE_STRING, &prop, DBUS_TYPE_INVALID);
    DBusError error;
    dbus_error_init(&error);
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(c, m, kCallTimeoutMs, &error);
    dbus_message_unref(m);
    const bool ok = reply != nullptr;
    if (reply)
        dbus_message_unref(reply);
    dbus_error_free(&error);
    return ok;
}

// Adds one key and value to an a{sv} dictionary. The signature must describe exactly what fill
// appends, or libdbus rejects the message contents. Containers are closed from the inside out, and
// fill runs before this returns, so its lambda may capture the caller's locals by reference.
void appendVariant(DBusMessageIter* dict, const char* key, const char* signature,
                   const std::function<void(DBusMessageIter*)>& fill)
{
    DBusMessageIter entry, variant;
    dbus_message_iter_open_container(dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
    dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
    dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, signature, &variant);
    fill(&variant);
    dbus_message_iter_close_container(&entry, &variant);
    dbus_message_iter_close_container(dict, &entry);
}

void appendBool(DBusMessageIter* dict, const char* key, bool value)
{
    appendVariant(dict, key, "b", [value](DBusMessageIter* v) {
        // libdbus reads a boolean through a pointer to its 32-bit dbus_bool_t; the address of a
        // one-byte C++ bool would make it read past the value.
        dbus_bool_t b = value;
        dbus_message_iter_append_basic(v, DBUS_TYPE_BOOLEAN, &b);
    });
}

void appendString(DBusMessageIter* dict, const char* key, const std::string& value)
{
    appendVariant(dict, key, "s", [&value](DBusMessageIter* v) {
        // Basic values are passed by address, so a string needs a pointer variable of its own.
        // libdbus copies the text, and requires it to be valid UTF-8.
        const char* s = value.c_str();
        dbus_message_iter_append_basic(v, DBUS_TYPE_STRING, &s);
    });
}

// A path as the portal takes it: bytes with their terminating NUL.
void appendBytes(DBusMessageIter* dict, const char* key, const std::string& value)
{
    appendVariant(dict, key, "ay", [&value](DBusMessageIter* v) {
        DBusMessageIter array;
        dbus_message_iter_open_container(v, DBUS_TYPE_ARRAY, "y", &array);
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(value.c_str());
        // c_str() guarantees the byte after the last character, so size() + 1 stays in bounds:
        // "/a" goes out as 3 bytes. A byte array also carries file names that are not UTF-8, which
        // a D-Bus string may not.
        dbus_message_iter_append_fixed_array(&array, DBUS_TYPE_BYTE, &bytes, int(value.size() + 1));
        dbus_message_iter_close_container(v, &array);
    });
}

// Writes one (sa(us)) structure: the name shown to the user, then an array of kind and pattern
// pairs. The name is also what the answer is matched by, so it goes out as the filter's
// description unchanged.
void appendFilter(DBusMessageIter* container, const FileFilter& filter)
{
    DBusMessageIter st, patterns;
    dbus_message_iter_open_container(container, DBUS_TYPE_STRUCT, nullptr, &st);
    const std::string name = filter.description.toStdString();
    const char* n = name.c_str();
    dbus_message_iter_append_basic(&st, DBUS_TYPE_STRING, &n);
    dbus_message_iter_open_container(&st, DBUS_TYPE_ARRAY, "(us)", &patterns);
    for (const text::FastString& p : FileOpenDialog::filterPatterns(filter)) {
        // Glob patterns match case by case: the lower-case form is offered beside the one given.
        std::vector<std::string> globs{p.toStdString()};
        std::string lower = globs.front();
        for (char& ch : lower)
            ch = char(std::tolower(static_cast<unsigned char>(ch)));
        // "*.JPG" is sent as "*.JPG" and "*.jpg"; "*.jpg" is already lower case and is sent once.
        if (lower != globs.front())
            globs.push_back(lower);
        for (const std::string& glob : globs) {
            DBusMessageIter pattern;
            dbus_message_iter_open_container(&patterns, DBUS_TYPE_STRUCT, nullptr, &pattern);
            // Kind 0 tells the portal that the string is a glob pattern, not a MIME type.
            dbus_uint32_t kind = 0;
            const char* g = glob.c_str();
            dbus_message_iter_append_basic(&pattern, DBUS_TYPE_UINT32, &kind);
            dbus_message_iter_append_basic(&pattern, DBUS_TYPE_STRING, &g);
            dbus_message_iter_close_container(&patterns, &pattern);
        }
    }
    dbus_message_iter_close_container(&st, &patterns);
    dbus_message_iter_close_container(container, &st);
}

// Works out the object path the portal will give the request, so that its signal can be subscribed
// to before the call is made. The connection ":1.42" with the token "oru7_1" gives
// "/org/freedesktop/portal/desktop/request/1_42/oru7_1": the colon is dropped and dots become
// underscores, because an object path allows neither.
std::string requestPath(DBusConnection* c, const std::string& token)
{
    std::string sender = dbus_bus_get_unique_name(c);
    if (!sender.empty() && sender[0] == ':')
        sender.erase(0, 1);
    for (char& ch : sender)
        if (ch == '.')
            ch = '_';
    return std::string(kObject) + "/request/" + sender + "/" + token;
}

// Adding and removing a match must use the same text, so both build it here. The path keeps the
// answers to other requests out.
std::string matchRule(const std::string& path)
{
    return "type='signal',interface='org.freedesktop.portal.Request',member='Response',path='" + path + "'";
}

// What the portal answered. The code starts at 2, which is neither success (0) nor cancelled (1),
// so a Response without a readable code is handled as a failure.
struct Response
{
    bool received = false;
    dbus_uint32_t code = 2;
    std::vector<std::string> uris;
    std::string filterName;
};

// Walks the a{sv} results and picks out the two keys that matter here; other keys are skipped.
// Value types are checked before reading, because dbus_message_iter_get_basic trusts the caller
// about the type. The strings belong to the message and are copied.
void readResults(DBusMessageIter* dict, Response& r)
{
    while (dbus_message_iter_get_arg_type(dict) == DBUS_TYPE_DICT_ENTRY) {
        DBusMessageIter entry, variant;
        dbus_message_iter_recurse(dict, &entry);
        const char* key = nullptr;
        dbus_message_iter_get_basic(&entry, &key);
        dbus_message_iter_next(&entry);
        dbus_message_iter_recurse(&entry, &variant);
        if (key && std::strcmp(key, "uris") == 0 &&
            dbus_message_iter_get_arg_type(&variant) == DBUS_TYPE_ARRAY) {
            DBusMessageIter array;
            dbus_message_iter_recurse(&variant, &array);
            while (dbus_message_iter_get_arg_type(&array) == DBUS_TYPE_STRING) {
                const char* uri = nullptr;
                dbus_message_iter_get_basic(&array, &uri);
                r.uris.emplace_back(uri ? uri : "");
                dbus_message_iter_next(&array);
            }
        } else if (key && std::strcmp(key, "current_filter") == 0 &&
                   dbus_message_iter_get_arg_type(&variant) == DBUS_TYPE_STRUCT) {
            // The chosen filter comes back in the form it was sent, (sa(us)). Its first member,
            // the name, is enough to find it again.
            DBusMessageIter st;
            dbus_message_iter_recurse(&variant, &st);
            if (dbus_message_iter_get_arg_type(&st) == DBUS_TYPE_STRING) {
                const char* name = nullptr;
                dbus_message_iter_get_basic(&st, &name);
                r.filterName = name ? name : "";
            }
        }
        dbus_message_iter_next(dict);
    }
}

// Takes the Response of the request from the queue when it arrived.
void takeResponse(DBusConnection* c, const std::string& path, Response& r)
{
    // Popping hands over the reference, so each message is released below, whether it was the
    // awaited one or not. The queue is emptied on every call; unrelated messages are dropped,
    // which is possible because the connection is private to this chooser.
    while (DBusMessage* m = dbus_connection_pop_message(c)) {
        if (dbus_message_is_signal(m, "org.freedesktop.portal.Request", "Response") &&
            path == dbus_message_get_path(m)) {
            DBusMessageIter args;
            if (dbus_message_iter_init(m, &args) &&
                dbus_message_iter_get_arg_type(&args) == DBUS_TYPE_UINT32) {
                dbus_message_iter_get_basic(&args, &r.code);
                dbus_message_iter_next(&args);
                if (dbus_message_iter_get_arg_type(&args) == DBUS_TYPE_ARRAY) {
                    DBusMessageIter dict;
                    dbus_message_iter_recurse(&args, &dict);
                    readResults(&dict, r);
                }
            }
            // Set even when the arguments could not be read: the wait must end, and the untouched
            // code 2 then reports the failure.
            r.received = true;
        }
        dbus_message_unref(m);
    }
}

// The desktop's dialog asked about the name it answered; the name the save really gets may differ
// from it (the type's extension added), and is then asked about here. False when the user keeps
// the file or the name is no file at all (with the reason shown).
bool mayWriteTo(const FileDialogRequest& request, FileDialogAnswer& answer)
{
    // Needs at least one path; run checks that before calling. The answer is updated with the
    // final name and type before anything is asked, so it holds them even when this returns false.
    const text::FastString answered = answer.paths.front();
    std::size_t type = std::size_t(answer.filterIndex);
    const text::FastString target = FileOpenDialog::saveName(answered, request.filters, type, &type);
    answer.filterIndex = int(type);
    answer.paths.assign(1, target);
    const FileChooserModel::EntryKind kind = FileChooserModel::kindOf(target);
    // If "/tmp/a" was answered and the type makes it "/tmp/a.jpg", the desktop never asked about
    // the second name. If both are equal, an existing file was already confirmed there and asking
    // again would be a repetition.
    const bool asked = target == answered;
    if (kind == FileChooserModel::EntryKind::Missing || kind == FileChooserModel::EntryKind::BrokenLink ||
        (kind == FileChooserModel::EntryKind::File && asked))
        return true;
    // Without an application nobody can be asked, and an unconfirmed file is not overwritten.
    if (!hasApplication())
        return false;
    const text::FastString title = i18n::translate("Save as");
    const text::FastString shown = FileChooserModel::shownName(target);
    if (kind != FileChooserModel::EntryKind::File) {
        application()->messageBox(MbIconWarning, MbOk, title,
                                  FileChooserModel::reasonFor(kind, text::FastString(shown)), nullptr);
        return false;
    }
    const text::FastString question = i18n::translate("This file already exists. Replace it?") + "\n" + shown;
    return application()->messageBox(MbIconWarning, MbYesNo, title, question, nullptr) == MbAnswerYes;
}

} // namespace

std::shared_ptr<FileDialogBackend> PortalFileChooser::available()
{
    static std::once_flag once;
    static std::shared_ptr<FileDialogBackend> s_chooser;
    // The result is kept for the whole process, null included: a portal that appears after the
    // first call is not noticed. Concurrent first callers wait here until the probe is finished.
    std::call_once(once, [] {
        const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        if (address && *address)
            s_chooser = open(address);
    });
    return s_chooser;
}

std::shared_ptr<PortalFileChooser> PortalFileChooser::open(const std::string& busAddress)
{
    // Makes libdbus set up its locks before the connection is used from more than one thread;
    // repeated calls do no harm.
    dbus_threads_init_default();
    DBusError error;
    dbus_error_init(&error);
    // A private connection is not shared with other users of libdbus in the process. In return it
    // must be closed explicitly before the last reference is given up, on the failure paths too.
    DBusConnection* c = dbus_connection_open_private(busAddress.c_str(), &error);
    if (!c || !dbus_bus_register(c, &error)) {
        ORU_LOG(debug::LogDebug, "No session bus for the file chooser: %*") %
            (error.message ? error.message : "");
        dbus_error_free(&error);
        if (c) {
            dbus_connection_close(c);
            dbus_connection_unref(c);
        }
        return {};
    }
    // Registering with the bus makes libdbus end the process when the connection drops. Losing the
    // session bus should only cost the dialog, so this has to follow the registration.
    dbus_connection_set_exit_on_disconnect(c, FALSE);
    if (!portalAnswers(c)) {
        dbus_connection_close(c);
        dbus_connection_unref(c);
        return {};
    }
    // The constructor is private, which rules out std::make_shared. From here on the object owns
    // the connection.
    return std::shared_ptr<PortalFileChooser>(new PortalFileChooser(c));
}

PortalFileChooser::~PortalFileChooser()
{
    dbus_connection_close(_connection);
    dbus_connection_unref(_connection);
}

// run sends no controls to the portal and merely copies the request's list into the answer, so a
// request that has some cannot be served.
bool PortalFileChooser::canShow(const FileDialogRequest& request) const
{
    return request.controls.empty();
}

std::string PortalFileChooser::pathOfUri(const std::string& uri)
{
    std::string rest;
    if (uri.rfind("file:///", 0) == 0)
        rest = uri.substr(7);
    else if (uri.rfind("file://localhost/", 0) == 0)
        rest = uri.substr(16);
    else
        return {};
    const std::string path = text::percentDecode(rest);
    // A NUL would cut the path short where the file system reads it.
    return path.find('\0') == std::string::npos ? path : std::string();
}

// Blocks until the dialog is closed. On false, errorCode is -2 when the call failed, 0 when the
// user cancelled and -3 when the wait was cut short or the portal reported another end. It is left
// as it was when no local path came back or the save was refused afterwards.
bool PortalFileChooser::run(const FileDialogRequest& request, FileDialogAnswer& answer)
{
    static std::atomic<int> s_requests{0};
    // Process id and counter keep the paths of successive requests apart, so a late Response to an
    // earlier one is not taken for this one. Only letters, digits and underscores are used, as an
    // object path element demands.
    const std::string token = "oru" + std::to_string(::getpid()) + "_" + std::to_string(++s_requests);
    std::string path = requestPath(_connection, token);
    DBusError error;
    dbus_error_init(&error);
    // Must come before the call: a Response sent before the subscription would be lost and the
    // loop below would wait on. Passing an error makes libdbus wait for the bus to confirm the
    // rule; freeing the error resets it for use with the call.
    dbus_bus_add_match(_connection, matchRule(path).c_str(), &error);
    dbus_error_free(&error);

    DBusMessage* m =
        dbus_message_new_method_call(kService, kObject, kInterface, request.save ? "SaveFile" : "OpenFile");
    char parent[32] = "";
    // The portal names an X11 parent by its window id in hexadecimal: 0x3a00007 becomes
    // "x11:3a00007". Without an owner the text stays empty and the dialog has no parent.
    if (request.owner)
        std::snprintf(parent, sizeof parent, "x11:%lx", request.owner);
    const char* parentText = parent;
    const char* title = "";
    DBusMessageIter args, dict;
    dbus_message_iter_init_append(m, &args);
    dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &parentText);
    dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &title);
    dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{sv}", &dict);
    // Has to be the token the path was built from, or the subscription would not fit the request.
    appendString(&dict, "handle_token", token);
    appendBool(&dict, "modal", true);
    const bool folder = request.mode == FileOpenDialog::FOD_FOLDER;
    // These two options belong to OpenFile; a save names one file. File types are likewise left
    // out when a folder is chosen.
    if (!request.save) {
        appendBool(&dict, "multiple", request.multiSelect);
        appendBool(&dict, "directory", folder);
    }
    if (!request.filters.empty() && !folder) {
        appendVariant(&dict, "filters", "a(sa(us))", [&](DBusMessageIter* v) {
            DBusMessageIter array;
            dbus_message_iter_open_container(v, DBUS_TYPE_ARRAY, "(sa(us))", &array);
            for (const FileFilter& f : request.filters)
                appendFilter(&array, f);
            dbus_message_iter_close_container(v, &array);
        });
    }
    if (!request.initialFolder.empty())
        appendBytes(&dict, "current_folder", request.initialFolder.toStdString());
    if (request.save && !request.initialName.empty())
        appendString(&dict, "current_name", request.initialName.toStdString());
    dbus_message_iter_close_container(&args, &dict);

    // Returns as soon as the portal has accepted the request. Signals that arrive during this wait
    // stay queued, so even a very quick Response is found by takeResponse.
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(_connection, m, kCallTimeoutMs, &error);
    dbus_message_unref(m);
    if (!reply) {
        ORU_LOG(debug::LogError, "The file chooser could not be opened: %*") %
            (error.message ? error.message : "");
        dbus_error_free(&error);
        answer.errorCode = -2;
        return false;
    }
    const char* handle = nullptr;
    if (dbus_message_get_args(reply, nullptr, DBUS_TYPE_OBJECT_PATH, &handle, DBUS_TYPE_INVALID) && handle &&
        path != handle) {
        // An older portal chose the path itself.
        path = handle;
        dbus_bus_add_match(_connection, matchRule(path).c_str(), nullptr);
    }
    // The handle points into the reply, so it had to be copied into path before this.
    dbus_message_unref(reply);

    // Modal: the program's windows take no input while the desktop's dialog is open, and its loop
    // keeps serving posted calls and GL jobs meanwhile.
    auto* app = hasApplication() ? dynamic_cast<ApplicationWin32*>(application()) : nullptr;
    // Only the GUI thread may turn the application's loop; other threads wait on the connection
    // alone and leave the windows enabled.
    const bool pump = app && app->isGuiThread();
    std::vector<pw::Hwnd> disabled;
    int watch = 0;
    int fd = -1;
    if (pump) {
        for (pw::Hwnd w : pw::topLevelWindows())
            if (pw::isWindowEnabled(w)) {
                // Only windows that were enabled are recorded, so one that was already disabled
                // stays so after the dialog.
                pw::enableWindow(w, false);
                disabled.push_back(w);
            }
        // The callback is empty because the loop below reads the connection itself on every turn.
        if (dbus_connection_get_unix_fd(_connection, &fd))
            watch = pw::addWatch(fd, [] {});
    }
    Response response;
    bool quit = false;
    while (!response.received && dbus_connection_get_is_connected(_connection)) {
        // A zero timeout reads what has arrived without blocking; takeResponse then looks through
        // it. Losing the connection ends the loop, since no Response can come any more.
        dbus_connection_read_write(_connection, 0);
        takeResponse(_connection, path, response);
        if (response.received)
            break;
        if (!pump) {
            // Sleeps until the socket has something or 100 ms have passed, then looks again.
            dbus_connection_read_write(_connection, 100);
            continue;
        }
        if (!app->processMessages(request.owner ? request.owner : 1)) {
            quit = true;
            break;
        }
        app->waitForMessage();
    }
    if (watch)
        pw::removeWatch(watch);
    // Done before the result is examined, so every way out gives the windows back, and the
    // question mayWriteTo may ask appears over usable windows.
    for (pw::Hwnd w : disabled)
        pw::enableWindow(w, true);
    dbus_bus_remove_match(_connection, matchRule(path).c_str(), nullptr);
    if (quit || !response.received || response.code != 0) {
        // Only a received code 1 counts as the user's cancel and gives 0. Code 2, a lost
        // connection and a quitting loop give -3.
        answer.errorCode = response.received && response.code == 1 ? 0 : -3;
        return false;
    }
    for (const std::string& uri : response.uris) {
        const std::string p = pathOfUri(uri);
        if (p.empty())
            ORU_LOG(debug::LogWarning, "The file chooser answered a location that is no local file: %*") %
                uri;
        else
            answer.paths.emplace_back(p);
    }
    // Filters are recognized by description; of two with the same one the later wins. Without a
    // match filterIndex keeps its value.
    for (std::size_t i = 0; i < request.filters.size(); ++i)
        if (request.filters[i].description == text::FastString(response.filterName))
            answer.filterIndex = int(i);
    answer.controls = request.controls;
    // Possible even after a successful answer, when each location was remote. mayWriteTo relies on
    // this check as it takes the first path.
    if (answer.paths.empty())
        return false;
    if (request.save && request.mode == FileOpenDialog::FOD_FILE && !mayWriteTo(request, answer))
        return false;
    return true;
}

} // namespace oru::gui

/*
 * Drives the file dialogs through a desktop portal played by the test on a message bus of its own.
 * PrivateBus starts the bus and hands out its address; FakePortal serves that address on a thread,
 * records each chooser request and replies with the code, URIs and filter name the test has set.
 * The dialogs reach it through the chooser installed as the backend, which is shared state that
 * each test resets at its end. The portal must be ready before a chooser is opened, and its
 * answers must be set before a dialog is shown.
 */
#include "gui/x11/PortalFileChooser.h"

#include "gui/x11/WindowSystemFixture.h"

#include <dbus/dbus.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

// POSIX leaves this declaration to the program; the spawned daemon gets the environment of the
// test through it.
extern char** environ;

namespace portal_file_chooser_test {

using namespace oru;
using namespace oru::gui;
using testkit::WindowSystemTest;

namespace {

// A message bus of the test's own, started from the dbus-daemon program.
class PrivateBus
{
public:
    // Starts the daemon with its standard output on a pipe and reads the address it prints. If the
    // pipe or the start fails, the address stays empty, and the tests skip on that.
    PrivateBus()
    {
        int out[2];
        if (::pipe(out) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child's standard output becomes the write end of the pipe, which is where
        // --print-address writes.
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        // argv takes pointers to non-const characters, so the arguments are held in strings rather
        // than literals.
        std::string program = "dbus-daemon", session = "--session", nofork = "--nofork",
                    print = "--print-address";
        char* argv[] = {program.data(), session.data(), nofork.data(), print.data(), nullptr};
        // Returns an error number instead of setting errno; 0 means the program was found on the
        // PATH and started.
        if (::posix_spawnp(&_pid, "dbus-daemon", &actions, nullptr, argv, environ) != 0)
            _pid = 0;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        char c;
        // Reads up to the newline that ends the address. The parent has closed its write end by
        // now, so a daemon that dies early ends the loop instead of blocking it.
        while (_pid && ::read(out[0], &c, 1) == 1 && c != '\n')
            address += c;
        ::close(out[0]);
    }
    // Ends the daemon and waits for it, so that no zombie process is left behind.
    ~PrivateBus()
    {
        if (_pid) {
            ::kill(_pid, SIGTERM);
            ::waitpid(_pid, nullptr, 0);
        }
    }
    std::string address;

private:
    // 0 means that no daemon runs and there is nothing to stop.
    pid_t _pid = 0;
};

// Plays the desktop portal: answers the version, records a chooser request and answers it.
class FakePortal
{
public:
    // The thread starts with the object and gets its own copy of the address.
    explicit FakePortal(const std::string& address) : _thread([this, address] { serve(address); }) {}
    // The serving loop looks at the flag between reads of at most 20 ms, so the join is short.
    ~FakePortal()
    {
        _stop = true;
        _thread.join();
    }
    // Waits up to 500 times 10 ms, five seconds in all, and returns false if the portal has not
    // claimed its name by then.
    bool waitReady()
    {
        for (int i = 0; i < 500 && !_ready; ++i)
            ::usleep(10000);
        return _ready;
    }

    // What to answer.
    dbus_uint32_t code = 0;
    // Sent back exactly as set, even with a code that means cancelled.
    std::vector<std::string> uris;
    std::string filterName;
    // What was asked.
    std::mutex mutex;
    // Overwritten by each request, so they describe the latest one.
    std::string method, parent;
    // Neither the flags nor the filter lists are cleared between requests; entries of a later
    // dialog join those of an earlier one. Compare them after the first dialog, as the test does.
    std::map<std::string, bool> flags;
    std::vector<std::string> filterNames;
    std::vector<std::string> globs;
    std::string folder;

private:
    void serve(const std::string& address)
    {
        DBusError error;
        dbus_error_init(&error);
        // A private connection is not shared with other users of libdbus in the process, so this
        // thread may close it itself.
        DBusConnection* c = dbus_connection_open_private(address.c_str(), &error);
        // A connection opened by address must register with the bus before it can own a name or be
        // sent calls.
        if (!c || !dbus_bus_register(c, &error))
            return;
        dbus_bus_request_name(c, "org.freedesktop.portal.Desktop", DBUS_NAME_FLAG_DO_NOT_QUEUE, &error);
        // Set only after the name request has been answered, so a chooser opened after waitReady()
        // finds the portal on the bus.
        _ready = true;
        while (!_stop) {
            // Blocks for at most 20 ms, which bounds how long a stop request goes unnoticed.
            dbus_connection_read_write(c, 20);
            // One read can bring in several messages, so the queue is emptied before the next
            // wait.
            while (DBusMessage* m = dbus_connection_pop_message(c)) {
                if (dbus_message_is_method_call(m, "org.freedesktop.DBus.Properties", "Get"))
                    answerVersion(c, m);
                else if (dbus_message_is_method_call(m, "org.freedesktop.portal.FileChooser", "OpenFile") ||
                         dbus_message_is_method_call(m, "org.freedesktop.portal.FileChooser", "SaveFile"))
                    answerChooser(c, m);
                dbus_message_unref(m);
            }
        }
        // libdbus wants a private connection closed before its last reference is dropped.
        dbus_connection_close(c);
        dbus_connection_unref(c);
    }

    static void answerVersion(DBusConnection* c, DBusMessage* m)
    {
        // Does not look at which property was asked for: any Get is answered with the number 3
        // inside a variant, the form the Properties interface prescribes.
        DBusMessage* reply = dbus_message_new_method_return(m);
        DBusMessageIter args, variant;
        dbus_message_iter_init_append(reply, &args);
        dbus_message_iter_open_container(&args, DBUS_TYPE_VARIANT, "u", &variant);
        dbus_uint32_t version = 3;
        dbus_message_iter_append_basic(&variant, DBUS_TYPE_UINT32, &version);
        dbus_message_iter_close_container(&args, &variant);
        dbus_connection_send(c, reply, nullptr);
        dbus_message_unref(reply);
    }

    // Records the request, replies with the path of a request object and then sends that object's
    // Response signal at once, as though the user had already chosen. The token read from the
    // options ties the three together.
    void answerChooser(DBusConnection* c, DBusMessage* m)
    {
        std::string token;
        {
            // Held only while recording; the test takes the same lock to read the fields once the
            // dialog has returned.
            std::lock_guard<std::mutex> lock(mutex);
            method = dbus_message_get_member(m);
            DBusMessageIter args, dict;
            dbus_message_iter_init(m, &args);
            const char* s = nullptr;
            dbus_message_iter_get_basic(&args, &s);
            parent = s;
            // Steps over the parent and then the title to reach the dictionary of options.
            dbus_message_iter_next(&args);
            dbus_message_iter_next(&args);
            dbus_message_iter_recurse(&args, &dict);
            while (dbus_message_iter_get_arg_type(&dict) == DBUS_TYPE_DICT_ENTRY) {
                DBusMessageIter entry, v;
                dbus_message_iter_recurse(&dict, &entry);
                const char* key = nullptr;
                dbus_message_iter_get_basic(&entry, &key);
                dbus_message_iter_next(&entry);
                dbus_message_iter_recurse(&entry, &v);
                const std::string k = key;
                // Every boolean option is kept under its own key, so the test can check any of
                // them without a change here.
                if (dbus_message_iter_get_arg_type(&v) == DBUS_TYPE_BOOLEAN) {
                    dbus_bool_t b = false;
                    dbus_message_iter_get_basic(&v, &b);
                    flags[k] = b;
                } else if (k == "handle_token") {
                    const char* t = nullptr;
                    dbus_message_iter_get_basic(&v, &t);
                    token = t;
                } else if (k == "current_folder") {
                    DBusMessageIter bytes;
                    dbus_message_iter_recurse(&v, &bytes);
                    const unsigned char* data = nullptr;
                    int n = 0;
                    // Gives a pointer into the message and a length; the bytes are copied by
                    // length, so a closing zero byte stays in the folder.
                    dbus_message_iter_get_fixed_array(&bytes, &data, &n);
                    folder.assign(reinterpret_cast<const char*>(data), std::size_t(n));
                } else if (k == "filters") {
                    DBusMessageIter list, filter, patterns;
                    dbus_message_iter_recurse(&v, &list);
                    while (dbus_message_iter_get_arg_type(&list) == DBUS_TYPE_STRUCT) {
                        // A filter is a name followed by a list of patterns, and each pattern is a
                        // number and a string.
                        dbus_message_iter_recurse(&list, &filter);
                        const char* name = nullptr;
                        dbus_message_iter_get_basic(&filter, &name);
                        filterNames.emplace_back(name);
                        dbus_message_iter_next(&filter);
                        dbus_message_iter_recurse(&filter, &patterns);
                        while (dbus_message_iter_get_arg_type(&patterns) == DBUS_TYPE_STRUCT) {
                            DBusMessageIter pattern;
                            dbus_message_iter_recurse(&patterns, &pattern);
                            // Steps over the number that gives the pattern's kind; only the glob
                            // after it is recorded.
                            dbus_message_iter_next(&pattern);
                            const char* glob = nullptr;
                            dbus_message_iter_get_basic(&pattern, &glob);
                            globs.emplace_back(glob);
                            dbus_message_iter_next(&patterns);
                        }
                        dbus_message_iter_next(&list);
                    }
                }
                dbus_message_iter_next(&dict);
            }
        }
        // The path uses the caller's unique name without its colon and with dots turned into
        // underscores: ":1.42" with the token "t7" ends in "/1_42/t7". The caller can work out the
        // same path and listen there before it makes the call.
        std::string sender = dbus_message_get_sender(m) + 1;
        for (char& ch : sender)
            if (ch == '.')
                ch = '_';
        const std::string path = "/org/freedesktop/portal/desktop/request/" + sender + "/" + token;
        DBusMessage* reply = dbus_message_new_method_return(m);
        const char* p = path.c_str();
        dbus_message_append_args(reply, DBUS_TYPE_OBJECT_PATH, &p, DBUS_TYPE_INVALID);
        // The reply goes out ahead of the signal, so the caller learns the path before the
        // Response arrives on it.
        dbus_connection_send(c, reply, nullptr);
        dbus_message_unref(reply);

        DBusMessage* signal =
            dbus_message_new_signal(path.c_str(), "org.freedesktop.portal.Request", "Response");
        DBusMessageIter args, dict, entry, v, array, st, pats;
        dbus_message_iter_init_append(signal, &args);
        // 0 stands for a choice made and 1 for a dialog the user cancelled.
        dbus_message_iter_append_basic(&args, DBUS_TYPE_UINT32, &code);
        dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{sv}", &dict);
        dbus_message_iter_open_container(&dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
        const char* urisKey = "uris";
        dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &urisKey);
        // Values in the results dictionary are variants, so the array of strings is wrapped in
        // one.
        dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "as", &v);
        dbus_message_iter_open_container(&v, DBUS_TYPE_ARRAY, "s", &array);
        for (const std::string& u : uris) {
            const char* s = u.c_str();
            dbus_message_iter_append_basic(&array, DBUS_TYPE_STRING, &s);
        }
        dbus_message_iter_close_container(&v, &array);
        dbus_message_iter_close_container(&entry, &v);
        dbus_message_iter_close_container(&dict, &entry);
        dbus_message_iter_open_container(&dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
        const char* filterKey = "current_filter";
        dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &filterKey);
        // The chosen filter has the same shape as one in the request. Its pattern list is left
        // empty, so the dialog has only the name to recognise the type by.
        dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "(sa(us))", &v);
        dbus_message_iter_open_container(&v, DBUS_TYPE_STRUCT, nullptr, &st);
        const char* fn = filterName.c_str();
        dbus_message_iter_append_basic(&st, DBUS_TYPE_STRING, &fn);
        dbus_message_iter_open_container(&st, DBUS_TYPE_ARRAY, "(us)", &pats);
        dbus_message_iter_close_container(&st, &pats);
        dbus_message_iter_close_container(&v, &st);
        dbus_message_iter_close_container(&entry, &v);
        dbus_message_iter_close_container(&dict, &entry);
        dbus_message_iter_close_container(&args, &dict);
        dbus_connection_send(c, signal, nullptr);
        // Pushes the reply and the signal out now, while the caller is waiting for them.
        dbus_connection_flush(c);
        dbus_message_unref(signal);
    }

    // Both flags are shared between the test's thread and the serving one, hence atomic.
    std::atomic<bool> _stop{false};
    std::atomic<bool> _ready{false};
    // Declared last so that the flags, the mutex and the answers exist before the thread starts to
    // use them.
    std::thread _thread;
};

} // namespace

TEST(PortalFileChooser, FileUrisBecomeLocalPaths)
{
    EXPECT_EQ(PortalFileChooser::pathOfUri("file:///home/u/a%20b.jpg"), "/home/u/a b.jpg");
    EXPECT_EQ(PortalFileChooser::pathOfUri("file://localhost/tmp/x.png"), "/tmp/x.png");
    // Escapes are decoded once: "%25" gives a plain percent sign.
    EXPECT_EQ(PortalFileChooser::pathOfUri("file:///tmp/100%25"), "/tmp/100%");
    // Another scheme or a foreign host names no local file and gives an empty path.
    EXPECT_EQ(PortalFileChooser::pathOfUri("https://example.org/a.jpg"), "");
    EXPECT_EQ(PortalFileChooser::pathOfUri("file://otherhost/a.jpg"), "");
    // A path cannot contain a zero byte, so the whole URI is refused rather than cut short at
    // "/tmp/a".
    EXPECT_EQ(PortalFileChooser::pathOfUri("file:///tmp/a%00b"), "");
}

using PortalFileChooserTest = WindowSystemTest;

TEST_F(PortalFileChooserTest, ChoicesOfTheDesktopDialogComeBackAsPaths)
{
    PrivateBus bus;
    if (bus.address.empty())
        GTEST_SKIP() << "no dbus-daemon";
    // The bus runs but nobody owns the portal's name, and open() must then give no chooser.
    EXPECT_FALSE(PortalFileChooser::open(bus.address)) << "nobody plays the portal yet";
    FakePortal portal(bus.address);
    ASSERT_TRUE(portal.waitReady());
    std::shared_ptr<PortalFileChooser> chooser = PortalFileChooser::open(bus.address);
    ASSERT_TRUE(chooser);
    FileOpenDialogWin::setBackend(chooser);

    WindowWin32* owner = createWindow();
    std::unique_ptr<FileOpenDialog> dialog(app()->fileDialog(owner, "Open"));
    dialog->_filters = {{"JPEG (*.JPEG, *.JPG)", "JPG;JPEG"}, {"PNG (*.PNG)", "PNG"}};
    dialog->_multiSelect = true;
    dialog->setInitialPath("/tmp");
    // The third URI is not a local file and must be missing from the names, while the two before
    // it keep their order.
    portal.uris = {"file:///photos/a%20b.jpg", "file:///photos/c.jpg", "sftp://host/d.jpg"};
    EXPECT_EQ(dialog->showOpenDialog(), FileOpenDialog::Confirmed);
    EXPECT_EQ(dialog->_fileNames, (std::vector<text::FastString>{"/photos/a b.jpg", "/photos/c.jpg"}));
    {
        std::lock_guard<std::mutex> lock(portal.mutex);
        EXPECT_EQ(portal.method, "OpenFile");
        char parent[32];
        // The portal expects an X11 parent as "x11:" and the window's id in hexadecimal, without a
        // leading 0x.
        std::snprintf(parent, sizeof parent, "x11:%lx", owner->handle());
        EXPECT_EQ(portal.parent, parent);
        EXPECT_TRUE(portal.flags["multiple"]);
        // Indexing the map gives false for a missing key too, so this holds whether the option was
        // sent as false or left out.
        EXPECT_FALSE(portal.flags["directory"]);
        EXPECT_TRUE(portal.flags["modal"]);
        EXPECT_EQ(portal.filterNames, (std::vector<std::string>{"JPEG (*.JPEG, *.JPG)", "PNG (*.PNG)"}));
        // Each extension is offered in upper and lower case, in the order of the filter:
        // "JPG;JPEG" becomes four globs.
        EXPECT_EQ(portal.globs,
                  (std::vector<std::string>{"*.JPG", "*.jpg", "*.JPEG", "*.jpeg", "*.PNG", "*.png"}));
        // Five bytes take in the literal's closing zero, which the portal expects at the end of a
        // folder.
        EXPECT_EQ(portal.folder, std::string("/tmp", 5));
    }

    // Saving: a name without an extension takes the chosen type's.
    portal.uris = {"file:///photos/out"};
    portal.filterName = "PNG (*.PNG)";
    // The suggested name ends in ".jpg", but the type chosen in the dialog decides: "out" with the
    // PNG filter becomes "out.PNG".
    dialog->setInitialPath("/photos/out.jpg");
    dialog->showSaveDialog();
    EXPECT_EQ(dialog->_fileNames, std::vector<text::FastString>{"/photos/out.PNG"});
    {
        std::lock_guard<std::mutex> lock(portal.mutex);
        EXPECT_EQ(portal.method, "SaveFile");
    }

    // Cancelled in the desktop's dialog.
    portal.code = 1;
    // The portal still sends the URI of the save above, so the empty list shows that the code
    // alone decides.
    EXPECT_EQ(dialog->showOpenDialog(), FileOpenDialog::Cancelled);
    EXPECT_TRUE(dialog->_fileNames.empty());

    // Controls of our own are more than the portal can show.
    FileDialogRequest withControls;
    // A single control is enough for the chooser to decline the request.
    withControls.controls.resize(1);
    EXPECT_FALSE(chooser->canShow(withControls));
    FileOpenDialogWin::setBackend(nullptr);
    delete owner;
}

// The answer to every message box, and the texts they showed.
class ScriptedBox : public MessageBoxBackend
{
public:
    // Writes into a list owned by the caller, which must outlive the backend.
    ScriptedBox(std::vector<std::string>* shown, int answer) : _shown(shown), _answer(answer) {}
    int show(int, int, const text::FastString&, const text::FastString& text, oru::gui::Window*) override
    {
        _shown->push_back(text.toStdString());
        return _answer;
    }

private:
    std::vector<std::string>* _shown;
    int _answer;
};

TEST_F(PortalFileChooserTest, SaveAsksAboutTheNameItWritesWhereThePortalDidNot)
{
    PrivateBus bus;
    if (bus.address.empty())
        GTEST_SKIP() << "no dbus-daemon";
    FakePortal portal(bus.address);
    ASSERT_TRUE(portal.waitReady());
    std::shared_ptr<PortalFileChooser> chooser = PortalFileChooser::open(bus.address);
    ASSERT_TRUE(chooser);
    FileOpenDialogWin::setBackend(chooser);
    // The process id in the name keeps test runs that overlap from sharing a folder.
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("oru-portal-save-" + std::to_string(::getpid()));
    const std::string dir = root.string() + "/";
    const std::string replace = "This file already exists. Replace it?\n";
    struct Row
    {
        std::vector<std::string> there; // "fifo:" makes a named pipe
        std::string answered;           // the name the desktop's dialog gave
        std::string type;
        bool yes;
        std::string shown; // what the program asked or said itself ("" nothing)
        std::string saved; // "" when nothing is handed back
    };
    // A name without an extension takes the first one of its type, so "photo" is written as
    // "photo.JPG". The program asks only if that completed name exists: "photo.jpg" beside it is
    // another file, as case counts. A name that has an extension keeps it, even "out.png" under
    // the JPEG type. The pipe is refused although the scripted answer is yes.
    const Row rows[] = {
        {{"print.JPG"}, "print.jpg", "JPEG (*.JPEG, *.JPG)", true, "", "print.jpg"},
        // The desktop's dialog asked about its own name.
        {{"photo.jpg"}, "photo.jpg", "JPEG (*.JPEG, *.JPG)", true, "", "photo.jpg"},
        {{"photo.JPG"}, "photo", "JPEG (*.JPEG, *.JPG)", true, replace + dir + "photo.JPG", "photo.JPG"},
        {{"photo.JPG"}, "photo", "JPEG (*.JPEG, *.JPG)", false, replace + dir + "photo.JPG", ""},
        {{"photo.jpg"}, "photo", "JPEG (*.JPEG, *.JPG)", false, "", "photo.JPG"},
        {{}, "out.png", "JPEG (*.JPEG, *.JPG)", true, "", "out.png"},
        {{"fifo:out.PNG"},
         "out",
         "PNG (*.PNG)",
         true,
         "This is a pipe (FIFO), not a file: " + dir + "out.PNG",
         ""},
    };
    WindowWin32* owner = createWindow();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.answered + (row.yes ? " yes" : " no"));
        // Each row starts from an empty folder, so a file of an earlier row cannot raise a
        // question.
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root);
        for (const std::string& f : row.there) {
            if (f.rfind("fifo:", 0) == 0)
                ASSERT_EQ(::mkfifo((dir + f.substr(5)).c_str(), 0600), 0);
            else
                std::ofstream(dir + f) << "old";
        }
        std::vector<std::string> shown;
        app()->setMessageBoxBackend(
            std::make_unique<ScriptedBox>(&shown, row.yes ? MbAnswerYes : MbAnswerNo));
        std::unique_ptr<FileOpenDialog> dialog(app()->fileDialog(owner, "Save"));
        dialog->_filters = {{"JPEG (*.JPEG, *.JPG)", "JPG;JPEG"}, {"PNG (*.PNG)", "PNG"}};
        dialog->setInitialPath(text::FastString(dir + "untitled.jpg"));
        portal.uris = {"file://" + dir + row.answered};
        portal.filterName = row.type;
        dialog->showSaveDialog();
        // The box points at this row's list, so it is removed before the list goes out of scope.
        app()->setMessageBoxBackend(nullptr);
        // Compares the whole list, so an extra message fails the row as much as a missing one.
        EXPECT_EQ(shown,
                  row.shown.empty() ? std::vector<std::string>() : std::vector<std::string>{row.shown});
        if (row.saved.empty())
            EXPECT_TRUE(dialog->_fileNames.empty());
        else
            EXPECT_EQ(dialog->_fileNames, std::vector<text::FastString>{text::FastString(dir + row.saved)});
    }
    FileOpenDialogWin::setBackend(nullptr);
    delete owner;
    std::filesystem::remove_all(root);
}

} // namespace portal_file_chooser_test

/*
 * Decides what a file dialog shows and what its typed or selected names lead to, without touching
 * a widget. Entering a folder fills _folders and _allFiles, and _files is rebuilt from _allFiles
 * whenever the listing or the type changes. Confirming splits the typed text into names, resolves
 * them against _folder and looks at the disk before it answers Chosen, Navigate or Invalid. The
 * recent folders are shared by the whole process under one mutex, while the other state belongs to
 * one model and has no lock here.
 */
#include "gui/x11/FileChooserPaths.h"
#include "gui/x11/FileChooserX11.h"
#include "i18n/Translate.h"
#include "text/Utf.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <mutex>
#include <string>

namespace oru::gui {

namespace fs = std::filesystem;
using namespace chooser;
using text::FastString;

namespace {

// Guards s_chooserRecent and also the load counter inside loadRecentFolders().
std::mutex s_chooserRecentMutex;
std::vector<FastString> s_chooserRecent;

constexpr std::size_t kRecentFolders = 6;

// A type's patterns ("*.tif; *.TIFF;*") as lower-case extensions; anyFile is set by "*".
std::vector<std::string> extensionsOf(const FastString& typePatterns, bool& anyFile)
{
    std::vector<std::string> extensions;
    const std::string patterns = typePatterns.toStdString();
    std::size_t start = 0;
    // "<=" lets a start equal to the size through: after "a;" one last empty piece is cut and
    // dropped. The step past the end then stops the loop before substr() could throw.
    while (start <= patterns.size()) {
        std::size_t end = patterns.find(';', start);
        if (end == std::string::npos)
            end = patterns.size();
        std::string p = lowerAscii(trimmed(patterns.substr(start, end - start)));
        // "*.*" loses its first two characters and becomes "*", so it too means any file.
        if (p.compare(0, 2, "*.") == 0)
            p = p.substr(2);
        // The flag is set here but never cleared, so the caller must start it at a known value.
        if (p == "*")
            anyFile = true;
        else if (!p.empty())
            extensions.push_back(p);
        start = end + 1;
    }
    return extensions;
}

// Why a path is no file to open; null for a file.
const char* reasonText(FileChooserModel::EntryKind kind)
{
    using Kind = FileChooserModel::EntryKind;
    // Texts are only marked for translation here; reasonFor() translates the one it gets.
    switch (kind) {
    case Kind::File:
        return nullptr;
    case Kind::Missing:
        return i18n::translatable("The file does not exist:");
    case Kind::Folder:
        return i18n::translatable("This is a folder, not a file:");
    case Kind::Pipe:
        return i18n::translatable("This is a pipe (FIFO), not a file:");
    case Kind::Device:
        return i18n::translatable("This is a device, not a file:");
    case Kind::Socket:
        return i18n::translatable("This is a socket, not a file:");
    case Kind::LinkLoop:
        return i18n::translatable("This link leads round in a loop:");
    case Kind::BrokenLink:
        return i18n::translatable("This link points to nothing:");
    case Kind::Unreachable:
        return i18n::translatable("This file cannot be reached:");
    case Kind::Other:
        break;
    }
    return i18n::translatable("This is not a file:");
}

} // namespace

// Falls back from the asked folder to the home folder and then to the root. A failed setFolder()
// changes nothing, so the next try starts afresh; an empty initial folder counts as a failure.
FileChooserModel::FileChooserModel(const FileDialogRequest& request, bool read) : _request(request)
{
    if (!setFolder(request.initialFolder, read) && !setFolder(homeFolder(), read))
        setFolder("/", read);
}

FileChooserModel::EntryKind FileChooserModel::kindOf(const FastString& path)
{
    // stat() follows links, so a link to a regular file is a File and a link to a directory is a
    // Folder.
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        const int error = errno;
        if (error == ELOOP)
            return EntryKind::LinkLoop;
        if (error == ENOENT || error == ENOTDIR) {
            // ENOENT is reported both for an empty place and for a link whose target is gone.
            // lstat() looks at the link itself and tells the two apart. A path that goes on below
            // a regular file, such as "/a/b.jpg/c", gives ENOTDIR and ends as Missing.
            struct stat link;
            if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
                return EntryKind::BrokenLink;
            return EntryKind::Missing;
        }
        return EntryKind::Unreachable;
    }
    if (S_ISREG(st.st_mode))
        return EntryKind::File;
    if (S_ISDIR(st.st_mode))
        return EntryKind::Folder;
    if (S_ISFIFO(st.st_mode))
        return EntryKind::Pipe;
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
        return EntryKind::Device;
    if (S_ISSOCK(st.st_mode))
        return EntryKind::Socket;
    return EntryKind::Other;
}

FastString FileChooserModel::reasonFor(EntryKind kind, const FastString& name)
{
    const char* text = reasonText(kind);
    if (!text)
        return {};
    return i18n::translate(text) + " " + shownName(name);
}

FastString FileChooserModel::shownName(const FastString& name)
{
    // A file name is bytes: shown by the rule for any UTF-8 from outside the program.
    std::string out;
    // Only a first guess: a replaced byte grows to the three bytes of U+FFFD.
    out.reserve(name.length());
    const char* p = name.data();
    const char* const end = p + name.length();
    while (p < end) {
        std::uint32_t codepoint = 0;
        p = text::decodeUtf8Replacing(p, end, codepoint);
        text::appendUtf8(out, codepoint);
    }
    return FastString(out);
}

bool FileChooserModel::matches(const FastString& name, const FileFilter& filter)
{
    const std::string n = lowerAscii(name.toStdString());
    // The extension is what follows the last dot: "a.tar.gz" gives "gz". A dot in first place
    // starts a hidden name, not an extension, so ".jpg" has none and matches only a type that
    // takes any file.
    const std::string::size_type dot = n.rfind('.');
    const std::string ext = (dot == std::string::npos || dot == 0) ? std::string() : n.substr(dot + 1);
    bool anyFile = false;
    const std::vector<std::string> extensions = extensionsOf(filter.patterns, anyFile);
    return anyFile ||
           (!ext.empty() && std::find(extensions.begin(), extensions.end(), ext) != extensions.end());
}

std::vector<FastString> FileChooserModel::splitNames(const FastString& text)
{
    const std::string t = text.toStdString();
    std::vector<FastString> names;
    // Without a quote the text is one name, and blanks inside it stay: " my photo.jpg " gives "my
    // photo.jpg".
    if (t.find('"') == std::string::npos) {
        const std::string one = trimmed(t);
        if (!one.empty())
            names.emplace_back(one);
        return names;
    }
    std::size_t i = 0;
    // In "a.jpg" "b.jpg" the first quotes stand at 0 and 6, so five characters from 1 are taken
    // and the search goes on at 7. Text between the pairs is ignored, an empty pair is skipped,
    // and a quote left open ends the loop without its text.
    while ((i = t.find('"', i)) != std::string::npos) {
        const std::size_t end = t.find('"', i + 1);
        if (end == std::string::npos)
            break;
        if (end > i + 1)
            names.emplace_back(t.substr(i + 1, end - i - 1));
        i = end + 1;
    }
    return names;
}

namespace {

// The kept folders come in at the first need of them, and again when another store is set.
void loadRecentFolders(std::unique_lock<std::mutex>& lock)
{
    // The generation last taken in. The caller must hold the lock, and holds it again on return,
    // though it may be released in between.
    static unsigned loaded = 0;
    unsigned generation = 0;
    const FileOpenDialog::RecentFolderStore store = FileOpenDialog::recentFolderStore(&generation);
    if (generation == loaded)
        return;
    // Noted before the lock is released, so that a second caller does not start the same load.
    loaded = generation;
    s_chooserRecent.clear();
    if (!store.load)
        return;
    // load() runs without the mutex: it is not recursive, so a store that asked for the recent
    // folders from there would deadlock.
    lock.unlock();
    std::vector<FastString> kept = store.load();
    lock.lock();
    s_chooserRecent.clear();
    for (const FastString& f : kept) {
        // Keeps the stored order and stops at six; empty names and repeats do not use up a place.
        if (s_chooserRecent.size() >= kRecentFolders)
            break;
        if (!f.empty() &&
            std::find(s_chooserRecent.begin(), s_chooserRecent.end(), f) == s_chooserRecent.end())
            s_chooserRecent.push_back(f);
    }
}

} // namespace

void FileChooserModel::noteRecentFolder(const FastString& folder)
{
    if (folder.empty())
        return;
    std::vector<FastString> now;
    {
        std::unique_lock<std::mutex> lock(s_chooserRecentMutex);
        loadRecentFolders(lock);
        // Taking the folder out first moves it rather than doubling it: noting C in A, B, C gives
        // C, A, B. A seventh folder falls off the end.
        s_chooserRecent.erase(std::remove(s_chooserRecent.begin(), s_chooserRecent.end(), folder),
                              s_chooserRecent.end());
        s_chooserRecent.insert(s_chooserRecent.begin(), folder);
        if (s_chooserRecent.size() > kRecentFolders)
            s_chooserRecent.resize(kRecentFolders);
        // Copied so that save() can run after the lock is released.
        now = s_chooserRecent;
    }
    const FileOpenDialog::RecentFolderStore store = FileOpenDialog::recentFolderStore();
    if (store.save)
        store.save(now);
}

std::vector<FastString> FileChooserModel::recentFolders()
{
    std::unique_lock<std::mutex> lock(s_chooserRecentMutex);
    loadRecentFolders(lock);
    return s_chooserRecent;
}

bool FileChooserModel::setFolder(const FastString& path, bool read)
{
    const std::string p = path.toStdString();
    if (!isFolder(p))
        return false;
    std::error_code ec;
    // Opened only to learn whether the folder can be read, which isFolder() does not tell. _folder
    // changes after both checks, so a failure leaves the current folder and its lists alone.
    fs::directory_iterator it(p, ec);
    if (ec)
        return false;
    _folder = FastString(normalPath(p));
    if (read) {
        list();
    } else {
        // The old folder's names must not stand under the new path while the listing is awaited.
        _folders.clear();
        _allFiles.clear();
        _files.clear();
    }
    return true;
}

bool FileChooserModel::goUp(bool read)
{
    const std::string p = _folder.toStdString();
    if (p == "/" || p.empty())
        return false;
    // Relies on _folder having no final "/": the parent of "/photos/2021" is "/photos", but that
    // of "/photos/2021/" would be "/photos/2021" again.
    return setFolder(FastString(fs::path(p).parent_path().string()), read);
}

void FileChooserModel::setFilterIndex(int index)
{
    // An index out of range selects the first type. With no types at all it is also 0, and
    // filterFiles() then does not use it.
    if (index < 0 || std::size_t(index) >= _request.filters.size())
        index = 0;
    _filterIndex = index;
    // The folder's names are at hand: only the type's filter changes.
    filterFiles();
}

FileChooserModel::Listing FileChooserModel::readFolder(const FastString& folder, int mode)
{
    Listing out;
    std::error_code ec;
    // Errors go to ec instead of being thrown: a folder that cannot be opened gives an empty
    // listing, and a failure midway keeps the names read so far.
    for (fs::directory_iterator it(folder.toStdString(), fs::directory_options::skip_permission_denied, ec),
         end;
         !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.')
            continue;
        // Has its own error code so that one bad entry does not end the loop. Links are followed:
        // a linked folder is listed among the folders, while a dangling link counts as no
        // directory and goes with the files.
        std::error_code kind;
        if (it->is_directory(kind))
            out.folders.emplace_back(name);
        else if (mode == FileOpenDialog::FOD_FILE)
            out.files.emplace_back(name);
    }
    // Each name's sort key made once, not once per comparison.
    const auto sortByName = [](std::vector<FastString>& names) {
        // Each pair holds the lower-case key and the real name. Equal keys are ordered by the
        // name's bytes, so "b.jpg", "a.jpg", "A.jpg" become "A.jpg", "a.jpg", "b.jpg".
        std::vector<std::pair<std::string, std::string>> keyed;
        keyed.reserve(names.size());
        for (const FastString& n : names)
            keyed.emplace_back(lowerAscii(n.toStdString()), n.toStdString());
        std::sort(keyed.begin(), keyed.end());
        for (std::size_t i = 0; i < names.size(); ++i)
            names[i] = FastString(keyed[i].second);
    };
    sortByName(out.folders);
    sortByName(out.files);
    return out;
}

void FileChooserModel::setListing(Listing listing)
{
    _folders = std::move(listing.folders);
    _allFiles = std::move(listing.files);
    filterFiles();
}

void FileChooserModel::list()
{
    setListing(readFolder(_folder, _request.mode));
}

void FileChooserModel::filterFiles()
{
    _files.clear();
    // The type's extensions in lower case, taken apart once for the whole folder.
    bool anyFile = _request.filters.empty();
    std::vector<std::string> extensions;
    // With no types anyFile is already true, which keeps the empty filter list from being indexed.
    if (!anyFile)
        extensions = extensionsOf(_request.filters[std::size_t(_filterIndex)].patterns, anyFile);
    for (const FastString& f : _allFiles) {
        if (anyFile) {
            _files.push_back(f);
            continue;
        }
        // The same rule as in matches(), without parsing the patterns again for each file. A name
        // such as "a." has an empty extension and matches nothing, since extensionsOf() leaves
        // empty ones out.
        const std::string name = f.toStdString();
        const std::string::size_type dot = name.rfind('.');
        if (dot == std::string::npos || dot == 0)
            continue;
        if (std::find(extensions.begin(), extensions.end(), lowerAscii(name.substr(dot + 1))) !=
            extensions.end())
            _files.push_back(f);
    }
}

std::vector<FileChooserModel::Place> FileChooserModel::places() const
{
    std::vector<Place> out;
    const std::string home = homeFolder();
    if (isFolder(home))
        out.push_back({i18n::translate("Home"), FastString(home)});
    const FastString photo = FileOpenDialog::photographFolder();
    if (isFolder(photo.toStdString()))
        out.push_back({i18n::translate("Photograph's folder"), photo});
    out.push_back({i18n::translate("File system"), FastString("/")});
    for (const FastString& f : recentFolders()) {
        // A folder that is gone, or on a drive not mounted now, is left out here but stays in the
        // recent list.
        if (!isFolder(f.toStdString()))
            continue;
        // The root has no file name, so its whole path serves as the label.
        const std::string name = fs::path(f.toStdString()).filename().string();
        out.push_back({FastString(name.empty() ? f.toStdString() : name), f});
    }
    return out;
}

FastString FileChooserModel::resolve(const FastString& name) const
{
    std::string n = name.toStdString();
    // Only "~" and "~/..." mean the home folder; "~ann" is an ordinary name in the current folder.
    if (n == "~")
        n = homeFolder();
    else if (n.compare(0, 2, "~/") == 0)
        n = homeFolder() + n.substr(1);
    // In "/photos/2021" the name "../b.jpg" gives "/photos/b.jpg"; a name that starts with "/"
    // ignores the current folder.
    const fs::path p = (!n.empty() && n[0] == '/') ? fs::path(n) : fs::path(_folder.toStdString()) / n;
    return FastString(normalPath(p.string()));
}

bool FileChooserModel::typedFolderExists(const FastString& typedName) const
{
    const std::vector<FastString> names = splitNames(typedName);
    if (_request.mode == FileOpenDialog::FOD_FOLDER)
        return isFolder((names.empty() ? _folder : resolve(names.front())).toStdString());
    if (!_request.save || names.empty())
        return true;
    return isFolder(fs::path(resolve(names.front()).toStdString()).parent_path().string());
}

FileChooserModel::Outcome FileChooserModel::confirm(const FastString& typedName, const FastString& selected,
                                                    std::vector<FastString>& paths, FastString& error)
{
    return confirmNames(splitNames(typedName), selected, paths, error);
}

FileChooserModel::Outcome FileChooserModel::confirmNames(std::vector<FastString> names,
                                                         const FastString& selected,
                                                         std::vector<FastString>& paths, FastString& error)
{
    // Cleared first, so no return below leaves an older choice or message behind. Only a save
    // changes _savedType after this.
    paths.clear();
    error = FastString();
    _savedType = _filterIndex;
    if (_request.mode == FileOpenDialog::FOD_FOLDER) {
        // The typed name goes before the selected one, and with neither the current folder itself
        // is the choice.
        const FastString target = !names.empty()      ? resolve(names.front())
                                  : !selected.empty() ? resolve(selected)
                                                      : _folder;
        if (!isFolder(target.toStdString())) {
            error = i18n::translate("The folder does not exist.");
            return Outcome::Invalid;
        }
        paths.push_back(target);
        return Outcome::Chosen;
    }
    if (names.empty()) {
        if (selected.empty()) {
            error = _request.save ? i18n::translate("Type a name for the file.")
                                  : i18n::translate("Choose a file or type its name.");
            return Outcome::Invalid;
        }
        names.push_back(selected);
    }
    // Checked before saving and opening, so a lone folder name such as ".." enters that folder
    // instead of being taken as a file. With several names to open, a folder among them is refused
    // further down.
    if (names.size() == 1) {
        const FastString p = resolve(names.front());
        if (isFolder(p.toStdString())) {
            if (!setFolder(p)) {
                error = i18n::translate("The folder cannot be read.");
                return Outcome::Invalid;
            }
            return Outcome::Navigate;
        }
    }
    if (_request.save) {
        const FastString typed = resolve(names.front());
        if (!isFolder(fs::path(typed.toStdString()).parent_path().string())) {
            error = i18n::translate("The folder does not exist.");
            return Outcome::Invalid;
        }
        // The name the file will really get: asked about and handed back as it is.
        std::size_t type = std::size_t(_filterIndex);
        const FastString target = FileOpenDialog::saveName(typed, _request.filters, type, &type);
        _savedType = int(type);
        const EntryKind kind = kindOf(target);
        // An existing file passes without a word here, so asking whether to replace it is left to
        // the caller.
        if (kind != EntryKind::File && kind != EntryKind::Missing && kind != EntryKind::BrokenLink) {
            error = reasonFor(kind, FastString(fs::path(target.toStdString()).filename().string()));
            return Outcome::Invalid;
        }
        paths.push_back(target);
        return Outcome::Chosen;
    }
    if (names.size() > 1 && !_request.multiSelect) {
        error = i18n::translate("Choose one file.");
        return Outcome::Invalid;
    }
    for (const FastString& n : names) {
        const FastString p = resolve(n);
        const EntryKind kind = kindOf(p);
        if (kind != EntryKind::File) {
            error = reasonFor(kind, n);
            // All or nothing: one bad name also drops the paths already gathered.
            paths.clear();
            return Outcome::Invalid;
        }
        paths.push_back(p);
    }
    return Outcome::Chosen;
}

bool FileChooserModel::makeFolder(const FastString& typedName, FastString& error)
{
    error = FastString();
    const std::string name = trimmed(typedName.toStdString());
    if (name.empty()) {
        error = i18n::translate("Type a name for the new folder.");
        return false;
    }
    // Such a name would lead to the current folder, its parent or some other folder rather than to
    // a new one directly inside.
    if (name == "." || name == ".." || name.find('/') != std::string::npos) {
        error = i18n::translate("This name cannot be used for a folder.");
        return false;
    }
    const fs::path target = fs::path(_folder.toStdString()) / name;
    std::error_code ec;
    // symlink_status() does not follow links, so even a dangling link counts as a name already
    // taken.
    if (fs::exists(fs::symlink_status(target, ec))) {
        error = i18n::translate("A file or folder with this name already exists.");
        return false;
    }
    // create_directory() returns false without an error when the directory has appeared since the
    // check; the message then ends in "?".
    if (!fs::create_directory(target, ec) || ec) {
        error = i18n::translate("The folder cannot be created:") + " " +
                FastString(ec ? ec.message() : std::string("?"));
        return false;
    }
    list();
    return true;
}

} // namespace oru::gui

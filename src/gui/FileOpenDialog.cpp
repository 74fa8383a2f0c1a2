#include "gui/FileOpenDialog.h"

#include "filesystem/FSOperations.h"
#include "text/Utf.h"

#include <mutex>

namespace oru::gui {

namespace {

std::vector<std::string> splitPatterns(const text::FastString& patterns)
{
    // Empty pieces count: a trailing ";" gives one more.
    std::vector<std::string> pieces;
    std::string piece;
    for (char c : patterns.toStdString()) {
        if (c == ';') {
            pieces.push_back(piece);
            piece.clear();
        } else {
            piece += c;
        }
    }
    pieces.push_back(piece);
    return pieces;
}

std::string lowerAscii(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return s;
}

// The extension a pattern piece names ("jpg" of "*.JPG" and of "JPG"), in lower case.
std::string extensionOfPiece(const std::string& piece)
{
    return lowerAscii(piece.compare(0, 2, "*.") == 0 ? piece.substr(2) : piece);
}

std::string patternOf(const std::string& piece)
{
    return piece.size() >= 2 && piece.compare(0, 2, "*.") != 0 ? "*." + piece : piece;
}

} // namespace

FileOpenDialog::~FileOpenDialog() = default;

namespace {
std::mutex s_photographFolderMutex;
text::FastString s_photographFolder;
} // namespace

void FileOpenDialog::setPhotographFolder(const text::FastString& folder)
{
    std::lock_guard<std::mutex> lock(s_photographFolderMutex);
    s_photographFolder = folder;
}

text::FastString FileOpenDialog::photographFolder()
{
    std::lock_guard<std::mutex> lock(s_photographFolderMutex);
    return s_photographFolder;
}

namespace {
std::mutex s_recentStoreMutex;
FileOpenDialog::RecentFolderStore s_recentStore;
unsigned s_recentStoreGeneration = 0;
} // namespace

void FileOpenDialog::setRecentFolderStore(const RecentFolderStore& store)
{
    std::lock_guard<std::mutex> lock(s_recentStoreMutex);
    s_recentStore = store;
    ++s_recentStoreGeneration;
}

FileOpenDialog::RecentFolderStore FileOpenDialog::recentFolderStore(unsigned* generation)
{
    std::lock_guard<std::mutex> lock(s_recentStoreMutex);
    if (generation)
        *generation = s_recentStoreGeneration;
    return s_recentStore;
}

void FileOpenDialog::showOpenDialog(const FileDialogCallback& callback)
{
    const int result = showOpenDialog();
    if (callback.function)
        callback.function(callback.userData, result, _fileNames, _controls);
}

void FileOpenDialog::showSaveDialog(const FileDialogCallback& callback)
{
    showSaveDialog();
    const int result = _fileNames.empty() ? Cancelled : Confirmed;
    if (callback.function)
        callback.function(callback.userData, result, _fileNames, _controls);
}

void FileOpenDialog::setInitialPath(const text::FastString& path)
{
    _initialPath = filesystem::toNativeSeparators(path);
}

std::u16string FileOpenDialog::filterText(const std::vector<FileFilter>& filters)
{
    std::u16string out;
    for (const FileFilter& f : filters) {
        out += text::toWString(f.description);
        out += u'\0';
        for (const std::string& piece : splitPatterns(f.patterns))
            out += text::toWString(text::FastString(patternOf(piece) + ";"));
        out += u'\0';
    }
    if (!filters.empty())
        out += u'\0';
    return out;
}

std::vector<text::FastString> FileOpenDialog::filterPatterns(const FileFilter& filter)
{
    std::vector<text::FastString> out;
    for (const std::string& piece : splitPatterns(filter.patterns))
        if (!piece.empty())
            out.emplace_back(patternOf(piece));
    return out;
}

text::FastString FileOpenDialog::saveExtension(const FileFilter& filter)
{
    const std::vector<std::string> pieces = splitPatterns(filter.patterns);
    return (text::FastString(".") + text::FastString(pieces.front())).toUpper();
}

text::FastString FileOpenDialog::fixSaveExtension(const text::FastString& path,
                                                  const text::FastString& extension)
{
    const text::FastString current = filesystem::extension(path);
    if (current.empty())
        return path + extension;
    if (current.toUpper() != extension)
        return filesystem::removeExtension(path) + extension;
    return path;
}

text::FastString FileOpenDialog::typeChangeName(const text::FastString& name,
                                                const text::FastString& extension)
{
    if (filesystem::extension(name).toUpper() == extension)
        return name;
    return filesystem::removeExtension(name) + extension;
}

text::FastString FileOpenDialog::saveName(const text::FastString& path,
                                          const std::vector<FileFilter>& filters, std::size_t chosenType,
                                          std::size_t* typeOfName)
{
    if (filters.empty()) {
        if (typeOfName)
            *typeOfName = 0;
        return path;
    }
    const std::size_t chosen = chosenType < filters.size() ? chosenType : 0;
    if (typeOfName)
        *typeOfName = chosen;
    const std::string typed = filesystem::extension(path).toStdString();
    if (typed.size() > 1) {
        const std::string ext = lowerAscii(typed.substr(1));
        // The chosen type first: a name that two types share keeps the chosen one.
        for (std::size_t k = 0; k <= filters.size(); ++k) {
            const std::size_t i = k == 0 ? chosen : k - 1;
            if (k > 0 && i == chosen)
                continue;
            for (const std::string& piece : splitPatterns(filters[i].patterns)) {
                const std::string e = extensionOfPiece(piece);
                if (!e.empty() && (e == ext || e == "*")) {
                    if (typeOfName)
                        *typeOfName = i;
                    return path;
                }
            }
        }
    }
    // The chosen type's first extension, "*." or not; a type of any file ("*") has none to give.
    const std::string first = extensionOfPiece(splitPatterns(filters[chosen].patterns).front());
    if (first.empty() || first.find('*') != std::string::npos)
        return path;
    return fixSaveExtension(path, (text::FastString(".") + text::FastString(first)).toUpper());
}

} // namespace oru::gui

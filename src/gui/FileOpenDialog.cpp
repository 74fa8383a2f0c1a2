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

} // namespace oru::gui

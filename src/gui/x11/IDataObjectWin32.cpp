/*
 * Packs dragged text or files into a data object and reports which it holds. create fills one of
 * two optionals by MIME type, and hasFormat and the getters read them; an unknown type gives null.
 */
#include "gui/x11/IDataObjectWin32.h"

#include "gui/x11/DropFiles.h"

namespace oru::gui {

DataObject::~DataObject() = default;

std::shared_ptr<IDataObjectWin32> IDataObjectWin32::create(const text::FastString& mimetype,
                                                           const std::vector<text::FastString>& data)
{
    std::shared_ptr<IDataObjectWin32> object(new IDataObjectWin32());
    if (mimetype == "text/plain") {
        if (data.empty())
            return nullptr;
        const std::string utf8 = data.front().toStdString();
        // Keeps what precedes the first NUL: "ab\0cd" becomes "ab". Without one, find returns npos
        // and the whole text stays.
        object->_text = utf8.substr(0, utf8.find('\0'));
    } else if (mimetype == "text/uri-list") {
        std::vector<text::FastString> paths;
        for (const text::FastString& entry : data) {
            text::FastString path = localPathOf(entry);
            if (!path.empty())
                paths.push_back(std::move(path));
        }
        // Set even if every entry was dropped, so hasFormat reports a list that may be empty.
        object->_files = std::move(paths);
    } else {
        return nullptr;
    }
    return object;
}

bool IDataObjectWin32::hasFormat(const text::FastString& mimetype) const
{
    return mimetype == "text/plain" ? _text.has_value() : mimetype == "text/uri-list" && _files.has_value();
}

std::optional<std::string> IDataObjectWin32::text()
{
    return _text;
}

std::optional<std::vector<text::FastString>> IDataObjectWin32::files()
{
    return _files;
}

} // namespace oru::gui

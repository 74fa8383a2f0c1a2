#pragma once
// The data of a drag the program starts: one text or a list of files, fixed at creation.

#include "gui/x11/DataObject.h"

#include <memory>

namespace oru::gui {

class IDataObjectWin32 final : public DataObject
{
public:
    // "text/plain" from the first string (up to a NUL), "text/uri-list" from all that name local
    // files (paths or file URIs); other types, or a text without its string, give null.
    static std::shared_ptr<IDataObjectWin32> create(const text::FastString& mimetype,
                                                    const std::vector<text::FastString>& data);

    bool hasFormat(const text::FastString& mimetype) const override;
    std::optional<std::string> text() override;
    std::optional<std::vector<text::FastString>> files() override;

private:
    IDataObjectWin32() = default;

    std::optional<std::string> _text;
    std::optional<std::vector<text::FastString>> _files;
};

} // namespace oru::gui

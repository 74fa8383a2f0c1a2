#pragma once
// The data of a drag or of the clipboard as the window binding exchanges it: formats (FormatEtc),
// storage media holding a global block, the data object that offers them and the enumerator of its
// formats. The program's own drags offer "text/plain" as CF_TEXT (UTF-8 and a NUL) and
// "text/uri-list" as CF_HDROP (a file-list block).

#include "gui/x11/ComObject.h"
#include "text/FastString.h"

#include <optional>
#include <vector>

namespace oru::gui {

constexpr std::uint16_t CF_TEXT = 1;
constexpr std::uint16_t CF_UNICODETEXT = 13;
constexpr std::uint16_t CF_HDROP = 15;
constexpr std::uint32_t DVASPECT_CONTENT = 1;
constexpr std::uint32_t TYMED_HGLOBAL = 1;
constexpr std::uint32_t TYMED_ISTREAM = 4;
constexpr std::uint32_t DATADIR_GET = 1;
constexpr std::uint32_t DATADIR_SET = 2;

struct FormatEtc
{
    std::uint16_t cfFormat = 0;
    // A target-device record; copies of a format own copies of it.
    std::optional<std::vector<std::uint8_t>> targetDevice;
    std::uint32_t aspect = DVASPECT_CONTENT;
    std::int32_t index = -1;
    std::uint32_t tymed = TYMED_HGLOBAL;
};

// The format for a clipboard format, as every exchange here uses it.
FormatEtc hglobalFormat(std::uint16_t clipboardFormat);

struct StgMedium
{
    std::uint32_t tymed = 0;
    std::vector<std::uint8_t> hGlobal;
    // Whether a release object is attached (the program never attaches one).
    bool hasReleaseObject = false;
};

class IEnumFormatEtc : public ComObject
{
public:
    virtual HResult queryInterface(const Guid& iid, void** out) = 0;
    virtual HResult next(std::uint32_t count, FormatEtc* out, std::uint32_t* fetched) = 0;
    virtual HResult skip(std::uint32_t count) = 0;
    virtual HResult reset() = 0;
    virtual HResult clone(IEnumFormatEtc** out) = 0;

protected:
    using ComObject::ComObject;
};

class IDataObject : public ComObject
{
public:
    virtual HResult queryInterface(const Guid& iid, void** out) = 0;
    virtual HResult getData(const FormatEtc& format, StgMedium& medium) = 0;
    virtual HResult getDataHere(const FormatEtc& format, StgMedium& medium) = 0;
    virtual HResult queryGetData(const FormatEtc& format) = 0;
    virtual HResult getCanonicalFormatEtc(const FormatEtc& in, FormatEtc& out) = 0;
    virtual HResult setData(const FormatEtc& format, StgMedium& medium, bool release) = 0;
    virtual HResult enumFormatEtc(std::uint32_t direction, IEnumFormatEtc** out) = 0;
    virtual HResult dAdvise() = 0;
    virtual HResult dUnadvise() = 0;
    virtual HResult enumDAdvise() = 0;

protected:
    using ComObject::ComObject;
};

// A data object over fixed formats and media (copied at creation; handed out as copies).
class IDataObjectWin32 : public IDataObject
{
public:
    IDataObjectWin32(std::vector<FormatEtc> formats, std::vector<StgMedium> media);

    // "text/plain" from the first string, "text/uri-list" from all; other types give no object and
    // E_INVALIDARG, as does a null out pointer.
    static HResult create(const text::FastString& mimetype, const std::vector<text::FastString>& data,
                          IDataObject** out);

    HResult queryInterface(const Guid& iid, void** out) override;
    HResult getData(const FormatEtc& format, StgMedium& medium) override;
    HResult getDataHere(const FormatEtc& format, StgMedium& medium) override;
    HResult queryGetData(const FormatEtc& format) override;
    HResult getCanonicalFormatEtc(const FormatEtc& in, FormatEtc& out) override;
    HResult setData(const FormatEtc& format, StgMedium& medium, bool release) override;
    HResult enumFormatEtc(std::uint32_t direction, IEnumFormatEtc** out) override;
    HResult dAdvise() override;
    HResult dUnadvise() override;
    HResult enumDAdvise() override;

private:
    // Index of the first stored format that the request matches, or -1.
    int lookup(const FormatEtc& format) const;

    std::vector<FormatEtc> _formats;
    std::vector<StgMedium> _media;
};

class IEnumFormatEtcWin32 : public IEnumFormatEtc
{
public:
    // Count 0 or no formats gives E_INVALIDARG.
    static HResult create(std::uint32_t count, const FormatEtc* formats, IEnumFormatEtc** out);

    HResult queryInterface(const Guid& iid, void** out) override;
    HResult next(std::uint32_t count, FormatEtc* out, std::uint32_t* fetched) override;
    HResult skip(std::uint32_t count) override;
    HResult reset() override;
    HResult clone(IEnumFormatEtc** out) override;

private:
    IEnumFormatEtcWin32(std::vector<FormatEtc> formats, std::uint32_t index);

    std::vector<FormatEtc> _formats;
    std::uint32_t _index;
};

} // namespace oru::gui

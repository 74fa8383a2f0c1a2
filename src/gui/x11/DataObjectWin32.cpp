/*
 * Packs a dragged text or file list into one memory block with a matching format and serves it
 * through COM-style calls. create() builds the data object, getData() finds the block by format
 * and copies it out, and enumFormatEtc() lists the formats through a separate enumerator. Both
 * classes start with one reference, which belongs to whoever receives the pointer. Failures come
 * back as result codes.
 */
#include "gui/x11/DataObjectWin32.h"

#include "gui/x11/DropFiles.h"

#include <new>

namespace oru::gui {

// The remaining fields keep FormatEtc's defaults, and lookup() compares requests against those
// too.
FormatEtc hglobalFormat(std::uint16_t clipboardFormat)
{
    FormatEtc f;
    f.cfFormat = clipboardFormat;
    return f;
}

// The two lists run in parallel: an index found in the formats is used on the media, so both need
// the same length.
IDataObjectWin32::IDataObjectWin32(std::vector<FormatEtc> formats, std::vector<StgMedium> media)
    : IDataObject(1), _formats(std::move(formats)), _media(std::move(media))
{
}

HResult IDataObjectWin32::create(const text::FastString& mimetype, const std::vector<text::FastString>& data,
                                 IDataObject** out)
{
    if (!out)
        return E_INVALIDARG;
    *out = nullptr;
    StgMedium medium;
    medium.tymed = TYMED_HGLOBAL;
    FormatEtc format;
    if (mimetype == "text/plain") {
        // Only the first string is used as the text, so an empty list has nothing to offer.
        if (data.empty())
            return E_INVALIDARG;
        const std::string utf8 = data.front().toStdString();
        medium.hGlobal.assign(utf8.begin(), utf8.end());
        // The terminating zero is part of the block: "abc" takes four bytes.
        medium.hGlobal.push_back(0);
        format = hglobalFormat(CF_TEXT);
    } else if (mimetype == "text/uri-list") {
        medium.hGlobal = buildDropFiles(data);
        format = hglobalFormat(CF_HDROP);
    } else {
        return E_INVALIDARG;
    }
    *out = new (std::nothrow) IDataObjectWin32({format}, {medium});
    return *out ? S_OK : E_OUTOFMEMORY;
}

HResult IDataObjectWin32::queryInterface(const Guid& iid, void** out)
{
    if (iid == IID_IUnknown || iid == IID_IDataObject) {
        *out = static_cast<IDataObject*>(this);
        // The new pointer counts as a reference of its own, which the caller has to release.
        addRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

int IDataObjectWin32::lookup(const FormatEtc& f) const
{
    // The medium types are bit masks, so one shared bit is enough, while clipboard format and
    // aspect must be equal.
    for (std::size_t i = 0; i < _formats.size(); ++i)
        if ((f.tymed & _formats[i].tymed) && f.cfFormat == _formats[i].cfFormat && f.aspect == _formats[i].aspect)
            return int(i);
    return -1;
}

HResult IDataObjectWin32::getData(const FormatEtc& format, StgMedium& medium)
{
    const int i = lookup(format);
    if (i < 0 || _media[std::size_t(i)].tymed != TYMED_HGLOBAL)
        return DV_E_FORMATETC;
    medium.tymed = TYMED_HGLOBAL;
    // A copy, so the same data can be fetched again.
    medium.hGlobal = _media[std::size_t(i)].hGlobal;
    medium.hasReleaseObject = false;
    return S_OK;
}

HResult IDataObjectWin32::getDataHere(const FormatEtc&, StgMedium&)
{
    return DV_E_FORMATETC;
}

HResult IDataObjectWin32::queryGetData(const FormatEtc& format)
{
    return lookup(format) >= 0 ? S_OK : DV_E_FORMATETC;
}

HResult IDataObjectWin32::getCanonicalFormatEtc(const FormatEtc&, FormatEtc& out)
{
    out.targetDevice.reset();
    return E_NOTIMPL;
}

HResult IDataObjectWin32::setData(const FormatEtc&, StgMedium&, bool)
{
    return E_NOTIMPL;
}

HResult IDataObjectWin32::enumFormatEtc(std::uint32_t direction, IEnumFormatEtc** out)
{
    if (direction != DATADIR_GET)
        return E_NOTIMPL;
    // The enumerator copies the formats and can therefore outlive this object.
    return IEnumFormatEtcWin32::create(std::uint32_t(_formats.size()), _formats.data(), out);
}

HResult IDataObjectWin32::dAdvise()
{
    return OLE_E_ADVISENOTSUPPORTED;
}

HResult IDataObjectWin32::dUnadvise()
{
    return OLE_E_ADVISENOTSUPPORTED;
}

HResult IDataObjectWin32::enumDAdvise()
{
    return OLE_E_ADVISENOTSUPPORTED;
}

IEnumFormatEtcWin32::IEnumFormatEtcWin32(std::vector<FormatEtc> formats, std::uint32_t index)
    : IEnumFormatEtc(1), _formats(std::move(formats)), _index(index)
{
}

HResult IEnumFormatEtcWin32::create(std::uint32_t count, const FormatEtc* formats, IEnumFormatEtc** out)
{
    if (count == 0 || !formats || !out)
        return E_INVALIDARG;
    *out = new (std::nothrow) IEnumFormatEtcWin32(std::vector<FormatEtc>(formats, formats + count), 0);
    return *out ? S_OK : E_OUTOFMEMORY;
}

HResult IEnumFormatEtcWin32::queryInterface(const Guid& iid, void** out)
{
    if (iid == IID_IUnknown || iid == IID_IEnumFORMATETC) {
        *out = static_cast<IEnumFormatEtc*>(this);
        addRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

HResult IEnumFormatEtcWin32::next(std::uint32_t count, FormatEtc* out, std::uint32_t* fetched)
{
    if (count == 0 || !out)
        return E_INVALIDARG;
    std::uint32_t copied = 0;
    while (copied < count && _index < _formats.size())
        out[copied++] = _formats[_index++];
    if (fetched)
        *fetched = copied;
    // With one format left and three requested, one is copied, fetched becomes 1 and the result is
    // S_FALSE.
    return copied == count ? S_OK : S_FALSE;
}

HResult IEnumFormatEtcWin32::skip(std::uint32_t count)
{
    _index += count;
    // Stopping exactly at the end still succeeds: from the start of one format, skip(1) gives S_OK
    // and skip(2) S_FALSE.
    return _index > _formats.size() ? S_FALSE : S_OK;
}

HResult IEnumFormatEtcWin32::reset()
{
    _index = 0;
    return S_OK;
}

// The copy starts at the current position and then advances independently.
HResult IEnumFormatEtcWin32::clone(IEnumFormatEtc** out)
{
    if (!out)
        return E_INVALIDARG;
    *out = new (std::nothrow) IEnumFormatEtcWin32(_formats, _index);
    return *out ? S_OK : E_OUTOFMEMORY;
}

} // namespace oru::gui

/*
 * Moves values between the program and the host's descriptor through the host's procedure tables,
 * whose entries are tested for null before use. The reader restarts the scan for each key, then
 * fetches the value at the token's position; texts arrive in a host handle that is copied and
 * disposed. The writer collects values on an open token, and only commit replaces the descriptor
 * in the parameter block, while discard leaves the old one in place. Binary data, images and
 * encoded texts travel as Base64 inside text values.
 */
#include "plugin/common/host_integration/photoshop/PhotoshopDescriptor.h"

#include <cstring>
#include <string>

#include "assert/Assert.h"
#include "text/Encode.h"

namespace oru::photoshop {

using text::FastString;

namespace {

// Texts above this size are no descriptor value of ours; refusing them keeps a bad size from the
// host from becoming a huge allocation.
constexpr std::int32_t kMaxValueBytes = 256 * 1024 * 1024;

} // namespace

PhotoshopDescriptorReader::PhotoshopDescriptorReader(host::PIDescriptorParameters* params,
                                                     host::HandleProcs* handleProcs)
    : _params(params), _handleProcs(handleProcs)
{
    // Stays null without parameters; reopen then fails, and so does each read.
    if (_params)
        _procs = _params->readDescriptorProcs;
    reopen();
}

PhotoshopDescriptorReader::~PhotoshopDescriptorReader()
{
    close();
}

bool PhotoshopDescriptorReader::reopen()
{
    // The old token is closed first, so the reader holds at most one and a failed open leaves
    // none.
    close();
    if (_procs && _procs->open && _params)
        _token = _procs->open(_params->descriptor, nullptr);
    return _token != nullptr;
}

void PhotoshopDescriptorReader::close()
{
    if (_token && _procs && _procs->close)
        _procs->close(_token);
    _token = nullptr;
}

void PhotoshopDescriptorReader::rewind()
{
    reopen();
}

bool PhotoshopDescriptorReader::seek(std::uint32_t key, std::uint32_t& type)
{
    // The scan only moves forward, so it starts over for each key and keys can be asked for in any
    // order. A successful reopen also proves that _procs is set, which callers rely on after a
    // true result.
    if (!reopen() || !_procs->getKey)
        return false;
    std::uint32_t k = 0;
    std::int32_t flags = 0;
    // The first match wins; a later duplicate of the key is not reached. Without a match, type
    // holds whatever the last scanned key left there, so use it only after true.
    while (_procs->getKey(_token, &k, &type, &flags)) {
        if (k == key)
            return true;
    }
    return false;
}

bool PhotoshopDescriptorReader::hasKey(std::uint32_t key)
{
    std::uint32_t type = 0;
    return seek(key, type);
}

bool PhotoshopDescriptorReader::readInteger(std::uint32_t key, std::int32_t& value)
{
    std::uint32_t type = 0;
    if (!seek(key, type))
        return false;
    if (type != host::typeInteger) {
        ORU_ASSERT(0);
        return false;
    }
    if (!_procs->getInteger)
        return false;
    std::int32_t v = 0;
    if (_procs->getInteger(_token, &v) != 0)
        return false;
    // Assigned only on success, so a caller can preset a default that survives a missing key or a
    // failed read.
    value = v;
    return true;
}

std::int32_t PhotoshopDescriptorReader::readInteger(std::uint32_t key)
{
    std::int32_t v = 0;
    // A missing key and a stored 0 look the same here; use the other overload to tell them apart.
    return readInteger(key, v) ? v : 0;
}

bool PhotoshopDescriptorReader::textBytes(std::vector<char>& bytes)
{
    bytes.clear();
    host::Handle h = nullptr;
    if (!_procs->getText || _procs->getText(_token, &h) != 0 || !h)
        return false;
    const host::HandleProcs* hp = _handleProcs;
    if (!hp || !hp->getSize || !hp->lock || !hp->unlock)
        return false;
    const std::int32_t n = hp->getSize(h);
    bool ok = false;
    // The size comes from the host, so it is checked before the lock and the copy. An empty value
    // succeeds even when lock returns null.
    if (n >= 0 && n <= kMaxValueBytes) {
        const char* p = hp->lock(h, 1);
        if (p || n == 0) {
            bytes.assign(p, p + n);
            // A zero-length value has no terminator to drop.
            if (!bytes.empty() && bytes.back() == 0)
                bytes.pop_back();
            ok = true;
        }
        hp->unlock(h);
    }
    // The handle is released on success and on failure alike, since the bytes have been copied by
    // now.
    if (hp->dispose)
        hp->dispose(h);
    return ok;
}

FastString PhotoshopDescriptorReader::readText(std::uint32_t key)
{
    std::uint32_t type = 0;
    std::vector<char> bytes;
    if (!seek(key, type) || type != host::typeText || !textBytes(bytes))
        return FastString();
    return FastString(bytes.data(), bytes.size());
}

// Sets found once the key exists as a text, even if its content then proves unreadable; an empty
// result with found true can therefore mean damage. readEncodedTextWhole separates those cases.
FastString PhotoshopDescriptorReader::readEncodedText(std::uint32_t key, bool* found)
{
    if (found)
        *found = false;
    std::uint32_t type = 0;
    std::vector<char> bytes;
    if (!seek(key, type) || type != host::typeText)
        return FastString();
    if (found)
        *found = true;
    if (!textBytes(bytes))
        return FastString();
    FastString decoded;
    if (!text::base64DecodeToString(FastString(bytes.data(), bytes.size()), decoded))
        return FastString();
    // Up to the first zero byte.
    const std::size_t len = ::strnlen(decoded.data(), decoded.length());
    return FastString(decoded.data(), len);
}

PhotoshopDescriptorReader::EncodedText PhotoshopDescriptorReader::readEncodedTextWhole(std::uint32_t key,
                                                                                      FastString& text)
{
    text = FastString();
    std::uint32_t type = 0;
    if (!seek(key, type))
        return EncodedText::Missing;
    std::vector<char> bytes;
    if (type != host::typeText || !textBytes(bytes))
        return EncodedText::Damaged;
    FastString decoded;
    if (!text::base64DecodeToString(FastString(bytes.data(), bytes.size()), decoded))
        return EncodedText::Damaged;
    std::size_t length = decoded.length();
    // Only trailing zeros go, including the one writeEncodedText adds: "ab\0c\0\0" becomes
    // "ab\0c", four bytes long, where readEncodedText would give "ab".
    while (length > 0 && decoded.data()[length - 1] == '\0')
        --length;
    text = FastString(decoded.data(), length);
    return EncodedText::Read;
}

std::int32_t PhotoshopDescriptorReader::readEncodedData(std::uint32_t key, std::vector<std::uint8_t>& out)
{
    if (!_token && !reopen())
        return kErrorParm;
    std::uint32_t type = 0;
    // seek reopens the token, so a null token here means the reopen failed, while a live one means
    // the key was not found, which is no error.
    if (!seek(key, type))
        return _token ? 0 : kErrorParm;
    std::vector<char> bytes;
    if (type != host::typeText || !textBytes(bytes))
        return kErrorParm;
    FastString decoded;
    if (!text::base64DecodeToString(FastString(bytes.data(), bytes.size()), decoded))
        return kErrorParm;
    // out is replaced only after decoding succeeds; each earlier return leaves it as it was.
    out.assign(decoded.data(), decoded.data() + decoded.length());
    return 0;
}

PhotoshopDescriptorWriter::PhotoshopDescriptorWriter(host::PIDescriptorParameters* params,
                                                     host::HandleProcs* handleProcs)
    : _params(params), _handleProcs(handleProcs)
{
    // Procedures are taken only when both pointers exist. An open token therefore implies that
    // _params, _handleProcs and _procs are all set, and commit and discard use them without
    // testing again.
    if (_params && _handleProcs)
        _procs = _params->writeDescriptorProcs;
    if (_procs && _procs->open)
        _token = _procs->open();
}

PhotoshopDescriptorWriter::~PhotoshopDescriptorWriter()
{
    // Does nothing after an explicit commit or discard, as both clear the token. Call discard
    // first to abandon the values.
    commit();
}

bool PhotoshopDescriptorWriter::writeInteger(std::uint32_t key, std::int32_t value)
{
    if (!_token || !_procs->putInteger)
        return false;
    return _procs->putInteger(_token, key, value) == 0;
}

bool PhotoshopDescriptorWriter::writeFloat(std::uint32_t key, double value)
{
    if (!_token || !_procs->putFloat)
        return false;
    return _procs->putFloat(_token, key, &value) == 0;
}

// Wraps the bytes in a temporary host handle, passes it to putText and disposes it whatever the
// outcome. The length limit also keeps the narrowing to a 32-bit size lossless.
bool PhotoshopDescriptorWriter::putHandle(std::uint32_t key, const void* bytes, std::size_t length)
{
    const host::HandleProcs* hp = _handleProcs;
    if (!_token || !_procs->putText || !hp || !hp->newHandle || !hp->lock || !hp->unlock || !hp->dispose ||
        length > std::size_t(kMaxValueBytes))
        return false;
    host::Handle h = hp->newHandle(std::int32_t(length));
    if (!h)
        return false;
    bool ok = false;
    if (char* p = hp->lock(h, 1)) {
        if (length)
            std::memcpy(p, bytes, length);
        ok = _procs->putText(_token, key, h) == 0;
    }
    hp->unlock(h);
    hp->dispose(h);
    return ok;
}

bool PhotoshopDescriptorWriter::writeText(std::uint32_t key, const FastString& text)
{
    // Up to the first zero byte, then one zero.
    std::string bytes(text.data(), ::strnlen(text.data(), text.length()));
    // c_str supplies the zero that the extra byte counts: "ab" is stored as three bytes, and so is
    // "ab\0c".
    return putHandle(key, bytes.c_str(), bytes.size() + 1);
}

bool PhotoshopDescriptorWriter::writeEncodedData(std::uint32_t key, const void* bytes, std::size_t length)
{
    const FastString encoded = text::base64Encode(bytes, length);
    return putHandle(key, encoded.data(), encoded.length());
}

bool PhotoshopDescriptorWriter::writeEncodedText(std::uint32_t key, const FastString& text)
{
    std::string bytes(text.data(), text.length());
    // The zero is added before encoding, so it becomes part of the Base64 data; the text readers
    // remove it after decoding.
    bytes.push_back('\0');
    return writeEncodedData(key, bytes.data(), bytes.size());
}

bool PhotoshopDescriptorWriter::writeImage(std::uint32_t key, const std::uint8_t* rgb, std::int32_t width,
                                           std::int32_t height, std::size_t stride)
{
    if (!rgb || width <= 0 || height <= 0)
        return false;
    // A decimal header, then the rows packed without their stride padding: a 2 by 1 image gives
    // "2:1:" and 6 colour bytes, 10 bytes before encoding.
    std::string data = std::to_string(width) + ":" + std::to_string(height) + ":";
    for (std::int32_t y = 0; y < height; ++y)
        data.append(reinterpret_cast<const char*>(rgb + std::size_t(y) * stride), std::size_t(width) * 3);
    return writeEncodedData(key, data.data(), data.size());
}

void PhotoshopDescriptorWriter::commit()
{
    if (!_token)
        return;
    // The previous descriptor is disposed before its pointer is overwritten, and the pointer is
    // cleared so that it is null, not stale, if close delivers nothing.
    if (_params->descriptor && _handleProcs->dispose)
        _handleProcs->dispose(_params->descriptor);
    _params->descriptor = nullptr;
    host::Handle out = nullptr;
    if (_procs->close)
        _procs->close(_token, &out);
    _params->descriptor = out;
    _token = nullptr;
}

void PhotoshopDescriptorWriter::discard()
{
    if (!_token)
        return;
    // Closing is what ends the token, so the descriptor it yields is taken and disposed at once;
    // _params->descriptor is not touched.
    host::Handle out = nullptr;
    if (_procs->close)
        _procs->close(_token, &out);
    if (out && _handleProcs->dispose)
        _handleProcs->dispose(out);
    _token = nullptr;
}

void PhotoshopDescriptorWriter::reset()
{
    // Drops uncommitted values and starts an empty token. After a commit there is nothing to drop,
    // and the writer can be used again.
    discard();
    if (_procs && _procs->open)
        _token = _procs->open();
}

} // namespace oru::photoshop

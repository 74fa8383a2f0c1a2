#pragma once
// Reading and writing the host's action descriptor: integers, plain texts and texts that carry
// Base64 data. Every read scans the descriptor from its first key.

#include <cstdint>
#include <vector>

#include "platform/host/HostInterface.h"
#include "text/FastString.h"

namespace oru::photoshop {

namespace host = platform::host;

// 'PARM': the answer of a failed encoded-data read.
inline constexpr std::int32_t kErrorParm = std::int32_t(host::fourCC("PARM"));

class PhotoshopDescriptorReader
{
public:
    PhotoshopDescriptorReader(host::PIDescriptorParameters* params, host::HandleProcs* handleProcs);
    PhotoshopDescriptorReader(const PhotoshopDescriptorReader&) = delete;
    PhotoshopDescriptorReader& operator=(const PhotoshopDescriptorReader&) = delete;
    ~PhotoshopDescriptorReader();

    bool readInteger(std::uint32_t key, std::int32_t& value);
    std::int32_t readInteger(std::uint32_t key);
    text::FastString readText(std::uint32_t key);
    text::FastString readEncodedText(std::uint32_t key, bool* found = nullptr);
    enum class EncodedText
    {
        Missing,
        Read,
        // Of another type, unreadable, or not Base64: never to be taken for an empty text.
        Damaged,
    };
    // The whole decoded text, final zeros dropped; a zero inside stays for the reader to refuse.
    EncodedText readEncodedTextWhole(std::uint32_t key, text::FastString& text);
    // 0 also when the key is absent (bytes unchanged); 'PARM' on a wrong type or bad Base64.
    std::int32_t readEncodedData(std::uint32_t key, std::vector<std::uint8_t>& bytes);
    bool hasKey(std::uint32_t key);
    void rewind();
    void close();

private:
    bool reopen();
    // Positions the token on the key; type of the key found.
    bool seek(std::uint32_t key, std::uint32_t& type);
    // The bytes of a 'TEXT' value at the token, a final zero dropped; false when unreadable.
    bool textBytes(std::vector<char>& bytes);

    host::PIDescriptorParameters* _params;
    host::HandleProcs* _handleProcs;
    host::ReadDescriptorProcs* _procs = nullptr;
    host::ReadToken _token = nullptr;
};

class PhotoshopDescriptorWriter
{
public:
    PhotoshopDescriptorWriter(host::PIDescriptorParameters* params, host::HandleProcs* handleProcs);
    PhotoshopDescriptorWriter(const PhotoshopDescriptorWriter&) = delete;
    PhotoshopDescriptorWriter& operator=(const PhotoshopDescriptorWriter&) = delete;
    // Commits.
    ~PhotoshopDescriptorWriter();

    bool writeInteger(std::uint32_t key, std::int32_t value);
    bool writeFloat(std::uint32_t key, double value);
    bool writeText(std::uint32_t key, const text::FastString& text);
    bool writeEncodedText(std::uint32_t key, const text::FastString& text);
    bool writeEncodedData(std::uint32_t key, const void* bytes, std::size_t length);
    // 8-bit RGB rows, `stride` bytes apart.
    bool writeImage(std::uint32_t key, const std::uint8_t* rgb, std::int32_t width, std::int32_t height,
                    std::size_t stride);
    void commit();
    void reset();
    void discard();

private:
    bool putHandle(std::uint32_t key, const void* bytes, std::size_t length);

    host::PIDescriptorParameters* _params;
    host::HandleProcs* _handleProcs;
    host::WriteDescriptorProcs* _procs = nullptr;
    host::WriteToken _token = nullptr;
};

} // namespace oru::photoshop

// Feeds arbitrary bytes to the caller's decoder of the XMP helper's answers. An answer it takes must
// hold only what the bounds allow, and read the same once written out again frame by frame.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "metadata/XmpFrames.h"

using namespace oru::metadata;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    XmpAnswer answer;
    std::string error;
    if (!decodeXmpAnswer(bytes, answer, error))
        return error.empty() ? (std::abort(), 0) : 0;
    if (answer.properties.size() > kMaxXmpProperties || answer.namespaces.size() > kMaxXmpNamespaces ||
        answer.status.empty())
        std::abort();
    std::string again(frames::kHead);
    for (const auto& [prefix, uri] : answer.namespaces)
        frames::append(again, frames::Namespace, prefix, uri);
    for (const auto& [path, value] : answer.properties)
        frames::append(again, frames::Property, path, value);
    for (const auto& [name, cut] : answer.cuts) {
        if (cut.kept > cut.items)
            std::abort();
        frames::append(again, frames::Cut, name, encodeCut(cut));
    }
    frames::append(again, frames::End, answer.status, answer.detail);
    XmpAnswer back;
    if (!decodeXmpAnswer(again, back, error) || back.properties != answer.properties ||
        back.namespaces != answer.namespaces || back.status != answer.status)
        std::abort();
    // Fed in pieces, as a socket hands them over, it reads the same.
    XmpAnswerReader reader;
    const std::size_t piece = 1 + (size ? data[0] % 17 : 0);
    for (std::size_t at = 0; at < bytes.size(); at += piece)
        reader.feed(std::string_view(bytes).substr(at, piece));
    XmpAnswer pieces;
    if (!reader.finish(pieces, error) || pieces.properties != answer.properties ||
        pieces.status != answer.status)
        std::abort();
    return 0;
}

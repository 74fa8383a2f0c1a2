/*
 * Compares digests with known texts, then checks that feeding data in pieces gives the digest of a
 * single call.
 */
#include "util/Md5.h"

#include <gtest/gtest.h>

#include <string>

namespace oru::util {
namespace {

TEST(Md5, Rfc1321TestSuite)
{
    struct Case { std::string input; const char* digest; };
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.digest, bufferMd5(c.input.data(), static_cast<int32_t>(c.input.size())).toString()) << c.input;
}

TEST(Md5, PiecewiseUpdatesEqualOneUpdate)
{
    std::string data(1000, '\0');
    // The bytes wrap around in char and start with 0, so the data holds zero bytes and cannot be
    // treated as a C string.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 31);
    const Md5Digest whole = bufferMd5(data.data(), static_cast<int32_t>(data.size()));
    // Piece sizes that straddle the 64-byte block boundary in every way.
    for (uint32_t piece : {1u, 7u, 63u, 64u, 65u, 333u}) {
        Md5Context context;
        // The last piece is cut to what remains: pieces of 333 leave 1 byte, pieces of 64 leave
        // 40.
        for (uint32_t at = 0; at < data.size(); at += piece)
            context.update(data.data() + at, std::min<uint32_t>(piece, static_cast<uint32_t>(data.size()) - at));
        Md5Digest d;
        context.finish(d);
        EXPECT_EQ(whole, d) << piece;
    }
    EXPECT_NE(whole, Md5Digest());
    // Equality here requires the FastString path to hash by length, because a stop at the first
    // zero byte would hash nothing.
    EXPECT_EQ(whole, stringMd5(text::FastString(data)));
}

} // namespace
} // namespace oru::util

#include "gpu/gl2/ShaderScramble.h"

#include <cstdint>

namespace oru::gpu::shaderscramble {

namespace {

// Obfuscation of the shipped shader texts, not protection: anyone with the program can undo it.
constexpr char kScrambleKey[] = "q7Lm-Xw2Rp9Z-Vt4Kc8N-Hb3Yf6D-Js1Ga5E";
static_assert(sizeof(kScrambleKey) - 1 == kKeyLength);

} // namespace

std::string scrambleText(const std::string& text)
{
    std::string out(text.size(), '\0');
    for (std::size_t i = 0; i < text.size(); ++i)
        out[i] = static_cast<char>(text[i] ^ kScrambleKey[i % kKeyLength]);
    return out;
}

std::string fileName(const std::string& base)
{
    std::uint32_t h = 0;
    for (char ch : base) {
        h += static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(ch)));
        h *= 1025u;
        h ^= h >> 6;
    }
    h *= 9u;
    h ^= h >> 11;
    h *= 32769u;
    return std::to_string(h);
}

} // namespace oru::gpu::shaderscramble

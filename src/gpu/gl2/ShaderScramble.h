#pragma once
// The scrambling of shipped shader files: a byte-wise XOR with a fixed 36-character key, and
// hashed file names. Obfuscation only. Shared by the shader loader and the build-time tool, so it
// depends on nothing else.

#include <string>

namespace oru::gpu::shaderscramble {

constexpr int kKeyLength = 36;

// Its own inverse.
std::string scrambleText(const std::string& text);
// The decimal hash under which a scrambled file of that base name is stored.
std::string fileName(const std::string& base);

} // namespace oru::gpu::shaderscramble

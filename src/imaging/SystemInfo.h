#pragma once
// Questions about the machine, handed to the platform layer and answered unchanged. Nothing is
// cached: every call asks again. Failures give empty text, 0 or false.

#include <cstdint>
#include <memory>
#include <string>

namespace oru::imaging {

std::string getUserName();
std::string getPlatformName();
std::string getOSName();
// major x 1000 + minor x 100 + service-pack major x 10 + service-pack minor, as the platform
// layer reports it; 0 when unknown.
std::int32_t getOSVersionNumber();
std::string getCountryName();
std::string getCountryCode();
std::string getLanguageName();
std::string getLanguageCode();
bool is64Bit();
// Opens an absolute path or an http(s) address with its handler and waits for it; no shell is
// involved. False when nothing was started.
bool shellExecuteAndWait(const std::string& file, const std::string& parameters);

struct ZeroedRecord
{
    std::uint64_t word = 0;
};
std::unique_ptr<ZeroedRecord> createZeroedRecord();
void doNothing();

// Hands freed pixel memory back to the system: the mappings the memory manager keeps for reuse and
// the free pages of the heap. After a large image's intermediates are gone, that memory would
// otherwise stay resident with the process.
void returnFreedMemory();

} // namespace oru::imaging

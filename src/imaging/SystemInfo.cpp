/*
 * Passes questions about the user, system and locale to the eos platform layer, and adds a few
 * small helpers that need no state of their own.
 */
#include "imaging/SystemInfo.h"

#include "eos/PlatformQueries.h"
#include "memorymanager/CacheManager.h"
#include "text/FastString.h"

#include <malloc.h>

namespace oru::imaging {

std::string getUserName()
{
    return eos::userName();
}

std::string getPlatformName()
{
    return eos::platformName();
}

std::string getOSName()
{
    return eos::osVersionName();
}

std::int32_t getOSVersionNumber()
{
    return eos::osVersionNumber();
}

std::string getCountryName()
{
    return eos::countryName();
}

std::string getCountryCode()
{
    return eos::countryCode();
}

std::string getLanguageName()
{
    return eos::languageName();
}

std::string getLanguageCode()
{
    return eos::languageCode();
}

bool is64Bit()
{
    // Tells about the running process: a 32-bit build gives false even on a 64-bit system.
    return sizeof(void*) == 8;
}

bool shellExecuteAndWait(const std::string& file, const std::string& parameters)
{
    return eos::shellExecuteAndWait(text::FastString(file), text::FastString(parameters));
}

std::unique_ptr<ZeroedRecord> createZeroedRecord()
{
    return std::make_unique<ZeroedRecord>();
}

void doNothing() {}

void returnFreedMemory()
{
    memorymanager::nmReleaseSpare();
    // A glibc call; 0 asks it to keep no extra slack at the top of the heap.
    malloc_trim(0);
}

} // namespace oru::imaging

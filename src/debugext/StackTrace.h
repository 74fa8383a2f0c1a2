#pragma once

// Code addresses to symbol names, with a cache, and a call-chain trace into the log.

#include <cstdint>

namespace oru::debug {

struct SymbolRecord
{
    char name[256];   // NUL-terminated, at most 255 characters kept
    uint64_t address; // start of the symbol
    uint64_t size;
    char fileName[256]; // source file, empty when unknown
    uint32_t line;
};

// True when the record was filled, from the cache or from the symbol library.
bool lookupSymbol(const void* address, SymbolRecord& record);

// Logs "Stacktrace:" and the names of up to 16 frames, at TRACE level; does nothing unless the
// log's minimum level lets TRACE records through. The flag is not used.
void printStackTrace(int frameCount, bool flag = false);

// Lets the shared-pointer registry name the frames of its call chains through lookupSymbol.
void installSharedPointerSymbolLookup();

namespace detail {

// The symbol library behind lookupSymbol. initialise runs once (false: every later lookup fails);
// resolve fills name, address and size, and file and line when it knows them.
struct SymbolLibrary
{
    bool (*initialise)();
    bool (*resolve)(const void* address, SymbolRecord& record);
};

// Replaces the library (null: the default one) and forgets the state and cache of the old one.
void setSymbolLibrary(const SymbolLibrary* library);

} // namespace detail

} // namespace oru::debug

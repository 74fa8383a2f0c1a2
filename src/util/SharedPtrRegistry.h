#pragma once

// Developer's facility for finding leaked or unexpectedly shared objects: tables of shared objects
// (type name, age, call chains of the pointers that refer to them) and reports into the log.
// Nothing in the product records entries, so the reports print their banners only.

#include <cstddef>
#include <cstdint>
#include <string>

namespace oru::util {

constexpr size_t SharedPointerChainLength = 64;

// Reports into the log.
void print_shared_pointers();
void print_shared_pointer_traces();
void print_shared_pointer_statistics(bool keepSnapshot, bool printHistory);
// The call chains of one object; nothing when it is not recorded.
void print_shared_pointer(const void* object);

// Text of one call chain of up to 64 code addresses; a null address ends it.
std::string formatSharedPointerChain(const void* const* chain);

// Recording. The type name must be a text that lives for the process (its address orders types).
void recordSharedObject(const void* object, const char* typeName, uint64_t age);
// chain: up to 64 addresses, ended early by a null address.
void recordSharedReference(const void* object, const void* reference, const void* const* chain,
                           size_t length);
void forgetSharedReference(const void* object, const void* reference);
void forgetSharedObject(const void* object);

// Names code addresses for the chain formatter. The symbol lookup lives above this module, which
// installs it; without one every frame is unnamed.
using SymbolNameLookup = bool (*)(const void* address, std::string& name);
void setSharedPointerSymbolLookup(SymbolNameLookup lookup);

} // namespace oru::util

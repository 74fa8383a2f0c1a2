#pragma once
// Bounded C-string functions. Sizes are buffer sizes in bytes, room for the terminating zero
// included. Argument faults throw std::runtime_error instead of writing out of bounds:
// "invalid arguments" for a size or buffer fault, "invalid argument" for a null pointer.

#include <cstdarg>
#include <cstddef>

namespace oru::text {

// Copies at most size - 1 bytes, pads the rest with zeros and always ends the buffer with a zero.
void copyString(char* dst, size_t size, const char* src);
// As copyString, with the size reduced to count + 1 when that is smaller.
void copyStringN(char* dst, size_t size, const char* src, size_t count);
// Appends what fits; the text already in the buffer must end within its first size bytes.
void appendString(char* buffer, size_t size, const char* src);

bool stringsEqual(const char* a, const char* b);
bool stringsEqualN(const char* a, const char* b, size_t count);
bool stringsEqualIgnoreCase(const char* a, const char* b);
bool stringsEqualIgnoreCaseN(const char* a, const char* b, size_t count);

// -1, 0 or 1 by unsigned bytes; a proper prefix comes first.
int compareStrings(const char* a, const char* b);
// The C library's comparisons: the sign of the result is what counts.
int compareStringsN(const char* a, const char* b, size_t count);
int compareStringsIgnoreCase(const char* a, const char* b);
int compareStringsIgnoreCaseN(const char* a, const char* b, size_t count);

size_t stringLength(const char* s);
size_t stringLengthN(const char* s, size_t maximum);

void requireString(const char* s);

// Heap texts: allocated with new[], released with releaseString.
char* allocateString(size_t length);
char* duplicateString(const char* s);
char* duplicateStringOrNull(const char* s);
void releaseString(char* s);
void releaseStringUnchecked(char* s);

// ASCII letters only, as in the "C" locale.
char* toUpperInPlace(char* s);

char* findChar(char* s, int c);
const char* findChar(const char* s, int c);
char* findLastChar(char* s, int c);
const char* findLastChar(const char* s, int c);
const char* findAnyOf(const char* s, const char* characters);

// printf into the buffer under the "C" locale; the last byte is always a zero. True when the whole
// text fitted.
bool formatToBuffer(char* buffer, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
bool formatToBufferV(char* buffer, size_t size, const char* format, va_list args);
// A new heap text (release with releaseString) holding the whole formatted text.
char* formatToNewString(const char* format, ...) __attribute__((format(printf, 1, 2)));
char* formatToNewStringV(const char* format, va_list args);

}  // namespace oru::text

#pragma once
// The program's string: UTF-8 in FastString, UTF-16 in FastString16, UTF-32 code points in
// FastString32. Copies are cheap: borrowed text is never copied, a counted block is shared, and
// only text marked temporary is copied when the string is copied. Substrings share their source.

#include "assert/Assert.h"
#include "sync/Atomic.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iosfwd>
#include <new>
#include <string>
#include <type_traits>

namespace oru::text {

namespace detail {
// The calling thread's scratch buffer (valid until that thread asks again).
char* scratchBuffer(size_t bytes);
} // namespace detail

template <class T> class BasicFastString
{
public:
    enum Mode : int
    {
        Borrow = 0,        // the text outlives every copy: never copied
        Temporary = 1,     // the text lives for a while: every copy deep-copies
        TakeOwnership = 2, // an array from new[], released with the last copy
        Copy = 3,          // copied into a counted block now
    };
    static constexpr uint64_t npos = ~uint64_t(0);
    using value_type = T;

    BasicFastString() noexcept : _str(emptyText), _length(0), _buffer(0) {}

    // NUL-terminated text. Not explicit: literals and C strings convert (by copy).
    BasicFastString(const T* szstr, Mode mode = Copy) : BasicFastString()
    {
        if (!ORU_VERIFY(szstr != 0))
            return;
        init(szstr, lengthOf(szstr), mode);
    }

    // Text with a length; a NUL after it is not needed, but c_str() reads the unit after it.
    BasicFastString(const T* str, uint64_t length, Mode mode = Copy) : BasicFastString()
    {
        if (!ORU_VERIFY(str != 0))
            return;
        init(str, length, mode);
    }

    BasicFastString(const std::basic_string<T>& s) : BasicFastString()
    {
        if (!s.empty())
            makeBlock(s.data(), s.size());
    }

    BasicFastString(const BasicFastString& other)
        : _str(other._str), _length(other._length), _buffer(other._buffer)
    {
        acquire();
    }

    BasicFastString(BasicFastString&& other) noexcept
        : _str(other._str), _length(other._length), _buffer(other._buffer)
    {
        if (_buffer == TemporaryMark) {
            // A moved string may outlive the creator's text just like a copy.
            _buffer = 0;
            makeBlock(_str, _length);
            return;
        }
        other._str = emptyText;
        other._length = 0;
        other._buffer = 0;
    }

    ~BasicFastString() { release(); }

    BasicFastString& operator=(const BasicFastString& other)
    {
        if (this == &other)
            return *this;
        BasicFastString copy(other);
        swap(copy);
        return *this;
    }

    BasicFastString& operator=(BasicFastString&& other) noexcept
    {
        if (this == &other)
            return *this;
        BasicFastString moved(std::move(other));
        swap(moved);
        return *this;
    }

    void swap(BasicFastString& other) noexcept
    {
        std::swap(_str, other._str);
        std::swap(_length, other._length);
        std::swap(_buffer, other._buffer);
    }

    // Access.
    const T* data() const { return _str; }
    uint64_t length() const { return _length; }
    uint64_t size() const { return _length; }
    bool empty() const { return _length == 0; }
    const T* begin() const { return _str; }
    const T* end() const { return _str + _length; }
    T operator[](uint64_t i) const { return _str[i]; }

    // NUL-terminated text; for a view that does not end at a NUL, a copy in the calling
    // thread's scratch buffer, valid until that thread's next scratch request.
    const T* c_str() const
    {
        if (_str[_length] == 0)
            return _str;
        T* copy = reinterpret_cast<T*>(detail::scratchBuffer((_length + 1) * sizeof(T)));
        if (_length)
            std::memcpy(copy, _str, _length * sizeof(T));
        copy[_length] = 0;
        return copy;
    }

    std::basic_string<T> toStdString() const { return std::basic_string<T>(_str, _length); }

    // Comparison.
    bool operator==(const BasicFastString& o) const
    {
        return _length == o._length && (_str == o._str || equalUnits(_str, o._str, _length));
    }
    bool operator==(const T* szstr) const
    {
        if (!ORU_VERIFY(szstr != 0))
            return _length == 0;
        const uint64_t n = lengthOf(szstr);
        return _length == n && (_str == szstr || equalUnits(_str, szstr, n));
    }
    bool operator!=(const BasicFastString& o) const { return !(*this == o); }
    bool operator!=(const T* szstr) const { return !(*this == szstr); }

    // Lexicographic; char units compare as signed bytes, so UTF-8 lead bytes sort before ASCII.
    int compare(const BasicFastString& o) const
    {
        const uint64_t n = _length < o._length ? _length : o._length;
        for (uint64_t i = 0; i < n; ++i) {
            const auto a = unitValue(_str[i]);
            const auto b = unitValue(o._str[i]);
            if (a != b)
                return a < b ? -1 : 1;
        }
        return _length < o._length ? -1 : (_length > o._length ? 1 : 0);
    }
    bool operator<(const BasicFastString& o) const { return compare(o) < 0; }
    bool operator>(const BasicFastString& o) const { return compare(o) > 0; }
    bool operator<=(const BasicFastString& o) const { return compare(o) <= 0; }
    bool operator>=(const BasicFastString& o) const { return compare(o) >= 0; }

    // Concatenation always makes a new block, also for an empty result.
    friend BasicFastString operator+(const BasicFastString& a, const BasicFastString& b)
    {
        BasicFastString r;
        T* text = r.makeEmptyBlock(a._length + b._length);
        if (a._length)
            std::memcpy(text, a._str, a._length * sizeof(T));
        if (b._length)
            std::memcpy(text + a._length, b._str, b._length * sizeof(T));
        return r;
    }
    friend BasicFastString operator+(const BasicFastString& a, const T* b) { return a + borrowed(b); }
    friend BasicFastString operator+(const T* a, const BasicFastString& b) { return borrowed(a) + b; }

    BasicFastString& operator+=(const BasicFastString& o)
    {
        *this = *this + o;
        return *this;
    }
    BasicFastString& append(const T* szstr)
    {
        *this = *this + borrowed(szstr);
        return *this;
    }

    // A view that shares the source's text (a deep copy for temporary text).
    BasicFastString substr(uint64_t begin, uint64_t len = npos) const
    {
        const BasicFastString& src = *this;
        ORU_ASSERT(begin <= src.length());
        ORU_ASSERT(len == npos || begin + len <= src.length());
        if (begin > _length)
            begin = _length;
        if (len == npos || begin + len > _length)
            len = _length - begin;
        BasicFastString r;
        if (len == 0)
            return r;
        if (_buffer == TemporaryMark) {
            r.makeBlock(_str + begin, len);
            return r;
        }
        r._str = _str + begin;
        r._length = len;
        r._buffer = _buffer;
        r.acquire();
        return r;
    }

    uint64_t find(const BasicFastString& what, uint64_t offset = 0) const
    {
        ORU_ASSERT(offset <= _length);
        if (offset > _length || what._length > _length - offset)
            return npos;
        const uint64_t last = _length - what._length;
        for (uint64_t i = offset; i <= last; ++i)
            if (equalUnits(_str + i, what._str, what._length))
                return i;
        return npos;
    }

    uint64_t find(T unit, uint64_t offset = 0) const
    {
        ORU_ASSERT(offset <= _length);
        for (uint64_t i = offset; i < _length; ++i)
            if (_str[i] == unit)
                return i;
        return npos;
    }

    // A new block of the given length plus a NUL, for the caller to fill through *text before
    // handing the string on. Length 0 gives the static empty string (and *text = null).
    static BasicFastString allocate(uint64_t length, T** text)
    {
        BasicFastString r;
        *text = length ? r.makeEmptyBlock(length) : nullptr;
        return r;
    }

    // Numbers (UTF-8 only): digits above 9 in upper case, no leading zeros.
    static BasicFastString fromInt(int64_t value, int base = 10);
    static BasicFastString fromUInt(uint64_t value, int base = 10);

    // Unicode (UTF-8 only).
    static BasicFastString fromCodePoint(uint32_t codepoint);
    BasicFastString toUpper() const;
    static int compareIgnoreCase(const BasicFastString& a, const BasicFastString& b);

    // Diagnostics: holders of the shared block (0 for borrowed, temporary and empty text).
    int32_t useCount() const { return isBlock() ? atomicReadCount() : 0; }
    bool isTemporary() const { return _buffer == TemporaryMark; }

    size_t hash() const
    {
        uint64_t h = 1469598103934665603ull;
        const unsigned char* p = reinterpret_cast<const unsigned char*>(_str);
        for (uint64_t i = 0; i < _length * sizeof(T); ++i)
            h = (h ^ p[i]) * 1099511628211ull;
        return static_cast<size_t>(h);
    }

private:
    struct Block
    {
        T* external; // null: the text follows the header
        int32_t refCount;
    };
    static constexpr uintptr_t TemporaryMark = 0x10;
    static constexpr size_t TextOffset = (sizeof(Block) + alignof(T) - 1) / alignof(T) * alignof(T);
    static inline constexpr T emptyText[1] = {0};

    static uint64_t lengthOf(const T* s)
    {
        if constexpr (std::is_same_v<T, char>) {
            return std::strlen(s);
        } else {
            uint64_t n = 0;
            while (s[n])
                ++n;
            return n;
        }
    }
    static bool equalUnits(const T* a, const T* b, uint64_t n)
    {
        return n == 0 || std::memcmp(a, b, n * sizeof(T)) == 0;
    }
    static auto unitValue(T u)
    {
        if constexpr (std::is_same_v<T, char>)
            return static_cast<signed char>(u);
        else
            return u;
    }
    static BasicFastString borrowed(const T* szstr)
    {
        if (!ORU_VERIFY(szstr != 0))
            return BasicFastString();
        return BasicFastString(szstr, Borrow);
    }

    bool isBlock() const { return _buffer != 0 && _buffer != TemporaryMark; }
    Block* block() const { return reinterpret_cast<Block*>(_buffer); }
    int32_t atomicReadCount() const { return oru::sync::atomicRead(&block()->refCount); }

    void init(const T* str, uint64_t length, Mode mode)
    {
        if (length == 0) {
            if (mode == TakeOwnership)
                delete[] str;
            return;
        }
        switch (mode) {
        case Borrow:
            _str = str;
            _length = length;
            break;
        case Temporary:
            _str = str;
            _length = length;
            _buffer = TemporaryMark;
            break;
        case TakeOwnership: {
            // Every block comes from new char[], so release() frees all of them one way.
            Block* b = new (new char[sizeof(Block)]) Block{const_cast<T*>(str), 1};
            _str = str;
            _length = length;
            _buffer = reinterpret_cast<uintptr_t>(b);
            break;
        }
        default:
            makeBlock(str, length);
            break;
        }
    }

    // Replaces the (empty) content with a new inline block of the given length plus a NUL.
    T* makeEmptyBlock(uint64_t length)
    {
        char* memory = new char[TextOffset + (length + 1) * sizeof(T)];
        Block* b = new (memory) Block{nullptr, 1};
        T* text = reinterpret_cast<T*>(memory + TextOffset);
        text[length] = 0;
        _str = text;
        _length = length;
        _buffer = reinterpret_cast<uintptr_t>(b);
        return text;
    }
    void makeBlock(const T* src, uint64_t length)
    {
        T* text = makeEmptyBlock(length);
        // GCC 12 follows the empty text of a string into the copy that only temporary text gets
        // (when moved), and temporary text is never empty: a false bound on the source.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wstringop-overread"
        if (length)
            std::memcpy(text, src, length * sizeof(T));
#pragma GCC diagnostic pop
    }

    void acquire()
    {
        if (_buffer == TemporaryMark) {
            _buffer = 0;
            makeBlock(_str, _length);
        } else if (_buffer != 0) {
            oru::sync::atomicIncrement(&block()->refCount);
        }
    }

    void release()
    {
        if (!isBlock())
            return;
        Block* b = block();
        if (oru::sync::atomicDecrement(&b->refCount) != 0)
            return;
        delete[] b->external;
        b->~Block();
        delete[] reinterpret_cast<char*>(b);
    }

    const T* _str;
    uint64_t _length;
    uintptr_t _buffer; // 0 borrowed, TemporaryMark, or the address of a Block
};

using FastString = BasicFastString<char>;
using FastString16 = BasicFastString<char16_t>;
using FastString32 = BasicFastString<char32_t>;

template <class T> bool operator==(const T* a, const BasicFastString<T>& b)
{
    return b == a;
}
template <class T> bool operator!=(const T* a, const BasicFastString<T>& b)
{
    return !(b == a);
}

std::ostream& operator<<(std::ostream& out, const FastString& s);

template <> FastString FastString::fromInt(int64_t value, int base);
template <> FastString FastString::fromUInt(uint64_t value, int base);
template <> FastString FastString::fromCodePoint(uint32_t codepoint);
template <> FastString FastString::toUpper() const;
template <> int FastString::compareIgnoreCase(const FastString& a, const FastString& b);

} // namespace oru::text

template <class T> struct std::hash<oru::text::BasicFastString<T>>
{
    size_t operator()(const oru::text::BasicFastString<T>& s) const noexcept { return s.hash(); }
};

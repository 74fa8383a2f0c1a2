#pragma once

// The XMP helper's requests and answers in frames (metadata/XmpProtocol.h). The caller decodes an answer with no
// parser of XML's kind and takes nothing on trust: an answer cut short, oversized or out of order is refused
// as a whole.

#include "metadata/XmpProtocol.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace oru::metadata {

// The bound that cut a property: a list's items (kMaxArrayItems), a property's bytes
// (kMaxPropertyBytes), the nodes of one list (kMaxXmpListNodes) or of one packet
// (kMaxXmpProperties), the values of one EXIF or TIFF tag.
enum class CutBound : std::uint8_t
{
    Items = 0,
    Bytes = 1,
    ListNodes = 2,
    PacketNodes = 3,
    TagValues = 4,
};
inline constexpr std::uint8_t kLastCutBound = 4;

// A property cut to the bounds: `kept` of its `items` stayed (a text too long to keep is one item,
// none kept); `bytes` is its length before the cut; `bound` the bound that cut it.
struct PropertyCut
{
    std::uint64_t kept = 0;
    std::uint64_t items = 0;
    std::uint64_t bytes = 0;
    CutBound bound = CutBound::Bytes;
};
using PropertyCuts = std::map<std::string, PropertyCut>;
// The cut as a Cut frame holds it ("kept items bytes bound").
std::string encodeCut(const PropertyCut& cut);

namespace frames {

void append(std::string& out, char kind, std::string_view first, std::string_view second);

struct Frame
{
    char kind = 0;
    std::string_view first;
    std::string_view second;
};

// Reads frames from `bytes` after the head; false with `error` when the head is missing or a frame
// is cut off or longer than `maxField`.
bool split(std::string_view bytes, std::uint64_t maxField, std::vector<Frame>& out, std::string& error);

} // namespace frames

// The properties of an answer in document order, (path, value) each, kept in no more room than the
// frames that brought them: their bytes one after another in blocks that never move, each pair
// behind its two lengths.
class XmpProperties
{
public:
    using value_type = std::pair<std::string_view, std::string_view>;

    XmpProperties() = default;
    XmpProperties(XmpProperties&&) noexcept = default;
    // Gives back the blocks it held before.
    XmpProperties& operator=(XmpProperties&& other) noexcept;
    ~XmpProperties();

    void emplace_back(std::string_view path, std::string_view value);
    // Gives back the room the last block does not use.
    void shrink();
    std::size_t size() const { return _count; }
    bool empty() const { return _count == 0; }
    // The bytes held, blocks' unused room included.
    std::uint64_t bytesHeld() const;

    class const_iterator
    {
    public:
        using value_type = XmpProperties::value_type;
        using difference_type = std::ptrdiff_t;
        using iterator_category = std::input_iterator_tag;
        using pointer = const value_type*;
        using reference = const value_type&;

        const value_type& operator*() const { return _current; }
        const value_type* operator->() const { return &_current; }
        const_iterator& operator++();
        bool operator==(const const_iterator& other) const
        {
            return _block == other._block && _at == other._at;
        }
        bool operator!=(const const_iterator& other) const { return !(*this == other); }

    private:
        friend class XmpProperties;
        const_iterator(const XmpProperties* owner, std::size_t block, std::size_t at);
        void read();
        const XmpProperties* _owner = nullptr;
        std::size_t _block = 0;
        std::size_t _at = 0;
        std::size_t _next = 0;
        value_type _current;
    };
    const_iterator begin() const { return const_iterator(this, 0, 0); }
    const_iterator end() const { return const_iterator(this, _blocks.size(), 0); }

    bool operator==(const XmpProperties& other) const;
    bool operator!=(const XmpProperties& other) const { return !(*this == other); }

private:
    struct Block
    {
        char* bytes = nullptr;
        std::size_t used = 0;
        std::size_t capacity = 0;
    };
    char* room(std::size_t n);
    std::vector<Block> _blocks;
    std::size_t _count = 0;
};

// The option bits of the toolkit that say what a node is: a structure, a list and its kind.
inline constexpr std::uint32_t kXmpStruct = 0x100;
inline constexpr std::uint32_t kXmpArray = 0x200;
inline constexpr std::uint32_t kXmpOrdered = 0x400;
inline constexpr std::uint32_t kXmpAlternate = 0x800;
inline constexpr std::uint32_t kXmpAltText = 0x1000;
inline constexpr std::uint32_t kXmpFormBits = 0x1F00;

// One node of a property that a flat text cannot hold (a list of structures, a text in several
// languages): its path below the property ("" for the property itself, "[2]/stEvt:action",
// "[1]/?xml:lang"), its form bits and its value (empty for a structure or list).
struct XmpNode
{
    std::string path;
    std::uint32_t form = 0;
    std::string value;
};

namespace frames {

// A write request's list (`kind` SetBag or SetSeq) and tree, their parts one field each.
void appendList(std::string& out, char kind, std::string_view name, const std::vector<std::string>& items);
void appendTree(std::string& out, std::string_view name, const std::vector<XmpNode>& nodes);
// The parts of such a frame's value; false for a value no request of this protocol can hold.
bool listItems(std::string_view value, std::vector<std::string>& items);
bool treeNodes(std::string_view value, std::vector<XmpNode>& nodes);

} // namespace frames

// The items of a tree's list ("[n]" below the property), each with every node below it: the
// node indexes where each item begins; the nodes before the first item belong to the property.
std::vector<std::size_t> xmpTreeItems(const std::vector<XmpNode>& nodes);

// The helper's answer to a read or a write, decoded.
struct XmpAnswer
{
    std::vector<std::pair<std::string, std::string>> namespaces;
    XmpProperties properties;
    // The form bits of every structure and list among them, by path.
    std::map<std::string, std::uint32_t> forms;
    PropertyCuts cuts;
    // Properties cut past the kMaxXmpCuts named, counted only.
    std::uint64_t moreCuts = 0;
    // Properties a write left out whole: (name, why).
    std::vector<std::pair<std::string, std::string>> leftOut;
    std::vector<std::string> notes;
    // The errno value the file system refused a write with (an I/O error, no room), 0 when none did.
    int diskError = 0;
    std::string status;
    std::string detail;
};

// Decodes an answer as its bytes come: each frame is checked against the bounds as soon as it is
// whole and only what it adds is kept, never the bytes of the answer. Refused at the first byte that
// the helper cannot have meant.
class XmpAnswerReader
{
public:
    // False once the answer is refused (`error()` says why); bytes after the end refuse it too.
    bool feed(std::string_view bytes);
    // The End frame came: the answer is whole.
    bool ended() const { return _ended; }
    bool refused() const { return !_error.empty(); }
    const std::string& error() const { return _error; }
    // The answer, when it ended and was not refused; else false with the reason in `error`.
    bool finish(XmpAnswer& answer, std::string& error);

private:
    bool refuse(std::string why);
    bool take(char kind, std::string_view first, std::string_view second);
    XmpAnswer _answer;
    // The head or a frame not yet whole: at most one frame's bytes.
    std::string _pending;
    std::uint64_t _total = 0;
    bool _headRead = false;
    bool _ended = false;
    std::string _error;
};

// False with `error` for any answer the helper cannot have meant: no head, a frame cut off, a kind it
// does not send, a field or the whole past the bounds, no end or anything after it.
bool decodeXmpAnswer(std::string_view bytes, XmpAnswer& answer, std::string& error);

} // namespace oru::metadata

/*
 * Turns lists, trees, cuts and properties into length-prefixed frames of bytes and reads such
 * frames back under fixed bounds. A stream is kHead followed by frames, each a kind byte and two
 * fields with a four-byte length before each; a list or a tree packs further fields of the same
 * shape into its frame's second one. Bytes that are all at hand can be cut by split(), while
 * XmpAnswerReader takes them in pieces: feed() assembles whole frames, take() checks each and
 * stores it, and finish() hands the answer over. The properties go into XmpProperties, which packs
 * them one after another into a few growing blocks instead of allocating each text.
 */
#include "metadata/XmpFrames.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <new>

namespace oru::metadata {

namespace frames {

namespace {

// The low byte goes first whatever the machine's own order, so 300 is written as 2C 01 00 00.
// Callers narrow the size to 32 bits, so a field has to be shorter than 4 GiB.
void appendLength(std::string& out, std::uint32_t n)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(char((n >> (8 * i)) & 0xFF));
}

// `at` must not lie past the end of `bytes`, or the unsigned subtraction would wrap. The field is
// a view into `bytes`, not a copy. On failure `at` may already stand behind the length.
bool readField(std::string_view bytes, std::size_t& at, std::uint64_t maxField, std::string_view& field)
{
    if (bytes.size() - at < 4)
        return false;
    std::uint64_t n = 0;
    for (int i = 0; i < 4; ++i)
        n |= std::uint64_t(static_cast<unsigned char>(bytes[at + std::size_t(i)])) << (8 * i);
    at += 4;
    // Compared with what is left instead of adding n to `at`, so a huge length cannot overflow the
    // sum.
    if (n > maxField || n > bytes.size() - at)
        return false;
    field = bytes.substr(at, std::size_t(n));
    at += std::size_t(n);
    return true;
}

} // namespace

void append(std::string& out, char kind, std::string_view first, std::string_view second)
{
    out.push_back(kind);
    appendLength(out, std::uint32_t(first.size()));
    out.append(first);
    appendLength(out, std::uint32_t(second.size()));
    out.append(second);
}

// The frames are views into `bytes`, which must outlive them. They are added to `out` without
// clearing it, and those read before a fault stay there when this returns false. Kinds are not
// checked here; a head with nothing after it is a success without frames.
bool split(std::string_view bytes, std::uint64_t maxField, std::vector<Frame>& out, std::string& error)
{
    if (bytes.substr(0, kHead.size()) != kHead) {
        error = "it does not begin as an answer";
        return false;
    }
    std::size_t at = kHead.size();
    while (at < bytes.size()) {
        Frame f;
        f.kind = bytes[at++];
        if (!readField(bytes, at, maxField, f.first) || !readField(bytes, at, maxField, f.second)) {
            error = "a frame is cut off or too long";
            return false;
        }
        out.push_back(f);
    }
    return true;
}

} // namespace frames

namespace {

// Takes a decimal number off the front of `text` together with one space behind it, so that calls
// in a row read "3 10 2048 1". A sign, a leading space or a number beyond 64 bits fails. Callers
// that want nothing else in the text check that it is empty afterwards.
bool readNumber(std::string_view& text, std::uint64_t& n)
{
    const char* end = text.data() + text.size();
    const auto [next, ec] = std::from_chars(text.data(), end, n);
    if (ec != std::errc() || next == text.data())
        return false;
    text.remove_prefix(std::size_t(next - text.data()));
    if (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    return true;
}

// "kept items bytes bound", each a decimal number, kept no more than items.
bool readCut(std::string_view text, PropertyCut& cut)
{
    std::uint64_t bound = 0;
    // The bound is checked against kLastCutBound before the cast below, so no value past the last
    // one gets into the enum. The order of the numbers is the one encodeCut() writes.
    if (!readNumber(text, cut.kept) || !readNumber(text, cut.items) || !readNumber(text, cut.bytes) ||
        !readNumber(text, bound) || !text.empty() || cut.kept > cut.items || bound > kLastCutBound)
        return false;
    cut.bound = CutBound(bound);
    return true;
}

} // namespace

std::string encodeCut(const PropertyCut& cut)
{
    return std::to_string(cut.kept) + " " + std::to_string(cut.items) + " " + std::to_string(cut.bytes) + " " +
           std::to_string(unsigned(cut.bound));
}

// Gives the indexes of the nodes that are items of the top array itself. "[1]" counts; "[1]/x"
// does not, as it ends without a bracket, nor does "[1][2]", whose second bracket is found by the
// search from position 1.
std::vector<std::size_t> xmpTreeItems(const std::vector<XmpNode>& nodes)
{
    std::vector<std::size_t> items;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const std::string& p = nodes[i].path;
        if (p.size() > 2 && p.front() == '[' && p.back() == ']' &&
            p.find_first_of("/[", 1) == std::string::npos)
            items.push_back(i);
    }
    return items;
}

namespace frames {

namespace {

void appendField(std::string& out, std::string_view field)
{
    appendLength(out, std::uint32_t(field.size()));
    out.append(field);
}

// The fields of a value, one after another; false unless they fill it exactly.
bool fieldsOfValue(std::string_view value, std::vector<std::string_view>& fields)
{
    std::size_t at = 0;
    while (at < value.size()) {
        std::string_view field;
        if (!readField(value, at, value.size(), field))
            return false;
        fields.push_back(field);
    }
    return true;
}

} // namespace

// The items "a" and "bc" make a value of 11 bytes: 4 + 1 and 4 + 2. An empty list makes an empty
// value, which listItems() reads back as a list without items.
void appendList(std::string& out, char kind, std::string_view name, const std::vector<std::string>& items)
{
    std::string value;
    for (const std::string& item : items)
        appendField(value, item);
    append(out, kind, name, value);
}

// Three fields a node, with the form as decimal text; treeNodes() relies on this order. No nodes
// make an empty value, which treeNodes() refuses.
void appendTree(std::string& out, std::string_view name, const std::vector<XmpNode>& nodes)
{
    std::string value;
    for (const XmpNode& node : nodes) {
        appendField(value, node.path);
        appendField(value, std::to_string(node.form));
        appendField(value, node.value);
    }
    append(out, SetTree, name, value);
}

// The items are copies, so `value` may go away afterwards. A value that its fields do not fill
// exactly leaves `items` empty.
bool listItems(std::string_view value, std::vector<std::string>& items)
{
    items.clear();
    std::vector<std::string_view> fields;
    if (!fieldsOfValue(value, fields))
        return false;
    items.assign(fields.begin(), fields.end());
    return true;
}

// When a form is unreadable or has bits outside kXmpFormBits, the nodes before it remain in
// `nodes`; use them only after true.
bool treeNodes(std::string_view value, std::vector<XmpNode>& nodes)
{
    nodes.clear();
    std::vector<std::string_view> fields;
    if (!fieldsOfValue(value, fields) || fields.empty() || fields.size() % 3 != 0)
        return false;
    for (std::size_t i = 0; i < fields.size(); i += 3) {
        std::string_view form = fields[i + 1];
        std::uint64_t bits = 0;
        if (!readNumber(form, bits) || !form.empty() || bits > kXmpFormBits)
            return false;
        nodes.push_back(XmpNode{std::string(fields[i]), std::uint32_t(bits), std::string(fields[i + 2])});
    }
    return true;
}

} // namespace frames

// Properties

namespace {

// Blocks double from the first size up to the largest; a property bigger than that gets a block of
// its own length.
constexpr std::size_t kFirstBlockBytes = 4096;
constexpr std::size_t kLargestBlockBytes = std::size_t(1) << 20;

// Seven bits a byte, lowest first, the high bit set while more follow: 300 becomes AC 02. Zero
// still takes one byte, which is why the test comes after the first round.
std::size_t putLength(char* out, std::size_t n)
{
    std::size_t i = 0;
    do {
        const unsigned char low = n & 0x7F;
        n >>= 7;
        out[i++] = char(low | (n ? 0x80 : 0));
    } while (n);
    return i;
}

// Has no end to check against: it may read only what putLength() wrote.
std::size_t getLength(const char* in, std::size_t& n)
{
    n = 0;
    std::size_t i = 0;
    for (int shift = 0;; shift += 7) {
        const unsigned char b = static_cast<unsigned char>(in[i++]);
        n |= std::size_t(b & 0x7F) << shift;
        if (!(b & 0x80))
            return i;
    }
}

// Must agree with putLength() for every n, since emplace_back() reserves by this count: 127 takes
// one byte, 128 two.
std::size_t lengthBytes(std::size_t n)
{
    std::size_t bytes = 1;
    while (n >>= 7)
        ++bytes;
    return bytes;
}

} // namespace

XmpProperties::~XmpProperties()
{
    for (Block& b : _blocks)
        std::free(b.bytes);
}

XmpProperties& XmpProperties::operator=(XmpProperties&& other) noexcept
{
    if (this != &other) {
        for (Block& b : _blocks)
            std::free(b.bytes);
        _blocks = std::move(other._blocks);
        // Both stores would otherwise free the same blocks if the moved-from vector still held
        // them.
        other._blocks.clear();
        _count = std::exchange(other._count, 0);
    }
    return *this;
}

// Returns n bytes in one piece, already counted as used, so a property does not straddle two
// blocks. The caller must fill them at once.
char* XmpProperties::room(std::size_t n)
{
    if (!_blocks.empty() && _blocks.back().capacity - _blocks.back().used >= n) {
        Block& b = _blocks.back();
        char* at = b.bytes + b.used;
        b.used += n;
        return at;
    }
    std::size_t capacity = kFirstBlockBytes;
    if (!_blocks.empty()) {
        // Read before shrink(), which lowers the capacity to what is used; the doubling goes by
        // the size the block had.
        const std::size_t last = _blocks.back().capacity;
        // The full block gives back what it does not use.
        shrink();
        capacity = std::min(kLargestBlockBytes, std::max(kFirstBlockBytes, 2 * last));
    }
    capacity = std::max(capacity, n);
    char* bytes = static_cast<char*>(std::malloc(capacity));
    if (!bytes)
        throw std::bad_alloc();
    _blocks.push_back(Block{bytes, n, capacity});
    return bytes;
}

// realloc may move the last block, so views and iterators into it do not outlive this call, nor an
// emplace_back() that opens a new block. If realloc fails, the block stays as it was.
void XmpProperties::shrink()
{
    if (_blocks.empty())
        return;
    Block& last = _blocks.back();
    if (last.used < last.capacity && last.used > 0) {
        if (char* shrunk = static_cast<char*>(std::realloc(last.bytes, last.used))) {
            last.bytes = shrunk;
            last.capacity = last.used;
        }
    }
}

// Both lengths come first, then both texts: "dc:title" with "Sun" takes 1 + 1 + 8 + 3 = 13 bytes.
// Neither text may lie in this store, as room() can move the block it points into before the copy.
void XmpProperties::emplace_back(std::string_view path, std::string_view value)
{
    const std::size_t n = lengthBytes(path.size()) + lengthBytes(value.size()) + path.size() + value.size();
    char* at = room(n);
    at += putLength(at, path.size());
    at += putLength(at, value.size());
    std::memcpy(at, path.data(), path.size());
    std::memcpy(at + path.size(), value.data(), value.size());
    ++_count;
}

// Counts what is allocated, not what is filled, so the figure drops after shrink().
std::uint64_t XmpProperties::bytesHeld() const
{
    std::uint64_t bytes = _blocks.capacity() * sizeof(Block);
    for (const Block& b : _blocks)
        bytes += b.capacity;
    return bytes;
}

XmpProperties::const_iterator::const_iterator(const XmpProperties* owner, std::size_t block, std::size_t at)
    : _owner(owner), _block(block), _at(at)
{
    read();
}

void XmpProperties::const_iterator::read()
{
    const std::vector<Block>& blocks = _owner->_blocks;
    // Steps over blocks that are used up. Past the last one the position becomes (number of
    // blocks, 0), so the end has one form however it is reached, and an empty store begins there.
    while (_block < blocks.size() && _at >= blocks[_block].used) {
        ++_block;
        _at = 0;
    }
    if (_block >= blocks.size()) {
        _block = blocks.size();
        _at = 0;
        return;
    }
    const char* at = blocks[_block].bytes + _at;
    std::size_t pathSize = 0, valueSize = 0;
    at += getLength(at, pathSize);
    at += getLength(at, valueSize);
    _current = {std::string_view(at, pathSize), std::string_view(at + pathSize, valueSize)};
    // Kept for operator++, which then need not decode the lengths again.
    _next = std::size_t(at + pathSize + valueSize - blocks[_block].bytes);
}

XmpProperties::const_iterator& XmpProperties::const_iterator::operator++()
{
    _at = _next;
    read();
    return *this;
}

// Compares the properties in order and not the blocks, so stores that split the same content
// differently are equal. The equal counts keep `b` from running out before `a`.
bool XmpProperties::operator==(const XmpProperties& other) const
{
    if (_count != other._count)
        return false;
    for (auto a = begin(), b = other.begin(); a != end(); ++a, ++b)
        if (*a != *b)
            return false;
    return true;
}

// Answers

namespace {

// The bytes a frame still lacks to be whole or to tell its next length (above 0), 0 when it is whole
// (`size` its length), below 0 for a field past the bounds.
std::ptrdiff_t frameNeeds(std::string_view b, std::size_t& size)
{
    std::size_t at = 1;
    for (int field = 0; field < 2; ++field) {
        // Asks for no more than brings the next length into view. With the kind and a first length
        // of 3 at hand (5 bytes), the second round wants 12 and returns 7: the 3 bytes of text and
        // the next 4 of length.
        if (b.size() < at + 4)
            return std::ptrdiff_t(at + 4 - b.size());
        std::uint64_t n = 0;
        for (int i = 0; i < 4; ++i)
            n |= std::uint64_t(static_cast<unsigned char>(b[at + std::size_t(i)])) << (8 * i);
        // Refused as soon as the length is known, before any of the field is waited for or stored.
        if (n > kMaxPropertyBytes)
            return -1;
        at += 4 + std::size_t(n);
    }
    if (b.size() < at)
        return std::ptrdiff_t(at - b.size());
    size = at;
    return 0;
}

// The two fields of a whole frame.
void fieldsOf(std::string_view frame, std::string_view& first, std::string_view& second)
{
    // Nothing is checked against the frame's size: frameNeeds() must have returned 0 for it first.
    std::size_t at = 1;
    for (std::string_view* field : {&first, &second}) {
        std::uint32_t n = 0;
        for (int i = 0; i < 4; ++i)
            n |= std::uint32_t(static_cast<unsigned char>(frame[at + std::size_t(i)])) << (8 * i);
        *field = frame.substr(at + 4, n);
        at += 4 + n;
    }
}

} // namespace

// The first reason is kept and later ones are dropped. With it set, feed() takes nothing more and
// finish() fails. Returns false so that callers can return its result directly.
bool XmpAnswerReader::refuse(std::string why)
{
    if (_error.empty())
        _error = std::move(why);
    _pending = std::string();
    return false;
}

// Stores one whole frame in the answer, or refuses the whole answer. The counts are checked before
// adding, so a full container refuses even a form or cut whose name it already has; below that
// bound a repeated name replaces the earlier value.
bool XmpAnswerReader::take(char kind, std::string_view first, std::string_view second)
{
    if (_ended)
        return refuse("it goes on after its end");
    XmpAnswer& answer = _answer;
    switch (kind) {
    case frames::Namespace:
        if (answer.namespaces.size() >= kMaxXmpNamespaces)
            return refuse("it names too many namespaces");
        answer.namespaces.emplace_back(first, second);
        return true;
    case frames::Property:
        if (answer.properties.size() >= kMaxXmpProperties)
            return refuse("it holds too many properties");
        answer.properties.emplace_back(first, second);
        return true;
    case frames::Form: {
        std::uint64_t form = 0;
        std::string_view text = second;
        if (first.empty() || !readNumber(text, form) || !text.empty() || form > kXmpFormBits ||
            answer.forms.size() >= kMaxXmpProperties)
            return refuse("a form is unreadable");
        answer.forms[std::string(first)] = std::uint32_t(form);
        return true;
    }
    case frames::LeftOut:
        if (first.empty() || answer.leftOut.size() >= kMaxXmpCuts)
            return refuse("a property left out is unreadable");
        // Texts that are too long are shortened here, as notes and the end's detail are, and do
        // not fail the answer.
        answer.leftOut.emplace_back(first.substr(0, kMaxXmpNoteBytes), second.substr(0, kMaxXmpNoteBytes));
        return true;
    case frames::Cut: {
        PropertyCut cut;
        if (first.empty() || !readCut(second, cut) || answer.cuts.size() >= kMaxXmpCuts)
            return refuse("a cut is unreadable");
        answer.cuts[std::string(first)] = cut;
        return true;
    }
    case frames::MoreCuts: {
        std::uint64_t more = 0;
        std::string_view text = first;
        // No tree within the bounds holds more properties to cut.
        if (!readNumber(text, more) || !text.empty() || more == 0 || more > kMaxXmpProperties ||
            !second.empty() || answer.moreCuts != 0)
            return refuse("a count of cuts is unreadable");
        answer.moreCuts = more;
        return true;
    }
    case frames::Note:
        if (answer.notes.size() >= kMaxXmpNotes)
            return refuse("it holds too many notes");
        answer.notes.emplace_back(first.substr(0, kMaxXmpNoteBytes));
        return true;
    case frames::DiskError: {
        std::uint64_t error = 0;
        std::string_view text = first;
        if (!readNumber(text, error) || !text.empty() || error == 0 || error > 4095 || answer.diskError != 0)
            return refuse("a disk's error is unreadable");
        answer.diskError = int(error);
        return true;
    }
    case frames::End:
        // Works because the error's frame has to come before the end: anything after the end is
        // refused.
        if (answer.diskError != 0 && first != frames::kNotWritten)
            return refuse("a write that the disk refused ends as written");
        if (first != frames::kOk && first != frames::kUnreadable && first != frames::kBeyond &&
            first != frames::kNotWritten)
            return refuse("its end is unreadable");
        answer.status = first;
        answer.detail = second.substr(0, kMaxXmpNoteBytes);
        _ended = true;
        return true;
    default:
        return refuse("it holds a frame of an unknown kind");
    }
}

// The pieces may be cut anywhere, even inside the head or a length. Once false, it stays false for
// all later calls; true means only that nothing is wrong so far, and finish() tells whether the
// answer is whole.
bool XmpAnswerReader::feed(std::string_view bytes)
{
    if (!_error.empty())
        return false;
    if (bytes.empty())
        return true;
    // Counted before anything is stored, head included, so the bound holds for the sum of all
    // pieces.
    _total += bytes.size();
    if (_total > kMaxXmpAnswerBytes)
        return refuse("it is longer than " + std::to_string(kMaxXmpAnswerBytes >> 20) + " MB");
    if (!_headRead) {
        const std::size_t want = frames::kHead.size() - _pending.size();
        _pending.append(bytes.substr(0, want));
        bytes.remove_prefix(std::min(want, bytes.size()));
        // A head that has come in part is compared as far as it goes, so a wrong first byte is
        // refused without waiting for the rest.
        if (_pending.size() < frames::kHead.size())
            return frames::kHead.substr(0, _pending.size()) == _pending
                       ? true
                       : refuse("it does not begin as an answer");
        if (_pending != frames::kHead)
            return refuse("it does not begin as an answer");
        _headRead = true;
        _pending.clear();
    }
    // Whole frames straight from the bytes given; only a frame cut by their end waits in `_pending`.
    while (!bytes.empty()) {
        // Checked before the bytes are looked at, so even the start of a frame after the end is
        // refused and not left waiting.
        if (_ended)
            return refuse("it goes on after its end");
        std::size_t size = 0;
        std::ptrdiff_t missing = 0;
        if (!_pending.empty()) {
            // frameNeeds() stands first in the condition so that `missing` is fresh when the last
            // append empties `bytes`; the other way round, a frame completed by the last byte
            // given would be left in `_pending`. Taking just the missing bytes keeps the next
            // frame's out of it.
            while ((missing = frameNeeds(_pending, size)) > 0 && !bytes.empty()) {
                const std::size_t n = std::min(std::size_t(missing), bytes.size());
                _pending.append(bytes.substr(0, n));
                bytes.remove_prefix(n);
            }
            if (missing < 0)
                return refuse("a frame is cut off or too long");
            if (missing > 0)
                return true;
            // Moved into a local because the two views point into it while take() runs, and
            // refuse() may replace `_pending` meanwhile.
            const std::string frame = std::move(_pending);
            _pending = std::string();
            std::string_view first, second;
            fieldsOf(frame, first, second);
            if (!take(frame[0], first, second))
                return false;
            continue;
        }
        missing = frameNeeds(bytes, size);
        if (missing < 0)
            return refuse("a frame is cut off or too long");
        if (missing > 0) {
            _pending.assign(bytes);
            return true;
        }
        std::string_view first, second;
        fieldsOf(bytes.substr(0, size), first, second);
        if (!take(bytes[0], first, second))
            return false;
        bytes.remove_prefix(size);
    }
    return true;
}

// To be called once after the last feed(). `answer` is emptied first, so a failure leaves nothing
// of a partial answer in it; `error` is set only on failure. The contents are moved out, so a
// second call after a success would give an empty answer.
bool XmpAnswerReader::finish(XmpAnswer& answer, std::string& error)
{
    answer = XmpAnswer();
    if (_error.empty() && !_ended)
        _error = !_headRead         ? "it does not begin as an answer"
                 : _pending.empty() ? "it has no end"
                                    : "a frame is cut off or too long";
    if (!_error.empty()) {
        error = _error;
        return false;
    }
    answer = std::move(_answer);
    _answer = XmpAnswer();
    // Done before the caller can hold views into the properties, as it may move their last block.
    answer.properties.shrink();
    return true;
}

bool decodeXmpAnswer(std::string_view bytes, XmpAnswer& answer, std::string& error)
{
    XmpAnswerReader reader;
    // The result can be ignored: the reader keeps the reason, and finish() reports it.
    reader.feed(bytes);
    return reader.finish(answer, error);
}

} // namespace oru::metadata

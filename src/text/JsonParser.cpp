/*
 * Holds a JSON tree with its compact writer, and a recursive reader that turns text into events.
 * The step method finds the next token, readValue chooses a reader by it, and readMembers and
 * readItems call readValue again for nested values. Each reader leaves the position on the last
 * character of what it consumed, because step moves on by one before it looks. A container is
 * reported before its contents, and the id the handler answers becomes their parent. The tree
 * builder uses node addresses as those ids, so events append straight into the target.
 */
#include "text/JsonParser.h"

#include "text/Encode.h"
#include "text/Utf.h"

#include <cstdio>

namespace oru::text {

// --- JsonNode --------------------------------------------------------------------------------------

JsonNode::JsonNode() = default;

JsonNode::JsonNode(const char* text) : _kind(String), _text(text) {}

JsonNode::JsonNode(Kind kind, const FastString& text) : _kind(kind), _text(text) {}

// Entry holds a JsonNode by value and is complete only after the class body, so the members that
// copy or destroy the vector are defined outside it. A copy takes the whole subtree with it.
JsonNode::JsonNode(const JsonNode& other) = default;

JsonNode& JsonNode::operator=(const JsonNode& other) = default;

JsonNode::~JsonNode() = default;

bool JsonNode::isTrue() const
{
    // The text decides, letter for letter: a Boolean node holding anything but "true" counts as
    // false, and print writes it as false.
    return _kind == Boolean && _text == "true";
}

void JsonNode::reserveMembers(size_t capacity)
{
    if (capacity > _members.capacity())
        _members.reserve(capacity);
}

// Does not look for an existing key. The parser's events come in here, so {"a":1,"a":2} gives two
// members, and find then answers the first, 1.
JsonNode& JsonNode::append(const FastString& key, const JsonNode& value)
{
    // Room for 16 members at first, then doubling: a large object is copied only a few times.
    if (_members.size() == _members.capacity())
        reserveMembers(_members.empty() ? 16 : _members.capacity() * 2);
    _members.push_back(Entry{key, value});
    // The reference holds until this vector reallocates, which a later append to the same node can
    // cause.
    return _members.back().value;
}

// A linear search in insertion order; the first match wins. The pointer is valid only while the
// member list stays unchanged.
const JsonNode::Entry* JsonNode::find(const FastString& key) const
{
    for (const Entry& e : _members)
        if (e.key == key)
            return &e;
    return nullptr;
}

JsonNode& JsonNode::setMember(const FastString& key, const JsonNode& value)
{
    if (_kind != Object)
        throw JsonParserException("Cannot set value in non-object node");
    if (const Entry* existing = find(key)) {
        JsonNode& slot = const_cast<Entry*>(existing)->value;
        // Assigning in place keeps the member's position, so the printed order does not change.
        slot = value;
        return slot;
    }
    return append(key, value);
}

JsonNode& JsonNode::addItem(const JsonNode& value)
{
    if (_kind != Array)
        throw JsonParserException("Cannot add value to non-array node");
    // Items share the member list with objects and are stored under an empty key, which print
    // leaves out for arrays.
    return append(FastString(), value);
}

const JsonNode& JsonNode::member(const FastString& key) const
{
    if (const Entry* e = find(key))
        return e->value;
    throw JsonParserException("object has no key \"" + key.toStdString() + "\"");
}

JsonNode& JsonNode::member(const FastString& key)
{
    // Adding const selects the other overload, so lookup and error text exist once. Casting it
    // away again is allowed because this node is not const here.
    return const_cast<JsonNode&>(static_cast<const JsonNode&>(*this).member(key));
}

bool JsonNode::hasMember(const FastString& key) const
{
    return find(key) != nullptr;
}

size_t JsonNode::memberCount() const
{
    return _members.size();
}

const FastString& JsonNode::memberKey(size_t index) const
{
    // The checked at() throws std::out_of_range for an index not below memberCount().
    return _members.at(index).key;
}

const JsonNode& JsonNode::memberValue(size_t index) const
{
    return _members.at(index).value;
}

namespace {

// Quotes, backslashes and control characters are escaped; everything else goes out as stored.
void printString(std::string& out, const FastString& text)
{
    out += '"';
    for (uint64_t i = 0; i < text.length(); ++i) {
        // Unsigned, so that UTF-8 bytes from 0x80 up do not turn negative and fall into the
        // control character branch below.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char esc[8];
                std::snprintf(esc, sizeof esc, "\\u%04x", c);
                out += esc;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += '"';
}

} // namespace

// Appends to one shared string while it recurses, so nested values need no strings of their own.
// The recursion is as deep as the tree.
void JsonNode::print(std::string& out) const
{
    switch (_kind) {
    case Object:
        out += '{';
        for (size_t i = 0; i < _members.size(); ++i) {
            if (i)
                out += ',';
            printString(out, _members[i].key);
            out += ':';
            _members[i].value.print(out);
        }
        out += '}';
        break;
    case Array:
        out += '[';
        for (size_t i = 0; i < _members.size(); ++i) {
            if (i)
                out += ',';
            _members[i].value.print(out);
        }
        out += ']';
        break;
    case String: printString(out, _text); break;
    // The stored characters go out unquoted and unchanged, so a number keeps the exact spelling it
    // was read or built with.
    case Number: out.append(_text.data(), _text.length()); break;
    case Boolean: out += isTrue() ? "true" : "false"; break;
    case Null: out += "null"; break;
    default: out += "INVALID"; break;
    }
}

FastString JsonNode::toString() const
{
    std::string out;
    print(out);
    return FastString(out);
}

// --- JsonParser ------------------------------------------------------------------------------------

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

// On entry the position is on the last character of the previous token, on return on the first of
// the next one. Running out of text gives Bad, which the callers turn into their own error.
void JsonParser::step()
{
    ++_position;
    while (inside(_position) && isBlank(at(_position)))
        ++_position;
    if (!inside(_position)) {
        _token = Bad;
        return;
    }
    const char c = at(_position);
    switch (c) {
    case '{': _token = ObjectBegin; break;
    case '}': _token = ObjectEnd; break;
    case '[': _token = ArrayBegin; break;
    case ']': _token = ArrayEnd; break;
    case ':': _token = Colon; break;
    case ',': _token = Comma; break;
    case '"': _token = Quote; break;
    // One letter is enough to choose the token; expectLiteral checks the rest of the word.
    case 'f': _token = False; break;
    case 'n': _token = Null; break;
    case 't': _token = True; break;
    default: _token = (c == '-' || isDigit(c)) ? NumberStart : Bad; break;
    }
}

int64_t JsonParser::report(int64_t parent, JsonNode::Kind kind, const FastString& name, const FastString& value)
{
    // Without a handler the text is still checked in full, and containers get the id 0.
    if (!_handler)
        return 0;
    JsonEvent event;
    event.parent = parent;
    event.kind = kind;
    event.name = name;
    event.value = value;
    return _handler(event);
}

void JsonParser::parse(const FastString& text, Handler handler)
{
    _handler = std::move(handler);
    _text = text;
    // One before the text, since step increments first.
    _position = -1;
    try {
        step();
        readValue(0, FastString());
    } catch (...) {
        // The handler may hold references to the caller's objects, as the tree builder does, so it
        // is dropped on failure as well as on success.
        _handler = nullptr;
        throw;
    }
    _handler = nullptr;
}

// Expects _token to describe the value's first character. For a container, the report call runs
// first as the argument, so the handler has answered the id before any content is read.
void JsonParser::readValue(int64_t parent, const FastString& name)
{
    switch (_token) {
    case ObjectBegin: readMembers(report(parent, JsonNode::Object, name, FastString())); break;
    case ArrayBegin: readItems(report(parent, JsonNode::Array, name, FastString())); break;
    case Quote: {
        const FastString s = readString();
        report(parent, JsonNode::String, name, s);
        break;
    }
    case NumberStart: {
        const FastString n = readNumber();
        report(parent, JsonNode::Number, name, n);
        break;
    }
    case True:
        expectLiteral("true");
        report(parent, JsonNode::Boolean, name, "true");
        break;
    case False:
        expectLiteral("false");
        report(parent, JsonNode::Boolean, name, "false");
        break;
    case Null:
        expectLiteral("null");
        report(parent, JsonNode::Null, name, FastString());
        break;
    default: throw JsonParserException("invalid token");
    }
}

void JsonParser::expectLiteral(const char* word)
{
    const int64_t n = static_cast<int64_t>(std::char_traits<char>::length(word));
    // Checked before comparing, so a text that ends early is told apart from a wrong word: "tru"
    // has 3 characters left where 4 are needed.
    if (static_cast<int64_t>(_text.length()) - _position < n)
        throw JsonParserException("invalid termination");
    for (int64_t i = 0; i < n; ++i)
        if (at(_position + i) != word[i])
            throw JsonParserException(std::string(word) + " expected");
    // Stops on the word's last letter: "true" starting at 5 leaves the position at 8, and the next
    // step looks at 9.
    _position += n - 1;
}

// Entered on the opening brace and left on the closing one. For {"a":1} the steps stop at the
// quote, the colon, the 1 and the closing brace.
void JsonParser::readMembers(int64_t id)
{
    step();
    if (_token == ObjectEnd)
        return;
    while (_token == Quote) {
        const FastString key = readString();
        step();
        if (_token != Colon)
            throw JsonParserException("pair separator expected");
        step();
        readValue(id, key);
        step();
        if (_token == Comma) {
            // The loop condition now demands another key, so a comma directly before the closing
            // brace ends in the exception below.
            step();
            continue;
        }
        if (_token != ObjectEnd)
            throw JsonParserException("object termination expected");
        return;
    }
    throw JsonParserException("string or object termination expected");
}

void JsonParser::readItems(int64_t id)
{
    step();
    if (_token == ArrayEnd)
        return;
    for (;;) {
        // After a comma this must find a value: in [1,] it meets the closing bracket and throws
        // "invalid token".
        readValue(id, FastString());
        step();
        if (_token != Comma)
            break;
        step();
    }
    if (_token != ArrayEnd)
        throw JsonParserException("array termination expected");
}

// Starts on the opening quote and ends with the position on the closing one. Bytes other than
// quote and backslash are copied as they are, raw control characters included.
FastString JsonParser::readString()
{
    std::string out;
    for (int64_t i = _position + 1;; ++i) {
        if (!inside(i))
            throw JsonParserException("unterminated string");
        const char c = at(i);
        if (c == '"') {
            _position = i;
            return FastString(out);
        }
        if (c != '\\') {
            out += c;
            continue;
        }
        ++i;
        if (!inside(i))
            throw JsonParserException("invalid escaped character");
        switch (at(i)) {
        case '"': out += '"'; break;
        case '/': out += '/'; break;
        case '\\': out += '\\'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
            uint32_t cp = 0;
            for (int k = 1; k <= 4; ++k) {
                const int h = hexDigitValue(at(i + k));
                if (h < 0 || !inside(i + k))
                    throw JsonParserException("invalid \\u### sequence");
                cp = cp * 16 + static_cast<uint32_t>(h);
            }
            // Each escape on its own: halves of a surrogate pair are written as they come.
            char bytes[3];
            out.append(bytes, encodeUtf8(cp, bytes));
            // Moves to the last hex digit; the loop's own increment goes past it.
            i += 4;
            break;
        }
        default: throw JsonParserException("invalid escaped character");
        }
    }
}

// Collects the number's characters without converting them. Past the end at() gives a zero
// character, which is no digit, so the digit loops also stop there. For "-12.5e3" p ends at 7 and
// the position is set to 6, on the final 3.
FastString JsonParser::readNumber()
{
    std::string n;
    int64_t p = _position;
    if (at(p) == '-') {
        if (!isDigit(at(p + 1)) || !inside(p + 1))
            throw JsonParserException("negative number expected");
        n += '-';
        ++p;
    }
    bool fraction = false;
    if (at(p) == '0') {
        n += '0';
        _position = p;
        // Looks ahead one token, as a leading zero may be followed only by a fraction or by the
        // end of the value. "[007]" therefore fails at the second zero.
        step();
        if (_token == Comma || _token == ArrayEnd || _token == ObjectEnd) {
            // The next step finds that token again.
            _position = p;
            return FastString(n);
        }
        if (at(_position) != '.')
            throw JsonParserException("invalid leading zero");
        p = _position;
        fraction = true;
    } else {
        while (isDigit(at(p))) {
            n += at(p);
            ++p;
        }
        fraction = at(p) == '.';
        if (!fraction) {
            _position = p - 1;
            return FastString(n);
        }
    }
    // At the '.': digits, then an optional exponent.
    n += '.';
    ++p;
    if (!isDigit(at(p)))
        throw JsonParserException("invalid number format (mantissa expected)");
    while (isDigit(at(p)))
        n += at(p++);
    if (at(p) == 'e' || at(p) == 'E') {
        n += at(p++);
        if (at(p) == '+' || at(p) == '-')
            n += at(p++);
        if (!isDigit(at(p)))
            throw JsonParserException("invalid exponent");
        while (isDigit(at(p)))
            n += at(p++);
    }
    _position = p - 1;
    return FastString(n);
}

// --- Tree builder ----------------------------------------------------------------------------------

struct JsonTreeBuilder
{
    // Held by reference, so copies of the builder, such as the one inside the handler, all fill
    // the same node.
    JsonNode& target;

    int64_t operator()(const JsonEvent& e) const
    {
        // Only the top value has parent 0; a node's address is never 0, so nested values cannot be
        // mistaken for it.
        if (e.parent == 0) {
            target._kind = e.kind;
            target._text = e.value;
            return reinterpret_cast<int64_t>(&target);
        }
        // Ids are node addresses; a container's id is used only before its next sibling is added.
        auto* parent = reinterpret_cast<JsonNode*>(e.parent);
        JsonNode& child = parent->append(e.name, JsonNode(e.kind, e.value));
        return reinterpret_cast<int64_t>(&child);
    }
};

// If the parser throws, the target keeps the nodes added up to that point.
void parseJson(const FastString& text, JsonNode& target)
{
    JsonParser parser;
    parser.parse(text, JsonTreeBuilder{target});
}

} // namespace oru::text

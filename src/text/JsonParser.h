#pragma once

// A small JSON library: a tree of values, a compact writer, and an event reader that reports every
// value to a handler, with a tree builder on top.

#include "exception/Exception.h"
#include "text/FastString.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace oru::text {

class JsonParserException : public CloneableException<JsonParserException>
{
public:
    explicit JsonParserException(const FastString& message) : CloneableException<JsonParserException>(message.toStdString()) {}
    explicit JsonParserException(const std::string& message) : CloneableException<JsonParserException>(message) {}
    explicit JsonParserException(const char* message) : CloneableException<JsonParserException>(std::string(message)) {}
};

class JsonNode
{
public:
    enum Kind { Object = 0, Array = 1, String = 2, Number = 3, Boolean = 4, Null = 5, Invalid = 6 };

    struct Entry;

    // An empty object.
    JsonNode();
    // A string node.
    JsonNode(const char* text);
    // A node of any kind; numbers keep their characters as given.
    JsonNode(Kind kind, const FastString& text = FastString());
    JsonNode(const JsonNode& other);
    JsonNode& operator=(const JsonNode& other);
    ~JsonNode();

    static JsonNode array() { return JsonNode(Array); }
    static JsonNode number(const FastString& digits) { return JsonNode(Number, digits); }
    static JsonNode boolean(bool value) { return JsonNode(Boolean, value ? "true" : "false"); }
    static JsonNode null() { return JsonNode(Null); }

    Kind kind() const { return _kind; }
    FastString text() const { return _text; }
    bool isTrue() const;

    // Objects only: a key that is present already gets the new value in its place.
    JsonNode& setMember(const FastString& key, const JsonNode& value);
    // Arrays only.
    JsonNode& addItem(const JsonNode& value);
    // Throws "object has no key \"<key>\"".
    JsonNode& member(const FastString& key);
    const JsonNode& member(const FastString& key) const;
    bool hasMember(const FastString& key) const;
    void reserveMembers(size_t capacity);

    size_t memberCount() const;
    const FastString& memberKey(size_t index) const;
    const JsonNode& memberValue(size_t index) const;

    // Compact JSON; texts and keys are escaped so the output always reads back.
    FastString toString() const;

private:
    friend struct JsonTreeBuilder;
    JsonNode& append(const FastString& key, const JsonNode& value);
    void print(std::string& out) const;
    const Entry* find(const FastString& key) const;

    Kind _kind = Object;
    FastString _text;
    std::vector<Entry> _members;
};

struct JsonNode::Entry
{
    FastString key;
    JsonNode value;
};

struct JsonEvent
{
    int64_t parent = 0;           // id the handler gave for the enclosing container; 0 for the top value
    JsonNode::Kind kind = JsonNode::Invalid;
    FastString name;              // the member's key inside an object, otherwise empty
    FastString value;             // the text of a string, number or boolean
};

class JsonParser
{
public:
    // Answers an id for the value; containers pass it on as the parent of their contents.
    using Handler = std::function<int64_t(const JsonEvent&)>;

    // Reads the top value of the text; what follows it is not looked at.
    void parse(const FastString& text, Handler handler);

private:
    enum Token { ObjectBegin, ObjectEnd, ArrayBegin, ArrayEnd, Colon, Comma, Quote, False, Null, True, NumberStart, Bad };

    void step();
    void readValue(int64_t parent, const FastString& name);
    void readMembers(int64_t id);
    void readItems(int64_t id);
    FastString readString();
    FastString readNumber();
    void expectLiteral(const char* word);
    int64_t report(int64_t parent, JsonNode::Kind kind, const FastString& name, const FastString& value);
    char at(int64_t i) const { return i >= 0 && uint64_t(i) < _text.length() ? _text[uint64_t(i)] : '\0'; }
    bool inside(int64_t i) const { return i >= 0 && uint64_t(i) < _text.length(); }

    int64_t _position = -1;
    Token _token = Bad;
    FastString _text;
    Handler _handler;
};

// Fills the target with the tree of the text.
void parseJson(const FastString& text, JsonNode& target);

} // namespace oru::text

#pragma once

// Shared XML documents over an in-place parser. Every node and attribute handle keeps its document
// alive; handles are small values. Loading never throws (a failure gives an empty document and an
// ERROR record); saving goes through a twin of its own that replaces the file in one step, and waits
// for no other program. A "<path>.tmp" that an older version saved through and left is read once, as
// the file, when the file itself is missing, and removed otherwise.

#include "text/FastString.h"
#include "util/SharedPtr.h"
#include "xml/XmlException.h"

namespace rapidxml {
template <class Ch>
class xml_node;
template <class Ch>
class xml_attribute;
} // namespace rapidxml

namespace oru::xml {

struct XmlBody;
class AttributeIterator;

class XmlDocument
{
public:
    class NodeIterator;
    using AttributeIterator = xml::AttributeIterator;

    // Empty: the result of a failed parse or load.
    XmlDocument() = default;
    // A new document with one root element of that name.
    explicit XmlDocument(const text::FastString& rootName);

    static XmlDocument fromString(const text::FastString& text);
    static XmlDocument load(const text::FastString& path, bool lock);
    // Throws XmlException "Unable to write xml file" + path after three failed attempts. Every save
    // goes through a twin, whatever `temporaryFile` says: a direct write would cut the old file short
    // on a full disk.
    void save(const text::FastString& path, bool lock, bool temporaryFile) const;

    bool empty() const { return !_body; }
    text::FastString toString() const;
    NodeIterator root() const;

private:
    explicit XmlDocument(util::SharedPtr<XmlBody> body) : _body(std::move(body)) {}
    static XmlDocument parse(const char* text, uint64_t length);

    util::SharedPtr<XmlBody> _body;
};

class XmlDocument::NodeIterator
{
public:
    NodeIterator() = default;
    NodeIterator(rapidxml::xml_node<char>* node, util::SharedPtr<XmlBody> document);

    bool valid() const { return _node && _document; }
    text::FastString name() const;
    text::FastString value() const;
    void setValue(const text::FastString& value);

    AttributeIterator firstAttribute() const;
    AttributeIterator attribute(const text::FastString& name) const;
    // Throws "Required xml attribute '<name>' not found".
    AttributeIterator requiredAttribute(const text::FastString& name) const;
    AttributeIterator addAttribute(const text::FastString& name, const text::FastString& value);
    AttributeIterator addAttribute(const text::FastString& name, const char* value);
    AttributeIterator addAttribute(const text::FastString& name, int value);
    AttributeIterator addAttribute(const text::FastString& name, double value);
    AttributeIterator removeAttribute(const AttributeIterator& attribute);

    NodeIterator firstChild() const;
    NodeIterator addChild(const text::FastString& name);
    NodeIterator removeChild(const NodeIterator& child);
    NodeIterator parent() const;

    NodeIterator& operator++();
    NodeIterator operator++(int);
    NodeIterator& operator--();
    NodeIterator operator--(int);

    text::FastString toString() const;

    bool operator==(const NodeIterator& other) const { return _node == other._node && _document == other._document; }
    bool operator!=(const NodeIterator& other) const { return !(*this == other); }

private:
    friend class xml::AttributeIterator;
    void check() const;
    char* copyText(const text::FastString& text) const;

    rapidxml::xml_node<char>* _node = nullptr;
    util::SharedPtr<XmlBody> _document;
};

class AttributeIterator
{
public:
    AttributeIterator() = default;
    AttributeIterator(util::SharedPtr<XmlBody> document, rapidxml::xml_node<char>* element,
                      rapidxml::xml_attribute<char>* attribute);

    bool valid() const { return _attribute != nullptr; }
    text::FastString name() const;
    text::FastString value() const;
    void setValue(const text::FastString& value);

    // Throw "Cannot convert to int/long/double" for a value that is not a number.
    int toInt() const;
    long toLong() const;
    double toDouble() const;

    AttributeIterator& operator++();
    AttributeIterator operator++(int);
    XmlDocument::NodeIterator node() const;

    bool operator==(const AttributeIterator& other) const { return _attribute == other._attribute; }
    bool operator!=(const AttributeIterator& other) const { return !(*this == other); }

private:
    friend class XmlDocument::NodeIterator;
    void check() const;

    util::SharedPtr<XmlBody> _document;
    rapidxml::xml_node<char>* _element = nullptr;
    rapidxml::xml_attribute<char>* _attribute = nullptr;
};

} // namespace oru::xml

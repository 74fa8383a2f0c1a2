/*
 * Reads, edits and prints XML trees held by RapidXML. Loading runs from an optional file lock
 * through a size-checked read to parse, which bounds the nesting and copies the text before the
 * in-place parser sees it; failures on that path are logged and yield a default-made document,
 * whereas a failed save or the use of an invalid iterator throws. Iterators share ownership of the
 * body that holds the tree, so nodes stay alive while one still points at them. Edits copy their
 * text into the document's memory pool, because nodes keep bare pointers.
 */
#include "xml/XmlDocument.h"

#include "assert/Assert.h"
#include "debug/Log.h"
#include "filesystem/FSException.h"
#include "filesystem/FSLocker.h"
#include "filesystem/FSOperations.h"
#include "filesystem/RandomAccessFile.h"
#include "filesystem/SaveTarget.h"
#include "text/Format.h"

#include <rapidxml/rapidxml.hpp>
#include <rapidxml/rapidxml_print.hpp>

#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <locale.h>
#include <memory>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace oru::xml {

using text::FastString;
using util::SharedPtr;

using Node = rapidxml::xml_node<char>;
using Attribute = rapidxml::xml_attribute<char>;

// Owns both the RapidXML document and the text it was parsed from. A document built from scratch
// has a null source, which delete[] accepts.
struct XmlBody
{
    XmlBody(rapidxml::xml_document<char>* d, char* s) : document(d), source(s) {}
    ~XmlBody()
    {
        delete document;
        delete[] source;
    }
    XmlBody(const XmlBody&) = delete;
    XmlBody& operator=(const XmlBody&) = delete;

    rapidxml::xml_document<char>* document;
    char* source; // parsed in place: names and values of parsed nodes point into it
    // Weak because a shared pointer to itself would form a cycle and the body would never be
    // freed. root() locks it to give iterators their share of the ownership.
    util::WeakPtr<XmlBody> self;
};

namespace {

// Outside files (imported presets, recorded states) are bounded before the recursive parser sees them.
constexpr uint64_t kMaxSize = 64ull << 20;
// Parsed text may nest exactly 256 levels; 257 is refused. The printer below also recurses once
// per level.
constexpr int kMaxDepth = 256;

// Takes over both pointers. The self reference can be set only after a shared pointer owns the
// body, so bodies have to be made here and not with a plain new.
SharedPtr<XmlBody> makeBody(rapidxml::xml_document<char>* document, char* source)
{
    SharedPtr<XmlBody> body(new XmlBody(document, source));
    body->self = body;
    return body;
}

// Goes by the length RapidXML stores, not by a terminator. With size 0 the pointer is not used at
// all.
FastString textOf(const char* text, size_t size)
{
    return size ? FastString(text, size) : FastString();
}

// Returns the position just after the marker, or end if it does not occur, so an unclosed comment
// or tag finishes the caller's scan instead of looping.
const char* skipPast(const char* p, const char* end, const char* marker)
{
    const size_t n = std::strlen(marker);
    // The bound keeps the comparison inside the text: with a three-character marker the last
    // position tried is end - 3.
    for (; p + n <= end; ++p)
        if (std::memcmp(p, marker, n) == 0)
            return p + n;
    return end;
}

// Deepest element nesting of the text, read the way the parser reads tags. Texts the parser would
// refuse may be measured loosely; they fail in the parser anyway.
int nestingDepth(const char* p, const char* end)
{
    int depth = 0;
    int deepest = 0;
    while (p < end) {
        if (*p != '<') {
            ++p;
            continue;
        }
        // Each longer comparison below first checks left, so nothing is read beyond end. Comments
        // and CDATA must be recognised before the general '!' case, which would stop a comment at
        // its first '>' and then count any tags left inside it as elements.
        const size_t left = static_cast<size_t>(end - p);
        if (left >= 2 && p[1] == '?') {
            p = skipPast(p + 2, end, "?>");
        } else if (left >= 4 && std::memcmp(p, "<!--", 4) == 0) {
            p = skipPast(p + 4, end, "-->");
        } else if (left >= 9 && std::memcmp(p, "<![CDATA[", 9) == 0) {
            p = skipPast(p + 9, end, "]]>");
        } else if (left >= 2 && p[1] == '!') {
            // A DOCTYPE can carry declarations in square brackets, each with its own '>'. Those
            // are met while brackets is 1 and passed over; the '>' after the closing bracket, at
            // 0, ends the construct.
            int brackets = 0;
            for (p += 2; p < end; ++p) {
                if (*p == '[')
                    ++brackets;
                else if (*p == ']')
                    --brackets;
                else if (*p == '>' && brackets <= 0)
                    break;
            }
            if (p < end)
                ++p;
        } else if (left >= 2 && p[1] == '/') {
            --depth;
            p = skipPast(p + 2, end, ">");
        } else {
            // Counted before the rest of the tag is read, so an empty element is a level too: an
            // element holding one empty child gives a deepest value of 2, and the child's closing
            // slash then takes depth back to 1.
            ++depth;
            deepest = std::max(deepest, depth);
            // A '>' inside a quoted attribute value does not end the tag, and a quote of the other
            // kind does not end the value.
            char quote = 0;
            for (++p; p < end; ++p) {
                if (quote) {
                    if (*p == quote)
                        quote = 0;
                } else if (*p == '"' || *p == '\'') {
                    quote = *p;
                } else if (*p == '>') {
                    // p has already moved past the '<', so p[-1] is still inside the text.
                    if (p[-1] == '/')
                        --depth;
                    ++p;
                    break;
                }
            }
        }
    }
    return deepest;
}

void logParseError()
{
    ORU_LOG(debug::LogError, "Error parsing data");
}

// The printer of the XML library with one difference: control characters go out as character
// references. Raw, a NUL would end the text for the parser on the next read and line ends inside
// attribute values are not kept by other readers, so neither would read back as it was written.
void putText(std::string& out, const char* text, size_t size, char keptQuote, bool attribute)
{
    for (size_t i = 0; i < size; ++i) {
        const char c = text[i];
        const auto byte = static_cast<unsigned char>(c);
        // The quote kind that does not delimit the value may stay as it is. Element text passes 0
        // for "keep neither"; without the second test a NUL byte in the text would match that 0
        // and go out raw.
        if (c == keptQuote && c != 0) {
            out += c;
            continue;
        }
        switch (c) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '\'': out += "&apos;"; break;
        case '"': out += "&quot;"; break;
        case '&': out += "&amp;"; break;
        default:
            // Compared as an unsigned byte: where char is signed, a UTF-8 byte such as 0xC3 would
            // be negative and pass for a control character. A newline in an attribute becomes a
            // reference to character 10, while in element text it stays a newline.
            if (byte < 0x20 && (attribute || (c != '\t' && c != '\n' && c != '\r'))) {
                out += "&#";
                out += std::to_string(byte);
                out += ';';
            } else {
                out += c;
            }
        }
    }
}

void putIndent(std::string& out, int indent)
{
    out.append(static_cast<size_t>(indent), '\t');
}

// Declared ahead because printNode, printElement and printChildren call each other in a circle.
void printNode(std::string& out, const Node* node, int indent);

void printChildren(std::string& out, const Node* node, int indent)
{
    for (const Node* child = node->first_node(); child; child = child->next_sibling())
        printNode(out, child, indent);
}

void printAttributes(std::string& out, const Node* node)
{
    for (const Attribute* a = node->first_attribute(); a; a = a->next_attribute()) {
        if (!a->name() || !a->value())
            continue;
        out += ' ';
        out.append(a->name(), a->name_size());
        out += '=';
        // Double quotes delimit the value unless it contains one; then single quotes do. A value
        // with both kinds keeps its double quotes raw and has its single quotes escaped, so the
        // delimiter cannot appear inside.
        const bool hasDoubleQuote = std::memchr(a->value(), '"', a->value_size()) != nullptr;
        const char quote = hasDoubleQuote ? '\'' : '"';
        out += quote;
        putText(out, a->value(), a->value_size(), hasDoubleQuote ? '"' : '\'', true);
        out += quote;
    }
}

void printElement(std::string& out, const Node* node, int indent)
{
    putIndent(out, indent);
    out += '<';
    out.append(node->name(), node->name_size());
    printAttributes(out, node);
    const Node* child = node->first_node();
    // With no text and no children the element closes itself and needs no end tag.
    if (node->value_size() == 0 && !child) {
        out += "/>";
        return;
    }
    out += '>';
    if (!child) {
        putText(out, node->value(), node->value_size(), 0, false);
    } else if (!child->next_sibling() && child->type() == rapidxml::node_data) {
        // A lone text child stays on the same line as its tags: a line break and tabs around it
        // would be read back as part of the text.
        putText(out, child->value(), child->value_size(), 0, false);
    } else {
        out += '\n';
        printChildren(out, node, indent + 1);
        putIndent(out, indent);
    }
    out += "</";
    out.append(node->name(), node->name_size());
    out += '>';
}

void printNode(std::string& out, const Node* node, int indent)
{
    switch (node->type()) {
    // The document node has no tag of its own, so its children keep the same indent.
    case rapidxml::node_document: printChildren(out, node, indent); break;
    case rapidxml::node_element: printElement(out, node, indent); break;
    case rapidxml::node_data:
        putIndent(out, indent);
        putText(out, node->value(), node->value_size(), 0, false);
        break;
    case rapidxml::node_cdata:
        putIndent(out, indent);
        out += "<![CDATA[";
        // Not escaped, because a reader takes the characters inside a CDATA section literally and
        // would not turn an entity back.
        out.append(node->value(), node->value_size());
        out += "]]>";
        break;
    default: {
        // Declarations, comments and the like are never made by this layer's parse or API.
        std::string other;
        // RapidXML's own indenting and line breaks are switched off, since the indent and the
        // final newline are added here.
        rapidxml::print(std::back_inserter(other), *node, rapidxml::print_no_indenting);
        putIndent(out, indent);
        out += other;
        break;
    }
    }
    // Ends the document node as well as the nodes in it, so the text of a whole document closes
    // with two newlines and that of a single element with one.
    out += '\n';
}

// Tells a zero that was really written from the 0 a failed conversion returns. Whole spellings are
// compared, so "0.00" does not match "0.0".
bool isNumberZeroText(const char* v, std::initializer_list<const char*> accepted)
{
    for (const char* a : accepted)
        if (std::strcmp(v, a) == 0)
            return true;
    return false;
}

// Numbers in XML use a decimal point whatever locale the process has set; under a decimal-comma
// locale plain strtod would read "1.5" as 1. Made on the first call and kept for the life of the
// process.
locale_t cLocale()
{
    static const locale_t loc = ::newlocale(LC_ALL_MASK, "C", locale_t(0));
    return loc;
}

// The name older versions saved through ("<path>.tmp"): such a twin that one of them left is taken for
// the file when the file is missing (its save was killed between removing the file and renaming the
// twin) and removed otherwise (its save was killed while writing it). Only this user's regular file
// counts; an older version that is saving the file right now only loses its rename, which it tries
// again.
std::string oldVersionTwin(const FastString& path)
{
    return path.toStdString() + ".tmp";
}

// lstat judges a symbolic link as the link itself, so a link is refused even if it leads to a
// regular file of this user. A missing path gives false.
bool isOwnRegularFile(const std::string& path)
{
    struct stat st
    {
    };
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
}

// A failed unlink is ignored; the next successful open or save of the same path tries again.
void removeOldVersionTwin(const std::string& twin)
{
    if (isOwnRegularFile(twin))
        ::unlink(twin.c_str());
}

} // namespace

// --- XmlDocument -----------------------------------------------------------------------------------

XmlDocument::XmlDocument(const FastString& rootName)
{
    auto* document = new rapidxml::xml_document<char>();
    // Nodes store the pointer they are given, so the name is copied into the document's pool and
    // lives as long as the tree. With a null source, allocate_string just reserves the bytes.
    char* name = document->allocate_string(nullptr, rootName.length() + 1);
    std::memcpy(name, rootName.data(), rootName.length());
    name[rootName.length()] = '\0';
    document->append_node(document->allocate_node(rapidxml::node_element, name, nullptr, rootName.length(), 0));
    _body = makeBody(document, nullptr);
}

XmlDocument XmlDocument::parse(const char* text, uint64_t length)
{
    // The size is tested first, so an oversized text is refused without being scanned. Both tests
    // come before the copy and the parser.
    if (length > kMaxSize || nestingDepth(text, text + length) > kMaxDepth) {
        logParseError();
        return XmlDocument();
    }
    // Trailing NULs are a C string's end; one inside would end the parser's text early and hide
    // whatever follows it.
    while (length > 0 && text[length - 1] == '\0')
        --length;
    if (std::memchr(text, '\0', length)) {
        logParseError();
        return XmlDocument();
    }
    // The parser writes into its text, putting terminators after names and values and expanding
    // references in place, so it gets a copy of its own. The extra byte holds the NUL at which it
    // stops.
    char* source = new char[length + 1];
    std::memcpy(source, text, length);
    source[length] = '\0';
    auto* document = new rapidxml::xml_document<char>();
    try {
        // With parse_default, comments, declarations and DOCTYPE produce no nodes, so having them
        // before the root does not upset the count of top nodes below.
        document->parse<rapidxml::parse_default>(source);
        // Exactly one element at the top: the parser also takes a CDATA section or a second element
        // there, and a caller would then read (and write back) the wrong node or lose the rest.
        const Node* top = document->first_node();
        if (!top || top->type() != rapidxml::node_element || top->next_sibling())
            throw rapidxml::parse_error("not exactly one root element", source);
    } catch (...) {
        logParseError();
        // No body has taken over the two allocations yet, so they are freed by hand.
        delete document;
        delete[] source;
        return XmlDocument();
    }
    return XmlDocument(makeBody(document, source));
}

XmlDocument XmlDocument::fromString(const FastString& text)
{
    return parse(text.data(), text.length());
}

XmlDocument XmlDocument::load(const FastString& path, bool lock)
{
    // Declared at function level so that the lock, once taken, lasts through the twin handling and
    // the read.
    std::unique_ptr<filesystem::FSLocker::ScopedLock> guard;
    if (lock) {
        // A path that ends in a separator names a folder: the lock refuses it.
        try {
            guard.reset(new filesystem::FSLocker::ScopedLock(path, filesystem::FSLocker::Exclusive));
        } catch (const filesystem::FSException& e) {
            ORU_LOG(debug::LogError, "Cannot lock '%*': %*") % path % e.what();
            return XmlDocument();
        }
    }

    const std::string oldTwin = oldVersionTwin(path);
    filesystem::RandomAccessFileStd file;
    if (!file.open(path, filesystem::RandomAccessFileStd::ReadOnly)) {
        try {
            // Opening can fail for reasons other than absence. Just a missing file lets the twin
            // take its place; an existing file that would not open keeps its contents and goes on
            // to the second attempt.
            if (!filesystem::exists(path)) {
                if (!isOwnRegularFile(oldTwin)) {
                    ORU_LOG(debug::LogError, "Error neither '%*' nor '%*' exist") % path %
                        FastString(oldTwin);
                    return XmlDocument();
                }
                filesystem::rename(FastString(oldTwin), path);
            }
        } catch (const filesystem::FSException& e) {
            ORU_LOG(debug::LogError, "Filesystem error: '%*'") % e.what();
            return XmlDocument();
        }
        // Reached after the twin was renamed to the path, or when the file exists but the first
        // open failed.
        if (!file.open(path, filesystem::RandomAccessFileStd::ReadOnly)) {
            ORU_LOG(debug::LogError, "Couldn't open file: '%*'") % path;
            return XmlDocument();
        }
    } else {
        removeOldVersionTwin(oldTwin);
    }
    uint64_t size = 0;
    if (!file.size(&size)) {
        ORU_LOG(debug::LogError, "Couldn't determine file size");
        return XmlDocument();
    }
    // Tested before the buffer is allocated, so a huge file costs no memory. parse has the same
    // limit for text that does not come from a file.
    if (size > kMaxSize) {
        logParseError();
        return XmlDocument();
    }
    std::string buffer(size, '\0');
    // Getting fewer bytes than the size reported, for instance because the file shrank in between,
    // is a failure; otherwise the zero-filled rest of the buffer would be treated as content.
    if (file.read(size, buffer.data()) < size) {
        ORU_LOG(debug::LogError, "File reading failed");
        return XmlDocument();
    }
    return parse(buffer.data(), size);
}

void XmlDocument::save(const FastString& path, bool lock, bool /*temporaryFile*/) const
{
    // Locked with the file as loads of this process lock them.
    std::unique_ptr<filesystem::FSLocker::ScopedLock> guard;
    // Unlike in load, an exception from the lock is not caught here and reaches the caller.
    if (lock)
        guard.reset(new filesystem::FSLocker::ScopedLock(path, filesystem::FSLocker::Exclusive));

    // Printed once before the loop, so each attempt writes the same bytes.
    const std::string text = toString().toStdString();
    const std::string targetPath = path.toStdString();
    // At most three attempts. If the twin could be made but the save still failed, the error is
    // logged and 50 ms pass, the last time too: three such failures take 150 ms of sleep before
    // the exception.
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Through a twin of this save's own, under a name nobody can take or lock ahead of it: saves of
        // the same file at the same time never wait for each other, the last rename wins, and a folder
        // standing at the path makes the attempt fail instead of being removed.
        const filesystem::SavedFile saved = filesystem::saveFile(targetPath, text);
        if (saved) {
            // Done only after the new file is in place: until then the old twin may be the one
            // copy that load could fall back on.
            removeOldVersionTwin(oldVersionTwin(path));
            return;
        }
        if (!saved.twinMade)
            continue; // not writable: the next attempt at once
        ORU_LOG(debug::LogError, "XmlDocument: failed to write file '%*': %*") % path %
            FastString("\"" + targetPath + "\" " + filesystem::errorText(saved.error));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    throw XmlException("Unable to write xml file" + path.toStdString());
}

FastString XmlDocument::toString() const
{
    // Without a body there is nothing to print and the text is empty; root() answers the same
    // state with an empty iterator.
    if (!_body)
        return FastString();
    std::string out;
    printNode(out, _body->document, 0);
    return FastString(out);
}

XmlDocument::NodeIterator XmlDocument::root() const
{
    if (!ORU_VERIFY(_body))
        return NodeIterator();
    // The first node is the root element, since the constructor adds one and parse accepts exactly
    // one. The locked pointer lets the iterator outlive the XmlDocument it came from.
    return NodeIterator(_body->document->first_node(), _body->self.lock());
}

// --- NodeIterator ----------------------------------------------------------------------------------

XmlDocument::NodeIterator::NodeIterator(Node* node, SharedPtr<XmlBody> document) : _node(node), _document(std::move(document))
{
    // Holds because firstChild and the sibling steps run through skipComments, and a comment has
    // no children whose parent it could be.
    ORU_ASSERT(!_node || _node->type() != rapidxml::node_comment);
}

void XmlDocument::NodeIterator::check() const
{
    if (!valid())
        throw XmlException("Node is not valid");
}

// Gives caller text a lifetime equal to the document's. The pool releases nothing singly, so the
// text of a replaced value remains until the whole document goes.
char* XmlDocument::NodeIterator::copyText(const FastString& text) const
{
    char* copy = _document->document->allocate_string(nullptr, text.length() + 1);
    if (text.length())
        std::memcpy(copy, text.data(), text.length());
    // Needed although lengths are passed along: for length 0 RapidXML measures the string itself
    // when it allocates a node or attribute.
    copy[text.length()] = '\0';
    return copy;
}

FastString XmlDocument::NodeIterator::name() const
{
    check();
    return textOf(_node->name(), _node->name_size());
}

// For a parsed element RapidXML also stores the text of its first data child here, so simple text
// can be read without visiting children.
FastString XmlDocument::NodeIterator::value() const
{
    check();
    return textOf(_node->value(), _node->value_size());
}

void XmlDocument::NodeIterator::setValue(const FastString& value)
{
    check();
    _node->value(copyText(value), value.length());
}

AttributeIterator XmlDocument::NodeIterator::firstAttribute() const
{
    check();
    return AttributeIterator(_document, _node, _node->first_attribute());
}

// The last argument makes the name comparison case-sensitive. A missing name throws nothing here;
// requiredAttribute turns that case into an exception.
AttributeIterator XmlDocument::NodeIterator::attribute(const FastString& name) const
{
    check();
    Attribute* a = _node->first_attribute(name.data(), name.length(), true);
    return AttributeIterator(_document, _node, a);
}

AttributeIterator XmlDocument::NodeIterator::requiredAttribute(const FastString& name) const
{
    AttributeIterator a = attribute(name);
    if (!a.valid())
        throw XmlException("Required xml attribute '" + name.toStdString() + "' not found");
    return a;
}

AttributeIterator XmlDocument::NodeIterator::addAttribute(const FastString& name, const FastString& value)
{
    check();
    rapidxml::xml_document<char>* doc = _document->document;
    Attribute* a = doc->allocate_attribute(copyText(name), copyText(value), name.length(), value.length());
    _node->append_attribute(a);
    AttributeIterator found = attribute(name);
    ORU_ASSERT(found.valid());
    return found;
}

AttributeIterator XmlDocument::NodeIterator::addAttribute(const FastString& name, const char* value)
{
    return addAttribute(name, FastString(value));
}

AttributeIterator XmlDocument::NodeIterator::addAttribute(const FastString& name, int value)
{
    return addAttribute(name, FastString::fromInt(value));
}

AttributeIterator XmlDocument::NodeIterator::addAttribute(const FastString& name, double value)
{
    return addAttribute(name, text::toString(value, 0));
}

// The attribute must belong to this node, whose list is relinked around it. The returned successor
// lets a loop remove attributes as it walks.
AttributeIterator XmlDocument::NodeIterator::removeAttribute(const AttributeIterator& attribute)
{
    check();
    if (!ORU_VERIFY(attribute != AttributeIterator()))
        return AttributeIterator();
    // Read before the removal, since RapidXML reports no successor for an attribute that has lost
    // its parent.
    Attribute* next = attribute._attribute->next_attribute();
    _node->remove_attribute(attribute._attribute);
    return AttributeIterator(_document, _node, next);
}

namespace {

// Returns n itself if it is not a comment, otherwise the nearest node in the given direction that
// is not, or null when the siblings run out.
Node* skipComments(Node* n, bool forward)
{
    while (n && n->type() == rapidxml::node_comment)
        n = forward ? n->next_sibling() : n->previous_sibling();
    return n;
}

} // namespace

// Passes over comments but not text: for an element that holds just text, the first child is the
// data node.
XmlDocument::NodeIterator XmlDocument::NodeIterator::firstChild() const
{
    check();
    Node* child = skipComments(_node->first_node(), true);
    return child ? NodeIterator(child, _document) : NodeIterator();
}

XmlDocument::NodeIterator XmlDocument::NodeIterator::addChild(const FastString& name)
{
    check();
    // Created with no value, so until it gets a value or a child of its own it prints as a
    // self-closed element.
    Node* child = _document->document->allocate_node(rapidxml::node_element, copyText(name), nullptr, name.length(), 0);
    _node->append_node(child);
    return NodeIterator(child, _document);
}

// Unlinks direct children only. The result is an empty iterator in either case, so a loop must
// step to the next sibling before it removes the current one.
XmlDocument::NodeIterator XmlDocument::NodeIterator::removeChild(const NodeIterator& child)
{
    check();
    child.check();
    if (ORU_VERIFY(child._node->parent() == _node))
        _node->remove_node(child._node);
    return NodeIterator();
}

// The root element's parent is the document node, so one step above the root still gives an
// iterator; the step after that gives an empty one.
XmlDocument::NodeIterator XmlDocument::NodeIterator::parent() const
{
    check();
    Node* p = _node->parent();
    return p ? NodeIterator(p, _document) : NodeIterator();
}

XmlDocument::NodeIterator& XmlDocument::NodeIterator::operator++()
{
    check();
    // RapidXML asserts that a node asked for siblings has a parent, so stepping from a removed
    // node or the document node is not allowed.
    _node = skipComments(_node->next_sibling(), true);
    // Past the last sibling the iterator drops its share of the document, so a finished loop
    // variable does not keep the tree alive.
    if (!_node)
        _document.reset();
    return *this;
}

// The copy keeps the old node and its share of the document. This permits removeChild(it++): the
// iterator has moved on before the node is unlinked.
XmlDocument::NodeIterator XmlDocument::NodeIterator::operator++(int)
{
    NodeIterator old = *this;
    ++*this;
    return old;
}

// Stepping back from the first child empties the iterator just as ++ does after the last; neither
// operator can bring it back from there.
XmlDocument::NodeIterator& XmlDocument::NodeIterator::operator--()
{
    check();
    _node = skipComments(_node->previous_sibling(), false);
    if (!_node)
        _document.reset();
    return *this;
}

XmlDocument::NodeIterator XmlDocument::NodeIterator::operator--(int)
{
    NodeIterator old = *this;
    --*this;
    return old;
}

FastString XmlDocument::NodeIterator::toString() const
{
    check();
    std::string out;
    // Starts at indent 0 however deep the node lies in its document.
    printNode(out, _node, 0);
    return FastString(out);
}

// --- AttributeIterator -----------------------------------------------------------------------------

AttributeIterator::AttributeIterator(SharedPtr<XmlBody> document, Node* element, Attribute* attribute)
    : _document(std::move(document)), _element(element), _attribute(attribute)
{
}

void AttributeIterator::check() const
{
    if (!valid())
        throw XmlException("Attribute is not valid");
}

FastString AttributeIterator::name() const
{
    check();
    return textOf(_attribute->name(), _attribute->name_size());
}

FastString AttributeIterator::value() const
{
    check();
    return textOf(_attribute->value(), _attribute->value_size());
}

void AttributeIterator::setValue(const FastString& value)
{
    check();
    // Copied into the pool because the attribute keeps the pointer and the caller's string may go
    // away first.
    char* copy = _document->document->allocate_string(nullptr, value.length() + 1);
    if (value.length())
        std::memcpy(copy, value.data(), value.length());
    copy[value.length()] = '\0';
    _attribute->value(copy, value.length());
}

int AttributeIterator::toInt() const
{
    const std::string v = value().toStdString();
    const int r = std::atoi(v.c_str());
    // atoi gives 0 for text without a leading number as well, so a zero result counts only if the
    // text is exactly "0". "abc" and "00" throw, while "12px" gives 12.
    if (r == 0 && v != "0")
        throw XmlException("Cannot convert to int");
    return r;
}

long AttributeIterator::toLong() const
{
    const std::string v = value().toStdString();
    const long r = std::atoi(v.c_str());
    if (r == 0 && v != "0")
        throw XmlException("Cannot convert to long");
    return r;
}

double AttributeIterator::toDouble() const
{
    const std::string v = value().toStdString();
    // Like atoi, this returns 0 when no number is found, hence the check on how the zero was
    // spelled: "abc" and "0.00" both throw.
    const double r = ::strtod_l(v.c_str(), nullptr, cLocale());
    // "-0" is what a negative zero is written as, so it must read back.
    if (r == 0 && !isNumberZeroText(v.c_str(), {"0", "0.0", "-0", "-0.0"}))
        throw XmlException("Cannot convert to double");
    return r;
}

// At the end only the attribute pointer becomes null; unlike a node iterator, this one goes on
// holding the document.
AttributeIterator& AttributeIterator::operator++()
{
    check();
    _attribute = _attribute->next_attribute();
    return *this;
}

AttributeIterator AttributeIterator::operator++(int)
{
    AttributeIterator old = *this;
    ++*this;
    return old;
}

// Leads back to the element the attribute was reached from, with a share of the document of its
// own.
XmlDocument::NodeIterator AttributeIterator::node() const
{
    check();
    return XmlDocument::NodeIterator(_element, _document);
}

} // namespace oru::xml

// libFuzzer target for the XML layer: any input must parse or give an empty document, never crash,
// and whatever parsed must survive being walked, printed and parsed again.

#include "xml/XmlDocument.h"

#include <cstddef>
#include <cstdint>

namespace {

using oru::xml::XmlDocument;
using Node = XmlDocument::NodeIterator;

void walk(Node node, int depth)
{
    if (depth > 1000)
        __builtin_trap();
    for (; node != Node(); ++node) {
        node.name();
        node.value();
        for (oru::xml::AttributeIterator a = node.firstAttribute(); a.valid(); ++a) {
            a.name();
            try {
                a.toDouble();
                a.toInt();
            } catch (const oru::xml::XmlException&) {
            }
        }
        walk(node.firstChild(), depth + 1);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const oru::text::FastString text(reinterpret_cast<const char*>(data), size);
    XmlDocument doc = XmlDocument::fromString(text);
    if (doc.empty())
        return 0;
    walk(doc.root(), 0);
    XmlDocument::fromString(doc.toString());
    return 0;
}

#pragma once

// A packet's rdf:nodeID references put in nested form. RDF/XML lets a property name a blank node that
// is given elsewhere in the packet (`<dc:subject rdf:nodeID="k"/>` and `<rdf:Bag rdf:nodeID="k">`
// beside the packet's description); the XMP toolkit reads such a property as an empty text and the
// node's own properties as the photograph's, so the node is put in the place of each reference first.

#include <string>
#include <vector>

namespace oru::metadata {

struct NodeIdsResolved
{
    // The packet with every reference that could be resolved in nested form, the nodes taken in
    // removed from the top; empty when nothing changed.
    std::string packet;
    // The properties whose reference stays as it was: "dc:subject (a reference to node "k" that is
    // not in the packet)".
    std::vector<std::string> unresolved;
};

// Within bounds: a node refers to nodes at most kMaxNodeIdDepth deep, and the packet grows by the
// copies of nodes referred to more than once at most to twice its size and a megabyte; a node that
// holds a reference to itself, or one past those bounds, keeps its reference, named.
constexpr std::size_t kMaxNodeIdDepth = 16;
NodeIdsResolved resolveNodeIds(const std::string& packet);

} // namespace oru::metadata

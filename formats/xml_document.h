// XML read with rapidxml (Debian librapidxml-dev, header-only) for the readers of XML formats
// (3MF). rapidxml parses in place and recurses once per level of nesting, so the text is first
// scanned for its depth and for the nodes it could make, and refused before parsing when either
// is too large. Only elements and attributes are made: no text nodes, no entity translation.
#pragma once

#include <rapidxml/rapidxml.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

using XmlNode = rapidxml::xml_node<char>;
using XmlAttribute = rapidxml::xml_attribute<char>;

// The deepest nesting parsed; 3MF models nest six or seven levels.
constexpr int XML_DEPTH_LIMIT = 64;

struct XmlDocument {
    std::unique_ptr<rapidxml::xml_document<char>> document;
};

// What a text's tree may take at most: a node for every '<' and an attribute for every '=', at
// rapidxml's sizes. Also the text's depth of nesting as rapidxml would parse it.
struct XmlShape {
    uint64_t treeBytes;
    int depth;
};
XmlShape ScanXml(const char* text, size_t size);

// Parses text (which ends with a zero byte, and is changed in place and must outlive document)
// when its tree takes at most treeBudget bytes and it nests at most XML_DEPTH_LIMIT levels.
// False with *failure set otherwise, or when it is not well-formed or memory runs out.
bool ParseXml(std::vector<char>& text, uint64_t treeBudget, XmlDocument& document, const char** failure);

// The document's first element, or null.
const XmlNode* XmlRoot(const XmlDocument& document);

// Whether node's name without its namespace prefix ("m:colorgroup" -> "colorgroup") is name.
bool LocalNameIs(const XmlNode* node, const char* name);

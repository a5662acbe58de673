// The 3MF model part once out of its package: the XML's resources (objects, base materials and
// colour groups) and build items walked into a MeshBuild. Positions in millimetres, stored
// (X, Z, Y) with corners 0, 2, 1 as the STL reader's.
#pragma once

#include "formats/model_read.h"

#include <cstdint>
#include <vector>

// The largest model text inflated from a package of fileBytes bytes: the text and the tree
// parsed from it (xml_document.h) together fit THREEMF_XML_BYTES_PER_FILE_BYTE bytes per byte of
// the package plus THREEMF_XML_ALLOWANCE. Real packages deflate their XML about 5 to 10 to 1 and
// take about 7 bytes of tree per byte of XML.
constexpr uint64_t THREEMF_XML_BYTES_PER_FILE_BYTE = 64;
constexpr uint64_t THREEMF_XML_ALLOWANCE = 128ull << 20;
uint64_t ModelTextLimit(uint64_t fileBytes);

// The deepest chain of components below a build item.
constexpr int COMPONENT_DEPTH_LIMIT = 32;

// Reads the model part's text (ending with a zero byte; parsed in place) of a package of
// fileBytes bytes into read. Returns 1, or 0 with read.failure set.
int ReadModelText(std::vector<char>& text, uint64_t fileBytes, ModelRead& read);

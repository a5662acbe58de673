// A second, independent reading of ASE text for the tests: the fixed-count reading of the 3DS MAX
// exporter's layout (17-line node block, 8-line scene block, lists of exactly the announced
// length), line by line with sscanf. On a file in exactly that layout the reader must agree.
#pragma once

#include "scene/scene.h"

#include <string>
#include <vector>

struct FixedCountMesh {
    std::vector<Vertex> vertices; // x, y, z, w only
    std::vector<Face> faces;      // vertex, texCoord and, when normalsSupplied, the normals
    int normalsSupplied;
};

FixedCountMesh ReadFixedCountAse(const std::string& text);

// Zip packages made in a test: stored or raw-deflated entries (zlib), a central directory and
// its end record, so the 3MF tests can build packages around a few lines of model XML.
#pragma once

#include <string>
#include <vector>

struct ZipPart {
    std::string name;
    std::string data;
    bool deflate = false;
};

std::string MakeZip(const std::vector<ZipPart>& parts);

// A 3MF package: content types, root relationships naming 3D/3dmodel.model, and modelXml there.
std::string ThreeMfPackage(const std::string& modelXml, bool deflate = false);

// modelXml's resources and build inside a model element in the core namespace.
std::string ThreeMfModel(const std::string& resources, const std::string& build,
                         const std::string& modelAttributes = std::string());

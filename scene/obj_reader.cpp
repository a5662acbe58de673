/*
 * Loads a Wavefront OBJ model held in memory into the scene's mesh through tinyobjloader, reading
 * material libraries only from the model's folder. LoadObj parses the bytes through a MemoryBuffer
 * stream, and if that fails it retries once on a copy with empty "//" normal slots removed. It
 * then counts triangles to size the mesh, picks a texture name, frees the parsed arrays the mesh
 * does not use, converts positions with FromYUp and adds each shape's faces through AddShape.
 * CommitModel installs the result, and the model texture globals change only after it succeeds.
 */
#include "scene/obj_reader.h"

#include "scene/reader_support.h"

#include <cstdint>
#include <exception>
#include <map>
#include <new>
#include <streambuf>
#include <vector>

// tinyobjloader's code is compiled here, once; its parser is not ours to warn about.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wmissing-declarations"
#pragma GCC diagnostic ignored "-Wnull-dereference"
#pragma GCC diagnostic ignored "-Wcast-qual"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#define TINYOBJLOADER_IMPLEMENTATION
#include <tiny_obj_loader.h>
#pragma GCC diagnostic pop

namespace {

// A read-only stream over bytes already in memory, so the file is not copied again.
class MemoryBuffer : public std::streambuf {
public:
    // setg makes [data, data + size) the whole get area, and with no underflow handler the stream
    // reaches end of file at data + size; a size of 0 gives an empty stream.
    MemoryBuffer(const char* data, size_t size)
    {
        char* start = const_cast<char*>(data); // get area only: never written through
        setg(start, start, start + size);
    }
};

// Material libraries come only from the model's folder.
class FolderMaterialReader : public tinyobj::MaterialReader {
public:
    explicit FolderMaterialReader(const std::string& folder) : folder_(folder) {}

    // tinyobjloader calls this once for each library the OBJ names. LoadMtl's result is not
    // checked, so a library that parses badly still returns true with whatever materials it added.
    bool operator()(const std::string& name, std::vector<tinyobj::material_t>* materials,
                    std::map<std::string, int>* materialMap, std::string* warn, std::string* err) override
    {
        std::string path;
        std::vector<char> text;
        if (!FileInsideFolder(folder_, name, false, &path) || !ReadWholeFile(path.c_str(), text)) {
            return false; // a model whose library is missing still loads, with no texture
        }
        MemoryBuffer buffer(text.data(), text.size());
        std::istream stream(&buffer);
        tinyobj::LoadMtl(materialMap, materials, &stream, warn, err);
        return true;
    }

private:
    std::string folder_;
};

// Reads the index-th (u, v) pair from the flat texcoords array, so index 3 reads entries 6 and 7.
// A negative index or one past the last pair gives 0, 0 instead of failing the face.
TexCoord TexCoordAt(const tinyobj::attrib_t& attrib, int index)
{
    if (index < 0 || static_cast<size_t>(index) >= attrib.texcoords.size() / 2) {
        return TexCoord{0.0f, 0.0f};
    }
    return TexCoord{attrib.texcoords[2 * static_cast<size_t>(index)], attrib.texcoords[2 * static_cast<size_t>(index) + 1]};
}

// Index 2 reads normals[6..8]. The normal goes through FromYUp like the positions, so both share
// the scene's axes.
bool NormalAt(const tinyobj::attrib_t& attrib, int index, Vec3& normal)
{
    if (index < 0 || static_cast<size_t>(index) >= attrib.normals.size() / 3) {
        return false;
    }
    const float* n = &attrib.normals[3 * static_cast<size_t>(index)];
    normal = FromYUp(n[0], n[1], n[2]);
    return true;
}

// The faces of one shape; false when tinyobjloader's face sizes do not add up to its corners.
bool AddShape(const tinyobj::attrib_t& attrib, const tinyobj::mesh_t& mesh, MeshBuild& build)
{
    // These buffers are cleared for each face rather than recreated, so a model with many faces
    // does not allocate once per face.
    std::vector<int32_t> corners;
    std::vector<TexCoord> texCoords;
    std::vector<Vec3> normals;
    size_t next = 0;
    for (unsigned char count : mesh.num_face_vertices) {
        // This guards the inner loop against reading past indices: with 4 indices left and a count
        // of 5, the shape is refused.
        if (mesh.indices.size() - next < count) {
            return false;
        }
        corners.clear();
        texCoords.clear();
        normals.clear();
        // A face keeps normals only when every corner has one; if any corner lacks one, AddPolygon
        // gets an empty normal list for the whole face.
        bool normalsGiven = true;
        for (size_t i = next; i < next + count; ++i) {
            const tinyobj::index_t& index = mesh.indices[i];
            corners.push_back(index.vertex_index); // out of range: CommitMesh makes the face empty
            texCoords.push_back(TexCoordAt(attrib, index.texcoord_index));
            Vec3 normal{};
            normalsGiven = normalsGiven && NormalAt(attrib, index.normal_index, normal);
            normals.push_back(normal);
        }
        if (!normalsGiven) {
            normals.clear();
        }
        AddPolygon(build, corners, texCoords, normals);
        next += count;
    }
    // This is also false when indices are left over after the last face.
    return next == mesh.indices.size();
}

// The diffuse texture of the first material a face uses, else of the first material naming one.
std::string TextureName(const std::vector<tinyobj::shape_t>& shapes, const std::vector<tinyobj::material_t>& materials)
{
    // Material ids are listed per face, so this loop follows face order and finds the material the
    // first textured face uses.
    for (const tinyobj::shape_t& shape : shapes) {
        for (int id : shape.mesh.material_ids) {
            if (id >= 0 && static_cast<size_t>(id) < materials.size() && !materials[static_cast<size_t>(id)].diffuse_texname.empty()) {
                return materials[static_cast<size_t>(id)].diffuse_texname;
            }
        }
    }
    for (const tinyobj::material_t& material : materials) {
        if (!material.diffuse_texname.empty()) {
            return material.diffuse_texname;
        }
    }
    return std::string();
}

// Some writers end a corner with "//" and no normal ("f 1// 2// 3//"), which tinyobjloader
// refuses. The copy drops those empty "//"; false when there is none to drop.
bool DropEmptyNormalSlots(const char* data, size_t size, std::vector<char>& copy)
{
    bool dropped = false;
    copy.clear();
    for (size_t i = 0; i < size; ++i) {
        // Here the two slashes must be followed by the end of the data or by whitespace. In "f 1//
        // 2//", at i = 3 the slashes follow the digit '1' and precede a space, so both are skipped
        // and the copy reads "f 1 2".
        const bool ending = i + 2 >= size || data[i + 2] == ' ' || data[i + 2] == '\t' || data[i + 2] == '\r' || data[i + 2] == '\n';
        if (data[i] == '/' && i + 1 < size && data[i + 1] == '/' && i > 0 && data[i - 1] >= '0' && data[i - 1] <= '9' && ending) {
            dropped = true;
            ++i;
            continue;
        }
        copy.push_back(data[i]);
    }
    return dropped;
}

// warn and err are dropped. The first false turns off triangulation, so each polygon arrives whole
// with its corner count in num_face_vertices.
bool ParseObj(const char* data, size_t size, const std::string& folder, tinyobj::attrib_t& attrib,
              std::vector<tinyobj::shape_t>& shapes, std::vector<tinyobj::material_t>& materials)
{
    std::string warn;
    std::string err;
    MemoryBuffer buffer(data, size);
    std::istream stream(&buffer);
    FolderMaterialReader materialReader(folder);
    return tinyobj::LoadObj(&attrib, &shapes, &materials, &warn, &err, &stream, &materialReader, false, false);
}

int LoadObj(const char* data, size_t size, const std::string& folder, std::vector<char>* bytes)
{
    MeshBuild build;
    std::string texturePath;
    try {
        tinyobj::attrib_t attrib;
        std::vector<tinyobj::shape_t> shapes;
        std::vector<tinyobj::material_t> materials;
        // A failed parse may leave partial output, so the outputs are reset before the retry
        // parses the copy.
        if (!ParseObj(data, size, folder, attrib, shapes, materials)) {
            std::vector<char> copy;
            attrib = tinyobj::attrib_t();
            shapes.clear();
            materials.clear();
            if (!DropEmptyNormalSlots(data, size, copy) || !ParseObj(copy.data(), copy.size(), folder, attrib, shapes, materials)) {
                return ReadFailed("OBJ face with an index of 0 or a corner tinyobjloader cannot read");
            }
        }
        // After the parse the file text is no longer read, only its size, so the caller's bytes
        // can be let go here.
        ReleaseBytes(bytes);
        size_t triangles = 0; // from the faces read, so the array is sized once
        for (const tinyobj::shape_t& shape : shapes) {
            for (unsigned char count : shape.mesh.num_face_vertices) {
                // A polygon of n corners becomes n - 2 triangles: a quad gives 2, a triangle 1,
                // and a face of 1 or 2 corners gives none.
                triangles += count > 2 ? count - 2u : 0u;
            }
        }
        if (!MeshFitsFile(attrib.vertices.size() / 3, triangles, size)) {
            return ReadFailed("OBJ polygons make more triangles than the file could hold");
        }
        const std::string textureName = TextureName(shapes, materials);
        // A texture that cannot be resolved inside the folder leaves texturePath empty, so the
        // model still loads, only untextured.
        if (!textureName.empty() && !FileInsideFolder(folder, textureName, false, &texturePath)) {
            texturePath.clear();
        }
        // What the mesh does not take is let go of before it is built.
        std::vector<float>().swap(attrib.colors);
        for (tinyobj::shape_t& shape : shapes) {
            std::vector<int>().swap(shape.mesh.material_ids);
            std::vector<unsigned int>().swap(shape.mesh.smoothing_group_ids);
        }
        ReserveLarge(build.vertices, attrib.vertices.size() / 3);
        // The i + 2 bound skips a trailing partial triple.
        for (size_t i = 0; i + 2 < attrib.vertices.size(); i += 3) {
            build.vertices.push_back(ModelVertex(FromYUp(attrib.vertices[i], attrib.vertices[i + 1], attrib.vertices[i + 2])));
        }
        // AddShape reads only texcoords and normals from attrib, so the positions can go once they
        // have been copied.
        std::vector<tinyobj::real_t>().swap(attrib.vertices);
        ReserveLarge(build.faces, triangles);
        for (tinyobj::shape_t& shape : shapes) {
            if (!AddShape(attrib, shape.mesh, build)) {
                return ReadFailed("OBJ face with more than 255 corners");
            }
            // Each shape's mesh is released as soon as its faces are in build, so the parsed copy
            // and the built copy are not both held whole.
            shape.mesh = tinyobj::mesh_t();
        }
    } catch (const std::bad_alloc&) {
        return ReadFailed("not enough memory for the model");
    } catch (const std::exception&) {
        return ReadFailed("OBJ file tinyobjloader cannot read");
    }
    // The texture globals are set only after a successful commit, so a failed load leaves the
    // previous model's texture names as they were.
    if (CommitModel(build) == 0) {
        return 0;
    }
    modelTextureFile = texturePath;
    std::vector<uint8_t>().swap(modelTextureBytes);
    return 1;
}

} // namespace

// These bytes belong to the caller, so nullptr tells LoadObj there is nothing to release.
int LoadObjModelFromMemory(const char* data, size_t size, const std::string& folder)
{
    return LoadObj(data, size, folder, nullptr);
}

// The swap moves the caller's buffer into a local, leaving the caller's vector empty and letting
// LoadObj release the file once it has parsed it.
int LoadObjModelFromBytes(std::vector<char>&& bytes, const std::string& folder)
{
    std::vector<char> file;
    file.swap(bytes);
    return LoadObj(file.data(), file.size(), folder, &file);
}

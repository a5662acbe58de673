// A model being read, before it replaces the scene's mesh. Every reader fills a MeshBuild (in its
// ModelRead) and the loader hands it to CommitFiniteMesh, the one writer of the mesh arrays with
// CommitMesh, so a read that fails or runs out of memory leaves the model on screen as it was. Positions are model space, in the file's units.
#pragma once

#include "scene/scene.h"

#include <cstdint>
#include <vector>

// Which normals the file gave a face: bits 0 to 2 for its corners, FACE_NORMAL_GIVEN for the face.
constexpr uint8_t FACE_NORMAL_GIVEN = 8;
constexpr uint8_t ALL_NORMALS_GIVEN = 15;

struct MeshBuild {
    std::vector<Vertex> vertices;      // w = 1, fog 0, active 0
    std::vector<Face> faces;           // corners as indices into vertices, texture coordinates, normals as given
    std::vector<uint8_t> normalsGiven; // one entry per face, or empty when the file gave no normals
    // One colour per vertex, or empty when the file gave none. A file that colours faces rather
    // than vertices has its reader give each differently coloured corner a vertex of its own.
    std::vector<VertexColor> vertexColors;
    // One normal per vertex (model space) when the file gave them; installed only for a point
    // cloud (no faces), empty otherwise.
    std::vector<Vec3> pointNormals;

    // The compact form, which a reader gives instead of faces (a build holds one or the other):
    // triangles as vertex indices in face-corner order, and what the file gives per vertex or per
    // triangle. Each is empty when the file gave none; face normals are computed from the positions.
    std::vector<FaceCorners> triangles;
    std::vector<Vec3> vertexNormals;       // one per vertex: every corner's normal is its vertex's
    std::vector<Vec3> triangleNormals;     // one per triangle: its three corners' normal
    std::vector<TexCoord> vertexTexCoords; // one per vertex
};

// The most CommitMesh holds beside a face-record build per face while it makes the scene's
// arrays from the records: corners and plane, and normals and texture coordinates per corner.
constexpr size_t COMMIT_BYTES_PER_FACE_RECORD =
    sizeof(FaceCorners) + sizeof(FacePlane) + 3 * sizeof(Vec3) + 3 * sizeof(TexCoord);

// How many triangles build holds, in whichever form.
size_t BuildTriangleCount(const MeshBuild& build);

// Installs build as the scene's mesh and leaves build empty. A face naming a vertex outside the
// model gets corners 0, 0, 0 and zero normals, so culling never shows it; a face without a
// vertex the model may hold no faces. Face normals the file did not give are computed from the
// positions, corner normals it did not give take their face's normal. A face-record build's
// normals and texture coordinates go into the smallest store that keeps every corner's value bit
// for bit (per vertex where every corner of each vertex agrees, else per face or per corner), so
// GatherFace gives back the face record the build completed. The framing returns to none.
// Returns 1, or 0 when memory ran out: the scene is then unchanged.
int CommitMesh(MeshBuild& build);

enum MeshCommit { MESH_COMMITTED, MESH_NOT_FINITE, MESH_OUT_OF_MEMORY };

// CommitMesh for a file's model, which must also have every position, given normal and texture
// coordinate finite (a NaN or infinity would reach the rasterizer's integer casts), checked in
// the same pass over the faces. MESH_NOT_FINITE and MESH_OUT_OF_MEMORY leave the scene as it was
// and build half completed, for the caller to drop.
MeshCommit CommitFiniteMesh(MeshBuild& build);

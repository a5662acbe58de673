// What every reader's fuzz target demands of the scene after any input, loaded or refused: the
// mesh arrays sized by the counts and their stores, and faces that name only vertices of the model.
#pragma once

#include "scene/scene.h"

#include <cstddef>
#include <cstdint>

inline bool SceneIsConsistent()
{
    const size_t faces = static_cast<size_t>(faceCount);
    const size_t vertices = static_cast<size_t>(vertexCount);
    const size_t normals[] = {0, vertices, faces, 3 * faces};
    const size_t texCoords[] = {0, vertices, 3 * faces};
    bool consistent = modelVertices.size() == vertices && eyeVertices.empty() && faceCorners.size() == faces &&
                      facePlanes.size() == faces && meshNormals.size() == normals[normalStore] &&
                      meshTexCoords.size() == texCoords[texCoordStore];
    for (const FaceCorners& face : faceCorners) {
        for (int32_t index : face.vertex) {
            consistent = consistent && index >= 0 && index < vertexCount;
        }
    }
    return consistent;
}

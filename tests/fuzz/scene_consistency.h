// What every reader's fuzz target demands of the scene after any input, loaded or refused: the
// mesh arrays sized by the counts, and faces that name only vertices of the model.
#pragma once

#include "scene/scene.h"

#include <cstddef>
#include <cstdint>

inline bool SceneIsConsistent()
{
    bool consistent = modelVertices.size() == static_cast<size_t>(vertexCount) &&
                      eyeVertices.empty() &&
                      faces.size() == static_cast<size_t>(faceCount);
    for (const Face& face : faces) {
        for (int32_t index : face.vertex) {
            consistent = consistent && index >= 0 && index < vertexCount;
        }
    }
    return consistent;
}

#pragma once

// The scene the out-of-memory tests of generation and simplification generate: settings, geometry
// and the mesh to generate into, all built on the heap current when it is made, and the byte
// comparison of two meshes that tells a run that survived a refusal from one with room.

#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationUtils.h>
#include <Ai/Pathfinding/NavMesh/Generation/zvaiNavMeshGenerationSettings.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMesh.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>

#include "zvaiNavMeshGenerationScenes.h"

#include <cstring>

namespace zvaiOutOfMemoryTest
{
    struct GenerationScene
    {
        GenerationScene() { outputs.m_navMesh = mesh; }
        ~GenerationScene()
        {
            mesh->removeReference();
            geometry->removeReference();
            settings->removeReference();
        }
        GenerationScene(const GenerationScene&) = delete;
        GenerationScene& operator=(const GenerationScene&) = delete;

        /// A 10 m floor with a 2 x 2 x 1 m box at its centre.
        void addFloorWithBox()
        {
            zvaiGenerationScenes::addFloor(*geometry, 0, 0, 10, 10, 0);
            zvaiGenerationScenes::addBox(*geometry, 4, 4, 0, 6, 6, 1);
        }
        int generate()
        {
            return zvaiNavMeshGenerationUtils::generateNavMesh(*settings, *geometry, outputs, ZV_NULL, ZV_NULL);
        }
        bool meshEmpty() const
        {
            return mesh->getNumFaces() == 0 && mesh->getNumEdges() == 0 && mesh->getNumVertices() == 0;
        }

        zvaiNavMeshGenerationSettings* settings = new zvaiNavMeshGenerationSettings;
        zvGeometry* geometry = new zvGeometry;
        zvaiNavMesh* mesh = new zvaiNavMesh;
        zvaiNavMeshGenerationOutputs outputs;
    };

    template <typename T> bool sameArray(const zvArray<T>& a, const zvArray<T>& b)
    {
        return a.getSize() == b.getSize() &&
               (a.getSize() == 0 || std::memcmp(a.begin(), b.begin(), sizeof(T) * size_t(a.getSize())) == 0);
    }

    inline bool sameMesh(const zvaiNavMesh& a, const zvaiNavMesh& b)
    {
        return sameArray(a.m_faces, b.m_faces) && sameArray(a.m_edges, b.m_edges) &&
               sameArray(a.m_vertices, b.m_vertices) && sameArray(a.m_edgeData, b.m_edgeData) &&
               sameArray(a.m_faceData, b.m_faceData);
    }
} // namespace zvaiOutOfMemoryTest

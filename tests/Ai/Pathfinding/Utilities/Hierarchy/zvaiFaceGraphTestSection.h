/*
 * Builds grid meshes and presents one as section 0 of a streaming collection that a face graph
 * reads. The wrapper takes over the reference faceGrid returns, links mesh, instance, collection
 * and graph in that order, and undoes the links when it goes out of scope.
 */
#pragma once

// Grid meshes as the only section of a collection, seen as a face graph, for
// the face-graph and clustering tests.

#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingCollection.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>
#include <Ai/Pathfinding/Utilities/Hierarchy/zvaiNavMeshFaceGraph.h>
#include <Support/Ai/zvaiTestMeshes.h>

#include <utility>
#include <vector>

namespace zvaiTest
{
    // A cell listed in holes gets no face and later faces close the gap: in a strip of 41 with
    // hole 30, cell 31 becomes face 30.
    inline zvaiNavMesh* faceGrid(int nx, int ny, const std::vector<int>& holes = {},
                                 const std::vector<std::pair<int, GridSide>>& blocked = {})
    {
        zvaiNavMesh* mesh = new zvaiNavMesh();
        GridOptions options;
        options.m_nx = nx;
        options.m_ny = ny;
        options.m_holes = holes;
        options.m_blocked = blocked;
        buildGrid(*mesh, options);
        return mesh;
    }

    /// The mesh (whose reference it takes) bound without copies as section 0.
    struct FaceGraphSection
    {
        explicit FaceGraphSection(zvaiNavMesh* mesh) : m_mesh(mesh)
        {
            m_instance = new zvaiNavMeshInstance();
            m_instance->tempInit(m_mesh, true);
            m_collection = new zvaiStreamingCollection();
            m_collection->addInstance(m_instance, ZV_NULL);
            m_graph.setCollection(m_collection);
        }
        ~FaceGraphSection()
        {
            // The instance leaves the collection while both are alive. The mesh goes last because
            // the instance refers to its data.
            m_collection->removeInstance(m_instance);
            m_collection->removeReference();
            m_instance->removeReference();
            m_mesh->removeReference();
        }
        // A copy would release the same three objects a second time.
        FaceGraphSection(const FaceGraphSection&) = delete;
        FaceGraphSection& operator=(const FaceGraphSection&) = delete;

        zvArray<int> allFaces() const
        {
            zvArray<int> faces;
            for (int f = 0; f < m_mesh->getNumFaces(); ++f)
                faces.pushBack(f);
            return faces;
        }

        zvaiNavMesh* m_mesh;
        zvaiNavMeshInstance* m_instance;
        zvaiStreamingCollection* m_collection;
        zvaiNavMeshFaceGraph m_graph;
    };
} // namespace zvaiTest

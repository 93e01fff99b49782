#pragma once

// Sections of a shared nav mesh loaded into a collection with their static
// mediators, a dynamic mediator and a cutter whose pieces the tests record.

#include <Ai/Pathfinding/Collide/NavMesh/zvaiDynamicNavMeshQueryMediator.h>
#include <Ai/Pathfinding/Collide/NavMesh/zvaiStaticTreeNavMeshQueryMediator.h>
#include <Ai/Pathfinding/Dynamic/NavMeshCutter/zvaiNavMeshCutter.h>
#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingCollection.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshTestMeshes.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>
#include <Support/zvaiNavMeshCutterFixture.h>

#include <algorithm>
#include <vector>

namespace zvaiTest
{
    typedef zvaiNavMeshQueryMediator Mediator;

    struct QueryWorld
    {
        /// The mesh is shared by every section; the world takes its reference.
        explicit QueryWorld(zvaiNavMesh* mesh) : m_mesh(mesh)
        {
            m_mediator = zvaiNavMeshUtils::setupQueryMediator(*mesh);
            m_collection = new zvaiStreamingCollection();
            m_cutter = new zvaiNavMeshCutter();
            zvVector4f up;
            up.set(0.0f, 0.0f, 1.0f, 0.0f);
            m_cutter->init(up, m_collection);
        }
        ~QueryWorld()
        {
            if (m_dynamic)
            {
                m_dynamic->removeReference();
            }
            m_cutter->removeReference();
            m_collection->clear();
            for (zvaiNavMeshInstance* instance : m_sections)
            {
                instance->setRuntimeId(-1);
                instance->removeReference();
            }
            m_collection->removeReference();
            m_mediator->removeReference();
            m_mesh->removeReference();
        }

        /// A section of the mesh moved by offset; answers it.
        zvaiNavMeshInstance* addSection(const zvVector4f& offset)
        {
            zvaiNavMeshInstance* instance = new zvaiNavMeshInstance();
            instance->init(m_mesh, zvUint32(m_sections.size() + 1), false);
            instance->getReferenceFrame().m_transform.setTranslation(offset);
            m_collection->addInstance(instance, m_mediator);
            m_cutter->addSection(instance->getRuntimeId(), instance, false);
            m_sections.push_back(instance);
            return instance;
        }

        zvaiDynamicNavMeshQueryMediator& dynamic(bool withCutter = true)
        {
            if (m_dynamic == ZV_NULL)
            {
                m_dynamic = new zvaiDynamicNavMeshQueryMediator(m_collection, m_collection->getTree(),
                                                                withCutter ? m_cutter : ZV_NULL);
            }
            return *m_dynamic;
        }

        /// An owned face of the section with the given corners, recorded as a piece of original face f.
        int addPiece(zvaiNavMeshInstance& section, int f, const std::vector<zvVector4f>& corners)
        {
            const int piece = appendPiece(section, corners);
            recordCutPiece(*m_cutter, section, f, piece);
            return piece;
        }

        zvaiNavMesh* m_mesh;
        zvaiStaticTreeNavMeshQueryMediator* m_mediator;
        zvaiStreamingCollection* m_collection;
        zvaiNavMeshCutter* m_cutter;
        zvaiDynamicNavMeshQueryMediator* m_dynamic = ZV_NULL;
        std::vector<zvaiNavMeshInstance*> m_sections;
    };

    /// The sorted keys the mediator finds in the box.
    inline std::vector<zvUint32> queryBox(const Mediator& mediator, const Mediator::QueryInputBase& base,
                                          const zvVector4f& lo, const zvVector4f& hi)
    {
        Mediator::AabbQueryInput input(base);
        input.m_aabb.m_min = lo;
        input.m_aabb.m_max = hi;
        zvArray<zvUint32> hits;
        mediator.queryAabb(input, hits);
        std::vector<zvUint32> out(hits.begin(), hits.end());
        hits.clearAndDeallocate();
        std::sort(out.begin(), out.end());
        return out;
    }

    inline Mediator::RaycastInput ray(const zvVector4f& from, const zvVector4f& to)
    {
        Mediator::RaycastInput input;
        input.m_from = from;
        input.m_to = to;
        return input;
    }
} // namespace zvaiTest

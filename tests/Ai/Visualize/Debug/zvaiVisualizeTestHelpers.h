#pragma once

// Shared pieces of the AI debug-drawing tests: a recording handler that also
// keeps the line segments of immediate wireframes, nav-mesh instances bound to
// test meshes, and temporary collections of them.

#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingCollection.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>
#include <Common/Visualize/Shape/zvDisplayShapes.h>
#include <Common/Visualize/zvDebugDisplay.h>

#include <Support/zvRecordingDisplayHandler.h>

#include <cmath>
#include <memory>
#include <vector>

namespace zvaiVisualizeTest
{
    class Handler : public zvTest::RecordingDisplayHandler
    {
    public:
        /// End points of the wireframes shown immediately, two per segment, per call.
        std::vector<std::vector<zvVector4f>> m_wireframes;

        zvResult displayGeometry(const zvArrayBase<zvDisplayGeometry*>& g, Color color, int id, int tag) override
        {
            for (int i = 0; i < g.getSize(); ++i)
                if (g[i]->getType() == ZV_DISPLAY_WIREFRAME)
                {
                    const zvArray<zvVector4f>& lines = static_cast<zvDisplayWireframe*>(g[i])->m_lines;
                    m_wireframes.emplace_back(lines.begin(), lines.end());
                }
            return RecordingDisplayHandler::displayGeometry(g, color, id, tag);
        }

        int count(const char* op, zvUint32 color) const
        {
            int n = 0;
            for (const Call& c : m_calls)
                n += c.m_op == op && c.m_color == color;
            return n;
        }
    };

    struct Release
    {
        void operator()(const zvReferencedObject* o) const { o->removeReference(); }
    };
    template <typename T> using Ref = std::unique_ptr<T, Release>;

    /// An instance bound to a mesh (which it references) at a runtime id.
    inline Ref<zvaiNavMeshInstance> bind(zvaiNavMesh& mesh, int runtimeId)
    {
        Ref<zvaiNavMeshInstance> instance(new zvaiNavMeshInstance());
        instance->tempInit(&mesh);
        instance->setRuntimeId(runtimeId);
        return instance;
    }

    /// A collection that owns no reference, one section per entry (null: not loaded).
    struct Collection
    {
        explicit Collection(const std::vector<zvaiNavMeshInstance*>& sections)
        {
            m_collection.m_isTemporary = true;
            for (zvaiNavMeshInstance* s : sections)
            {
                zvaiStreamingCollection::InstanceInfo info;
                info.m_instancePtr = s;
                m_collection.m_instances.pushBack(info);
            }
        }
        zvaiStreamingCollection m_collection;
    };

    /// The handler receives what goes to the process-wide debug display, under tag 99.
    struct GlobalDisplay
    {
        explicit GlobalDisplay(zvDebugDisplayHandler& handler) : m_handler(handler)
        {
            if (!zvDebugDisplay::getInstancePtr())
                zvDebugDisplay::replaceInstance(static_cast<zvDebugDisplay*>(zvDebugDisplay::create()));
            m_oldTag = zvDebugDisplay::s_debugDisplayProcessTag;
            zvDebugDisplay::s_debugDisplayProcessTag = 99;
            zvDebugDisplay::getInstance().addDebugDisplayHandler(&m_handler);
        }
        ~GlobalDisplay()
        {
            zvDebugDisplay::getInstance().removeDebugDisplayHandler(&m_handler);
            zvDebugDisplay::s_debugDisplayProcessTag = m_oldTag;
        }
        zvDebugDisplayHandler& m_handler;
        int m_oldTag;
    };

    inline bool near(const zvVector4f& a, float x, float y, float z, float tol = 1e-5f)
    {
        return std::fabs(a.getComponent<0>() - x) <= tol && std::fabs(a.getComponent<1>() - y) <= tol &&
               std::fabs(a.getComponent<2>() - z) <= tol;
    }
} // namespace zvaiVisualizeTest

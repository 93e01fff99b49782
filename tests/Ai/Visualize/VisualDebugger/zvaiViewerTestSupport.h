#pragma once

// What the AI viewer tests share: a recording handler that also keeps
// what each added geometry holds, an "ai" context with worlds over grid
// meshes, and a viewer created the way the process factory creates it, with
// the handler as its display.

#include <Ai/Pathfinding/World/zvaiWorldTestWorld.h>
#include <Ai/SpatialAnalysis/Traversal/zvaiTraversalAnnotationLibrary.h>
#include <Ai/Visualize/VisualDebugger/Viewer/zvaiCharacterViewer.h>
#include <Ai/Visualize/VisualDebugger/Viewer/zvaiDynamicObstacleViewer.h>
#include <Ai/Visualize/VisualDebugger/Viewer/zvaiNavMeshViewers.h>
#include <Ai/Visualize/VisualDebugger/Viewer/zvaiNavVolumeViewer.h>
#include <Ai/Visualize/VisualDebugger/Viewer/zvaiPathRequestViewer.h>
#include <Ai/Visualize/VisualDebugger/Viewer/zvaiSensorViewer.h>
#include <Ai/Visualize/VisualDebugger/Viewer/zvaiTraversalAnnotationViewer.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/Reflection/zvClass.h>
#include <Common/Base/System/zvBaseSystem.h>
#include <Common/Base/System/Io/IArchive/zvIArchive.h>
#include <Common/Serialize/Util/zvBuiltinTypeRegistry.h>
#include <Common/Visualize/Serialize/zvObjectSerialize.h>
#include <Common/Visualize/Shape/zvDisplayShapes.h>

#include <Support/zvRecordingDisplayHandler.h>
#include <Support/zvTestSupport.h>
#include <Support/zvVdbTestClient.h>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace zvaiViewerTest
{
    /// One display geometry as it was added.
    struct Shape
    {
        int m_type = 0;
        int m_triangles = 0;
        /// Wireframe end points, or a capsule's start and end.
        std::vector<zvVector4f> m_points;
        float m_radius = 0.0f;
        int m_sides = 0;
        int m_segments = 0;
    };

    class Handler : public zvTest::RecordingDisplayHandler
    {
    public:
        /// Per addGeometry call, in order: the id and the shapes.
        std::vector<std::pair<zvDisplayId, std::vector<Shape>>> m_added;

        zvResult addGeometry(const zvArrayBase<zvDisplayGeometry*>& g, const zvTransformf& t, zvDisplayId id, int tag,
                             zvUlong hint, zvGeometry::GeometryType type) override
        {
            std::vector<Shape> shapes;
            for (int i = 0; i < g.getSize(); ++i)
            {
                Shape s;
                s.m_type = g[i]->getType();
                if (s.m_type == ZV_DISPLAY_CONVEX && g[i]->getGeometry())
                    s.m_triangles = g[i]->getGeometry()->m_triangles.getSize();
                if (s.m_type == ZV_DISPLAY_WIREFRAME)
                {
                    const zvArray<zvVector4f>& lines = static_cast<zvDisplayWireframe*>(g[i])->m_lines;
                    s.m_points.assign(lines.begin(), lines.end());
                }
                if (s.m_type == ZV_DISPLAY_CAPSULE)
                {
                    const zvDisplayCapsule* c = static_cast<zvDisplayCapsule*>(g[i]);
                    s.m_points = {c->getStart(), c->getEnd()};
                    s.m_radius = c->getRadius();
                    s.m_sides = c->getNumSides();
                    s.m_segments = c->getNumHeightSegments();
                }
                shapes.push_back(s);
            }
            m_added.emplace_back(id, shapes);
            return RecordingDisplayHandler::addGeometry(g, t, id, tag, hint, type);
        }

        /// Per displayGeometry call: the geometries shown and, for boxes, their extents at the time.
        struct Shown
        {
            const zvDisplayGeometry* m_geometry;
            zvVector4f m_min;
            zvVector4f m_max;
        };
        std::vector<std::vector<Shown>> m_shown;

        zvResult displayGeometry(const zvArrayBase<zvDisplayGeometry*>& g, Color color, int id, int tag) override
        {
            std::vector<Shown> shown;
            for (int i = 0; i < g.getSize(); ++i)
            {
                Shown s{g[i], zvVector4f(0, 0, 0), zvVector4f(0, 0, 0)};
                if (g[i]->getType() == ZV_DISPLAY_AABB)
                {
                    s.m_min = static_cast<const zvDisplayAABB*>(g[i])->getMinExtent();
                    s.m_max = static_cast<const zvDisplayAABB*>(g[i])->getMaxExtent();
                }
                shown.push_back(s);
            }
            m_shown.push_back(shown);
            return RecordingDisplayHandler::displayGeometry(g, color, id, tag);
        }

        std::vector<zvDisplayId> ids(const char* op) const
        {
            std::vector<zvDisplayId> out;
            for (const Call& c : m_calls)
                if (c.m_op == op)
                    out.push_back(c.m_id);
            return out;
        }
        /// The colour last set for id.
        zvUint32 colorOf(zvDisplayId id) const
        {
            zvUint32 color = 0;
            for (const Call& c : m_calls)
                if (c.m_op == "setGeometryColor" && c.m_id == id)
                    color = c.m_color;
            return color;
        }
        /// Every call carries the tag.
        bool allTagged(int tag) const
        {
            for (const Call& c : m_calls)
                if (c.m_tag != tag)
                    return false;
            return true;
        }
        void clear()
        {
            m_calls.clear();
            m_added.clear();
            m_shown.clear();
        }
    };

    /// Registers every viewer that exists once, as an application does before clients connect.
    inline void registerViewers()
    {
        registerAiViewers();
        registerNavMeshDetailViewers();
    }

    /// A viewer as the factory creates it for a client, drawing into handler; init is left to the caller.
    template <typename T> struct Viewer
    {
        Viewer(const std::vector<zvProcessContext*>& contexts, zvDebugDisplayHandler* handler, bool init = true)
        {
            registerViewers();
            zvArray<zvProcessContext*> list;
            for (zvProcessContext* c : contexts)
                list.pushBack(c);
            m_process = T::create(list);
            m_viewer = static_cast<T*>(m_process);
            m_process->m_displayHandler = handler;
            if (init)
                m_process->init();
        }
        ~Viewer() { delete m_process; }
        Viewer(const Viewer&) = delete;
        Viewer& operator=(const Viewer&) = delete;
        T* operator->() const { return m_viewer; }

        zvProcess* m_process;
        T* m_viewer;
    };

    inline zvaiNavMeshInstance* makeInstance(zvaiNavMesh* mesh, zvUint32 uid)
    {
        zvaiNavMeshInstance* instance = new zvaiNavMeshInstance();
        instance->init(mesh, uid, true);
        instance->m_layer = 1;
        return instance;
    }

    /// A world of its own, loading and unloading grid sections.
    struct World
    {
        World() : m_world(new zvaiWorld(zvaiWorld::Cinfo())) {}
        ~World()
        {
            for (zvaiNavMeshInstance* i : m_instances)
                i->removeReference();
            for (zvaiNavMesh* m : m_meshes)
                m->removeReference();
            if (m_world)
                m_world->removeReference();
        }
        World(const World&) = delete;
        World& operator=(const World&) = delete;

        /// Loads an nx by ny grid (shifted by x) as section uid; answers the instance.
        zvaiNavMeshInstance* load(int nx, int ny, zvUint32 uid, float x = 0.0f)
        {
            zvaiNavMesh* mesh = zvaiTest::grid(nx, ny);
            zvVector4f shift;
            shift.set(x, 0.0f, 0.0f, 0.0f);
            for (int v = 0; v < mesh->getNumVertices(); ++v)
                mesh->m_vertices[v].add(shift);
            mesh->m_aabb.m_min.add(shift);
            mesh->m_aabb.m_max.add(shift);
            m_meshes.push_back(mesh);
            zvaiNavMeshInstance* instance = makeInstance(mesh, uid);
            m_instances.push_back(instance);
            EXPECT_TRUE(m_world->loadNavMeshInstance(instance, ZV_NULL, ZV_NULL));
            return instance;
        }
        void unload(zvaiNavMeshInstance* instance) { m_world->unloadNavMeshInstance(instance, ZV_NULL); }
        void step() { m_world->fireStepCallbacks(0); }

        zvaiWorld* m_world;
        std::vector<zvaiNavMesh*> m_meshes;
        std::vector<zvaiNavMeshInstance*> m_instances;
    };

    /// A processed request record holding its own input and output; output status < 0: none.
    struct Request
    {
        explicit Request(int status, int goals = 3) : m_record(new zvaiNavMeshPathRequestInfo())
        {
            m_record->m_input = new zvaiPathfindingUtil::FindPathInput();
            m_record->m_input->m_startPoint = zvVector4f(1, 2, 0);
            for (int i = 0; i < goals; ++i)
                m_record->m_input->m_goalPoints.pushBack(zvVector4f(float(i), 5, 0));
            if (status >= 0)
            {
                m_record->m_output = new zvaiPathfindingUtil::FindPathOutput();
                m_record->m_output->m_outputParameters.m_status = zvUint8(status);
            }
        }
        ~Request()
        {
            m_record->m_input->removeReference();
            if (m_record->m_output != ZV_NULL)
                m_record->m_output->removeReference();
            m_record->removeReference();
        }
        Request(const Request&) = delete;
        Request& operator=(const Request&) = delete;
        zvaiNavMeshPathRequestInfo* m_record;
    };

    /// The registries a program's start-up fills, so that objects can be sent and loaded back.
    inline void fillRegistries()
    {
        zvModuleRegistration::registerModule();
        if (zvBuiltinTypeRegistry::getInstancePtr() == ZV_NULL)
        {
            zvBaseSystem::initSingletons();
            zvStaticRegistration::fillRegistrySingletons();
        }
    }

    /// The object an object packet (0x40) carries, loaded back as a client would; nothing when it does
    /// not parse. The caller releases it.
    inline zvObjectSerialize::LoadedObject loadObjectPacket(const zvTest::VdbPacket& packet)
    {
        if (packet.m_command != 0x40)
            return zvObjectSerialize::LoadedObject();
        zvIArchive archive(packet.m_payload.data(), int(packet.m_payload.size()));
        zvSerializeUtil::ErrorDetails errors;
        return zvObjectSerialize::readObject(archive, errors);
    }

    template <typename Request> void releaseRequest(Request& request)
    {
        if (request.m_input != ZV_NULL)
            request.m_input->removeReference();
        if (request.m_output != ZV_NULL)
            request.m_output->removeReference();
        request.m_input = ZV_NULL;
        request.m_output = ZV_NULL;
    }

    /// The class names of the objects the packets carry, in order; "?" for one that does not load.
    inline std::vector<std::string> objectClasses(const std::vector<zvTest::VdbPacket>& packets)
    {
        std::vector<std::string> out;
        for (const zvTest::VdbPacket& p : packets)
        {
            if (p.m_command != 0x40)
                continue;
            zvObjectSerialize::LoadedObject loaded = loadObjectPacket(p);
            zvReferencedObject* object = loaded.m_object;
            out.push_back(object != ZV_NULL ? object->getReflectedClass()->getName() : "?");
            if (object == ZV_NULL)
                continue;
            // A request record does not own its input and output: whoever holds the record releases them.
            if (out.back() == "zvaiNavMeshPathRequestInfo")
                releaseRequest(*static_cast<zvaiNavMeshPathRequestInfo*>(object));
            if (out.back() == "zvaiNavVolumePathRequestInfo")
                releaseRequest(*static_cast<zvaiNavVolumePathRequestInfo*>(object));
            loaded.release();
        }
        return out;
    }

    inline zvDisplayId faceMapId(const zvaiNavMeshInstance* instance, int face)
    {
        return zvDisplayId(zvUlong(&instance->m_faceMap[face]));
    }
    /// A new annotation of the type over a unit edge A along x, its pair as an analyzer would store it.
    inline int addAnnotation(zvaiTraversalAnnotationLibrary& library, zvaiTraversalType type)
    {
        zvaiUserEdgeUtils::UserEdgePair pair;
        pair.setPoint(0, zvVector4f(0.0f, 0.0f, 0.0f, 0.0f));
        pair.setPoint(1, zvVector4f(1.0f, 0.0f, 0.0f, 0.0f));
        pair.setPoint(2, zvVector4f(1.0f, 1.0f, 0.0f, 0.0f));
        pair.setPoint(3, zvVector4f(0.0f, 1.0f, 0.0f, 0.0f));
        return library.addAnnotation(pair, type, 0);
    }
} // namespace zvaiViewerTest

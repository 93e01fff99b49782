// Saved contact points, damaged, loaded into the world they were saved from,
// then stepped: a sphere and a capsule resting on a box (convex pairs with
// GSK manifolds) and a sphere on a mesh (a pair with a nested track) have
// their records saved, the input rewrites bytes of the saved entries and
// tracks, and neither the load nor the next steps may crash.

#include "../zvFuzzTarget.h"

#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/System/zvBaseSystem.h>
#include <Common/GeometryUtilities/Inertia/zvInertiaTensorComputer.h>
#include <Rigidsim/Collide/Agent3/Machine/1n/zvpAgent1nTrack.h>
#include <Rigidsim/Collide/Agent3/Machine/Nn/zvpAgentNnTrack.h>
#include <Rigidsim/Collide/Dispatch/zvpAgentRegisterUtil.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Rigidsim/Collide/Shape/Compound/Collection/SimpleMesh/zvpSimpleMeshShape.h>
#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Rigidsim/Collide/Shape/Convex/Capsule/zvpCapsuleShape.h>
#include <Rigidsim/Collide/Shape/Convex/Sphere/zvpSphereShape.h>
#include <Rigidsim/Dynamics/Entity/zvpRigidBody.h>
#include <Rigidsim/Dynamics/World/zvpWorld.h>
#include <Rigidsim/Dynamics/World/zvpWorldCinfo.h>
#include <Rigidsim/Internal/Collide/Gjk/GskManifold/zvpGskManifold.h>
#include <Rigidsim/Internal/Collide/Gjk/zvpGskCache.h>
#include <Rigidsim/Utilities/Dynamics/SaveContactPoints/zvpSaveContactPointsUtil.h>
#include <Rigidsim/Utilities/Dynamics/SaveContactPoints/zvpSerializedAgentNnEntry.h>

#include <cstddef>
#include <utility>

namespace
{
    typedef zvpSaveContactPointsUtil Util;

    zvpRigidBody* makeBody(const zvpShape* shape, float x, float y, bool fixed)
    {
        zvpRigidBodyCinfo c;
        c.m_shape = shape;
        c.m_motionType = fixed ? zvpMotion::MOTION_FIXED : zvpMotion::MOTION_SPHERE_INERTIA;
        if (!fixed)
        {
            zvMassProperties mass;
            zvInertiaTensorComputer::computeSphereVolumeMassProperties(0.5f, 1.0f, mass);
            c.setMassProperties(mass);
        }
        c.m_position.set(x, y, 0.0f);
        return new zvpRigidBody(c);
    }

    void step(zvpWorld* world, int n)
    {
        world->unmarkForWrite();
        for (int i = 0; i < n; i++)
            world->stepDeltaTime(1.0f / 60.0f);
        world->markForWrite();
    }

    void run(const std::uint8_t* data, std::size_t size)
    {
        zvModuleRegistration::registerModule();
        zvBaseSystem::initProductFeatures();
        zvFuzz::Input in(data, size);
        zvpBoxShape* ground = new zvpBoxShape(zvVector4f(10.0f, 0.5f, 10.0f));
        zvpSphereShape* sphere = new zvpSphereShape(0.5f);
        zvpCapsuleShape* capsule = new zvpCapsuleShape(zvVector4f(-0.4f, 0, 0), zvVector4f(0.4f, 0, 0), 0.3f);
        zvpWorldCinfo info;
        info.m_simulationType = zvpWorldCinfo::SIMULATION_TYPE_DISCRETE;
        zvpWorld* world = new zvpWorld(info, zvpWorld::KIT_VERSION);
        zvpAgentRegisterUtil::registerAllAgents(world->m_collisionDispatcher);
        world->markForWrite();
        zvpSimpleMeshShape* mesh = new zvpSimpleMeshShape(0.0f);
        for (int z = 0; z < 2; ++z)
            for (int x = 0; x < 2; ++x)
                mesh->m_vertices.pushBack(zvVector4f(4.0f + 2.0f * zvReal(x), 1.0f, -1.0f + 2.0f * zvReal(z)));
        mesh->m_triangles.pushBack({0, 2, 1, 0});
        mesh->m_triangles.pushBack({1, 2, 3, 0});
        zvpRigidBody* bodies[5] = {makeBody(ground, 0.0f, -0.5f, true), makeBody(sphere, 0.0f, 0.5f, false),
                                   makeBody(capsule, 2.0f, 0.3f, false), makeBody(mesh, 0.0f, 0.0f, true),
                                   makeBody(sphere, 5.0f, 1.5f, false)};
        for (zvpRigidBody* b : bodies)
            world->addEntity(b);
        step(world, 10);

        Util::Records records;
        Util::SavePointsInput save;
        Util::saveContactPoints(save, world, records);
        // Each damage: a record, an offset into its saved entry (or, past it, into the data of its nested track's
        // first sector) and the byte to write there.
        for (int k = 0, n = in.below(8); k < n && !records.isEmpty(); k++)
        {
            zvpSerializedAgentNnEntry* r = records[in.below(records.getSize())];
            const int at = in.below(zvpSerializedAgentNnEntry::NN_ENTRY_DATA_SIZE + zvpAgent1nSector::NET_SECTOR_SIZE);
            const zvUint8 v = in.u8();
            zvArray<zvpAgent1nSector*>& sectors = r->m_trackInfo.m_sectors;
            if (v == 0xEE && !sectors.isEmpty())
            {
                // A nested track missing its last sector.
                zvpAgent1nSector* last = sectors.back();
                sectors.popBack();
                zvMemoryRouter::getInstance().heap().freeBlock(last, int(sizeof(zvpAgent1nSector)));
            }
            else if (at < zvpSerializedAgentNnEntry::NN_ENTRY_DATA_SIZE)
                r->m_nnEntryData[at] = v;
            else if (!sectors.isEmpty())
                sectors[0]->m_data[at - zvpSerializedAgentNnEntry::NN_ENTRY_DATA_SIZE] = v;
        }
        Util::LoadPointsInput load;
        Util::loadContactPoints(load, records, world);
        step(world, 1 + in.below(8));

        for (zvpSerializedAgentNnEntry* r : records)
            r->removeReference();
        records.clearAndDeallocate();
        world->removeReference();
        for (zvpRigidBody* b : bodies)
            b->removeReference();
        ground->removeReference();
        sphere->removeReference();
        capsule->removeReference();
        mesh->removeReference();
    }

    void seeds(std::vector<zvFuzz::Bytes>& out)
    {
        out.push_back(zvFuzz::SeedWriter().u16(0).u16(3).m_bytes);
        // The first manifold point's first vertex index (kept as 16 x index) set to 255 in both records, far
        // past the vertex-id block; the pairs' entries keep a separating normal, so the agent data follows
        // the longer head.
        const int vertex = int(sizeof(zvpAgentNnMachineTimEntry)) + int(sizeof(zvpGskCache)) + 4 +
                           int(offsetof(zvpGskManifold::ContactPoint, m_vert));
        zvFuzz::SeedWriter w;
        w.u16(2).u16(0).u16(zvUint16(vertex)).u8(0xFF).u16(1).u16(zvUint16(vertex)).u8(0xFF).u16(3);
        out.push_back(w.m_bytes);
        for (int r = 0; r < 3; r++)
            out.push_back(zvFuzz::SeedWriter().u16(1).u16(zvUint16(r)).u16(0).u8(0xEE).u16(3).m_bytes);
        // The agent-type byte, or the key's low byte, of the mesh pair's first child entry (behind the track's
        // opening entry when the child is not first) rewritten in every record: the records without a track keep
        // their entry, the mesh pair's child names another agent or a triangle the mesh lacks.
        const int track = zvpSerializedAgentNnEntry::NN_ENTRY_DATA_SIZE;
        const int key = int(sizeof(zvpAgentEntry) + offsetof(zvpShapeKeyPair, m_shapeKeyB));
        for (int first : {0, 16})
            for (auto [at, value] : {std::pair<int, int>{1, 0}, {1, 3}, {1, 6}, {1, 9}, {key, 0x40}})
            {
                zvFuzz::SeedWriter d;
                d.u16(3);
                for (int r = 0; r < 3; r++)
                    d.u16(zvUint16(r)).u16(zvUint16(track + first + at)).u8(zvUint8(value));
                out.push_back(d.u16(3).m_bytes);
            }
    }
} // namespace

ZV_FUZZ_TARGET(savedContacts, run, seeds);

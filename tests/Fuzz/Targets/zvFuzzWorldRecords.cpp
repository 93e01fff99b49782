// Worlds made from damaged records. worldCinfo: a loaded world
// construction info whose fields the input rewrites is finished, a world is
// built from it and stepped. physicsData: a world's content is filled into
// physics data, its settings and a body are damaged, and the world built from
// it is stepped. Neither may crash, hang or read outside its objects.

#include "../zvFuzzTarget.h"

#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/System/zvBaseSystem.h>
#include <Common/GeometryUtilities/Inertia/zvInertiaTensorComputer.h>
#include <Rigidsim/Collide/Dispatch/zvpAgentRegisterUtil.h>
#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Rigidsim/Dynamics/Entity/zvpRigidBody.h>
#include <Rigidsim/Dynamics/World/zvpPhysicsSystem.h>
#include <Rigidsim/Dynamics/World/zvpWorld.h>
#include <Rigidsim/Dynamics/World/zvpWorldCinfo.h>
#include <Rigidsim/Utilities/Serialize/zvpPhysicsData.h>

#include <new>

namespace
{
    // Builds small physics worlds from settings that the input has altered, and steps them. Both
    // entries read one Input from front to back, so the layout of a seed follows the order of the
    // calls that consume it. They share populate for the content, damage for the settings and
    // stepSome for the simulation. They differ in where the damage lands: on the record of the
    // only world, or on data filled from a first world that has been released before the second is
    // built. The shapes outlive the worlds that use them.
    typedef zvpWorldCinfo C;

    /// Rewrites some of the fields a damaged record gets wrong: the world box, the counts, the types.
    void damage(zvFuzz::Input& in, C& c)
    {
        // Zero to five edits; zero leaves the record as it was, and exhausted input reads as zero
        // too. A field may be drawn twice, and then a later write replaces an earlier one to the
        // same component or member.
        const int n = in.below(6);
        for (int k = 0; k < n; k++)
        {
            const int field = in.below(9);
            switch (field)
            {
            case 0:
                // Picks x, y or z and leaves the fourth component alone. The value may be any
                // float bit pattern, NaN and infinities included, and nothing keeps the minimum
                // below the maximum.
                c.m_broadPhaseWorldAabb.m_min.setComponent(in.below(3), in.f32());
                break;
            case 1:
                c.m_broadPhaseWorldAabb.m_max.setComponent(in.below(3), in.f32());
                break;
            case 2:
                // The counts take all 32 bits, so 0xFFFFFFFF becomes -1 and 0x7FFFFFFF the largest
                // int.
                c.m_broadPhaseQuerySize = zvInt32(in.u32());
                break;
            case 3:
                c.m_solverIterations = zvInt32(in.u32());
                break;
            case 4:
                c.m_solverMicrosteps = zvInt32(in.u32());
                break;
            case 5:
                // Unlike the counts, the types stay in a narrow range: 0 to 2 here, 1 or 2 for the
                // simulation type, 0 to 3 for the border behaviour.
                c.m_broadPhaseType = zvInt8(in.below(3));
                break;
            case 6:
                c.m_simulationType = zvInt8(1 + in.below(2));
                break;
            case 7:
                c.m_broadPhaseBorderBehaviour = zvInt8(in.below(4));
                break;
            default:
                c.m_gravity.setComponent(in.below(3), in.f32());
                break;
            }
        }
    }

    // The caller owns the reference of the returned body. The mass properties are computed for a
    // moving box only, with the same 0.5 half extents as Shapes::m_box, so the two have to change
    // together.
    zvpRigidBody* makeBox(const zvpShape* shape, float x, float y, bool fixed)
    {
        zvpRigidBodyCinfo c;
        c.m_shape = shape;
        c.m_motionType = fixed ? zvpMotion::MOTION_FIXED : zvpMotion::MOTION_BOX_INERTIA;
        if (!fixed)
        {
            zvMassProperties mass;
            zvInertiaTensorComputer::computeBoxVolumeMassProperties(zvVector4f(0.5f, 0.5f, 0.5f), 1.0f, mass);
            c.setMassProperties(mass);
        }
        c.m_position.set(x, y, 0.0f);
        return new zvpRigidBody(c);
    }

    /// A ground box and a stack of three boxes.
    void populate(zvpWorld* world, const zvpShape* ground, const zvpShape* box)
    {
        // The ground's top lies at y = -0.5 + 0.5 = 0, and the unit boxes are centred at 0.5, 1.5
        // and 2.5, so each starts touching the one below. The small x offsets keep the stack from
        // being perfectly aligned.
        zvpRigidBody* bodies[4] = {makeBox(ground, 0.0f, -0.5f, true), makeBox(box, 0.0f, 0.5f, false),
                                   makeBox(box, 0.1f, 1.5f, false), makeBox(box, -0.1f, 2.5f, false)};
        for (zvpRigidBody* b : bodies)
        {
            world->addEntity(b);
            // Drops the creating reference once the world has taken the body, so releasing the
            // world is enough to let the bodies go.
            b->removeReference();
        }
    }

    // Expects the world to be marked for write and leaves it marked again; the mark is lifted only
    // while stepping. Takes one to six steps, whose lengths include zero, a negative one and a
    // full second.
    void stepSome(zvFuzz::Input& in, zvpWorld* world)
    {
        static const float steps[] = {1.0f / 60.0f, 0.0f, -1.0f / 60.0f, 1.0f};
        const int n = 1 + in.below(6);
        world->unmarkForWrite();
        for (int i = 0; i < n; i++)
            world->stepDeltaTime(steps[in.below(4)]);
        world->markForWrite();
    }

    struct Shapes
    {
        // Holds the creating reference of both shapes until the destructor, so one pair can serve
        // several bodies.
        Shapes()
            : m_ground(new zvpBoxShape(zvVector4f(20.0f, 0.5f, 20.0f))),
              m_box(new zvpBoxShape(zvVector4f(0.5f, 0.5f, 0.5f)))
        {
        }
        ~Shapes()
        {
            m_ground->removeReference();
            m_box->removeReference();
        }
        zvpBoxShape* m_ground;
        zvpBoxShape* m_box;
    };

    void runWorldCinfo(const std::uint8_t* data, std::size_t size)
    {
        zvModuleRegistration::registerModule();
        zvBaseSystem::initProductFeatures();
        zvFuzz::Input in(data, size);
        // The record lives in raw aligned storage because the finish and cleanup functions work on
        // a bare address. No destructor runs for it at the end of the scope; the cleanup call at
        // the end takes that place.
        alignas(16) unsigned char storage[sizeof(C)];
        C* c = new (storage) C;
        damage(in, *c);
        // As the loader finishes a record in place, repairing it when its version asks for that.
        zvpWorldCinfo_finishCtor(storage, in.u8() & 1);
        {
            // The inner scope makes the world, and then the shapes, go before the record is
            // cleaned up.
            Shapes shapes;
            zvpWorld* world = new zvpWorld(*c, zvpWorld::KIT_VERSION);
            // The agents are registered before populate adds the first bodies, so the dispatcher
            // can already handle their shape pairs.
            zvpAgentRegisterUtil::registerAllAgents(world->m_collisionDispatcher);
            world->markForWrite();
            populate(world, shapes.m_ground, shapes.m_box);
            stepSome(in, world);
            world->removeReference();
        }
        zvpWorldCinfo_cleanup(storage);
    }

    void runPhysicsData(const std::uint8_t* data, std::size_t size)
    {
        zvModuleRegistration::registerModule();
        zvBaseSystem::initProductFeatures();
        zvFuzz::Input in(data, size);
        Shapes shapes;
        zvpPhysicsData* physicsData = new zvpPhysicsData;
        {
            C info;
            zvpWorld* world = new zvpWorld(info, zvpWorld::KIT_VERSION);
            zvpAgentRegisterUtil::registerAllAgents(world->m_collisionDispatcher);
            world->markForWrite();
            populate(world, shapes.m_ground, shapes.m_box);
            stepSome(in, world);
            physicsData->fillFromWorld(world, (in.u8() & 1) != 0);
            // The source world goes before its data is damaged and rebuilt, so the second world
            // can rely only on what the physics data itself keeps.
            world->removeReference();
        }
        damage(in, *physicsData->m_worldCinfo);
        // One byte value in four moves a body, and so does exhausted input, which reads as 0. The
        // emptiness checks must precede the indexing and back().
        if (in.u8() % 4 == 0 && !physicsData->m_systems.isEmpty() &&
            !physicsData->m_systems[0]->getRigidBodies().isEmpty())
        {
            zvpRigidBody* body = physicsData->m_systems[0]->getRigidBodies().back();
            body->setPosition(zvVector4f(in.f32(), in.f32(), in.f32()));
        }
        zvpWorld* built = physicsData->buildWorld(true);
        built->markForWrite();
        stepSome(in, built);
        built->removeReference();
        physicsData->removeReference();
    }

    void seedsOf(std::vector<zvFuzz::Bytes>& out)
    {
        // Undamaged, then one damaged field of each kind.
        out.push_back(zvFuzz::SeedWriter().u16(0).u8(0).u16(2).m_bytes);
        // Float bit patterns, since Input::f32 copies the bits unchanged.
        const zvUint32 nan = 0x7FC00000u, inf = 0x7F800000u;
        out.push_back(zvFuzz::SeedWriter().u16(1).u16(0).u16(0).u32(nan).u8(1).u16(3).m_bytes);
        out.push_back(zvFuzz::SeedWriter().u16(1).u16(1).u16(1).u32(inf | 0x80000000u).u8(0).u16(3).m_bytes);
        // One edit, field 2, sets the query size to the largest int; then comes the finishing flag
        // 0, and 1 + 2 = 3 steps.
        out.push_back(zvFuzz::SeedWriter().u16(1).u16(2).u32(0x7FFFFFFFu).u8(0).u16(2).m_bytes);
        out.push_back(zvFuzz::SeedWriter().u16(2).u16(3).u32(0x7FFFFFFFu).u16(4).u32(0x7FFFFFFFu).u8(1).u16(1).m_bytes);
        // Two edits: broad phase type 2, then a world box minimum, where 0xC2C80000 is -100.0f.
        // The last value gives 1 + 5 = 6 steps.
        out.push_back(zvFuzz::SeedWriter().u16(2).u16(5).u16(2).u16(0).u16(1).u32(0xC2C80000u).u8(0).u16(5).m_bytes);
    }
} // namespace

ZV_FUZZ_TARGET(worldCinfo, runWorldCinfo, seedsOf);
// The seeds are laid out for worldCinfo, while this entry reads its steps first. The undamaged
// seed 00 00 00 02 00 gives one step, index 0x0200 % 4 = 0, fill flag 0 and no edits; the
// exhausted input then moves the last body, if there is one, to the origin.
ZV_FUZZ_TARGET(physicsData, runPhysicsData, seedsOf);

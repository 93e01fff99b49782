#include <Rigidsim/Utilities/Serialize/zvpPhysicsData.h>
#include <Rigidsim/Utilities/Serialize/zvpPhysicsSystemWithContacts.h>

#include <Common/Base/Container/PointerMap/zvMap.h>
#include <Common/Base/Container/String/zvString.h>
#include <Common/Base/System/Error/zvError.h>
#include <Rigidsim/Collide/Dispatch/zvpAgentRegisterUtil.h>
#include <Rigidsim/Dynamics/Action/zvpAction.h>
#include <Rigidsim/Dynamics/Constraint/zvpConstraintInstance.h>
#include <Rigidsim/Dynamics/Entity/zvpRigidBody.h>
#include <Rigidsim/Dynamics/World/Util/zvpReferenceUtil.h>
#include <Rigidsim/Dynamics/World/zvpPhysicsSystem.h>
#include <Rigidsim/Dynamics/World/zvpWorld.h>
#include <Rigidsim/Dynamics/World/zvpWorldCinfo.h>

namespace
{
    zvpPhysicsSystem* newSystem(const char* name, zvUlong userData, bool active)
    {
        zvpPhysicsSystem* system = new zvpPhysicsSystem;
        system->setName(name);
        system->setUserData(userData);
        system->setActive(active);
        return system;
    }

    /// Hands the system to the caller when it has bodies; otherwise destroys it.
    zvpPhysicsSystem* keepIfFilled(zvpPhysicsSystem* system)
    {
        if (system->getRigidBodies().getSize() > 0)
            return system;
        system->removeReference();
        return ZV_NULL;
    }

    /// The input's copy that the split takes apart: bodies leave it for the groups, and an index of the bodies
    /// still in it answers which they are and where, so that a move costs no search.
    class WorkingSystem
    {
    public:
        explicit WorkingSystem(const zvpPhysicsSystem& input) : m_system(new zvpPhysicsSystem)
        {
            const zvArray<zvpRigidBody*>& bodies = input.getRigidBodies();
            m_index.reserve(bodies.getSize() + 1);
            for (zvpRigidBody* body : bodies)
            {
                if (body == ZV_NULL)
                    continue;
                m_index.insert(static_cast<const zvpEntity*>(body), m_system->getRigidBodies().getSize());
                m_system->addRigidBody(body);
            }
            for (zvpAction* action : input.getActions())
                m_system->addAction(action);
            for (zvpConstraintInstance* constraint : input.getConstraints())
                m_system->addConstraint(constraint);
            for (zvpPhantom* phantom : input.getPhantoms())
                m_system->addPhantom(phantom);
        }
        ~WorkingSystem() { m_system->removeReference(); }
        WorkingSystem(const WorkingSystem&) = delete;
        WorkingSystem& operator=(const WorkingSystem&) = delete;

        /// Moves the body into the group unless it already left; the group turns active with an active body.
        bool moveInto(zvpPhysicsSystem& group, zvpEntity* entity)
        {
            const int index = m_index.getWithDefault(static_cast<const zvpEntity*>(entity), -1);
            if (index < 0)
                return false;
            zvpRigidBody* body = m_system->getRigidBodies()[index];
            if (!group.isActive() && body->isActive())
                group.setActive(true);
            group.addRigidBody(body);
            removeBody(index);
            return true;
        }

        /// Takes every constraint and action of body into the group, with their movable other entities.
        bool takeLinksOf(zvpPhysicsSystem& group, const zvpEntity* body)
        {
            bool moved = false;
            const zvArray<zvpConstraintInstance*>& constraints = m_system->getConstraints();
            for (int i = 0; i < constraints.getSize();)
            {
                zvpConstraintInstance* constraint = constraints[i];
                zvpEntity* a = constraint->getEntityA();
                zvpEntity* b = constraint->getEntityB();
                if (a != body && b != body)
                {
                    ++i;
                    continue;
                }
                group.addConstraint(constraint);
                // The other end: a, b and body name at most two entities, so the xor leaves the third.
                zvpEntity* other = reinterpret_cast<zvpEntity*>(zvUlong(a) ^ zvUlong(b) ^ zvUlong(body));
                if (isMovable(other))
                    moveInto(group, other);
                m_system->removeConstraint(i);
                moved = true;
            }
            const zvArray<zvpAction*>& actions = m_system->getActions();
            for (int i = 0; i < actions.getSize();)
            {
                zvpAction* action = actions[i];
                m_entities.clear();
                action->getEntities(m_entities);
                if (m_entities.indexOf(const_cast<zvpEntity*>(body)) < 0)
                {
                    ++i;
                    continue;
                }
                group.addAction(action);
                m_system->removeAction(i);
                for (zvpEntity* entity : m_entities)
                {
                    if (entity != body && isMovable(entity))
                        moveInto(group, entity);
                }
                moved = true;
            }
            return moved;
        }

        void removeBody(int index)
        {
            const zvArray<zvpRigidBody*>& bodies = m_system->getRigidBodies();
            m_index.removeKey(static_cast<const zvpEntity*>(bodies[index]));
            const int last = bodies.getSize() - 1;
            if (index != last)
                m_index.insert(static_cast<const zvpEntity*>(bodies[last]), index);
            m_system->removeRigidBody(index);
        }

        zvpPhysicsSystem* m_system;

    private:
        static bool isMovable(const zvpEntity* entity)
        {
            return entity != ZV_NULL && entity->getMotionType() != zvpMotion::MOTION_FIXED;
        }

        zvPointerMap<const zvpEntity*, int> m_index;
        zvArray<zvpEntity*> m_entities;
    };

    /// A group seeded by one body that gathered nothing goes to the system of its motion type.
    void placeLoneBody(zvpRigidBody* body, zvpPhysicsData::SplitPhysicsSystemsOutput& out)
    {
        const bool active = body->getSimulationIsland() == ZV_NULL || body->isActive();
        zvpPhysicsSystem* target = out.m_unconstrainedMovingBodies;
        if (body->getMotionType() == zvpMotion::MOTION_KEYFRAMED)
            target = out.m_unconstrainedKeyframedBodies;
        else if (body->getMotionType() == zvpMotion::MOTION_FIXED)
            target = out.m_unconstrainedFixedBodies;
        if (active && target != out.m_unconstrainedFixedBodies)
            target->setActive(true);
        target->addRigidBody(body);
    }
} // namespace

zvpPhysicsData::zvpPhysicsData() : m_worldCinfo(ZV_NULL) {}

zvpPhysicsData::~zvpPhysicsData()
{
    zvpReleaseAndClear(m_worldCinfo);
    for (zvpPhysicsSystem* system : m_systems)
        system->removeReference();
    m_systems.clear();
}

void zvpPhysicsData::fillFromWorld(const zvpWorld* world, bool saveContactPoints)
{
    if (m_worldCinfo != ZV_NULL)
        ZV_WARN(0xD698765D, "Overwriting world cinfo");
    else
        m_worldCinfo = new zvpWorldCinfo;
    world->getCinfo(*m_worldCinfo);
    world->collectIntoPhysicsSystem(m_systems);
    if (!saveContactPoints)
        return;
    // The contacts travel in a system of their own, added inactive.
    zvpPhysicsSystemWithContacts* contacts = new zvpPhysicsSystemWithContacts;
    contacts->setActive(false);
    m_systems.pushBack(contacts);
}

zvpWorld* zvpPhysicsData::buildWorld(bool registerAllAgents) const
{
    zvpWorldCinfo defaults;
    zvpWorld* world = new zvpWorld(m_worldCinfo != ZV_NULL ? *m_worldCinfo : defaults, zvpWorld::KIT_VERSION);
    world->markForWrite();
    if (registerAllAgents)
    {
        world->checkReadOnly();
        zvpAgentRegisterUtil::registerAllAgents(world->m_collisionDispatcher);
    }
    for (const zvpPhysicsSystem* system : m_systems)
        world->addPhysicsSystem(system);
    if (m_worldCinfo != ZV_NULL && m_worldCinfo->m_collisionFilter != ZV_NULL)
        world->updateCollisionFilterOnWorld(ZV_UPDATE_FILTER_ON_WORLD_FULL_CHECK,
                                            ZV_UPDATE_COLLECTION_FILTER_PROCESS_SHAPE_COLLECTIONS);
    world->unmarkForWrite();
    return world;
}

zvpPhysicsSystem* zvpPhysicsData::findSystemByName(const char* name) const
{
    for (zvpPhysicsSystem* system : m_systems)
    {
        const char* systemName = system->getName();
        if (systemName != ZV_NULL && zvString::strCasecmp(systemName, name) == 0)
            return system;
    }
    return ZV_NULL;
}

zvpRigidBody* zvpPhysicsData::findBodyByName(const char* name) const
{
    for (const zvpPhysicsSystem* system : m_systems)
    {
        for (zvpRigidBody* body : system->getRigidBodies())
        {
            const char* bodyName = body->m_name.cString();
            if (bodyName != ZV_NULL && zvString::strCasecmp(bodyName, name) == 0)
                return body;
        }
    }
    return ZV_NULL;
}

void zvpPhysicsData::splitIntoSystems(const zvpPhysicsSystem* input, SplitPhysicsSystemsOutput* output)
{
    SplitPhysicsSystemsOutput& out = *output;
    const zvUlong userData = input->getUserData();
    WorkingSystem working(*input);
    zvpPhysicsSystem& rest = *working.m_system;

    out.m_unconstrainedMovingBodies = newSystem("Unconstrained Rigid Bodies", userData, false);
    out.m_unconstrainedFixedBodies = newSystem("Fixed Rigid Bodies", userData, false);
    out.m_unconstrainedKeyframedBodies = newSystem("Keyframed Rigid Bodies", userData, false);

    while (rest.getRigidBodies().getSize() > 0)
    {
        zvpRigidBody* seed = rest.getRigidBodies()[0];
        zvpPhysicsSystem* group = newSystem("Constrained System", userData, seed->isActive());
        group->addRigidBody(seed);
        working.removeBody(0);

        bool moved = true;
        while (moved)
        {
            moved = false;
            // The group grows while it is visited; the size is read again each time.
            for (int i = 0; i < group->getRigidBodies().getSize(); ++i)
                moved |= working.takeLinksOf(*group, group->getRigidBodies()[i]);
        }

        if (group->getConstraints().getSize() > 0 || group->getActions().getSize() > 0)
        {
            out.m_constrainedSystems.pushBack(group);
            continue;
        }
        placeLoneBody(seed, out);
        group->removeReference();
    }

    ZV_ASSERT(0xAA928746, rest.getConstraints().getSize() == 0, "inputSystem->getConstraints().getSize() == 0");
    ZV_ASSERT(0xAA928746, rest.getActions().getSize() == 0, "inputSystem->getActions().getSize() == 0");

    out.m_unconstrainedKeyframedBodies = keepIfFilled(out.m_unconstrainedKeyframedBodies);
    out.m_unconstrainedFixedBodies = keepIfFilled(out.m_unconstrainedFixedBodies);
    out.m_unconstrainedMovingBodies = keepIfFilled(out.m_unconstrainedMovingBodies);

    out.m_phantoms = ZV_NULL;
    if (rest.getPhantoms().getSize() > 0)
    {
        out.m_phantoms = newSystem("Phantoms", userData, true);
        for (zvpPhantom* phantom : rest.getPhantoms())
            out.m_phantoms->addPhantom(phantom);
    }
}

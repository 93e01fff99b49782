#include <Rigidsim/Utilities/Serialize/zvpPhysicsData.h>

#include <Common/Base/Algorithm/Sort/zvSort.h>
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
#include <Rigidsim/Utilities/Dynamics/SaveContactPoints/zvpSaveContactPointsUtil.h>
#include <Rigidsim/Utilities/Serialize/zvpPhysicsSystemWithContacts.h>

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

    bool isMovable(const zvpEntity* entity)
    {
        return entity != ZV_NULL && entity->getMotionType() != zvpMotion::MOTION_FIXED;
    }

    void entitiesOf(zvpConstraintInstance* constraint, zvArray<zvpEntity*>& out)
    {
        out.pushBack(constraint->getEntityA());
        out.pushBack(constraint->getEntityB());
    }

    void entitiesOf(zvpAction* action, zvArray<zvpEntity*>& out)
    {
        action->getEntities(out);
    }

    /// The working system's constraints or actions, indexed by the entities they name. A body's links are taken
    /// in the order a scan of the working array from index 0 would take them, removing each by moving the last
    /// link into its place and looking at that index again; the index only spares the scan of every other link.
    template <typename LINK> class LinkIndex
    {
    public:
        LinkIndex(zvpPhysicsSystem& system, const zvArray<LINK*>& links, void (zvpPhysicsSystem::*remove)(int))
            : m_system(system), m_links(links), m_remove(remove)
        {
            const int numLinks = links.getSize();
            m_idAt.setSize(numLinks);
            m_position.setSize(numLinks);
            m_entityStart.reserveExactly(numLinks + 1);
            zvArray<int> degree;
            zvArray<zvpEntity*> named;
            for (int id = 0; id < numLinks; ++id)
            {
                m_idAt[id] = id;
                m_position[id] = id;
                m_entityStart.pushBack(m_entities.getSize());
                named.clear();
                entitiesOf(links[id], named);
                for (zvpEntity* entity : named)
                {
                    if (entity == ZV_NULL || m_entities.indexOf(entity, m_entityStart[id]) >= 0)
                        continue;
                    m_entities.pushBack(entity);
                    const int slot = m_slots.getValue(m_slots.findOrInsertKey(entity, degree.getSize()));
                    if (slot == degree.getSize())
                        degree.pushBack(0);
                    degree[slot]++;
                }
            }
            m_entityStart.pushBack(m_entities.getSize());
            // Each entity's links in id order, one block per entity.
            m_slotStart.setSize(degree.getSize() + 1);
            m_slotStart[0] = 0;
            for (int slot = 0; slot < degree.getSize(); ++slot)
                m_slotStart[slot + 1] = m_slotStart[slot] + degree[slot];
            m_slotLinks.setSize(m_entities.getSize());
            for (int id = 0; id < numLinks; ++id)
            {
                for (int e = m_entityStart[id]; e < m_entityStart[id + 1]; ++e)
                {
                    const int slot = m_slots.getWithDefault(m_entities[e], -1);
                    m_slotLinks[m_slotStart[slot + 1] - degree[slot]] = id;
                    degree[slot]--;
                }
            }
        }

        /// Calls take(link) for every link that names body, then removes it; true when any was taken.
        template <typename TAKE> bool takeLinksOf(const zvpEntity* body, TAKE take)
        {
            const int slot = m_slots.getWithDefault(body, -1);
            if (slot < 0)
                return false;
            m_touching.clear();
            for (int k = m_slotStart[slot]; k < m_slotStart[slot + 1]; ++k)
            {
                if (m_position[m_slotLinks[k]] >= 0)
                    m_touching.pushBack(m_slotLinks[k]);
            }
            const zvArray<int>& position = m_position;
            zvAlgorithm::sort(m_touching.begin(), m_touching.getSize(),
                              [&position](int a, int b) { return position[a] < position[b]; });
            for (int id : m_touching)
            {
                // Links naming body move only when taken, so a link not yet taken is still where it was.
                const int at = m_position[id];
                if (at < 0)
                    continue;
                int taken = id;
                while (true)
                {
                    take(m_links[at]);
                    const int moved = m_idAt[m_links.getSize() - 1];
                    (m_system.*m_remove)(at);
                    m_position[taken] = -1;
                    if (moved == taken)
                        break;
                    m_idAt[at] = moved;
                    m_position[moved] = at;
                    if (!names(moved, body))
                        break;
                    taken = moved;
                }
            }
            return m_touching.getSize() > 0;
        }

    private:
        bool names(int id, const zvpEntity* body) const
        {
            for (int e = m_entityStart[id]; e < m_entityStart[id + 1]; ++e)
            {
                if (m_entities[e] == body)
                    return true;
            }
            return false;
        }

        zvpPhysicsSystem& m_system;
        const zvArray<LINK*>& m_links;
        void (zvpPhysicsSystem::*m_remove)(int);
        /// The link at each working position, and each link's position (-1 once taken).
        zvArray<int> m_idAt;
        zvArray<int> m_position;
        /// Each link's entities: m_entities[m_entityStart[id] ..< m_entityStart[id + 1]].
        zvArray<int> m_entityStart;
        zvArray<zvpEntity*> m_entities;
        /// Each entity's links: m_slotLinks[m_slotStart[slot] ..< m_slotStart[slot + 1]].
        zvPointerMap<const zvpEntity*, int> m_slots;
        zvArray<int> m_slotStart;
        zvArray<int> m_slotLinks;
        zvArray<int> m_touching;
    };

    /// The input's copy that the split takes apart: bodies leave it for the groups, and indexes of what is still in
    /// it answer where a body is and which links name it, so that growing a group scans nothing.
    class WorkingSystem
    {
    public:
        explicit WorkingSystem(const zvpPhysicsSystem& input)
            : m_system(copyOf(input)),
              m_constraints(*m_system, m_system->getConstraints(), &zvpPhysicsSystem::removeConstraint),
              m_actions(*m_system, m_system->getActions(), &zvpPhysicsSystem::removeAction)
        {
            const zvArray<zvpRigidBody*>& bodies = m_system->getRigidBodies();
            m_index.reserve(bodies.getSize() + 1);
            for (int i = 0; i < bodies.getSize(); ++i)
                m_index.insert(static_cast<const zvpEntity*>(bodies[i]), i);
        }
        ~WorkingSystem() { m_system->removeReference(); }
        WorkingSystem(const WorkingSystem&) = delete;
        WorkingSystem& operator=(const WorkingSystem&) = delete;

        /// Moves the body into the group unless it already left; the group turns active with an active body.
        void moveInto(zvpPhysicsSystem& group, zvpEntity* entity)
        {
            const int index = m_index.getWithDefault(static_cast<const zvpEntity*>(entity), -1);
            if (index < 0)
                return;
            zvpRigidBody* body = m_system->getRigidBodies()[index];
            if (!group.isActive() && body->isActive())
                group.setActive(true);
            group.addRigidBody(body);
            removeBody(index);
        }

        /// Takes every constraint and action of body into the group, with their movable other entities.
        bool takeLinksOf(zvpPhysicsSystem& group, zvpEntity* body)
        {
            const bool constraints = m_constraints.takeLinksOf(
                body,
                [&](zvpConstraintInstance* constraint)
                {
                    group.addConstraint(constraint);
                    // The other end: a, b and body name at most two entities, so the xor leaves the third.
                    zvpEntity* other = reinterpret_cast<zvpEntity*>(zvUlong(constraint->getEntityA()) ^
                                                                    zvUlong(constraint->getEntityB()) ^ zvUlong(body));
                    if (isMovable(other))
                        moveInto(group, other);
                });
            const bool actions = m_actions.takeLinksOf(body,
                                                       [&](zvpAction* action)
                                                       {
                                                           group.addAction(action);
                                                           m_named.clear();
                                                           action->getEntities(m_named);
                                                           for (zvpEntity* entity : m_named)
                                                           {
                                                               if (entity != body && isMovable(entity))
                                                                   moveInto(group, entity);
                                                           }
                                                       });
            return constraints || actions;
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
        /// Bodies, actions, constraints and phantoms of the input, each with a new reference.
        static zvpPhysicsSystem* copyOf(const zvpPhysicsSystem& input)
        {
            zvpPhysicsSystem* copy = new zvpPhysicsSystem;
            for (zvpRigidBody* body : input.getRigidBodies())
                copy->addRigidBody(body);
            for (zvpAction* action : input.getActions())
                copy->addAction(action);
            for (zvpConstraintInstance* constraint : input.getConstraints())
                copy->addConstraint(constraint);
            for (zvpPhantom* phantom : input.getPhantoms())
                copy->addPhantom(phantom);
            return copy;
        }

        zvPointerMap<const zvpEntity*, int> m_index;
        LinkIndex<zvpConstraintInstance> m_constraints;
        LinkIndex<zvpAction> m_actions;
        zvArray<zvpEntity*> m_named;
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
    // Loaded from a file, the systems and settings are cleaned up with the file in any order.
    zvpReleaseAndClear(m_worldCinfo);
    for (zvpPhysicsSystem* system : m_systems)
    {
        if (zvReferencedObject::isCounted(system))
            system->removeReference();
    }
    m_systems.clear();
}

void zvpPhysicsData::fillFromWorld(zvpWorld* world, bool saveContactPoints)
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
    zvpSaveContactPointsUtil::SavePointsInput input;
    input.m_useEntityIds = false;
    input.m_getIdForEntity = ZV_NULL;
    zvpSaveContactPointsUtil::saveContactPoints(input, world, contacts->m_contacts);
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
    zvpSaveContactPointsUtil::LoadPointsInput contactsInput;
    contactsInput.m_removeFailedEntries = false;
    contactsInput.m_zeroUserData = false;
    contactsInput.m_getEntityFromId = ZV_NULL;
    contactsInput.m_fireContactPointAddedCallbacks = true;
    contactsInput.m_fireContactPointCallbacks = true;
    contactsInput.m_passCollidables = false;
    for (zvpPhysicsSystem* system : m_systems)
    {
        world->addPhysicsSystem(system);
        if (system->hasContacts())
            zvpSaveContactPointsUtil::loadContactPoints(
                contactsInput, static_cast<zvpPhysicsSystemWithContacts*>(system)->m_contacts, world);
    }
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

        // The group grows while it is visited (the size is read again each time), and a visit takes every
        // link of its body, so one pass gathers the whole group.
        for (int i = 0; i < group->getRigidBodies().getSize(); ++i)
            working.takeLinksOf(*group, group->getRigidBodies()[i]);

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

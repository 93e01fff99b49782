#pragma once

// Plain entities and constraints for the entity and callback tests: the
// entity has no shape, the constraint files itself in its entities' lists as
// the world's constraint code would, and takes itself out when told that an
// entity leaves.

#include <Rigidsim/Dynamics/Constraint/zvpConstraintInstance.h>
#include <Rigidsim/Dynamics/Entity/zvpEntity.h>

#include <new>
#include <vector>

namespace zvTest
{
    class TestEntity : public zvpEntity
    {
    public:
        ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(TestEntity)

        explicit TestEntity(zvUint32 uid = 0xFFFFFFFF, int motionType = zvpMotion::MOTION_BOX_INERTIA,
                            const zvpShape* shape = ZV_NULL)
            : zvpEntity(shape)
        {
            m_uid = uid;
            m_motion.m_type = zvUint8(motionType);
        }
        explicit TestEntity(zvFinishFlag flag) : zvpEntity(flag) {}
        using zvpEntity::finishLoadedEntity;

        /// Out of any world again, so that teardown does not report.
        ~TestEntity() override
        {
            if (m_leaveWorldOnTeardown)
                m_world = ZV_NULL;
        }

        bool m_leaveWorldOnTeardown = true;
    };

    /// Filed on the non-fixed entity as master, listed on the other as slave.
    class TestConstraint : public zvpConstraintInstance
    {
    public:
        ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(TestConstraint)

        TestConstraint(zvpEntity* a, zvpEntity* b, zvUint32 uid, bool detachWhenTold = true)
            : zvpConstraintInstance(a, b, ZV_NULL), m_detachWhenTold(detachWhenTold)
        {
            m_uid = uid;
        }

        void attach()
        {
            const int who = m_entities[0]->isFixed() ? 1 : 0;
            zvpEntity* master = m_entities[who];
            zvpEntity* slave = m_entities[1 - who];
            zvConstraintInternal record = {};
            record.m_constraint = this;
            record.m_entities[0] = m_entities[0];
            record.m_entities[1] = m_entities[1];
            record.m_whoIsMaster = zvUint8(who);
            record.m_slaveIndex = zvUint16(slave->m_constraintsSlave.getSize());
            master->m_constraintsMaster.pushBack(record);
            slave->m_constraintsSlave.pushBack(this);
        }

        void detach()
        {
            for (zvpEntity* e : m_entities)
            {
                for (int i = e->m_constraintsMaster.getSize() - 1; i >= 0; --i)
                    if (e->m_constraintsMaster[i].m_constraint == this)
                        e->m_constraintsMaster.removeAtAndCopy(i);
                const int s = e->m_constraintsSlave.indexOf(this);
                if (s >= 0)
                    e->m_constraintsSlave.removeAtAndCopy(s);
            }
        }

        void entityRemovedCallback(zvpEntity* entity) override
        {
            s_told.push_back(this);
            if (m_detachWhenTold)
                detach();
            (void)entity;
        }

        bool m_detachWhenTold;
        /// Every constraint told of a removal, in order.
        static inline std::vector<const zvpConstraintInstance*> s_told;
    };
} // namespace zvTest

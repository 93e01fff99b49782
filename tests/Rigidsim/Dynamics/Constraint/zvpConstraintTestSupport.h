/*
 * Wires its objects together by pointer and owns them through references, which it drops in its
 * destructor. A test takes bodies from the scene, joins them with a constraint over some
 * constraint data, and then adds it; adding fills in the fixed body, gives a uid and registers the
 * constraint with the island. The costs in the fake data are what the island's totals grow by, so
 * a test sets them before the add. Teardown runs from constraints to bodies to the fixed body and
 * the shape, since constraints refer to the entities.
 */
#pragma once

// A thin world with one island for constraint tests: moving test entities
// in that island, a fixed rigid body as the world's fixed body, adding and
// removing through the constraint utility as the world's operations do, and
// a constraint data whose atoms, costs and runtime a test chooses.

#include <Physics/Constraint/Atom/zvpModifierConstraintAtoms.h>
#include <Physics/Constraint/Data/zvpConstraintData.h>
#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Rigidsim/Dynamics/Constraint/Util/zvpWorldConstraintUtil.h>
#include <Rigidsim/Dynamics/Constraint/zvpConstraintInstance.h>
#include <Rigidsim/Dynamics/Entity/zvpRigidBody.h>
#include <Support/zvpTestWorld.h>

#include "../Entity/zvpEntityTestSupport.h"

#include <cstring>
#include <new>
#include <vector>

namespace zvTest
{
    /// Atoms starting with a chosen type, fixed costs and runtime.
    class FakeConstraintData : public zvpConstraintData
    {
    public:
        explicit FakeConstraintData(int firstAtomType = zvpConstraintAtom::TYPE_BALL_SOCKET, int runtimeSize = 0)
            : m_runtimeSize(runtimeSize)
        {
            // Zeroes the whole block, so the bytes behind the atoms a test places are defined.
            std::memset(m_atomBytes, 0, sizeof(m_atomBytes));
            setAtom(0, firstAtomType);
        }
        void setAtom(int offset, int type)
        {
            // Constructs the atom in place over the raw bytes. The offset has to be aligned for an
            // atom and leave room for it within the 256 bytes.
            new (m_atomBytes + offset) zvpConstraintAtom(zvpConstraintAtom::AtomType(type));
        }

        int getType() const override { return 100; }
        void getConstraintInfo(ConstraintInfo& info) const override
        {
            info.m_atoms = reinterpret_cast<const zvpConstraintAtom*>(m_atomBytes);
            info.m_sizeOfAllAtoms = sizeof(m_atomBytes);
            // The largest schema and the sum are the same number, as if the constraint wrote a
            // single schema.
            info.m_maxSizeOfSchema = m_schemas;
            info.m_sizeOfSchemas = m_schemas;
            info.m_numSolverResults = m_results;
            info.m_numSolverElemTemps = m_temps;
        }
        zvBool isValid() const override { return true; }
        void getRuntimeInfo(zvBool wantRuntime, RuntimeInfo& info) const override
        {
            // The size chosen in the constructor is passed on; with the default of 0 no runtime is
            // asked for.
            setRuntimeInfo(wantRuntime, m_runtimeSize, 0, info);
        }
        zvBool isBuildJacobianCallbackRequired() const override { return m_wantsCallback; }

        alignas(16) zvUint8 m_atomBytes[256];
        int m_runtimeSize;
        int m_schemas = 64;
        int m_results = 3;
        int m_temps = 1;
        bool m_wantsCallback = false;
    };

    class ConstraintScene
    {
    public:
        // The island is built from the world, so m_world has to stay declared before m_island.
        ConstraintScene() : m_island(m_world.m_world), m_shape(new zvpBoxShape(zvVector4f(0.5f, 0.5f, 0.5f), 0.0f))
        {
            zvpRigidBodyCinfo info;
            info.m_shape = m_shape;
            info.m_motionType = zvpMotion::MOTION_FIXED;
            m_fixed = new zvpRigidBody(info);
            m_fixed->m_world = m_world.m_world;
            m_fixed->m_simulationIsland = &m_world.m_fixedIsland;
            // The world merely borrows this body; the destructor clears the pointer again before
            // it drops the scene's reference.
            m_world->m_fixedRigidBody = m_fixed;
        }
        ~ConstraintScene()
        {
            for (zvpConstraintInstance* c : m_constraints)
            {
                // A test or a derived scene may have removed the constraint already, and one that
                // was never added has no owner either.
                if (c->m_owner != ZV_NULL)
                    remove(c);
                c->removeReference();
            }
            for (TestEntity* e : m_bodies)
                e->removeReference();
            m_world->m_fixedRigidBody = ZV_NULL;
            // Taken out of the world first, so that its destruction does not involve the world.
            m_fixed->m_world = ZV_NULL;
            m_fixed->removeReference();
            m_shape->removeReference();
        }
        // A copy would release the same raw pointers a second time.
        ConstraintScene(const ConstraintScene&) = delete;
        ConstraintScene& operator=(const ConstraintScene&) = delete;

        TestEntity* body(zvUint32 uid, int motionType = zvpMotion::MOTION_BOX_INERTIA)
        {
            TestEntity* e = new TestEntity(uid, motionType);
            e->m_world = m_world.m_world;
            // Fixed bodies go to the world's fixed island and moving ones to the island under
            // test.
            e->m_simulationIsland = motionType == zvpMotion::MOTION_FIXED ? &m_world.m_fixedIsland : &m_island;
            m_bodies.push_back(e);
            return e;
        }

        /// Kept until the scene ends; the data's reference passes to the constraint.
        zvpConstraintInstance*
        constraint(zvpEntity* a, zvpEntity* b, zvpConstraintData* data,
                   zvpConstraintInstance::ConstraintPriority priority = zvpConstraintInstance::PRIORITY_PSI)
        {
            zvpConstraintInstance* c = new zvpConstraintInstance(a, b, data, priority);
            data->removeReference();
            m_constraints.push_back(c);
            return c;
        }

        void add(zvpConstraintInstance* c)
        {
            // Must precede the registration, so that a constraint to the world is registered with
            // the fixed body in place of null.
            c->substituteWorldFixedBody();
            c->m_uid = m_nextUid++;
            zvpWorldConstraintUtil::addConstraint(m_world.m_world, c);
        }

        void remove(zvpConstraintInstance* c)
        {
            zvpWorldConstraintUtil::removeConstraintImmediately(c);
            // Comes after the removal, which still needs both entities; afterwards the constraint
            // can be added again.
            c->releaseWorldFixedBody(m_world.m_world);
        }

        TestWorld m_world;
        zvpSimulationIsland m_island;
        zvpBoxShape* m_shape;
        zvpRigidBody* m_fixed;
        std::vector<TestEntity*> m_bodies;
        std::vector<zvpConstraintInstance*> m_constraints;
        zvUint32 m_nextUid = 10;
    };

    /// A modifier atom from the heap, as the constraint frees them.
    template <class MODIFIER> MODIFIER* newModifier()
    {
        // The scene keeps no record of the block, so the modifier has to be handed to a
        // constraint, which then frees it.
        return new (zvMemoryRouter::getInstance().heap().allocateBlock(int(sizeof(MODIFIER)))) MODIFIER();
    }
} // namespace zvTest

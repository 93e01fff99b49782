#pragma once

// Chains stepped through the solver harness: chained entity 0 is the
// harness's fixed dummy (accumulator 0), entity k is harness body k - 1
// (accumulator k); the entities' transforms follow the harness bodies.

#include <Physics/ConstraintSolver/Jacobian/zvpJacobianChainSchemas.h>
#include <Physics/ConstraintSolver/Support/zvpSolverHarness.h>
#include <Rigidsim/Dynamics/Constraint/Chain/zvpConstraintChainData.h>
#include <Rigidsim/Dynamics/Constraint/Chain/zvpConstraintChainInstance.h>

#include "../../Entity/zvpEntityTestSupport.h"

#include <vector>

namespace zvTest
{
    /// Unit links along x behind a hinge at the origin, at rest: harness body i is link i.
    inline void layOutUnitRope(zvpTest::SolverHarness& h)
    {
        for (size_t i = 0; i < h.m_bodies.size(); i++)
            h.m_bodies[i].m_position.set(zvReal(i) + 0.5f, 0.0f, 0.0f);
    }

    /// The widest gap between the pivots of such a rope: the hinge and each link's ends at x = -0.5 and 0.5.
    inline zvReal unitRopeGap(const zvpTest::SolverHarness& h)
    {
        const zvVector4f left(-0.5f, 0.0f, 0.0f), right(0.5f, 0.0f, 0.0f);
        zvReal worst = 0.0f;
        for (int i = 0; i < int(h.m_bodies.size()); i++)
        {
            const zvVector4f a = i == 0 ? zvVector4f(0.0f, 0.0f, 0.0f) : h.worldPoint(i - 1, right);
            const zvReal d = a.distanceTo(h.worldPoint(i, left)).getReal();
            worst = d > worst ? d : worst;
        }
        return worst;
    }

    class ChainRig
    {
    public:
        /// numBodies free bodies behind the fixed anchor; the data's reference passes to the chain.
        ChainRig(int numBodies, zvpConstraintChainData* data) : m_harness(numBodies)
        {
            m_chain = new zvpConstraintChainInstance(data);
            data->removeReference();
            for (int k = 0; k <= numBodies; k++)
            {
                TestEntity* e =
                    new TestEntity(zvUint32(k), k == 0 ? zvpMotion::MOTION_FIXED : zvpMotion::MOTION_BOX_INERTIA);
                e->m_solverData = zvUint32(k * sizeof(zvpVelocityAccumulator));
                m_chain->addEntity(e);
                e->removeReference();
                m_entities.push_back(e);
            }
        }
        ~ChainRig() { m_chain->removeReference(); }
        ChainRig(const ChainRig&) = delete;
        ChainRig& operator=(const ChainRig&) = delete;

        /// The harness's accumulators, the entities' transforms, and the chain's schema built with runtime.
        void build(void* runtime = ZV_NULL)
        {
            m_harness.beginStep();
            for (size_t k = 1; k < m_entities.size(); k++)
            {
                zvTransformf t;
                t.set(m_harness.m_bodies[k - 1].m_rotation, m_harness.m_bodies[k - 1].m_position);
                m_entities[k]->getMotion()->setTransform(t);
            }
            zvpConstraintQueryIn& in = m_harness.query(0, 1);
            in.m_constraintInstance = m_chain;
            if (runtime != ZV_NULL)
                m_harness.m_out.m_constraintRuntime = m_harness.m_out.m_constraintRuntimeInMainMemory = runtime;
            m_schemaStart = m_harness.m_out.m_jacobianSchemas;
            m_chain->getData()->buildJacobian(in, m_harness.m_out);
        }
        void step()
        {
            build();
            m_harness.solveAndIntegrate();
        }

        /// The chain schema behind the header.
        template <class T> T* schema() const
        {
            return reinterpret_cast<T*>(reinterpret_cast<char*>(m_schemaStart) + sizeof(zvpJacobianHeaderSchema));
        }
        /// The declared sizes count the header as 16 bytes; the island's buffer has room for the wider one.
        static constexpr int HEADER_GROWTH = int(sizeof(zvpJacobianHeaderSchema)) - 16;
        int bytesWritten() const
        {
            return int(reinterpret_cast<char*>(m_harness.m_out.m_jacobianSchemas) -
                       reinterpret_cast<char*>(m_schemaStart));
        }

        zvpTest::SolverHarness m_harness;
        zvpConstraintChainInstance* m_chain;
        std::vector<TestEntity*> m_entities;
        zvpJacobianSchema* m_schemaStart = ZV_NULL;
    };
} // namespace zvTest

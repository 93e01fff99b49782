/*
 * Keeps the accumulators of a body chain in one contiguous vector, so that link i joins entries i
 * and i + 1 and a builder can reach a body by its byte offset from base(). One query input is
 * shared by the links and retargeted by link(i). Link rows are built first, from the accumulators
 * as buildAccumulator leaves them; toSolverContext() then overwrites orientations and velocity
 * sums for the solve.
 */
#pragma once

// n + 1 chained bodies in one accumulator array with their byte offsets, a
// query input per link and an aligned schema buffer.

#include <Physics/ConstraintSolver/Jacobian/zvpJacobianChainSchemas.h>
#include <Physics/ConstraintSolver/zvpSolverTestUtil.h>

#include <vector>

namespace zvpTest
{
    struct ChainBodies
    {
        explicit ChainBodies(const std::vector<Body>& bodies) : m_accumulators(bodies.size())
        {
            for (size_t k = 0; k < bodies.size(); k++)
            {
                buildAccumulator(bodies[k], m_accumulators[k]);
                m_offsets.push_back(zvpVelocityAccumulatorOffset(k * sizeof(zvpVelocityAccumulator)));
            }
            std::memset(static_cast<void*>(&m_in), 0, sizeof(m_in));
            m_in.m_rhsFactor = 36.0f;
            m_in.m_virtMassFactor = 0.9f;
            m_in.m_substepInvDeltaTime = 60.0f;
            m_in.m_tau = 0.6f;
            // The zvVector4f elements give the buffer their alignment. 4096 of them at 16 bytes
            // make 64 KiB, which the whole chain schema has to fit into.
            m_schema.resize(4096);
            m_out.m_jacobianSchemas = reinterpret_cast<zvpJacobianSchema*>(m_schema.data());
        }

        int numLinks() const { return int(m_accumulators.size()) - 1; }
        // Needs 0 <= i < numLinks(), because entry i + 1 is used as well. The result refers to the
        // shared m_in, so the next call changes the bodies behind an earlier result.
        const zvpConstraintQueryIn& link(int i)
        {
            m_in.m_bodyA = &m_accumulators[i];
            m_in.m_bodyB = &m_accumulators[i + 1];
            return m_in;
        }
        char* schema() { return reinterpret_cast<char*>(m_schema.data()); }
        zvpVelocityAccumulator* base() { return m_accumulators.data(); }
        /// As the velocity field step leaves them: orientations from the frames, zero sums.
        void toSolverContext()
        {
            for (zvpVelocityAccumulator& a : m_accumulators)
            {
                a.m_context = zvpVelocityAccumulator::ACCUMULATOR_CONTEXT_SOLVER;
                const zvMatrix3f worldToPrincipal = a.getWorldToPrincipal();
                a.m_orientation.setFromRotationNoCheck(worldToPrincipal);
                a.m_sumLinearVel.setZero();
                a.m_sumAngularVel.setZero();
            }
        }

        std::vector<zvpVelocityAccumulator> m_accumulators;
        std::vector<zvpVelocityAccumulatorOffset> m_offsets;
        zvpConstraintQueryIn m_in;
        zvpConstraintQueryOut m_out;
        // m_out points into this storage from the constructor on, so the vector must not be
        // resized afterwards.
        std::vector<zvVector4f> m_schema;
    };

    /// A fixed first body, then bodies along x with the given inverse mass and inertia.
    inline std::vector<Body> fixedThenFree(int numFree, zvReal invMass = 1.0f,
                                           zvVector4f invInertia = zvVector4f(1.0f, 1.0f, 1.0f))
    {
        // One body more than links: numFree = 3 gives bodies 0 to 3, three links, and free body k
        // at x = k.
        std::vector<Body> bodies(numFree + 1);
        bodies[0].m_kind = zvpVelocityAccumulator::ZV_KEYFRAMED_RIGID_BODY;
        for (int k = 1; k <= numFree; k++)
        {
            bodies[k].m_invMass = invMass;
            bodies[k].m_invInertia = invInertia;
            bodies[k].m_centerOfMass.set(zvReal(k), 0.0f, 0.0f);
        }
        return bodies;
    }
} // namespace zvpTest

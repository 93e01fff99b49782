// A dynamic mesh body chained to boxes, falling fast in the continuous
// simulation: the sectors its agents take while impacts are solved all go
// back to the heap, also when the world is torn down right after a step
// that solved impacts.

#include <Rigidsim/Dynamics/World/Simulation/Continuous/zvpContinuousSimulation.h>

#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/GeometryUtilities/Inertia/zvInertiaTensorComputer.h>
#include <Rigidsim/Dynamics/Constraint/Chain/zvpBallSocketChainData.h>
#include <Rigidsim/Dynamics/Constraint/Chain/zvpConstraintChainInstance.h>
#include <Rigidsim/Dynamics/World/zvpMeshTestShapes.h>
#include <Rigidsim/Dynamics/World/zvpStepTestWorld.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

namespace
{
    int heapInUse()
    {
        zvMemoryAllocator::MemoryStatistics s;
        zvMemoryRouter::getInstance().heap().getStatistics(s);
        return s.m_inUse;
    }

    /// Steps until a step has solved an impact of the chained mesh, then tears the world down.
    void runScene()
    {
        zvModuleRegistration::registerModule();
        zvpWorldCinfo info;
        info.m_simulationType = zvpWorldCinfo::SIMULATION_TYPE_CONTINUOUS;
        zvTest::Pile pile(info);
        zvTest::TazuGrid grid(4, -2.0f, -2.0f);
        zvpRigidBodyCinfo c;
        c.m_shape = grid.m_shape;
        c.m_motionType = zvpMotion::MOTION_BOX_INERTIA;
        zvMassProperties mass;
        zvInertiaTensorComputer::computeBoxVolumeMassProperties(zvVector4f(2.0f, 0.1f, 2.0f), 5.0f, mass);
        c.setMassProperties(mass);
        c.m_position.set(0.0f, 3.0f, 0.0f);
        c.m_linearVelocity.set(0.0f, -40.0f, 0.0f);
        c.m_qualityType = 4; // fast and moving: its impacts with the ground are found in time
        zvpRigidBody* mesh = new zvpRigidBody(c);
        pile.m_world->addEntity(mesh);
        mesh->removeReference();

        zvpBallSocketChainData* data = new zvpBallSocketChainData;
        zvpConstraintChainInstance* chain = new zvpConstraintChainInstance(data);
        chain->addEntity(mesh);
        for (int i = 0; i < 2; i++)
        {
            data->addConstraintInfo(zvVector4f(0.5f, 0.5f, 0.0f), zvVector4f(-0.5f, -0.5f, 0.0f));
            chain->addEntity(pile.addBox(-1.0f + float(i), 3.7f, 0.0f));
        }
        data->removeReference();
        ASSERT_EQ(chain, pile.m_world->addConstraint(chain));
        chain->removeReference();
        const zvpContinuousSimulation* sim = static_cast<const zvpContinuousSimulation*>(pile.m_world->m_simulation);
        for (int i = 0; i < 30 && sim->m_toiCount == 0; i++)
            ASSERT_EQ(ZV_STEP_RESULT_SUCCESS, pile.step());
        EXPECT_GT(sim->m_toiCount, 0);
    }

    TEST(zvpContinuousMeshChain, TheImpactsLeaveNoSectorBehind)
    {
        zvTest::MessageCapture capture;
        runScene(); // fills the kit's caches
        const int before = heapInUse();
        EXPECT_GT(before, 0);
        runScene();
        EXPECT_EQ(before, heapInUse()) << "heap bytes left behind by one scene";
    }
} // namespace

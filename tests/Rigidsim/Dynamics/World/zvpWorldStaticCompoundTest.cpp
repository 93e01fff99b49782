// A static compound as a world's fixed floor, reached the way a game does:
// bodies land and rest on its instances, and world rays name its keys.

#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Rigidsim/Collide/Shape/Query/zvpWorldRayCastInput.h>
#include <Rigidsim/Collide/Shape/Query/zvpWorldRayCastOutput.h>
#include <Rigidsim/Dynamics/World/zvpMeshTestShapes.h>
#include <Rigidsim/Dynamics/World/zvpStepTestWorld.h>
#include <Rigidsim/Internal/Collide/StaticCompound/zvpStaticCompoundShape.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

TEST(zvpWorldStaticCompound, BodiesRestOnItsInstancesAndRaysNameItsKeys)
{
    zvModuleRegistration::registerModule(); // the continuous simulation is a registered class
    for (int type : {zvpWorldCinfo::SIMULATION_TYPE_DISCRETE, zvpWorldCinfo::SIMULATION_TYPE_CONTINUOUS})
    {
        SCOPED_TRACE(type);
        zvpWorldCinfo info = zvTest::discreteCinfo();
        info.m_simulationType = zvpWorldCinfo::SimulationType(type);
        zvTest::Pile pile(info);
        // Two slabs side by side, the second scaled up, and a mesh turned a quarter beyond them, all at y = 2.
        zvTest::TazuGrid grid(4, -2.0f, -2.0f);
        zvpBoxShape* slab = new zvpBoxShape(zvVector4f(1.0f, 0.25f, 1.0f, 0.0f));
        zvpStaticCompoundShape* floor = new zvpStaticCompoundShape();
        zvQuaternionf none = zvQuaternionf::getIdentity(), quarter;
        quarter.setAxisAngle(zvVector4f(0.0f, 1.0f, 0.0f, 0.0f), 1.5707964f);
        zvQsTransformf t;
        t.set(zvVector4f(-1.0f, 0.0f, 0.0f, 0.0f), none, zvVector4f(1.0f, 1.0f, 1.0f, 0.0f));
        floor->addInstance(slab, t);
        t.set(zvVector4f(1.5f, 0.0f, 0.0f, 0.0f), none, zvVector4f(1.5f, 1.0f, 1.0f, 0.0f));
        floor->addInstance(slab, t);
        t.set(zvVector4f(6.0f, 0.25f, 0.0f, 0.0f), quarter, zvVector4f(1.0f, 1.0f, 1.0f, 0.0f));
        floor->addInstance(grid.m_shape, t);
        floor->bake();
        slab->removeReference();

        zvpRigidBodyCinfo c;
        c.m_shape = floor;
        c.m_motionType = zvpMotion::MOTION_FIXED;
        c.m_position.set(0.0f, 2.0f, 0.0f);
        zvpRigidBody* body = new zvpRigidBody(c);
        pile.m_world->addEntity(body);
        body->removeReference();
        floor->removeReference(); // the body holds it

        // One box on each slab, one on the mesh; all start 1 m above their top at y = 2.25.
        zvpRigidBody* boxes[3] = {pile.addBox(-1.0f, 3.75f, 0.0f), pile.addBox(2.0f, 3.75f, 0.0f),
                                  pile.addBox(6.0f, 3.75f, 0.5f)};
        zvTest::MessageCapture capture;
        for (int i = 0; i < 240; ++i)
            ASSERT_EQ(ZV_STEP_RESULT_SUCCESS, pile.step()) << capture.text();
        for (zvpRigidBody* b : boxes)
        {
            EXPECT_NEAR(b->getPosition().getComponent<1>(), 2.75f, 0.03f);
            EXPECT_LT(b->getLinearVelocity().length<3>().getReal(), 0.05f);
        }

        // A ray down between the boxes finds the second slab, named by its instance.
        zvpWorldRayCastInput ray;
        ray.m_from.set(2.8f, 10.0f, 0.0f, 0.0f);
        ray.m_to.set(2.8f, -10.0f, 0.0f, 0.0f);
        zvpWorldRayCastOutput out;
        pile.m_world->castRay(ray, out);
        ASSERT_TRUE(out.hasHit());
        EXPECT_NEAR(out.m_hitFraction, (10.0f - 2.25f) / 20.0f, 1e-4f);
        EXPECT_EQ(out.m_shapeKeys[0], floor->composeShapeKey(1, 0));
        EXPECT_NEAR(out.m_normal.getComponent<1>(), 1.0f, 1e-4f);
    }
}

// A compressed mesh as a world's fixed floor, reached the way a game does:
// bodies land and rest on its triangles and on its custom primitives, and
// world rays name its keys.

#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>
#include <Rigidsim/Collide/Shape/Query/zvpWorldRayCastInput.h>
#include <Rigidsim/Collide/Shape/Query/zvpWorldRayCastOutput.h>
#include <Rigidsim/Dynamics/World/zvpStepTestWorld.h>
#include <Rigidsim/Internal/Collide/BvCompressedMesh/zvpDefaultBvCompressedMeshShapeCinfo.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

TEST(zvpWorldBvCompressedMesh, BodiesRestOnItsTrianglesAndCustomsAndRaysNameItsKeys)
{
    zvModuleRegistration::registerModule(); // the continuous simulation is a registered class
    for (int type : {zvpWorldCinfo::SIMULATION_TYPE_DISCRETE, zvpWorldCinfo::SIMULATION_TYPE_CONTINUOUS})
    {
        SCOPED_TRACE(type);
        zvpWorldCinfo info = zvTest::discreteCinfo();
        info.m_simulationType = zvpWorldCinfo::SimulationType(type);
        zvTest::Pile pile(info);

        // A flat 8 x 8 grid of unit quads at local y = 0 and a box of half height 0.25 standing on it.
        zvGeometry* grid = new zvGeometry();
        const int n = 8;
        for (int z = 0; z <= n; ++z)
            for (int x = 0; x <= n; ++x)
                grid->m_vertices.pushBack(zvVector4f(zvReal(x) - 4.0f, 0.0f, zvReal(z) - 4.0f));
        for (int z = 0; z < n; ++z)
            for (int x = 0; x < n; ++x)
            {
                const int a = z * (n + 1) + x, b = a + 1, c = a + n + 1, d = c + 1;
                grid->m_triangles.expandBy(1)->set(a, c, b, 0);
                grid->m_triangles.expandBy(1)->set(b, c, d, 0);
            }
        zvpBoxShape* block = new zvpBoxShape(zvVector4f(1.0f, 0.25f, 1.0f, 0.0f), 0.0f);
        zvpBvCompressedMeshShape* floor;
        {
            zvpDefaultBvCompressedMeshShapeCinfo cinfo(grid);
            zvQsTransformf t;
            t.setIdentity();
            t.m_translation.set(2.5f, 0.25f, 2.5f, 0.0f);
            cinfo.addConvexShape(block, t);
            floor = new zvpBvCompressedMeshShape(cinfo);
        }
        block->removeReference();
        grid->removeReference(); // the shape keeps its own compressed copy
        ASSERT_TRUE(floor->isBuilt());

        zvpRigidBodyCinfo c;
        c.m_shape = floor;
        c.m_motionType = zvpMotion::MOTION_FIXED;
        c.m_position.set(0.0f, 2.0f, 0.0f);
        zvpRigidBody* body = new zvpRigidBody(c);
        pile.m_world->addEntity(body);
        body->removeReference();
        floor->removeReference(); // the body holds it

        // Two boxes on the grid, one on the block; all start 1 m above their rest height.
        zvpRigidBody* boxes[3] = {pile.addBox(-2.0f, 3.5f, -1.5f), pile.addBox(0.3f, 3.5f, 1.0f),
                                  pile.addBox(2.5f, 4.0f, 2.5f)};
        const float rest[3] = {2.5f, 2.5f, 3.0f};
        zvTest::MessageCapture capture;
        for (int i = 0; i < 240; ++i)
            ASSERT_EQ(ZV_STEP_RESULT_SUCCESS, pile.step()) << capture.text();
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_NEAR(boxes[i]->getPosition().getComponent<1>(), rest[i], 0.03f) << i;
            EXPECT_LT(boxes[i]->getLinearVelocity().length<3>().getReal(), 0.05f) << i;
        }

        // A ray down beside the boxes finds a grid triangle, one onto the block its custom primitive.
        zvpWorldRayCastInput ray;
        ray.m_from.set(-3.3f, 10.0f, 3.2f, 0.0f);
        ray.m_to.set(-3.3f, -10.0f, 3.2f, 0.0f);
        zvpWorldRayCastOutput out;
        pile.m_world->castRay(ray, out);
        ASSERT_TRUE(out.hasHit());
        EXPECT_NEAR(out.m_hitFraction, 8.0f / 20.0f, 1e-4f);
        EXPECT_NE(zvcdStaticMeshTreeBase::Primitive::CUSTOM, floor->m_tree.getPrimitiveType(out.m_shapeKeys[0]));
        EXPECT_NEAR(out.m_normal.getComponent<1>(), 1.0f, 1e-4f);
        zvpWorldRayCastInput onBlock;
        onBlock.m_from.set(3.3f, 10.0f, 1.8f, 0.0f);
        onBlock.m_to.set(3.3f, -10.0f, 1.8f, 0.0f);
        zvpWorldRayCastOutput hit;
        pile.m_world->castRay(onBlock, hit);
        ASSERT_TRUE(hit.hasHit());
        EXPECT_NEAR(hit.m_hitFraction, 7.5f / 20.0f, 2e-3f);
        EXPECT_EQ(zvcdStaticMeshTreeBase::Primitive::CUSTOM, floor->m_tree.getPrimitiveType(hit.m_shapeKeys[0]));
    }
}

// A compressed mesh as a world's fixed floor, reached the way a game does:
// bodies land and rest on its triangles and on its custom primitives, world
// rays name its keys, and a fast hull lands on a welded terrain patch.

#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>
#include <Rigidsim/Collide/Shape/Compound/Collection/ExtendedMeshShape/zvpExtendedMeshShape.h>
#include <Rigidsim/Collide/Shape/Compound/Tree/Tazu/zvpTazuBvTreeShape.h>
#include <Rigidsim/Collide/Shape/Compound/Tree/Tazu/zvpTazuUtility.h>
#include <Rigidsim/Collide/Shape/Convex/ConvexVertices/zvpConvexVerticesShape.h>
#include <Rigidsim/Collide/Util/Welding/zvpMeshWeldingUtility.h>
#include <Rigidsim/Collide/Shape/Query/zvpWorldRayCastInput.h>
#include <Rigidsim/Collide/Shape/Query/zvpWorldRayCastOutput.h>
#include <Rigidsim/Dynamics/World/zvpStepTestWorld.h>
#include <Rigidsim/Internal/Collide/BvCompressedMesh/zvpDefaultBvCompressedMeshShapeCinfo.h>
#include <Rigidsim/Internal/Collide/Tazu/zvpTazuCode.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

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

namespace
{
    /// TerrainDrop's heights on a grid of 1 m quads, two triangles per quad with the diagonal from (x + 1, z)
    /// to (x, z + 1), anticlockwise seen from above.
    float terrainHeight(float x, float z)
    {
        return 4.0f * std::sin(0.031f * x) * std::cos(0.027f * z) + 0.3f * std::sin(0.7f * x + 0.4f * z);
    }

    float terrainSurface(float x, float z)
    {
        const float x0 = std::floor(x), z0 = std::floor(z), u = x - x0, v = z - z0;
        if (u + v <= 1.0f)
        {
            const float a = terrainHeight(x0, z0);
            return a + u * (terrainHeight(x0 + 1.0f, z0) - a) + v * (terrainHeight(x0, z0 + 1.0f) - a);
        }
        const float d = terrainHeight(x0 + 1.0f, z0 + 1.0f);
        return d + (1.0f - u) * (terrainHeight(x0, z0 + 1.0f) - d) + (1.0f - v) * (terrainHeight(x0 + 1.0f, z0) - d);
    }
} // namespace

// One of TerrainDrop's 16-point hulls, 0.45 m tall, a step after it bounced off a body below it: it reaches
// the welded terrain at 15 m/s, spinning, and moves 0.26 m a step. As a moving body its impact with the
// fixed terrain is found in time. As debris it is collided once a step, and under the default contact
// generation (reject many) a triangle entry that predicts a distance above -2.7 mm (minus twice gravity's
// fall in a step) runs no GSK. On the compressed patch the entry under the hull exists a step before the
// impact and predicts -2.2 mm, so no point is made 6 cm above the surface and the hull sinks 0.19 m, past
// the middle of the triangle. With every contact point accepted, debris lands on both meshes.
TEST(zvpWorldBvCompressedMesh, FastHullLandsOnWeldedTerrainPatch)
{
    zvModuleRegistration::registerModule(); // the continuous simulation is a registered class
    const int half = 5, n = 2 * half + 1;
    std::vector<float> vertices;
    std::vector<int> indices;
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x)
        {
            const float px = float(9 - half + x), pz = float(-3 - half + z);
            vertices.insert(vertices.end(), {px, terrainHeight(px, pz), pz});
        }
    for (int z = 0; z + 1 < n; ++z)
        for (int x = 0; x + 1 < n; ++x)
        {
            const int a = z * n + x, b = a + 1, c = a + n, d = c + 1;
            indices.insert(indices.end(), {a, c, b, b, c, d});
        }
    const float points[48] = {
        0.172475085f,  -0.0622947291f, -0.0666390359f, -0.0631619915f, -0.119540431f,  0.126590848f,
        0.0748315305f, -0.0445549451f, -0.0586583018f, 0.206166148f,   0.0852453411f,  0.228418007f,
        0.108746037f,  0.0523462892f,  -0.252810836f,  0.234593257f,   0.102467403f,   0.327612042f,
        -0.00671906862f, -0.113239467f, 0.277335376f,  -0.0475096516f, 0.0374694988f,  -0.114899464f,
        0.134658813f,  -0.0795041472f, 0.130801901f,   0.0184248146f,  0.206551433f,   0.0388006158f,
        0.22274074f,   -0.172766954f,  0.191733494f,   -0.174378842f,  -0.248354748f,  0.207030624f,
        0.190862507f,  -0.0386673547f, -0.0903287232f, 0.238658324f,   0.137926295f,   0.291328132f,
        -0.00917564984f, -0.0996669084f, 0.285705268f, -0.250765771f,  -0.134733811f,  0.294372916f};
    zvStridedVertices sv(points, 16, int(3 * sizeof(float)));
    zvArray<zvVector4f> noPlanes;
    zvpConvexVerticesShape* hull = new zvpConvexVerticesShape(sv, noPlanes, 0.01f);

    struct Case
    {
        const char* what;
        int quality;
        zvInt8 generation;
        bool compressed;
    };
    const zvInt8 defaultGeneration = zvpWorldCinfo().m_contactPointGeneration;
    const zvInt8 acceptAlways = zvpWorldCinfo::CONTACT_POINT_ACCEPT_ALWAYS;
    const Case cases[] = {
        {"moving, compressed mesh", 4, defaultGeneration, true},
        {"moving, Tazu mesh", 4, defaultGeneration, false},
        {"debris accepting every point, compressed mesh", -1, acceptAlways, true},
        {"debris accepting every point, Tazu mesh", -1, acceptAlways, false},
    };
    for (const Case& testCase : cases)
    {
        SCOPED_TRACE(testCase.what);
        const bool compressed = testCase.compressed;
        zvpShape* terrain;
        zvpExtendedMeshShape* mesh = ZV_NULL;
        zvpTazuCode* code = ZV_NULL;
        if (compressed)
        {
            zvGeometry geometry;
            for (size_t v = 0; v < vertices.size(); v += 3)
                geometry.m_vertices.pushBack(zvVector4f(vertices[v], vertices[v + 1], vertices[v + 2], 0.0f));
            for (size_t t = 0; t < indices.size(); t += 3)
                geometry.m_triangles.expandBy(1)->set(indices[t], indices[t + 1], indices[t + 2], 0);
            zvpDefaultBvCompressedMeshShapeCinfo cinfo(&geometry);
            cinfo.m_convexRadius = 0.0f;
            cinfo.m_weldingType = zvpWeldingUtility::WELDING_TYPE_ANTICLOCKWISE;
            terrain = new zvpBvCompressedMeshShape(cinfo);
        }
        else
        {
            mesh = new zvpExtendedMeshShape(0.0f);
            zvpExtendedMeshShape::TrianglesSubpart part;
            part.m_numTriangleShapes = int(indices.size() / 3);
            part.m_vertexBase = vertices.data();
            part.m_numVertices = int(vertices.size() / 3);
            part.m_vertexStriding = zvUint16(3 * sizeof(float));
            part.m_indexBase = indices.data();
            part.m_indexStriding = zvUint16(3 * sizeof(int));
            part.m_stridingType = zvpExtendedMeshShape::INDICES_INT32;
            mesh->addTrianglesSubpart(part);
            zvpTazuCompilerInput input;
            zvTest::MessageCapture quiet; // building Tazu code at run time is reported as slow
            code = zvpTazuUtility::buildTazuCode(mesh->getContainer(), input);
            zvpTazuBvTreeShape* tree = new zvpTazuBvTreeShape(mesh, code);
            zvpMeshWeldingUtility::computeWeldingInfo(mesh, tree, zvpWeldingUtility::WELDING_TYPE_ANTICLOCKWISE,
                                                      false, false);
            terrain = tree;
        }

        zvpWorldCinfo info; // continuous
        info.m_contactPointGeneration = testCase.generation;
        zvpWorld* world = new zvpWorld(info, zvpWorld::KIT_VERSION);
        zvpAgentRegisterUtil::registerAllAgents(world->m_collisionDispatcher);
        world->markForWrite();
        zvpRigidBodyCinfo ground;
        ground.m_shape = terrain;
        ground.m_motionType = zvpMotion::MOTION_FIXED;
        zvpRigidBody* groundBody = new zvpRigidBody(ground);
        world->addEntity(groundBody);
        groundBody->removeReference();

        zvpRigidBodyCinfo c;
        c.m_shape = hull;
        c.m_motionType = zvpMotion::MOTION_DYNAMIC;
        c.m_qualityType = zvInt8(testCase.quality);
        zvMassProperties mass;
        zvInertiaTensorComputer::computeBoxVolumeMassProperties(zvVector4f(0.272749245f, 0.26037699f, 0.336247802f),
                                                                1.0f, mass);
        c.setMassProperties(mass);
        c.m_position.set(9.03327465f, 1.88844264f, -2.97475934f);
        c.m_linearVelocity.set(1.99652505f, -15.2034569f, 1.51446724f);
        c.m_angularVelocity.set(-4.62598133f, 1.62970495f, 2.44703436f);
        c.m_rotation.m_vec.set(-0.0385358706f, 0.0135759525f, 0.0203845594f, 0.998957038f);
        c.m_rotation.normalize();
        zvpRigidBody* body = new zvpRigidBody(c);
        world->addEntity(body);
        world->unmarkForWrite();

        zvTest::MessageCapture capture;
        float least = 1e9f;
        for (int step = 0; step < 60; ++step)
        {
            ASSERT_EQ(ZV_STEP_RESULT_SUCCESS, world->stepDeltaTime(1.0f / 60.0f)) << capture.text();
            // The hull's lowest corner, not its centre, shows whether it went into the ground.
            for (int v = 0; v < 16; ++v)
            {
                zvVector4f p;
                p.setTransformedPos(body->getTransform(),
                                    zvVector4f(points[3 * v], points[3 * v + 1], points[3 * v + 2], 0.0f));
                least = std::min(least, p.getComponent<1>() - terrainSurface(p.getComponent<0>(), p.getComponent<2>()));
            }
        }
        EXPECT_GT(least, -0.05f);
        EXPECT_EQ(capture.text(), "");
        EXPECT_LT(body->getLinearVelocity().length<3>().getReal(), 5.0f);

        world->markForWrite();
        world->removeReference();
        body->markForWrite();
        body->removeReference();
        terrain->removeReference();
        if (code)
            code->removeReference();
        if (mesh)
            mesh->removeReference();
    }
    hull->removeReference();
}

// A compressed mesh as a world's fixed floor, reached the way a game does:
// bodies land and rest on its triangles and on its custom primitives, world
// rays name its keys, fast hulls land on welded terrain patches, and packed
// hulls come to rest on them and fall asleep.

#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/Thread/JobQueue/zvJobQueue.h>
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
#include <random>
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

namespace
{
    /// TerrainDrop's heights on 11 x 11 vertices centred on (cx, cz), as a compressed mesh or as an
    /// extended mesh under a Tazu tree, both welded anticlockwise.
    struct TerrainPatch
    {
        TerrainPatch(float cx, float cz, bool compressed)
        {
            const int half = 5, n = 2 * half + 1;
            for (int z = 0; z < n; ++z)
                for (int x = 0; x < n; ++x)
                {
                    const float px = cx - float(half) + float(x), pz = cz - float(half) + float(z);
                    m_vertices.insert(m_vertices.end(), {px, terrainHeight(px, pz), pz});
                }
            for (int z = 0; z + 1 < n; ++z)
                for (int x = 0; x + 1 < n; ++x)
                {
                    const int a = z * n + x, b = a + 1, c = a + n, d = c + 1;
                    m_indices.insert(m_indices.end(), {a, c, b, b, c, d});
                }
            if (compressed)
            {
                zvGeometry geometry;
                for (size_t v = 0; v < m_vertices.size(); v += 3)
                    geometry.m_vertices.pushBack(zvVector4f(m_vertices[v], m_vertices[v + 1], m_vertices[v + 2], 0.0f));
                for (size_t t = 0; t < m_indices.size(); t += 3)
                    geometry.m_triangles.expandBy(1)->set(m_indices[t], m_indices[t + 1], m_indices[t + 2], 0);
                zvpDefaultBvCompressedMeshShapeCinfo cinfo(&geometry);
                cinfo.m_convexRadius = 0.0f;
                cinfo.m_weldingType = zvpWeldingUtility::WELDING_TYPE_ANTICLOCKWISE;
                m_shape = new zvpBvCompressedMeshShape(cinfo);
                return;
            }
            m_mesh = new zvpExtendedMeshShape(0.0f);
            zvpExtendedMeshShape::TrianglesSubpart part;
            part.m_numTriangleShapes = int(m_indices.size() / 3);
            part.m_vertexBase = m_vertices.data();
            part.m_numVertices = int(m_vertices.size() / 3);
            part.m_vertexStriding = zvUint16(3 * sizeof(float));
            part.m_indexBase = m_indices.data();
            part.m_indexStriding = zvUint16(3 * sizeof(int));
            part.m_stridingType = zvpExtendedMeshShape::INDICES_INT32;
            m_mesh->addTrianglesSubpart(part);
            zvpTazuCompilerInput input;
            zvTest::MessageCapture quiet; // building Tazu code at run time is reported as slow
            m_code = zvpTazuUtility::buildTazuCode(m_mesh->getContainer(), input);
            zvpTazuBvTreeShape* tree = new zvpTazuBvTreeShape(m_mesh, m_code);
            zvpMeshWeldingUtility::computeWeldingInfo(m_mesh, tree, zvpWeldingUtility::WELDING_TYPE_ANTICLOCKWISE,
                                                      false, false);
            m_shape = tree;
        }
        ~TerrainPatch()
        {
            m_shape->removeReference();
            if (m_code)
                m_code->removeReference();
            if (m_mesh)
                m_mesh->removeReference();
        }
        /// A world of the given settings with the patch as its fixed ground, marked for writing.
        zvpWorld* createWorld(const zvpWorldCinfo& info) const
        {
            zvpWorld* world = new zvpWorld(info, zvpWorld::KIT_VERSION);
            zvpAgentRegisterUtil::registerAllAgents(world->m_collisionDispatcher);
            world->markForWrite();
            zvpRigidBodyCinfo ground;
            ground.m_shape = m_shape;
            ground.m_motionType = zvpMotion::MOTION_FIXED;
            zvpRigidBody* groundBody = new zvpRigidBody(ground);
            world->addEntity(groundBody);
            groundBody->removeReference();
            return world;
        }
        TerrainPatch(const TerrainPatch&) = delete;
        TerrainPatch& operator=(const TerrainPatch&) = delete;

        std::vector<float> m_vertices;
        std::vector<int> m_indices;
        zvpShape* m_shape = ZV_NULL;
        zvpExtendedMeshShape* m_mesh = ZV_NULL;
        zvpTazuCode* m_code = ZV_NULL;
    };

    /// The height over the surface of the lowest of a hull's n points (x, y, z floats).
    float lowestCornerOverSurface(const zvpRigidBody& body, const float* points, int n)
    {
        float least = 1e9f;
        for (int v = 0; v < n; ++v)
        {
            zvVector4f p;
            p.setTransformedPos(body.getTransform(),
                                zvVector4f(points[3 * v], points[3 * v + 1], points[3 * v + 2], 0.0f));
            least = std::min(least, p.getComponent<1>() - terrainSurface(p.getComponent<0>(), p.getComponent<2>()));
        }
        return least;
    }

    /// A 16-point hull of TerrainDrop's lattice with the state it had a step or more before its impact.
    struct DroppedHull
    {
        const char* m_what;
        float m_points[48];
        /// The half extents its points were drawn in; its mass is that box's.
        float m_halfExtents[3];
        float m_position[3];
        float m_linearVelocity[3];
        float m_angularVelocity[3];
        float m_rotation[4];
        /// Steps to the impact and some way on.
        int m_steps;
    };

    // Seed 133, body 439: 0.45 m tall, a step after it bounced off a body below it, it reaches the terrain
    // at 15.7 m/s, spinning, and moves 0.265 m a step, more than its smallest half extent: 0.157 m across its
    // thinnest direction (0.167 m with its convex radius), 0.19 m along the terrain's normal at the impact, and
    // 0.23 m for the box of its points.
    const DroppedHull BOUNCED_HULL = {
        "seed 133 hull 439 at 15 m/s",
        {0.172475085f,    -0.0622947291f, -0.0666390359f, -0.0631619915f, -0.119540431f,   0.126590848f,  0.0748315305f,
         -0.0445549451f,  -0.0586583018f, 0.206166148f,   0.0852453411f,  0.228418007f,    0.108746037f,  0.0523462892f,
         -0.252810836f,   0.234593257f,   0.102467403f,   0.327612042f,   -0.00671906862f, -0.113239467f, 0.277335376f,
         -0.0475096516f,  0.0374694988f,  -0.114899464f,  0.134658813f,   -0.0795041472f,  0.130801901f,  0.0184248146f,
         0.206551433f,    0.0388006158f,  0.22274074f,    -0.172766954f,  0.191733494f,    -0.174378842f, -0.248354748f,
         0.207030624f,    0.190862507f,   -0.0386673547f, -0.0903287232f, 0.238658324f,    0.137926295f,  0.291328132f,
         -0.00917564984f, -0.0996669084f, 0.285705268f,   -0.250765771f,  -0.134733811f,   0.294372916f},
        {0.272749245f, 0.26037699f, 0.336247802f},
        {9.03327465f, 1.88844264f, -2.97475934f},
        {1.99652505f, -15.2034569f, 1.51446724f},
        {-4.62598133f, 1.62970495f, 2.44703436f},
        {-0.0385358706f, 0.0135759525f, 0.0203845594f, 0.998957038f},
        60};

    // Seeds 10 and 11, body 15 of seed 10: dropped from rest at its lattice place, it falls 12 m without
    // meeting another body and reaches the terrain at 15.5 m/s, 0.26 m a step, its smallest half extent
    // 0.21 m (its points span 0.42 m in height).
    const float SEED10_HULL_POINTS[48] = {
        -0.449918151f,  -0.216812938f,  0.0805506334f,  -0.333899915f,  0.124604493f,  0.0259959474f, 0.121599615f,
        0.181314558f,   0.268445104f,   0.111446604f,   -0.15057838f,   0.201513469f,  -0.016336808f, 0.0848022178f,
        -0.135885656f,  0.215938419f,   -0.0551110208f, -0.0220029261f, 0.253470987f,  -0.18270272f,  -0.302140206f,
        -0.0385713466f, -0.0597690009f, -0.258576125f,  -0.363791317f,  -0.203973204f, 0.244695932f,  -0.225363448f,
        0.0625176132f,  0.237126559f,   0.457551867f,   -0.237355635f,  0.138668597f,  -0.100643829f, 0.113995425f,
        0.125230849f,   -0.211078569f,  -0.220574796f,  0.0476228483f,  -0.424919248f, -0.116889387f, 0.265870988f,
        -0.0296584163f, -0.208923817f,  0.0385495014f,  -0.165385798f,  -0.152342007f, 0.0212876108f};

    /// The bounced hull at the same place and spin with half its velocity: it reaches the terrain at 8.7 m/s,
    /// 0.145 m a step, less than its thinnest half extent.
    DroppedHull halfSpeedBouncedHull()
    {
        DroppedHull hull = BOUNCED_HULL;
        hull.m_what = "seed 133 hull 439 at half speed";
        for (float& v : hull.m_linearVelocity)
            v *= 0.5f;
        return hull;
    }

    DroppedHull seed10Hull(const char* what, float height, int steps)
    {
        DroppedHull hull = {what,
                            {},
                            {0.499833405f, 0.263317615f, 0.322148621f},
                            {1.0f, height, -7.0f},
                            {0.0f, 0.0f, 0.0f},
                            {0.0f, 0.0f, 0.0f},
                            {0.0f, 0.0f, 0.0f, 1.0f},
                            steps};
        std::copy(SEED10_HULL_POINTS, SEED10_HULL_POINTS + 48, hull.m_points);
        return hull;
    }
} // namespace

// Bodies TerrainDrop lost, replayed on a patch of its terrain. A body of the default quality (debris) is
// collided with the fixed terrain once a step, at the step's end: one that moves further in a step than its
// smallest half extent can end a step with its middle past the triangle it hit, and the triangle then pushes it
// down. Both lost hulls move 0.26 m a step at the impact, further than they are thick; as moving bodies their
// impacts are found in time and they land on both meshes, and so do they with every contact point accepted.
// Dropped from 6 m above the surface (0.18 m a step at the impact), the seed 10 hull lands as debris, and so
// does the seed 133 hull at half its speed, slower a step than it is thin. Each case runs in the one-threaded
// and in the multithreaded world, whose collide steps are apart.
TEST(zvpWorldBvCompressedMesh, FastHullsLandOnWeldedTerrainPatches)
{
    zvModuleRegistration::registerModule(); // the continuous simulation is a registered class
    const zvInt8 defaultGeneration = zvpWorldCinfo().m_contactPointGeneration;
    const zvInt8 acceptAlways = zvpWorldCinfo::CONTACT_POINT_ACCEPT_ALWAYS;
    const DroppedHull seed10 = seed10Hull("seed 10 hull 15 falling 12 m", 12.2985077f, 110);
    const DroppedHull seed10Slow =
        seed10Hull("seed 10 hull 15 falling 6 m", terrainSurface(1.0f, -7.0f) + 0.238f + 6.0f, 80);
    const DroppedHull bouncedHalfSpeed = halfSpeedBouncedHull();

    struct Case
    {
        const DroppedHull* hull;
        int quality;
        zvInt8 generation;
        /// How far its lowest corner may go below the surface.
        float deepest;
        /// The least top speed that shows it reached the terrain as fast as the case means.
        float impactSpeed;
    };
    // Discrete collision lets debris that moves 0.18 m a step sink that far less the world's tolerance (0.1 m).
    const Case cases[] = {
        {&BOUNCED_HULL, 4, defaultGeneration, 0.05f, 10.0f},
        {&BOUNCED_HULL, -1, acceptAlways, 0.05f, 10.0f},
        {&bouncedHalfSpeed, -1, defaultGeneration, 0.05f, 8.5f},
        {&seed10, 4, defaultGeneration, 0.05f, 10.0f},
        {&seed10, -1, acceptAlways, 0.05f, 10.0f},
        {&seed10Slow, -1, defaultGeneration, 0.08f, 10.0f},
    };
    for (const Case& testCase : cases)
        for (const int variant : {0, 1, 2, 3})
        {
            const bool compressed = (variant & 1) == 0, threaded = (variant & 2) != 0;
            const DroppedHull& h = *testCase.hull;
            SCOPED_TRACE(::testing::Message()
                         << h.m_what << ", quality " << testCase.quality << ", generation " << int(testCase.generation)
                         << (compressed ? ", compressed" : ", Tazu") << (threaded ? ", multithreaded" : ""));
            TerrainPatch patch(std::round(h.m_position[0]), std::round(h.m_position[2]), compressed);
            zvStridedVertices sv(h.m_points, 16, int(3 * sizeof(float)));
            zvArray<zvVector4f> noPlanes;
            zvpConvexVerticesShape* hull = new zvpConvexVerticesShape(sv, noPlanes, 0.01f);

            zvpWorldCinfo info; // continuous
            info.m_contactPointGeneration = testCase.generation;
            if (threaded)
                info.m_simulationType = zvpWorldCinfo::SIMULATION_TYPE_MULTITHREADED;
            zvpWorld* world = patch.createWorld(info);

            zvpRigidBodyCinfo c;
            c.m_shape = hull;
            c.m_motionType = zvpMotion::MOTION_DYNAMIC;
            c.m_qualityType = zvInt8(testCase.quality);
            zvMassProperties mass;
            zvInertiaTensorComputer::computeBoxVolumeMassProperties(
                zvVector4f(h.m_halfExtents[0], h.m_halfExtents[1], h.m_halfExtents[2]), 1.0f, mass);
            c.setMassProperties(mass);
            c.m_position.set(h.m_position[0], h.m_position[1], h.m_position[2]);
            c.m_linearVelocity.set(h.m_linearVelocity[0], h.m_linearVelocity[1], h.m_linearVelocity[2]);
            c.m_angularVelocity.set(h.m_angularVelocity[0], h.m_angularVelocity[1], h.m_angularVelocity[2]);
            c.m_rotation.m_vec.set(h.m_rotation[0], h.m_rotation[1], h.m_rotation[2], h.m_rotation[3]);
            c.m_rotation.normalize();
            zvpRigidBody* body = new zvpRigidBody(c);
            world->addEntity(body);
            world->unmarkForWrite();

            zvTest::MessageCapture capture;
            zvJobQueueCinfo queueInfo;
            queueInfo.m_jobQueueHwSetup.m_numCpuThreads = 1;
            zvJobQueue queue(queueInfo);
            float least = 1e9f, fastest = 0.0f;
            for (int step = 0; step < h.m_steps; ++step)
            {
                const zvpStepResult result = threaded ? world->stepMultithreaded(&queue, ZV_NULL, 1.0f / 60.0f)
                                                      : world->stepDeltaTime(1.0f / 60.0f);
                ASSERT_EQ(ZV_STEP_RESULT_SUCCESS, result) << capture.text();
                fastest = std::max(fastest, body->getLinearVelocity().length<3>().getReal());
                // The hull's lowest corner, not its centre, shows whether it went into the ground.
                least = std::min(least, lowestCornerOverSurface(*body, h.m_points, 16));
            }
            EXPECT_GT(fastest, testCase.impactSpeed); // it did reach the terrain fast
            EXPECT_GT(least, -testCase.deepest);
            EXPECT_EQ(capture.text(), "");
            EXPECT_GT(body->getLinearVelocity().getComponent<1>(), -5.0f); // not falling on below the terrain

            world->markForWrite();
            world->removeReference();
            body->markForWrite();
            body->removeReference();
            hull->removeReference();
        }
}

// Nine chamfered-box hulls packed side by side, tilted and dropped 1 m onto a patch of the terrain, at the
// default 4 solver iterations and at 10: none ends with a corner through the mesh, and the pile, one island,
// falls asleep. Each case runs on both meshes.
TEST(zvpWorldBvCompressedMesh, PackedHullsRestAndSleepOnTerrainPatches)
{
    const float half[3] = {0.4f, 0.3f, 0.35f};
    std::vector<float> points;
    for (int c = 0; c < 8; ++c)
        for (int k = 0; k < 3; ++k)
            for (int axis = 0; axis < 3; ++axis)
            {
                const float sign = (c >> axis) & 1 ? 1.0f : -1.0f;
                points.push_back(sign * (half[axis] - (axis == k ? 0.1f : 0.0f)));
            }
    const int numPoints = int(points.size() / 3);
    for (const int iterations : {4, 10})
        for (const bool compressed : {true, false})
        {
            SCOPED_TRACE(::testing::Message()
                         << iterations << " iterations" << (compressed ? ", compressed" : ", Tazu"));
            TerrainPatch patch(0.0f, 0.0f, compressed);
            zvStridedVertices sv(points.data(), numPoints, int(3 * sizeof(float)));
            zvArray<zvVector4f> noPlanes;
            zvpConvexVerticesShape* hull = new zvpConvexVerticesShape(sv, noPlanes, 0.05f);
            zvpWorldCinfo info = zvTest::discreteCinfo();
            info.m_solverIterations = iterations;
            zvpWorld* world = patch.createWorld(info);

            zvpRigidBodyCinfo c;
            c.m_shape = hull;
            c.m_motionType = zvpMotion::MOTION_BOX_INERTIA;
            zvMassProperties mass;
            zvInertiaTensorComputer::computeBoxVolumeMassProperties(zvVector4f(half[0], half[1], half[2]), 1.0f, mass);
            c.setMassProperties(mass);
            std::mt19937 rng(7);
            std::uniform_real_distribution<float> u(-1.0f, 1.0f);
            std::vector<zvpRigidBody*> bodies;
            for (int i = -1; i <= 1; ++i)
                for (int j = -1; j <= 1; ++j)
                {
                    const float x = 0.8f * float(i), z = 0.8f * float(j);
                    c.m_position.set(x, terrainSurface(x, z) + 1.5f, z);
                    zvVector4f axis(u(rng), u(rng), u(rng));
                    axis.normalize<3>();
                    c.m_rotation.setAxisAngle(axis, 3.0f * u(rng));
                    bodies.push_back(new zvpRigidBody(c));
                    world->addEntity(bodies.back());
                }
            world->unmarkForWrite();

            zvTest::MessageCapture capture;
            float least = 1e9f;
            int asleepAt = -1;
            for (int step = 1; step <= 600 && asleepAt < 0; ++step)
            {
                ASSERT_EQ(ZV_STEP_RESULT_SUCCESS, world->stepDeltaTime(1.0f / 60.0f)) << capture.text();
                for (const zvpRigidBody* body : bodies)
                    least = std::min(least, lowestCornerOverSurface(*body, points.data(), numPoints));
                if (std::none_of(bodies.begin(), bodies.end(), [](const zvpRigidBody* b) { return b->isActive(); }))
                    asleepAt = step;
            }
            EXPECT_GT(least, -0.02f); // a core corner may dip into the surface at the impact, never through it
            EXPECT_GT(asleepAt, 0) << "awake after 600 steps";
            EXPECT_EQ(capture.text(), "");

            world->markForWrite();
            world->removeReference();
            for (zvpRigidBody* body : bodies)
            {
                body->markForWrite();
                body->removeReference();
            }
            hull->removeReference();
        }
}

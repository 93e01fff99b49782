/*
 * Stores a point-cloud generator together with its cached silhouettes, loads it again and compares
 * the copy with the source. The generator gets non-default values, one update and one cached
 * generation, so that the loaded copy has something to differ in. The callback given to
 * expectRoundTrips does the comparing, against both literal values and the source's live cached
 * set.
 */
#include <Ai/Pathfinding/Dynamic/Silhouette/zvaiPointCloudSilhouetteGenerator.h>

#include <Support/Ai/zvaiSilhouetteTestParameters.h>

#include "../../NavMesh/zvaiNavMeshFileSupport.h"

namespace
{
    typedef zvaiTest::FrontDoorTest zvaiSilhouetteFileTest;
} // namespace

TEST_F(zvaiSilhouetteFileTest, PointCloudGeneratorWithItsCachedSilhouettesRoundTrips)
{
    zvaiPointCloudSilhouetteGenerator* g = new zvaiPointCloudSilhouetteGenerator();
    zvArray<zvVector4f> points;
    // Two tilted quads five units apart: points 0 to 3 span x 0 to 1 and points 4 to 7 span x 5 to
    // 6, which makes the local box maximum (6, 1, 1).
    for (float x0 : {0.0f, 5.0f})
    {
        points.pushBack(zvVector4f(x0, 0, 0));
        points.pushBack(zvVector4f(x0 + 1, 0, 0));
        points.pushBack(zvVector4f(x0 + 1, 1, 1));
        points.pushBack(zvVector4f(x0, 1, 1));
    }
    zvArray<int> sizes;
    sizes.pushBack(4);
    sizes.pushBack(4);
    g->setLocalPoints(points, sizes);
    g->m_materialId = 3;
    g->m_userData = 77;
    g->m_weldTolerance = 0.02f;
    g->m_lazyRecomputeDisplacementThreshold = 0.25f;
    g->m_transform.m_translation.set(1, 2, 3, 0);
    g->update(zvVector4f(0, 0, 1, 0));
    zvQTransformf placement;
    placement.setIdentity();
    placement.m_translation.set(4, 0, 0, 0);
    const zvaiConvexSilhouetteSet* cached = g->getCachedSilhouettes(placement, zvaiTest::worldSilhouetteParameters());
    ASSERT_NE(nullptr, cached);

    zvaiTest::expectRoundTrips(
        *g, zvaiPointCloudSilhouetteGeneratorClass, "zvaiPointCloudSilhouetteGenerator",
        [&](const zvaiPointCloudSilhouetteGenerator& loaded)
        {
            EXPECT_EQ(zvaiSilhouetteGenerator::GENERATOR_POINT_CLOUD, loaded.m_type);
            EXPECT_EQ(3, loaded.m_materialId);
            EXPECT_EQ(77u, loaded.m_userData);
            EXPECT_EQ(0.02f, loaded.m_weldTolerance);
            EXPECT_EQ(0.25f, loaded.m_lazyRecomputeDisplacementThreshold);
            EXPECT_TRUE(loaded.m_transform.m_translation.allExactlyEqual<3>(zvVector4f(1, 2, 3)));
            ASSERT_EQ(8, loaded.m_localPoints.getSize());
            EXPECT_TRUE(loaded.m_localPoints[6].allExactlyEqual<3>(points[6]));
            ASSERT_EQ(2, loaded.m_silhouetteSizes.getSize());
            EXPECT_TRUE(loaded.m_localAabb.m_max.allExactlyEqual<3>(zvVector4f(6, 1, 1)));
            EXPECT_EQ(zvaiPointCloudSilhouetteGenerator::DETAIL_FULL, loaded.m_silhouetteDetailLevel);
            EXPECT_TRUE(loaded.hasShapeChanged());
            EXPECT_EQ(128, loaded.getGeneratorSize());

            const zvaiConvexSilhouetteSet* set = loaded.m_cachedSilhouettes;
            // A failed ASSERT returns from this lambda alone, so the reference taken by new is
            // still released at the end of the test.
            ASSERT_NE(nullptr, set);
            ASSERT_EQ(cached->getNumSilhouettes(), set->getNumSilhouettes());
            ASSERT_EQ(cached->m_vertexPool.getSize(), set->m_vertexPool.getSize());
            EXPECT_EQ(cached->m_silhouetteOffsets[1], set->m_silhouetteOffsets[1]);
            EXPECT_TRUE(set->m_vertexPool[2].allExactlyEqual<4>(cached->m_vertexPool[2]));
            EXPECT_EQ(4.0f, set->m_cachedTransform.m_translation.getComponent<0>());
            EXPECT_TRUE(loaded.isCacheValid(placement, zvVector4f(0, 0, 1, 0)));

            // The loaded generator still answers as one.
            zvAabb box;
            loaded.getAabb(placement, box);
            // The box follows the placement argument, not m_transform: local maximum x 6 plus the
            // placement's 4 gives 10, while m_transform's x of 1 does not enter.
            EXPECT_EQ(10.0f, box.m_max.getComponent<0>());
        });
    g->removeReference();
}

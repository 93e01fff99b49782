// Generations running at once on several threads, each with its own outputs, give the mesh that
// one thread gives, to the byte.

#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationUtils.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMesh.h>
#include <Support/zvTestSupport.h>

#include "zvaiNavMeshGenerationScenes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

namespace
{
    using namespace zvaiGenerationScenes;

    template <typename T> bool sameArray(const zvArray<T>& a, const zvArray<T>& b)
    {
        return a.getSize() == b.getSize() && std::memcmp(a.begin(), b.begin(), sizeof(T) * size_t(a.getSize())) == 0;
    }

    bool sameMesh(const zvaiNavMesh& a, const zvaiNavMesh& b)
    {
        return sameArray(a.m_faces, b.m_faces) && sameArray(a.m_edges, b.m_edges) &&
               sameArray(a.m_vertices, b.m_vertices) && sameArray(a.m_edgeData, b.m_edgeData) &&
               sameArray(a.m_faceData, b.m_faceData) && std::memcmp(&a.m_aabb, &b.m_aabb, sizeof(zvAabb)) == 0;
    }
} // namespace

TEST(zvaiNavMeshGenerationDriverThreadsTest, FourGenerationsAtOnceGiveTheOneThreadMesh)
{
    zvaiNavMeshGenerationSettings settings;
    settings.m_enableSimplification = false;
    settings.m_characterWidthUsage = zvaiNavMeshGenerationSettings::NONE;
    zvGeometry* g = new zvGeometry;
    addFloor(*g, 0, 0, 12, 12, 0);
    addBox(*g, 2, 2, 0, 4, 3, 1.5f);
    addBox(*g, 7, 6, 0, 8, 9, 1.0f);
    addBox(*g, 5, 5, 2.5f, 11, 11, 2.7f);
    zvaiNavMesh* expected = new zvaiNavMesh;
    ASSERT_EQ(GENERATION_SUCCESS, zvaiNavMeshGenerationUtils::generateNavMeshOnly(settings, *g, *expected, ZV_NULL));
    ASSERT_GT(expected->getNumFaces(), 0);

    bool same[4] = {false, false, false, false};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
    {
        threads.emplace_back(
            [&, i]
            {
                zvTest::ScopedThreadRouter router("generation");
                zvaiNavMesh* own = new zvaiNavMesh;
                if (zvaiNavMeshGenerationUtils::generateNavMeshOnly(settings, *g, *own, ZV_NULL) == GENERATION_SUCCESS)
                {
                    same[i] = sameMesh(*expected, *own);
                }
                own->removeReference();
            });
    }
    for (std::thread& t : threads)
        t.join();
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(same[i]) << i;
    expected->removeReference();
    g->removeReference();
}

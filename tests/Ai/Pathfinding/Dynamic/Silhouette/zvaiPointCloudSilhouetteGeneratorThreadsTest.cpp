/*
 * Queries one shared generator from eight threads and checks that each answer equals the one
 * computed beforehand on a single thread. Each worker uses its own output arrays and writes only
 * to its own list of answers, so the generator is the state they have in common. All comparisons
 * wait until the threads have been joined.
 */
#include <Ai/Pathfinding/Dynamic/Silhouette/zvaiPointCloudSilhouetteGenerator.h>

#include <Common/Base/Container/LocalArray/zvLocalArray.h>
#include <Support/Ai/zvaiSilhouetteTestParameters.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

namespace
{
    struct Answer
    {
        std::vector<float> vertices;
        std::vector<int> sizes;
        float box[6];

        bool operator==(const Answer& o) const
        {
            // Equality is exact, with no tolerance. The box is compared byte by byte, so even 0
            // and -0 would count as different.
            return vertices == o.vertices && sizes == o.sizes && std::memcmp(box, o.box, sizeof(box)) == 0;
        }
    };

    Answer ask(const zvaiPointCloudSilhouetteGenerator& g, const zvQTransformf& t,
               const zvaiSilhouetteGenerationParameters& params)
    {
        // The results are copied into ordinary vectors because the local arrays end with this
        // call, while the answers are compared much later.
        Answer a;
        zvLocalArray<zvVector4f> vertices(zvaiPointCloudSilhouetteGenerator::MAX_SILHOUETTE_POINTS);
        zvLocalArray<int> sizes(g.getNumSilhouettes());
        g.generateSilhouettes(t, params, vertices, sizes);
        for (const zvVector4f& v : vertices)
        {
            for (int i = 0; i < 4; ++i)
            {
                a.vertices.push_back(v.getComponent(i));
            }
        }
        a.sizes.assign(sizes.begin(), sizes.end());
        zvAabb box;
        g.getAabb(t, box);
        for (int i = 0; i < 3; ++i)
        {
            a.box[i] = box.m_min.getComponent(i);
            a.box[3 + i] = box.m_max.getComponent(i);
        }
        return a;
    }
} // namespace

TEST(zvaiPointCloudSilhouetteGeneratorThreads, EightThreadsGetTheSameSilhouettesAndBoxes)
{
    std::mt19937 rng(120);
    std::uniform_real_distribution<float> coord(-1.0f, 1.0f);
    zvArray<zvVector4f> points;
    for (int i = 0; i < 40; ++i)
    {
        // The second group is shifted by 4, giving x from 3 to 5 against -1 to 1. The groups
        // cannot overlap, and two silhouettes are expected.
        const float x = coord(rng) + (i < 20 ? 0.0f : 4.0f);
        const float y = coord(rng);
        points.pushBack(zvVector4f(x, y, coord(rng), 0.0f));
    }
    zvArray<int> groups;
    groups.pushBack(20);
    groups.pushBack(20);
    zvaiPointCloudSilhouetteGenerator* generator = new zvaiPointCloudSilhouetteGenerator();
    generator->setLocalPoints(points, groups);

    const zvaiSilhouetteGenerationParameters params = zvaiTest::worldSilhouetteParameters();

    std::vector<zvQTransformf> transforms(6);
    for (size_t i = 0; i < transforms.size(); ++i)
    {
        transforms[i].m_rotation.setAxisAngle(zvVector4f(0, 0, 1, 0), 0.3f * float(i));
        transforms[i].m_translation.set(float(i), -float(i), 0.5f, 0.0f);
    }
    std::vector<Answer> expected;
    for (const zvQTransformf& t : transforms)
    {
        expected.push_back(ask(*generator, t, params));
    }

    const int numThreads = 8;
    const int rounds = 20;
    std::atomic<int> ready(0);
    // Sized before the threads start, so the outer vector never moves while the workers append to
    // their own entries.
    std::vector<std::vector<Answer>> answers(numThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < numThreads; ++i)
    {
        threads.emplace_back(
            [&, i]()
            {
                zvTest::ScopedThreadRouter router("silhouettes");
                ready.fetch_add(1);
                // Each thread waits until all eight have arrived, so that their queries overlap
                // and do not run one after another.
                while (ready.load() < numThreads)
                {
                    std::this_thread::yield();
                }
                for (int r = 0; r < rounds; ++r)
                {
                    // The start is staggered, so neighbouring threads use different transforms in
                    // the same round: thread 3 in round 4 takes 7 % 6 = 1. The check below repeats
                    // this formula and must change with it.
                    const size_t k = size_t(r + i) % transforms.size();
                    answers[i].push_back(ask(*generator, transforms[k], params));
                }
            });
    }
    for (std::thread& t : threads)
    {
        t.join();
    }
    for (int i = 0; i < numThreads; ++i)
    {
        ASSERT_EQ(size_t(rounds), answers[i].size());
        for (int r = 0; r < rounds; ++r)
        {
            EXPECT_TRUE(answers[i][r] == expected[size_t(r + i) % transforms.size()])
                << "thread " << i << " round " << r;
        }
    }
    EXPECT_EQ(2u, expected[0].sizes.size());
    // The creator's reference is dropped only now, after the last thread that reads the generator
    // has ended.
    generator->removeReference();
}

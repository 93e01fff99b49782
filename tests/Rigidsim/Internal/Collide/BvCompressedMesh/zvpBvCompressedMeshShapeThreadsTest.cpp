// Queries of one shape with custom primitives from eight threads at once:
// every thread gets the one-thread answers (the custom vertices go to a
// scratch buffer of each thread's own).

#include <Rigidsim/Internal/Collide/BvCompressedMesh/zvpBvCompressedMeshTestShapes.h>

#include <Rigidsim/Collide/Shape/Query/zvpShapeRayCastInput.h>
#include <Rigidsim/Collide/Shape/Query/zvpShapeRayCastOutput.h>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace
{
    typedef zvpBvCompressedMeshShape Shape;
    using zvTest::boxAround;
} // namespace

TEST(zvpBvCompressedMeshShapeThreads, EightThreadsGetTheOneThreadAnswers)
{
    // The shape's seed and the generator's seed below are both fixed, so every run of the test
    // puts the same 64 queries to the same shape.
    zvTest::BuiltShape built(16, 80, 25, 8);
    const Shape& s = *built.m_shape;
    struct Query
    {
        zvVector4f from, to;
        zvAabb box;
    };
    zvPseudoRandomGenerator rng(11);
    std::vector<Query> queries(64);
    for (Query& q : queries)
    {
        q.from = zvVector4f(rng.getRandRange(0.0f, 16.0f), 8.0f, rng.getRandRange(0.0f, 16.0f));
        q.to = zvVector4f(rng.getRandRange(0.0f, 16.0f), -1.0f, rng.getRandRange(0.0f, 16.0f));
        q.box = boxAround(q.to, 1.5f);
    }
    struct Answer
    {
        zvReal fraction = -1.0f;
        zvUint32 key = 0;
        std::vector<zvUint32> keys;
        int numChildVertices = 0;
    };
    // Only the const shape is shared here: input, output, hit list and buffer are locals, and the
    // answer belongs to the caller. A missed ray leaves the fraction at -1. The keys are replaced
    // on each call but the vertex count is added to, so repeats of one query pile up in it.
    auto run = [&s](const Query& q, Answer& a)
    {
        zvpShapeRayCastInput input;
        input.m_from = q.from;
        input.m_to = q.to;
        zvpShapeRayCastOutput out;
        if (s.castRay(input, out))
        {
            a.fraction = out.m_hitFraction;
            a.key = out.m_shapeKeys[0];
        }
        zvArray<zvpShapeKey> hits;
        s.queryAabb(q.box, hits);
        a.keys.assign(hits.begin(), hits.end());
        // getChildShape may build the child in this buffer, so each child is read before the next
        // request can overwrite it.
        zvpShapeBufferStorage buffer;
        for (zvUint32 k : a.keys)
        {
            const zvpShape* child = s.getChildShape(k, buffer);
            if (child && child->getType() == zvcdShapeType::CONVEX_VERTICES)
                a.numChildVertices += static_cast<const zvpConvexVerticesShape*>(child)->getNumVertices();
        }
    };
    std::vector<Answer> expected(queries.size());
    for (size_t i = 0; i < queries.size(); ++i)
        run(queries[i], expected[i]);
    const int numThreads = 8;
    // One row per thread, sized before any thread starts: no two threads write to the same Answer,
    // and the rows do not move under them.
    std::vector<std::vector<Answer>> got(numThreads, std::vector<Answer>(queries.size()));
    std::vector<std::thread> threads;
    for (int t = 0; t < numThreads; ++t)
        threads.emplace_back(
            [&, t]()
            {
                zvTest::ScopedThreadRouter router;
                // Thread t starts 7t queries further on and wraps at 64, so thread 3 begins at
                // query 21. Each thread still covers all 64 queries in every round.
                for (int round = 0; round < 4; ++round)
                    for (size_t i = 0; i < queries.size(); ++i)
                        run(queries[(i + size_t(t) * 7) % queries.size()],
                            got[t][(i + size_t(t) * 7) % queries.size()]);
            });
    // The threads use locals of this test by reference, and their rows may be read only after they
    // end.
    for (std::thread& th : threads)
        th.join();
    for (int t = 0; t < numThreads; ++t)
        for (size_t i = 0; i < queries.size(); ++i)
        {
            EXPECT_EQ(expected[i].fraction, got[t][i].fraction / 1.0f);
            EXPECT_EQ(expected[i].key, got[t][i].key);
            EXPECT_EQ(expected[i].keys, got[t][i].keys);
            // Each of the four rounds added the count again: a query that meets 9 vertices once
            // stands at 36.
            EXPECT_EQ(expected[i].numChildVertices * 4, got[t][i].numChildVertices);
        }
}

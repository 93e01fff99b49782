// The same scene stepped twice in one process cuts the nav mesh into the same
// pieces, bit for bit, on every frame: nothing a first world leaves behind
// (freed blocks, caches, hooks) may steer the cuts of the next.

#include "../zvaiPhysicsBridgeTestScene.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    /// Per frame, the section's face count and the bytes of every vertex and edge start it has.
    struct Frame
    {
        int m_numFaces;
        std::vector<unsigned char> m_bytes;
    };

    template <typename T> void append(std::vector<unsigned char>& out, const T& value, size_t size = sizeof(T))
    {
        const unsigned char* b = reinterpret_cast<const unsigned char*>(&value);
        out.insert(out.end(), b, b + size);
    }

    /// Three tumbling boxes dropped half a second apart onto a 6 x 6 grid, stepped as an engine does: the
    /// silhouettes change shape as they fall and land, under a small recompute threshold.
    std::vector<Frame> run()
    {
        zvaiTest::PhysicsBridgeScene scene(6, 6);
        const float tilt[][4] = {{2.1f, 2.3f, 0.7f, 0.5f}, {3.6f, 3.9f, 1.3f, 1.1f}, {4.4f, 1.8f, 2.2f, 0.9f}};
        std::vector<zvpRigidBody*> boxes;
        for (const auto& t : tilt)
        {
            zvpRigidBody* body = scene.makeBox(zvVector4f(t[0], t[1], 1.5f + t[2]), zvVector4f(0.45f, 0.3f, 0.2f));
            zvVector4f axis(1.0f, t[3], 0.3f, 0.0f);
            axis.normalize<3>();
            zvQuaternionf q;
            q.setAxisAngle(axis, t[2]);
            body->setPositionAndRotation(body->getPosition(), q);
            body->setAngularVelocity(zvVector4f(t[3], 0.4f, 1.0f, 0.0f));
            boxes.push_back(body);
        }
        std::vector<Frame> frames;
        for (int step = 0; step < 200; ++step)
        {
            if (step % 30 == 0 && step / 30 < int(boxes.size()))
            {
                scene.m_physicsWorld->addEntity(boxes[size_t(step / 30)]);
            }
            for (int g = 0; g < scene.m_aiWorld->m_silhouetteGenerators.getSize(); ++g)
            {
                scene.m_aiWorld->m_silhouetteGenerators[g]->m_lazyRecomputeDisplacementThreshold = 0.01f;
            }
            scene.m_physicsWorld->unmarkForWrite();
            scene.m_physicsWorld->stepDeltaTime(zvaiTest::PHYSICS_STEP);
            scene.m_physicsWorld->markForWrite();
            scene.m_aiWorld->stepSilhouettesAllSections(ZV_NULL);

            const zvaiNavMeshInstance& instance = scene.instance(0);
            Frame frame;
            frame.m_numFaces = instance.getNumFaces();
            for (int v = 0; v < instance.getNumVertices(); ++v)
            {
                append(frame.m_bytes, instance.getVertexPositionLocal(v), 3 * sizeof(float));
            }
            for (int e = 0; e < instance.getNumEdges(); ++e)
            {
                append(frame.m_bytes, instance.getEdge(e).m_a);
            }
            frames.push_back(std::move(frame));
        }
        return frames;
    }
} // namespace

TEST(zvaiCutRepeat, ASecondRunInTheSameProcessCutsTheSamePieces)
{
    const std::vector<Frame> first = run();
    // The second run's objects land on other addresses, and its blocks on bytes the first run and this
    // filler left behind.
    std::vector<zvpShape*> shift;
    {
        std::vector<zvArray<int>> stale(200);
        for (int i = 0; i < 200; ++i)
        {
            shift.push_back(new zvpBoxShape(zvVector4f(1.0f, 1.0f, 1.0f), 0.0f));
            stale[size_t(i)].setSize(4 * i + 3);
            for (int& v : stale[size_t(i)])
            {
                v = 0x7F7F7F7F;
            }
        }
    }
    const std::vector<Frame> second = run();
    for (zvpShape* s : shift)
    {
        s->removeReference();
    }

    ASSERT_EQ(first.size(), second.size());
    int cutFrames = 0;
    for (size_t i = 0; i < first.size(); ++i)
    {
        cutFrames += first[i].m_numFaces > 36 ? 1 : 0;
        ASSERT_EQ(first[i].m_numFaces, second[i].m_numFaces) << "frame " << i;
        ASSERT_TRUE(first[i].m_bytes == second[i].m_bytes) << "frame " << i;
    }
    EXPECT_GT(cutFrames, 50) << "the boxes cut the mesh";
}

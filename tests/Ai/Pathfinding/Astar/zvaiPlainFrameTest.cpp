/*
 * Runs one small nav mesh instance through a table of reference frames and checks two answers for
 * each: whether zvaiPlainFrame::isPlain accepts the frame, and whether worldVertex then gives the
 * bits of the instance's own getVertexPositionWorld. The vertices are overwritten before the
 * instance is initialised from the mesh. One instance serves all cases, so each case sets its
 * whole frame again before asking.
 */
#include <Ai/Pathfinding/Astar/Search/NavMeshSearch/zvaiPlainFrame.h>

#include <Ai/Pathfinding/NavMesh/zvaiNavMeshClearanceTestWorld.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

TEST(zvaiPlainFrameTest, OnlyAFrameThatMovesNothingIsPlainAndEveryFrameGivesTheTransformsBits)
{
    // Coordinates where skipping the transform could differ: signed zeros, negatives, tiny and large values,
    // and w lanes that the transform never reads.
    zvaiNavMesh* mesh = zvaiTest::gridWithHoles(2, 1, {});
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const zvVector4f special[] = {zvVector4f(-0.0f, 0.0f, -3.5f, 7.0f),   zvVector4f(1e30f, -0.0f, 1e-38f, nan),
                                  zvVector4f(-1.0f, -2.0f, -0.0f, -0.0f), zvVector4f(0.1f, 5.0f, 1e-3f, 0.0f),
                                  zvVector4f(-0.0f, -0.0f, -0.0f, -1.0f), zvVector4f(3.0f, -7.25f, 0.0f, 1.0f)};
    // Stops at the smaller of the two counts, so neither the mesh nor the table is overrun.
    for (int v = 0; v < mesh->getNumVertices() && v < int(sizeof(special) / sizeof(special[0])); ++v)
    {
        mesh->m_vertices[v] = special[v];
    }
    zvaiNavMeshInstance* instance = new zvaiNavMeshInstance();
    instance->init(mesh, 1, true);

    struct Case
    {
        const char* name;
        zvVector4f translation;
        bool rotated;
        bool plain;
    };
    // The sign of a zero offset matters: -0 + 0 is +0 but -0 + -0 is -0, so an offset of -0 is not
    // plain although it compares equal to 0.
    const Case cases[] = {
        {"identity", zvVector4f(0.0f, 0.0f, 0.0f, 0.0f), false, true},
        {"identity, offset w 1", zvVector4f(0.0f, 0.0f, 0.0f, 1.0f), false, true},
        {"offset x -0", zvVector4f(-0.0f, 0.0f, 0.0f, 0.0f), false, false},
        {"offset w -0", zvVector4f(0.0f, 0.0f, 0.0f, -0.0f), false, false},
        {"offset", zvVector4f(1.0f, 2.0f, 3.0f, 0.0f), false, false},
        {"rotated", zvVector4f(0.0f, 0.0f, 0.0f, 0.0f), true, false},
    };
    for (const Case& c : cases)
    {
        zvTransformf& frame = instance->getReferenceFrame().m_transform;
        frame.setIdentity();
        if (c.rotated)
        {
            zvRotationf r;
            r.setAxisAngle(zvVector4f(0.0f, 0.0f, 1.0f), 0.5f * 3.14159265f);
            frame.setRotation(r);
        }
        // Written after setIdentity, which would otherwise wipe it.
        frame.m_translation = c.translation;
        const bool plain = zvaiPlainFrame::isPlain(frame);
        EXPECT_EQ(c.plain, plain) << c.name;
        for (int v = 0; v < instance->getNumVertices(); ++v)
        {
            zvVector4f expected;
            instance->getVertexPositionWorld(v, expected);
            zvVector4f got;
            zvaiPlainFrame::worldVertex(instance, plain, v, got);
            for (int k = 0; k < 4; ++k)
            {
                // Compared as bits because == treats -0 and 0 as equal and a NaN as unequal to
                // itself.
                EXPECT_EQ(std::bit_cast<zvUint32>(expected.getComponent(k)),
                          std::bit_cast<zvUint32>(got.getComponent(k)))
                    << c.name << " vertex " << v << " lane " << k;
            }
        }
    }
    instance->removeReference();
    mesh->removeReference();
}

// A box sliding over a flat triangle grid stops catching on the seams once
// the mesh is welded, on the extended mesh and on the compressed mesh built
// from the same triangles.

#include <Rigidsim/Dynamics/World/zvpWeldedSlideScene.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

TEST(zvpWeldedMeshSlide, WeldedSeamsTurnNoNormalAndLiftNoBox)
{
    for (const auto kind : {zvTest::WeldedSlideScene::EXTENDED_MESH, zvTest::WeldedSlideScene::COMPRESSED_MESH})
    {
        SCOPED_TRACE(kind == zvTest::WeldedSlideScene::EXTENDED_MESH ? "extended mesh" : "compressed mesh");
        zvTest::MessageCapture capture; // building codes at run time warns that it is slow
        zvTest::WeldedSlideResult welded, unwelded;
        {
            zvTest::WeldedSlideScene scene(kind, true);
            welded = scene.run();
        }
        {
            zvTest::WeldedSlideScene scene(kind, false);
            unwelded = scene.run();
        }
        EXPECT_GT(welded.m_distance, 25.0f) << "the box slides the grid's length";
        EXPECT_GT(welded.m_numNormals, 100);
        EXPECT_GT(unwelded.m_maxNormalError, 4.0f * welded.m_maxNormalError)
            << "welded " << welded.m_maxNormalError << " unwelded " << unwelded.m_maxNormalError;
        EXPECT_LT(3.0f * welded.m_meanNormalError, unwelded.m_meanNormalError)
            << "welded " << welded.m_meanNormalError << " unwelded " << unwelded.m_meanNormalError;
        EXPECT_LT(welded.m_maxVerticalSpeed, 2.0f) << "the welded box is never thrown off the grid";
    }
}

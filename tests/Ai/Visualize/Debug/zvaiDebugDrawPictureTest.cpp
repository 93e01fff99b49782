// A few debug-drawing scenes through the viewer's rasteriser: a picture kept
// beside the test's temporary files, and a few pixels of it probed.

#include <Ai/Pathfinding/Character/zvaiPath.h>
#include <Ai/Visualize/Debug/zvaiNavMeshDebugUtils.h>
#include <Support/Ai/zvaiTestMeshes.h>
#include <Support/zvTestSupport.h>

#include "zvaiVisualizeTestHelpers.h"

#include <gtest/gtest.h>

#if defined(ZV_TEST_HAVE_VDB_VIEWER)
#include <VdbViewerRender.h>

#include <array>
#include <fstream>
#include <string>
#include <vector>

namespace
{
    zvVdbViewer::Vec3 vec(const zvVector4f& p)
    {
        return {p.getComponent<0>(), p.getComponent<1>(), p.getComponent<2>()};
    }

    /// The recorded triangles and lines as the viewer's immediate drawing, one entry per call.
    zvVdbViewer::Scene sceneOf(const zvTest::RecordingDisplayHandler& h)
    {
        // Other recorded operations, such as text, are dropped. Each call gets a mesh of its own,
        // which is why the triangle's indices are 0, 1 and 2 every time.
        zvVdbViewer::Scene scene;
        for (const auto& c : h.m_calls)
        {
            zvVdbViewer::Immediate d;
            d.m_color = c.m_color;
            if (c.m_op == "displayTriangle")
            {
                for (const zvVector4f& p : c.m_points)
                    d.m_mesh.m_vertices.push_back(vec(p));
                d.m_mesh.m_triangles.push_back({0, 1, 2});
            }
            else if (c.m_op == "displayLine")
            {
                d.m_mesh.m_lines = {vec(c.m_points[0]), vec(c.m_points[1])};
            }
            else
                continue;
            scene.m_lastFrame.push_back(d);
        }
        // The camera looks straight down the z axis at (1.5, 1.5) with y up, so that point falls
        // on the middle of the picture; the pixel probes below count on this.
        scene.m_camera.m_from = {1.5f, 1.5f, 6.0f};
        scene.m_camera.m_to = {1.5f, 1.5f, 0.0f};
        scene.m_camera.m_up = {0.0f, 1.0f, 0.0f};
        scene.m_camera.m_set = true;
        return scene;
    }

    // A binary PPM image read into memory, three bytes per pixel, row after row.
    struct Picture
    {
        int m_width = 0, m_height = 0;
        std::vector<unsigned char> m_rgb;

        bool read(const std::string& file)
        {
            std::ifstream in(file, std::ios::binary);
            std::string magic;
            int max = 0;
            in >> magic >> m_width >> m_height >> max;
            // Exactly one whitespace byte separates the header from the pixels. Formatted reading
            // would also swallow first pixel bytes that happen to look like whitespace.
            in.get();
            // A maximum of 255 means one byte per channel, which the size and indexing below
            // assume. A file that could not be opened leaves the magic empty and ends here too.
            if (magic != "P6" || max != 255)
                return false;
            m_rgb.resize(size_t(m_width * m_height * 3));
            in.read(reinterpret_cast<char*>(m_rgb.data()), std::streamsize(m_rgb.size()));
            // A file with too few pixel bytes leaves the stream failed, so the answer is false.
            return bool(in);
        }
        // Needs a successful read and a pixel inside the picture. At width 200, pixel (100, 70)
        // starts at byte (70 * 200 + 100) * 3 = 42300.
        std::array<int, 3> at(int x, int y) const
        {
            const size_t i = size_t((y * m_width + x) * 3);
            return {m_rgb[i], m_rgb[i + 1], m_rgb[i + 2]};
        }
    };
} // namespace

TEST(zvaiDebugDrawPicture, GridWithAPathRibbon)
{
    zvaiNavMesh* mesh = new zvaiNavMesh();
    zvaiTest::buildGrid(*mesh, 3, 3);
    zvTest::RecordingDisplayHandler h;
    zvaiNavMeshDebugUtils::showNavMesh(&h, 0, zvaiNavMeshDebugUtils::DebugInfo(), *mesh);
    zvaiPath path;
    path.addPoint(zvVector4f(0.2f, 1.5f, 0), zvVector4f(0, 0, 1), 0, 0, 0);
    path.addPoint(zvVector4f(2.8f, 1.5f, 0), zvVector4f(0, 0, 1), 0, 0, 0);
    zvaiNavMeshDebugUtils::showPath(path, 0.4f, zvVector4f(0, 0, 1), 0xFF00FF00, 0xFF00FF00, &h, 0, 0.5f);
    // The picture is built from the recorded calls alone, so the mesh can go before rendering.
    mesh->removeReference();

    const zvVdbViewer::Scene scene = sceneOf(h);
    const std::string base = ::testing::TempDir() + "zvaiDebugDrawGrid";
    ASSERT_TRUE(zvVdbViewer::render(scene, 200, 200, "nav mesh and path", base + ".png"));
    ASSERT_TRUE(zvVdbViewer::render(scene, 200, 200, "nav mesh and path", base + ".ppm"));
    Picture picture;
    ASSERT_TRUE(picture.read(base + ".ppm"));

    // The ribbon crosses the middle; the faces above and below it are orange over the background.
    const auto ribbon = picture.at(100, 100);
    // The path is drawn in green; comparing channels leaves room for shading and blending.
    EXPECT_GT(ribbon[1], ribbon[0]);
    EXPECT_GT(ribbon[1], ribbon[2]);
    for (int y : {70, 130})
    {
        const auto face = picture.at(100, y);
        EXPECT_GT(face[0], face[2] + 20) << y;
        EXPECT_GE(face[0], face[1]) << y;
    }
    // This corner pixel lies outside the grid, so the background colour can be compared exactly.
    const auto background = picture.at(195, 195);
    EXPECT_EQ((std::array<int, 3>{32, 36, 44}), background);
}
#endif

// The viewer's scene fed the stream a server's display handler writes, then
// the same packets cut short, and packets no server sends.

#include <Fuzz/zvFuzzTarget.h>
#include <Support/zvTestSupport.h>
#include <Support/zvVdbTestClient.h>

#include <VdbViewerScene.h>

#include <gtest/gtest.h>

namespace zvFuzz
{
    Bytes vdbViewerSampleStream();
}

namespace
{
    std::vector<zvTest::VdbPacket> samplePackets()
    {
        const zvFuzz::Bytes bytes = zvFuzz::vdbViewerSampleStream();
        zvTest::VdbPacketSplitter split;
        split.append(bytes.data(), bytes.size());
        return split.all();
    }

    bool apply(zvVdbViewer::Scene& scene, const zvTest::VdbPacket& p, size_t cut = 0)
    {
        std::vector<zvUint8> bytes = {p.m_command};
        bytes.insert(bytes.end(), p.m_payload.begin(), p.m_payload.end());
        bytes.resize(bytes.size() - cut);
        return scene.apply(bytes.data(), bytes.size());
    }
} // namespace

TEST(zvVdbViewerScene, KeepsWhatTheServerDrew)
{
    zvVdbViewer::Scene scene;
    scene.beginSession();
    for (const zvTest::VdbPacket& p : samplePackets())
        EXPECT_TRUE(apply(scene, p)) << int(p.m_command);
    EXPECT_EQ(0u, scene.m_parseErrors);
    EXPECT_EQ(2u, scene.m_steps);
    EXPECT_EQ(3, scene.processTag("Shapes"));
    EXPECT_EQ(2u, scene.m_added);
    ASSERT_EQ(2u, scene.m_retained.size()); // 2 was removed, 3 is an instance of 1
    const zvVdbViewer::Retained& one = scene.m_retained.at(1);
    EXPECT_EQ(0xFFFF0000u, one.m_color);
    EXPECT_EQ(0.5f, one.m_alpha);
    EXPECT_NEAR(3.0f, one.m_transform[13], 1e-6f);
    // The box's 12 triangles and the sphere built four refinements deep, not twelve; the wireframe's line.
    EXPECT_EQ(12u + 20u * 256u, one.m_mesh.m_triangles.size());
    EXPECT_EQ(2u, one.m_mesh.m_lines.size());
    EXPECT_EQ(one.m_mesh.m_triangles.size(), scene.m_retained.at(3).m_mesh.m_triangles.size());
    EXPECT_TRUE(scene.m_camera.m_set);
    EXPECT_EQ(10.0f, scene.m_camera.m_from[0]);
    EXPECT_EQ("seed text", scene.m_lastText);
    EXPECT_EQ(4u, scene.m_lastFrame.size()); // point, line and the two geometry displays
    EXPECT_TRUE(scene.m_immediate.empty());
    EXPECT_EQ(1u, scene.m_snapshots);
    EXPECT_EQ("#V 1\nreport\n", scene.m_snapshotText);
}

TEST(zvVdbViewerScene, CutPacketsAndOutsideCountsAreErrorsThatChangeNothing)
{
    const std::vector<zvTest::VdbPacket> packets = samplePackets();
    zvVdbViewer::Scene scene;
    scene.beginSession();
    zvUint64 errors = 0;
    for (const zvTest::VdbPacket& p : packets)
    {
        // A memory report's chunk is any bytes and a marker has none: nothing to cut.
        if (p.m_command == 0xD1 || p.m_command == 0x0B)
            continue;
        EXPECT_FALSE(apply(scene, p, 1)) << int(p.m_command);
        EXPECT_EQ(++errors, scene.m_parseErrors);
    }
    EXPECT_TRUE(scene.m_retained.empty());
    EXPECT_EQ(0u, scene.m_steps);
    EXPECT_TRUE(scene.m_processes.empty());
    EXPECT_FALSE(scene.m_camera.m_set);

    struct Case
    {
        const char* what;
        std::vector<zvUint8> bytes;
        bool ok;
    };
    const Case cases[] = {
        {"a list longer than its packet", {0x01, 0xFF, 0xFF, 0xFF, 0x0F, 2}, false},
        {"a negative list", {0x06, 0xFF, 0xFF, 0xFF, 0xFF}, false},
        {"an unknown geometry type", {0x01, 1, 0, 0, 0, 99, 0, 0, 0}, false},
        {"a text longer than its packet", {0x09, 0xFF, 0x00, 'a'}, false},
        {"a mesh: counted, not loaded", {0x01, 1, 0, 0, 0, 11, 1, 2, 3}, true},
        {"a command the viewer does not know", {0x77, 1, 2, 3}, true},
        {"an empty packet", {}, false},
    };
    for (const Case& c : cases)
    {
        zvVdbViewer::Scene s;
        s.beginSession();
        EXPECT_EQ(c.ok, s.apply(c.bytes.data(), c.bytes.size())) << c.what;
        EXPECT_TRUE(s.m_retained.empty()) << c.what;
    }
    zvVdbViewer::Scene s;
    const Case& mesh = cases[4];
    s.apply(mesh.bytes.data(), mesh.bytes.size());
    EXPECT_EQ(1u, s.m_meshesSkipped);
}

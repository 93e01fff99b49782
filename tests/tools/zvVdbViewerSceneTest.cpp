// The viewer's scene fed the stream a server's display handler writes, then
// the same packets cut short, and packets no server sends.

#include <Fuzz/zvFuzzTarget.h>
#include <Support/zvTestSupport.h>
#include <Support/zvVdbTestClient.h>

#include <Common/Base/System/Io/Writer/Array/zvArrayStreamWriter.h>
#include <Common/Visualize/Serialize/zvDisplaySerializeOStream.h>
#include <Common/Visualize/Shape/zvDisplayShapes.h>
#include <Common/Visualize/zvVisualDebuggerProtocol.h>

#include <VdbViewerScene.h>

#include <gtest/gtest.h>

namespace zvFuzz
{
    Bytes vdbViewerSampleStream();
}

namespace
{
    // Each call builds the stream and splits it afresh, so a test gets packets of its own and can
    // cut them without touching another test's.
    std::vector<zvTest::VdbPacket> samplePackets()
    {
        const zvFuzz::Bytes bytes = zvFuzz::vdbViewerSampleStream();
        zvTest::VdbPacketSplitter split;
        split.append(bytes.data(), bytes.size());
        return split.all();
    }

    // Puts the packet back into the form Scene::apply takes, the command byte followed by the
    // payload, and returns its verdict. The cut comes off the end: a payload of 4 bytes with cut 1
    // leaves the command and 3 payload bytes. The cut must not exceed the payload size plus one,
    // because the unsigned subtraction would wrap round to a huge size.
    bool apply(zvVdbViewer::Scene& scene, const zvTest::VdbPacket& p, size_t cut = 0)
    {
        std::vector<zvUint8> bytes = {p.m_command};
        bytes.insert(bytes.end(), p.m_payload.begin(), p.m_payload.end());
        bytes.resize(bytes.size() - cut);
        return scene.apply(bytes.data(), bytes.size());
    }
} // namespace

// All the packets go into one scene in stream order, since later ones refer to shapes added by
// earlier ones. The figures below belong to the sample stream and have to change along with it.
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
    // The colour keeps its own top byte, FF here, while the alpha of 0.5 is held apart from it.
    EXPECT_EQ(0xFFFF0000u, one.m_color);
    EXPECT_EQ(0.5f, one.m_alpha);
    EXPECT_NEAR(3.0f, one.m_transform[13], 1e-6f);
    // The box's 12 triangles and the sphere built four refinements deep, not twelve; the wireframe's line.
    EXPECT_EQ(12u + 20u * 256u, one.m_mesh.m_triangles.size());
    // Line ends are stored as a flat list of points, two for each line, so a single line gives 2
    // entries.
    EXPECT_EQ(2u, one.m_mesh.m_lines.size());
    // The instance must have as many triangles as its source, 12 + 5120 = 5132.
    EXPECT_EQ(one.m_mesh.m_triangles.size(), scene.m_retained.at(3).m_mesh.m_triangles.size());
    EXPECT_TRUE(scene.m_camera.m_set);
    EXPECT_EQ(10.0f, scene.m_camera.m_from[0]);
    EXPECT_EQ("seed text", scene.m_lastText);
    EXPECT_EQ(4u, scene.m_lastFrame.size()); // point, line and the two geometry displays
    // The renderer draws m_lastFrame, so a finished step's shapes have to stand there and the list
    // for the next step has to start empty.
    EXPECT_TRUE(scene.m_immediate.empty());
    EXPECT_EQ(1u, scene.m_snapshots);
    EXPECT_EQ("#V 1\nreport\n", scene.m_snapshotText);
}

// One scene takes all the cut packets in turn, so anything a refused packet left behind would
// still be there for the checks after the loop. The table then tries hand-written packets, each on
// a scene of its own.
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
        // Exactly one error for each refused packet: counting none or two fails at the packet
        // concerned.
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
        // What apply returns. True does not mean that a shape was kept: the mesh and the unknown
        // command are accepted and still leave the scene empty.
        bool ok;
    };
    // Numbers are read low byte first after the command byte. FF FF FF 0F is a count of 268435455
    // with one byte behind it, FF FF FF FF is -1 as a signed count, and the text's FF 00 promises
    // 255 characters where one follows.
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
    // Picked by position: a row added before the mesh in the table shifts this index. As an
    // accepted mesh leaves nothing in m_retained, the counter is what shows that it was noticed.
    const Case& mesh = cases[4];
    s.apply(mesh.bytes.data(), mesh.bytes.size());
    EXPECT_EQ(1u, s.m_meshesSkipped);
}

namespace
{
    /// An add-geometry packet holding the one shape.
    std::vector<zvUint8> addPacket(const zvDisplayGeometry& g)
    {
        zvArray<char> bytes;
        zvArrayStreamWriter* writer = new zvArrayStreamWriter(&bytes, zvArrayStreamWriter::ARRAY_BORROW);
        zvDisplaySerializeOStream* os = new zvDisplaySerializeOStream(writer);
        // The fields must be written in the order the scene reads them: command, a count of one,
        // the shape, its transform, then the two closing numbers.
        os->write8u(zvVisualDebuggerProtocol::ADD_GEOMETRY);
        os->write32(1);
        os->writeDisplayGeometry(&g);
        os->writeTransform(zvTransformf::getIdentity());
        os->write64u(1);
        os->write32(0);
        // Flushed before the array is read, so that nothing still held back by the writer is
        // absent from the packet.
        os->getStreamWriter()->flush();
        // Gives up the references that came with new, the stream first because it writes through
        // the writer.
        os->removeReference();
        writer->removeReference();
        // Copied out before the array is emptied, as the result must outlive both.
        std::vector<zvUint8> b(bytes.begin(), bytes.end());
        bytes.clearAndDeallocate();
        return b;
    }
} // namespace

// Each shape is serialised into a packet and applied to a fresh scene, so the packet budget starts
// anew and no case uses up another's.
TEST(zvVdbViewerScene, AShapeIsBuiltOnlyWithinThePacketBudget)
{
    const zvVector4f o(0, 0, 0), x(1, 0, 0), z(0, 0, 1);
    struct Case
    {
        const char* what;
        zvDisplayGeometry* shape;
        bool accepted;
        // Compared only for accepted shapes; the refused rows carry 0 as a filler.
        size_t triangles;
    };
    const int huge = 1 << 30;
    // This gives 16 * 10 = 160 triangles. By the same formula the 1024 by 1024 capsule would need
    // 2 * 1024 * 2047 = 4192256, which is the one over the budget. 46341 is the smallest int whose
    // square, 2147488281, no longer fits in an int.
    const size_t capsule8x3 = 2u * 8u * (8u + 3u - 1u);
    // Counts past the builders' bounds are built at the bound (cones, semicircles) or not at all (the
    // capsules, with a report); a shape within them that would pass the packet's budget fails the packet
    // before it is built.
    const Case cases[] = {
        {"cone", new zvDisplayCone(0.3f, 1.0f, 100, z, o), true, 100},
        {"cone of a billion segments", new zvDisplayCone(0.3f, 1.0f, huge, z, o), true, 4096},
        {"semicircle", new zvDisplaySemiCircle(o, z, x, 0.0f, 3.0f, 1.0f, 50), true, 50},
        {"semicircle of a billion segments", new zvDisplaySemiCircle(o, z, x, 0.0f, 3.0f, 1.0f, huge), true, 4096},
        {"capsule", new zvDisplayCapsule(o, z, 1.0f, 8, 3), true, capsule8x3},
        {"capsule of a billion sides", new zvDisplayCapsule(o, z, 1.0f, huge, 3), true, 0},
        {"capsule of a billion segments", new zvDisplayCapsule(o, z, 1.0f, 8, huge), true, 0},
        {"capsule whose counts overflow an int", new zvDisplayCapsule(o, z, 1.0f, 46341, 46341), true, 0},
        {"capsule over the packet's budget", new zvDisplayCapsule(o, z, 1.0f, 1024, 1024), false, 0},
        {"cylinder", new zvDisplayCylinder(o, z, 1.0f, 8, 3), true, 2u * 8u * 3u + 2u * 8u},
        {"cylinder of a billion sides", new zvDisplayCylinder(o, z, 1.0f, huge, huge), true, 0},
        {"cylinder over the packet's budget", new zvDisplayCylinder(o, z, 1.0f, 1024, 1024), false, 0},
        {"tapered capsule", new zvDisplayTaperedCapsule(o, z, 1.0f, 0.5f, 8, 3), true, capsule8x3},
        {"tapered capsule of a billion sides", new zvDisplayTaperedCapsule(o, z, 1.0f, 0.5f, huge, 4), true, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        zvTest::MessageCapture capture;
        const std::vector<zvUint8> packet = addPacket(*c.shape);
        zvVdbViewer::Scene scene;
        scene.beginSession();
        // An accepted shape that was not built is still retained, with an empty mesh, whereas a
        // refused packet retains nothing. The two branches below tell these outcomes apart.
        EXPECT_EQ(c.accepted, scene.apply(packet.data(), packet.size()));
        if (c.accepted)
        {
            ASSERT_EQ(1u, scene.m_retained.size());
            EXPECT_EQ(c.triangles, scene.m_retained.begin()->second.m_mesh.m_triangles.size());
        }
        else
        {
            EXPECT_TRUE(scene.m_retained.empty());
        }
        c.shape->removeReference();
    }
}

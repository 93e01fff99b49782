// The input as a server-to-viewer stream read by the viewer: packets of a
// length and that many bytes, each decoded from exactly its bytes into the
// viewer's scene. The seed is what a server's display handler writes for
// every kind of drawing the viewer keeps.

#include "../zvFuzzTarget.h"

#include <Common/Base/Container/Array/zvInplaceArray.h>
#include <Common/Base/System/Io/Writer/Array/zvArrayStreamWriter.h>
#include <Common/Base/System/Io/Writer/VdbCommand/zvVdbCommandWriter.h>
#include <Common/Visualize/Serialize/zvDisplaySerializeOStream.h>
#include <Common/Visualize/Shape/zvDisplayShapes.h>
#include <Common/Visualize/zvServerDebugDisplayHandler.h>
#include <Common/Visualize/zvVisualDebuggerProtocol.h>

#include <VdbViewerScene.h>

#include <cstring>

namespace zvFuzz
{
    /// A stream of every drawing command the viewer keeps, as a server writes it.
    Bytes vdbViewerSampleStream();
} // namespace zvFuzz

namespace
{
    /// Packets the scene may be asked to hold before the input is cut.
    constexpr int MAX_PACKETS = 4096;

    void run(const std::uint8_t* data, std::size_t size)
    {
        zvVdbViewer::Scene scene;
        scene.beginSession();
        std::size_t pos = 0;
        for (int i = 0; i < MAX_PACKETS && size - pos >= 4; ++i)
        {
            zvUint32 length;
            std::memcpy(&length, data + pos, 4);
            pos += 4;
            // A length past the input takes what is left, so that short packets are tried too.
            const std::size_t n = length < size - pos ? length : size - pos;
            const bool ok = scene.apply(data + pos, n);
            zvFuzz::require(ok || scene.m_parseErrors > 0, "a failed packet is counted");
            pos += n;
        }
        for (const auto& [id, r] : scene.m_retained)
            for (const auto& t : r.m_mesh.m_triangles)
                for (int v : t)
                    zvFuzz::require(v >= 0 && std::size_t(v) < r.m_mesh.m_vertices.size(), "triangles index vertices");
    }

    /// Added geometries whose counts ask for more than any budget: each must be refused or bounded unbuilt.
    zvFuzz::Bytes oversizedShapesStream()
    {
        using namespace zvVisualDebuggerProtocol;
        const zvVector4f o(0, 0, 0), x(1, 0, 0), z(0, 0, 1);
        const int huge = 1 << 30;
        zvDisplayGeometry* shapes[] = {
            new zvDisplayCone(0.3f, 1.0f, huge, z, o),        new zvDisplaySemiCircle(o, z, x, 0.0f, 3.0f, 1.0f, huge),
            new zvDisplayCapsule(o, z, 1.0f, huge, huge),     new zvDisplayCapsule(o, z, 1.0f, 1024, 1024),
            new zvDisplayCylinder(o, z, 1.0f, 46341, 46341),  new zvDisplayTaperedCapsule(o, z, 1.0f, 0.5f, huge, 3),
            new zvDisplaySphere(zvVector4f(0, 0, 0, 1), huge)};
        zvArray<char> bytes;
        zvArrayStreamWriter* writer = new zvArrayStreamWriter(&bytes, zvArrayStreamWriter::ARRAY_BORROW);
        zvDisplaySerializeOStream* os = new zvDisplaySerializeOStream(writer);
        zvUint64 id = 1;
        for (zvDisplayGeometry* g : shapes)
        {
            os->write32(1 + 4 + zvDisplaySerializeOStream::computeDisplayGeometrySize(g) + 28 + 8 + 4);
            os->write8u(ADD_GEOMETRY);
            os->write32(1);
            os->writeDisplayGeometry(g);
            os->writeTransform(zvTransformf::getIdentity());
            os->write64u(id++);
            os->write32(0);
            g->removeReference();
        }
        os->getStreamWriter()->flush();
        os->removeReference();
        writer->removeReference();
        zvFuzz::Bytes b(bytes.begin(), bytes.end());
        bytes.clearAndDeallocate();
        return b;
    }

    void seeds(std::vector<zvFuzz::Bytes>& out)
    {
        out.push_back(zvFuzz::vdbViewerSampleStream());
        out.push_back(oversizedShapesStream());
    }
} // namespace

zvFuzz::Bytes zvFuzz::vdbViewerSampleStream()
{
    using namespace zvVisualDebuggerProtocol;
    zvArray<char> bytes;
    zvArrayStreamWriter* writer = new zvArrayStreamWriter(&bytes, zvArrayStreamWriter::ARRAY_BORROW);
    zvDisplaySerializeOStream* os = new zvDisplaySerializeOStream(writer);
    zvServerDebugDisplayHandler* h = new zvServerDebugDisplayHandler(os, ZV_NULL);
    const int tag = 7;
    auto stepPacket = [&]()
    {
        os->write32(5);
        os->write8u(SERVER_STEP);
        os->writeFloat32(16.0f);
    };
    stepPacket();
    // Process offers: a name to turn on.
    os->write32(1 + 4 + 2 + 6);
    os->write8u(PROCESS_REGISTERED);
    os->write32(3);
    os->write16u(6);
    os->writeRaw("Shapes", 6);

    zvDisplayBox box(zvVector4f(0.5f, 0.5f, 0.5f));
    zvDisplaySphere sphere(zvVector4f(0, 2, 0, 1), 12);
    zvDisplayWireframe wire;
    wire.m_lines.pushBack(zvVector4f(0, 0, 0));
    wire.m_lines.pushBack(zvVector4f(1, 1, 1));
    zvInplaceArray<zvDisplayGeometry*, 3> list;
    list.pushBack(&box);
    list.pushBack(&sphere);
    list.pushBack(&wire);
    zvTransformf t = zvTransformf::getIdentity();
    h->updateCamera(zvVector4f(10, 8, 10), zvVector4f(0, 0, 0), zvVector4f(0, 1, 0), 0.1f, 100.0f, 0.8f, "seed");
    h->addGeometry(list, t, 1, tag, 0, zvGeometry::GEOMETRY_STATIC);
    h->addGeometry(list, t, 2, tag, 0, zvGeometry::GEOMETRY_DYNAMIC_VERTICES);
    h->setGeometryColor(0xFFFF0000, 1, tag);
    h->setGeometryTransparency(0.5f, 1, tag);
    t.setTranslation(zvVector4f(0, 3, 0));
    h->updateGeometry(t, 1, tag);
    zvMatrix4f m;
    m.setIdentity();
    h->updateGeometryMatrix(m, 2, tag);
    h->addGeometryInstance(1, t, 3, tag, 0);
    h->removeGeometry(2, tag, 0);
    h->displayPoint(zvVector4f(1, 1, 1), 0xFF00FF00, 0, tag);
    h->displayLine(zvVector4f(0, 0, 0), zvVector4f(0, 5, 0), 0xFF0000FF, 0, tag);
    h->displayText("seed text", 0xFFFFFFFF, 0, tag);
    h->display3dText("3d", zvVector4f(1, 2, 3), 0xFFFFFFFF, 0, tag);
    h->displayGeometry(list, 0xFFFFFF00, 0, tag);
    h->displayGeometryWithTransform(list, t, 0xFF00FFFF, 0, tag);
    h->sendMarker();
    os->getStreamWriter()->flush();
    {
        // A memory report in two chunks.
        zvVdbCommandWriter* report = new zvVdbCommandWriter(writer, MEMORY_SNAPSHOT_CHUNK, 8);
        report->write("#V 1\nreport\n", 12);
        report->removeReference();
    }
    stepPacket();
    os->getStreamWriter()->flush();
    list.clearAndDeallocate();
    h->removeReference();
    os->removeReference();
    writer->removeReference();
    zvFuzz::Bytes b(bytes.begin(), bytes.end());
    bytes.clearAndDeallocate();
    return b;
}

ZV_FUZZ_TARGET(VdbViewerStream, run, seeds);

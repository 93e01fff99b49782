// A face and its silhouettes made of any bytes, cut by either of the kit's face cutters:
// coordinates of any value (NaN, infinities, 1e30), repeated and zero-length
// edges, self-crossing loops, loops of thousands of points, painters past the
// table. Nothing may read outside an array, the cutter's own consistency
// checks must stay silent, and the record must be whole: pieces inside the
// block, vertex indices below the vertex count, face edges of the face,
// internal twins that name each other back and finite vertices.

#include "../zvFuzzTarget.h"

#include <Ai/Internal/FaceCutter/zvaiAbstractFaceCutter.h>
#include <Ai/Pathfinding/Dynamic/NavMeshCutter/zvaiFaceCutResults.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>
#include <Support/Ai/zvaiTestMeshes.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

namespace
{
    /// Counts the reports of the cutter's consistency checks; drops every message.
    class CheckCounter : public zvError
    {
    public:
        // A failed check is only counted here; run turns the count into a verdict once the cut has
        // returned.
        int message(Message, int id, const char*, const char*, int) override
        {
            // The sweep-line cutter's checks, and the triangulating cutter's piece and twin checks.
            const zvUint32 u = zvUint32(id);
            // Masking the low byte accepts 0x2C4E1200 to 0x2C4E12FF; the second range is inclusive
            // and covers six ids.
            if ((u & 0xFFFFFF00u) == 0x2C4E1200u || (u >= 0x6A1D3E09u && u <= 0x6A1D3E0Eu))
                ++m_checks;
            return 0;
        }
        void setEnabled(int, bool) override {}
        // Every id reports as enabled and the setters do nothing, so no check can be switched off
        // during a run.
        bool isEnabled(int) override { return true; }
        void enableAll() override {}
        int m_checks = 0;
    };

    // Mode bytes below 200 give a signed 16-bit number in steps of 1/256, from -128 to just under
    // 128; 0x0A00 is 2560 / 256 = 10. The other 56 modes choose a special value by remainder: 200
    // % 6 = 2 gives -1e30, 204 % 6 = 0 gives NaN.
    float coordinate(zvFuzz::Input& in, float previous)
    {
        const zvUint8 mode = in.u8();
        if (mode < 200)
            return float(zvInt16(in.u16())) / 256.0f;
        switch (mode % 6)
        {
        case 0:
            return std::numeric_limits<float>::quiet_NaN();
        case 1:
            return std::numeric_limits<float>::infinity();
        case 2:
            return -1e30f;
        case 3:
            return 1e30f;
        case 4:
            // When both x and y repeat and the height matches, the new point equals the last one
            // and forms a zero-length edge.
            return previous;
        default:
            return in.f32();
        }
    }

    // Only x and y can take the special values; z stays finite between 0 and 255 / 64. Separate
    // statements fix the order in which bytes are consumed, which the hand-written seed depends
    // on.
    zvVector4f point(zvFuzz::Input& in, const zvVector4f& previous)
    {
        const float x = coordinate(in, previous.getComponent(0));
        const float y = coordinate(in, previous.getComponent(1));
        const float z = float(in.u8()) / 64.0f;
        return zvVector4f(x, y, z, 0.0f);
    }

    // Works in two passes: the first walks the pieces and gathers their edges into one list, the
    // second checks connections, since a twin may belong to a piece further on.
    void checkRecord(const zvaiFaceCutResults& r, int numFaceEdges)
    {
        if (r.hasNoCuts() || r.m_numFaces == 0)
            return;
        zvFuzz::require(r.m_data != ZV_NULL, "a cut face has a block");
        zvFuzz::require(r.m_numFaces > 0 && r.m_numEdges >= 0 && r.m_numVertices >= 0, "counts are positive");
        const int vertexOffset = zvaiFaceCutResults::getVertexOffset(r.m_numFaces, r.m_numEdges);
        // Each vertex takes 16 bytes, four floats, placed after the stream of pieces.
        zvFuzz::require(vertexOffset + 16 * r.m_numVertices <= r.m_dataSize, "the vertices lie in the block");
        struct Edge
        {
            int m_from, m_to, m_type, m_connection;
        };
        // Position in this list is the edge number that internal connections use: after a first
        // piece of three edges, the second piece starts at number 3.
        std::vector<Edge> edges;
        int offset = 0;
        for (int f = 0; f < r.m_numFaces; ++f)
        {
            zvFuzz::require(offset + 8 <= vertexOffset, "a piece header lies in the stream");
            zvInt32 n;
            std::memcpy(&n, r.m_data + offset, 4);
            // The size test comes first, so a bad count never reaches getPieceSize or the vector
            // sizes below.
            zvFuzz::require(n >= 3 && offset + zvaiFaceCutResults::getPieceSize(n) <= vertexOffset,
                            "a piece lies in the stream");
            std::vector<zvInt32> v(static_cast<size_t>(n));
            std::vector<zvInt32> c(static_cast<size_t>(n));
            // A piece is an 8-byte header, n vertex indices, n connections, then n type bytes. For
            // n = 4 these start at 8, 24 and 40 from the piece's offset.
            std::memcpy(v.data(), r.m_data + offset + 8, 4 * size_t(n));
            std::memcpy(c.data(), r.m_data + offset + 8 + 4 * n, 4 * size_t(n));
            for (int k = 0; k < n; ++k)
            {
                zvFuzz::require(v[size_t(k)] >= 0 && v[size_t(k)] < r.m_numVertices, "vertex indices are in range");
                // Only the low two bits hold the edge type, so the rest are masked off.
                const int type = r.m_data[offset + 8 + 8 * n + k] & 3;
                // The modulo closes the loop: the last edge ends at the piece's first vertex.
                edges.push_back({v[size_t(k)], v[size_t((k + 1) % n)], type, c[size_t(k)]});
            }
            offset += zvaiFaceCutResults::getPieceSize(n);
        }
        for (size_t i = 0; i < edges.size(); ++i)
        {
            const Edge& e = edges[i];
            if (e.m_type == zvaiFaceCutResults::ORIGINAL)
            {
                zvFuzz::require(e.m_connection >= 0 && e.m_connection < numFaceEdges,
                                "original edges name a face edge");
            }
            else if (e.m_type == zvaiFaceCutResults::INTERNAL)
            {
                zvFuzz::require(e.m_connection >= 0 && size_t(e.m_connection) < edges.size(), "twins are in range");
                const Edge& t = edges[size_t(e.m_connection)];
                // Twins run in opposite directions. If edge 5 goes from vertex 2 to 7 and names
                // edge 9, then edge 9 must go from 7 to 2 and name edge 5.
                zvFuzz::require(t.m_type == zvaiFaceCutResults::INTERNAL && size_t(t.m_connection) == i &&
                                    t.m_from == e.m_to && t.m_to == e.m_from,
                                "twins name each other back");
            }
        }
        const zvVector4f* vertices = r.getVertices();
        for (int i = 0; i < r.m_numVertices; ++i)
        {
            for (int k = 0; k < 3; ++k)
                zvFuzz::require(std::isfinite(vertices[i].getComponent(k)), "vertices are finite");
        }
    }

    void run(const std::uint8_t* data, std::size_t size)
    {
        zvFuzz::Input in(data, size);
        const int numCorners = 3 + in.below(10);
        std::vector<zvVector4f> corners;
        // Carried from the face corners on into every silhouette loop, so a loop's first point can
        // repeat a coordinate of the point read before it.
        zvVector4f previous(0, 0, 0, 0);
        for (int i = 0; i < numCorners; ++i)
        {
            previous = point(in, previous);
            corners.push_back(previous);
        }
        zvaiNavMesh* mesh = new zvaiNavMesh();
        zvaiNavMeshInstance* instance = new zvaiNavMeshInstance();
        zvaiTest::addPolygon(*mesh, corners);
        instance->tempInit(mesh);

        zvError* previousHandler = zvError::getInstancePtr();
        // This extra reference keeps the old handler alive while the counter is installed, and is
        // the one handed back when the handler is restored at the end.
        previousHandler->addReference();
        CheckCounter* counter = new CheckCounter();
        zvError::replaceInstance(counter);
        {
            // A forced quantum, else an even byte for the sweep-line cutter and an odd one for the other.
            const zvUint8 quantum = in.u8();
            zvaiAbstractFaceCutter cutter(quantum > 200 || quantum % 2 == 0);
            // Values 201 to 255 force a quantum of 0.001 to 0.055; 250 gives 0.05.
            if (quantum > 200)
                cutter.setDomainQuantum(float(quantum - 200) / 1000.0f);
            zvArray<zvVector4f> loop;
            zvArray<zvInt32> remap;
            loop.reserve(numCorners + 1);
            const zvVector4f up(0, 0, 1, 0);
            const bool climbing = in.u8() > 230;
            // Fills loop and remap, which the decomposition below takes as input, so it has to
            // come before that call.
            cutter.addFaceLoop(*instance, up, climbing, 0, up, loop, remap);
            const int numLoops = in.below(17);
            std::vector<zvVector4f> points;
            for (int l = 0; l < numLoops; ++l)
            {
                const zvUint8 big = in.u8();
                // Most loops stay short, and zero points is allowed; a byte above 245 opens the
                // range to thousands.
                const int n = big > 245 ? in.below(4000) : in.below(17);
                points.clear();
                for (int i = 0; i < n; ++i)
                {
                    previous = point(in, previous);
                    points.push_back(previous);
                }
                const zvUint8 m = in.u8();
                // Half of the byte values mean no material, -1; the others wrap into 0 to 59, so
                // 200 becomes 20.
                const zvInt32 material = m < 128 ? -1 : zvInt32(m % 60);
                cutter.addSilLoop(points.data(), n, material);
            }
            zvaiFaceCutResults results;
            const bool ok = cutter.computeCxDecompOfCutFace(results, loop, remap);
            // Required even when the cut reports failure; the record is inspected only on success.
            zvFuzz::require(counter->m_checks == 0, "the cutter's consistency checks stay silent");
            if (ok)
                checkRecord(results, numCorners);
            results.releaseData();
            loop.clearAndDeallocate();
            remap.clearAndDeallocate();
        }
        // The counter must not be touched after this, as the handler slot may have held its last
        // reference. The cutter and its results are already gone, so none of their reports bypass
        // the count.
        zvError::replaceInstance(previousHandler);
        instance->removeReference();
        mesh->removeReference();
    }

    void seeds(std::vector<zvFuzz::Bytes>& out)
    {
        // A square face cut by a triangle.
        zvFuzz::Bytes one;
        // Mirrors the ordinary branch of coordinate: a mode byte of 0, then the value times 256,
        // low byte first. 10 is written as 0x00, 0x0A.
        auto coord = [&one](int v)
        {
            one.push_back(0);
            const zvUint16 u = zvUint16(zvInt16(v * 256));
            one.push_back(zvUint8(u & 0xFF));
            one.push_back(zvUint8(u >> 8));
        };
        // Seven bytes a point, the last being a height of 0.
        auto pt = [&](int x, int y)
        {
            coord(x);
            coord(y);
            one.push_back(0);
        };
        one.push_back(1); // four corners
        one.push_back(0);
        pt(0, 0);
        pt(10, 0);
        pt(10, 10);
        pt(0, 10);
        // An even quantum byte picks the sweep-line cutter; the 0 after it turns climbing off.
        one.push_back(0);
        one.push_back(0);
        one.push_back(1); // one loop
        one.push_back(0);
        one.push_back(0);
        one.push_back(3); // of three points
        one.push_back(0);
        pt(2, 2);
        pt(8, 3);
        // y = 12 lies beyond the square's top edge at 10, so the triangle crosses the face
        // boundary instead of cutting an inner hole.
        pt(4, 12);
        one.push_back(0);
        out.push_back(one);
        for (int s = 0; s < 64; ++s)
        {
            // Lengths run from 100 to 2060 bytes and start over at s = 50, but the differing first
            // argument keeps the inputs apart. The unsigned product wraps, which is well defined.
            out.push_back(zvFuzz::pseudoRandomBytes(0x9E3779B9u * zvUint32(s + 1), 100 + (s % 50) * 40));
        }
    }
} // namespace

ZV_FUZZ_TARGET(faceCutter, run, seeds);

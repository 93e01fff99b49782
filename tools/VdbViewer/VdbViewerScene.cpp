/*
 * Turns the packets of a visual-debugger stream into a scene of retained meshes by id, immediate
 * drawing up to the next step, texts, a camera and a memory report. apply() counts a packet under
 * its command byte and hands the rest to decode(), which reads the fields through a Reader bounded
 * to that payload. Geometry passes through readList() and appendGeometry(), which reckon a shape's
 * size before building it and flatten it into plain vertices. Drawing, geometry and camera cases
 * read into locals and change the drawn scene only once the packet has ended exactly at its last
 * field. beginSession() has to run before a new stream's packets, or old ids and names would mix
 * with new ones.
 */
#include "VdbViewerScene.h"

#include <Common/Base/Math/Vector/zvVector4f.h>
#include <Common/Base/System/Io/Reader/Memory/zvMemoryStreamReader.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>
#include <Common/GeometryUtilities/Misc/zvGeometryUtils.h>
#include <Common/Visualize/Serialize/zvDisplaySerializeIStream.h>
#include <Common/Visualize/Shape/zvDisplayShapes.h>
#include <Common/Visualize/zvVisualDebuggerProtocol.h>

#include <Common/Base/Memory/Allocator/zvMemoryAllocator.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>

#include <cmath>

namespace zvVdbViewer
{
    Mat4 identity()
    {
        return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    }

    // Element (row, c) sits at c * 4 + row, and the product applies b first, then a. With a moving
    // by (1, 0, 0) and b by (0, 2, 0), r[12] becomes 1 and r[13] becomes 2.
    Mat4 mul(const Mat4& a, const Mat4& b)
    {
        Mat4 r{};
        for (int c = 0; c < 4; ++c)
            for (int row = 0; row < 4; ++row)
            {
                float s = 0.0f;
                for (int k = 0; k < 4; ++k)
                    s += a[k * 4 + row] * b[c * 4 + k];
                r[c * 4 + row] = s;
            }
        return r;
    }

    // Takes p with w = 1 and leaves the bottom row out, so there is no division by w: fit for
    // affine matrices, not for projections.
    Vec3 transformPoint(const Mat4& m, const Vec3& p)
    {
        Vec3 r;
        for (int row = 0; row < 3; ++row)
            r[row] = m[row] * p[0] + m[4 + row] * p[1] + m[8 + row] * p[2] + m[12 + row];
        return r;
    }

    namespace
    {
        using namespace zvVisualDebuggerProtocol;

        Mat4 toMat4(const zvTransformf& t)
        {
            Mat4 m;
            t.get4x4ColumnMajor(m.data());
            return m;
        }

        Vec3 toVec3(const zvVector4f& v)
        {
            return {v.getComponent<0>(), v.getComponent<1>(), v.getComponent<2>()};
        }

        /// Reads one packet's payload through the kit's display reader, never past its bytes.
        class Reader
        {
        public:
            // m_in is built on m_memory, so m_memory must stay declared before it. m_data keeps
            // only the pointer, which peek() reads directly: the packet's bytes have to outlive
            // the reader.
            Reader(const zvUint8* data, size_t size)
                : m_data(data), m_size(size),
                  m_memory(new zvMemoryStreamReader(data, int(size), zvMemoryStreamReader::MEMORY_INPLACE)),
                  m_in(m_memory)
            {
            }
            ~Reader() { m_memory->removeReference(); }
            // A copy would release in its destructor a reference that only the first constructor
            // took.
            Reader(const Reader&) = delete;
            Reader& operator=(const Reader&) = delete;

            size_t pos() const { return size_t(m_memory->tell()); }
            size_t left() const { return m_size - pos(); }
            // Joins two kinds of failure: the stream's own, and a read that has() refused before
            // it reached the stream.
            bool ok() const { return m_in.isOk() && !m_bad; }
            // Bytes left over fail a packet just as missing ones do, which catches a layout other
            // than the one its case reads.
            bool done() const { return ok() && left() == 0; }
            void fail() { m_bad = true; }
            /// False, and the packet failed, when fewer than n bytes are left.
            bool has(size_t n)
            {
                // The failure sticks. With 3 bytes left u32() gives 0, and a following u8() gives
                // 0 too although a byte is there, so a case may read all its fields and check once
                // at the end.
                if (left() < n)
                    m_bad = true;
                return !m_bad;
            }

            zvUint8 u8() { return has(1) ? m_in.read8u() : 0; }
            zvInt32 i32() { return has(4) ? m_in.read32() : 0; }
            zvUint32 u32() { return has(4) ? m_in.read32u() : 0; }
            zvUint64 u64() { return has(8) ? m_in.read64u() : 0; }
            float f32() { return has(4) ? m_in.readFloat32() : 0.0f; }
            Vec3 vec3()
            {
                zvVector4f v;
                // Zeroed first, so that a refused read yields the origin and not uninitialised
                // components.
                v.setZero();
                if (has(12))
                    m_in.readVector3(v);
                return toVec3(v);
            }
            /// Translation and quaternion.
            Mat4 transform()
            {
                zvTransformf t;
                // 28 bytes are seven floats, three for the translation and four for the
                // quaternion.
                if (!has(28))
                    return identity();
                m_in.readTransform(t);
                return ok() ? toMat4(t) : identity();
            }
            Mat4 matrix()
            {
                Mat4 m = identity();
                if (has(64))
                    m_in.readArrayFloat32(m.data(), 16);
                return m;
            }
            std::string str()
            {
                // A 16-bit length comes first, so a string has at most 65535 bytes. The length is
                // held against the bytes left before the string is allocated.
                const zvUint16 n = has(2) ? m_in.read16u() : 0;
                if (!ok() || n > left())
                {
                    fail();
                    return std::string();
                }
                std::string s(n, '\0');
                if (n > 0)
                    m_in.readRaw(s.data(), n);
                return s;
            }
            /// The type byte of the next geometry, without reading it; 0 at the end.
            zvUint8 peek() const { return left() > 0 ? m_data[pos()] : 0; }
            zvDisplayGeometry* geometry()
            {
                // Starts as null so that the caller can tell when nothing was read. A geometry
                // returned carries a reference the caller has to release, as readList() does. No
                // has() guards this read, hence the ok() check after it there.
                zvDisplayGeometry* g = ZV_NULL;
                m_in.readDisplayGeometry(g);
                return g;
            }

        private:
            const zvUint8* m_data;
            size_t m_size;
            zvMemoryStreamReader* m_memory;
            zvDisplaySerializeIStream m_in;
            bool m_bad = false;
        };

        /// Triangles the kit builds for the shape (as its builders bound the counts), reckoned in 64 bits from
        /// the shape's numbers before anything is built.
        zvUint64 trianglesToBuild(const zvDisplayGeometry* g)
        {
            // The builders make nothing of counts outside these.
            auto tessellated = [](zvInt64 s, zvInt64 m) {
                return s >= 2 && m >= 1 && s <= zvGeometryUtils::MAX_TESSELLATION &&
                       m <= zvGeometryUtils::MAX_TESSELLATION;
            };
            // The bounds are tested before the product is formed. For 8 sides and 1 height segment
            // it is 2 * 8 * (2 * 4 + 1 - 1) = 128 triangles; an odd side count is halved
            // downwards.
            auto capsule = [&](zvInt64 s, zvInt64 m) -> zvUint64
            { return tessellated(s, m) ? zvUint64(2 * s * (2 * (s / 2) + m - 1)) : 0; };
            auto segments = [](zvInt64 n) -> zvUint64
            { return n < 1 ? 0 : zvUint64(zvMin2(n, zvInt64(zvDisplayGeometry::MAX_BUILD_SEGMENTS))); };
            switch (g->getType())
            {
            case ZV_DISPLAY_SPHERE:
            {
                const int depth = static_cast<const zvDisplaySphere*>(g)->getDepth();
                // Each level splits a triangle into four, starting from 20: depth 2 gives 20 << 4
                // = 320, depth 4 gives 5120. A negative depth counts as 0.
                return 20ull << (2 * zvMax2(0, zvMin2(depth, zvDisplaySphere::MAX_BUILD_DEPTH)));
            }
            case ZV_DISPLAY_CONE:
                return segments(static_cast<const zvDisplayCone*>(g)->getNumSegments());
            case ZV_DISPLAY_SEMICIRCLE:
                return segments(static_cast<const zvDisplaySemiCircle*>(g)->getNumSegments());
            case ZV_DISPLAY_CAPSULE:
            {
                const zvDisplayCapsule* c = static_cast<const zvDisplayCapsule*>(g);
                return capsule(c->getNumSides(), c->getNumHeightSegments());
            }
            case ZV_DISPLAY_TAPERED_CAPSULE:
            {
                const zvDisplayTaperedCapsule* c = static_cast<const zvDisplayTaperedCapsule*>(g);
                return capsule(c->getNumSides(), c->getNumHeightSegments());
            }
            case ZV_DISPLAY_CYLINDER:
            {
                const zvDisplayCylinder* c = static_cast<const zvDisplayCylinder*>(g);
                const zvInt64 s = c->getNumSides(), h = c->getNumHeightSegments();
                // Two triangles for each side and height segment, plus 2 * s for the two ends: 8
                // sides and 1 segment make 16 + 16 = 32.
                return tessellated(s, h) ? zvUint64(2 * s * h + 2 * s) : 0;
            }
            case ZV_DISPLAY_CONVEX:
                // A convex that has no geometry yet counts as 0 here; appendGeometry() checks the
                // real number again after the build.
                return g->getGeometry() ? zvUint64(g->getGeometry()->m_triangles.getSize()) : 0;
            default:
                // Boxes, boxes by corners and planes are a dozen triangles at most.
                return 12;
            }
        }

        /// Appends the geometry's triangles (or, for a wireframe, its lines) under its own transform.
        bool appendGeometry(zvDisplayGeometry* g, Mesh& mesh)
        {
            if (g->getType() == ZV_DISPLAY_SPHERE)
            {
                zvDisplaySphere* s = static_cast<zvDisplaySphere*>(g);
                // A deeper sphere is replaced by a temporary one of the greatest allowed depth.
                // The recursion goes one level only, since the capped depth is no longer above the
                // limit. The transform has to be copied by hand because the new sphere is made
                // from the bare shape.
                if (s->getDepth() > MAX_SPHERE_DEPTH)
                {
                    zvDisplaySphere capped(s->getSphere(), MAX_SPHERE_DEPTH);
                    capped.setTransform(s->getTransform());
                    return appendGeometry(&capped, mesh);
                }
            }
            const Mat4 local = toMat4(g->getTransform());
            if (g->getType() == ZV_DISPLAY_WIREFRAME)
            {
                zvArray<zvVector4f> lines;
                g->getWireframeGeometry(lines, zvMemoryRouter::getInstance().heap());
                // Line points have a budget of their own beside the triangles. The result is kept
                // in a flag so that the array is released on both paths.
                const bool fits = mesh.m_lines.size() + size_t(lines.getSize()) <= MAX_PACKET_PRIMITIVES;
                if (fits)
                    for (const zvVector4f& p : lines)
                        mesh.m_lines.push_back(transformPoint(local, toVec3(p)));
                lines.clearAndDeallocate();
                return fits;
            }
            // Checked before buildGeometry(), so that a few bytes asking for a huge shape cost
            // neither time nor memory. The triangles of earlier geometries in the same packet
            // count towards the limit.
            if (mesh.m_triangles.size() + trianglesToBuild(g) > MAX_PACKET_PRIMITIVES)
                return false;
            g->buildGeometry();
            const zvGeometry* built = g->getGeometry();
            // A shape that builds nothing is no error; it adds nothing to the mesh.
            if (built == ZV_NULL)
                return true;
            if (mesh.m_triangles.size() + size_t(built->m_triangles.getSize()) > MAX_PACKET_PRIMITIVES)
                return false;
            // Indices are relative to the shape, while the mesh is shared by the packet's whole
            // list. With 8 vertices already present, triangle (0, 1, 2) is stored as (8, 9, 10).
            const int base = int(mesh.m_vertices.size());
            const int numVertices = built->m_vertices.getSize();
            for (const zvVector4f& v : built->m_vertices)
                mesh.m_vertices.push_back(transformPoint(local, toVec3(v)));
            for (const zvGeometry::Triangle& t : built->m_triangles)
            {
                // An index outside the shape's own vertices would point into another shape or past
                // the end. Returning with the mesh half filled does no harm, as readList() reports
                // BAD and decode() then drops the mesh.
                if (t.m_a < 0 || t.m_b < 0 || t.m_c < 0 || t.m_a >= numVertices || t.m_b >= numVertices ||
                    t.m_c >= numVertices)
                    return false;
                mesh.m_triangles.push_back({base + t.m_a, base + t.m_b, base + t.m_c});
            }
            return true;
        }

        /// The tag ends the packet; an unknown id changes nothing.
        template <typename F>
        bool updateRetained(Reader& in, std::map<zvUint64, Retained>& retained, zvUint64 id, F&& set)
        {
            // The tag is read only to reach the packet's end. set runs after done(), so values
            // from a truncated packet never reach the geometry.
            in.i32();
            if (!in.done())
                return false;
            auto it = retained.find(id);
            if (it != retained.end())
                set(it->second);
            return true;
        }

        enum class ListResult
        {
            OK,
            MESH,
            BAD
        };

        /// A count, then that many display geometries; a mesh ends the packet's decoding.
        ListResult readList(Reader& in, Mesh& mesh, zvUint64& meshes)
        {
            // The count is tested before the loop: 1000 geometries announced with 20 bytes left
            // are refused at once. A count of 0 is valid and leaves the mesh empty.
            const zvInt32 n = in.i32();
            // Every geometry takes at least its type byte.
            if (!in.ok() || n < 0 || size_t(n) > in.left())
                return ListResult::BAD;
            for (int i = 0; i < n; ++i)
            {
                // Tested by peeking, before the geometry is read. Geometries already gathered from
                // this list are given up with the mesh, and the counter rises by one per packet,
                // not per mesh in it.
                if (in.peek() == ZV_DISPLAY_MESH)
                {
                    ++meshes;
                    return ListResult::MESH;
                }
                zvDisplayGeometry* g = in.geometry();
                if (g == ZV_NULL)
                    return ListResult::BAD;
                const bool fits = appendGeometry(g, mesh);
                // The points were copied into mesh, so the geometry can go before the result is
                // looked at; that way it is released on failure too.
                g->removeReference();
                if (!fits || !in.ok())
                    return ListResult::BAD;
            }
            return ListResult::OK;
        }
    } // namespace

    // Only what belongs to one connection is cleared. Steps, parse errors and counts per command
    // run on over all sessions, and a new entry in m_addedPerSession takes this session's
    // additions.
    void Scene::beginSession()
    {
        m_processes.clear();
        m_retained.clear();
        m_immediate.clear();
        m_frameTexts.clear();
        m_snapshotPartial.clear();
        m_camera = Camera();
        ++m_sessions;
        m_addedPerSession.push_back(0);
    }

    int Scene::processTag(const std::string& name) const
    {
        // The map is walked in tag order, so if two tags carry the same name the lowest one is
        // returned.
        for (const auto& [tag, n] : m_processes)
            if (n == name)
                return tag;
        return -1;
    }

    bool Scene::apply(const zvUint8* data, size_t size)
    {
        if (size == 0)
        {
            ++m_parseErrors;
            return false;
        }
        // Counted before decoding, so a packet that fails still shows in its command's totals. The
        // 4 added bytes are the length prefix that stands before each packet in the stream.
        CommandCount& c = m_counts[data[0]];
        ++c.m_packets;
        c.m_bytes += size + 4;
        if (!decode(data[0], data + 1, size - 1))
        {
            ++m_parseErrors;
            return false;
        }
        return true;
    }

    bool Scene::decode(zvUint8 command, const zvUint8* payload, size_t size)
    {
        Reader in(payload, size);
        switch (command)
        {
        case SERVER_STEP:
            in.f32();
            if (!in.done())
                return false;
            ++m_steps;
            // The finished frame moves to m_lastFrame without a copy; what the swap brings back is
            // the frame before it, which is then cleared.
            m_lastFrame.swap(m_immediate);
            m_immediate.clear();
            return true;
        case ADD_GEOMETRY:
        case ADD_GEOMETRY_DYNAMIC:
        {
            Retained r;
            const ListResult list = readList(in, r.m_mesh, m_meshesSkipped);
            // Nothing behind a mesh can be located, so neither the transform nor the id is read.
            // The packet is accepted, but adds no geometry.
            if (list == ListResult::MESH)
                return true;
            r.m_transform = in.transform();
            const zvUint64 id = in.u64();
            r.m_tag = in.i32();
            if (list == ListResult::BAD || !in.done())
                return false;
            // An id already in use gets a wholly new entry, so its former colour and transparency
            // return to the defaults.
            m_retained[id] = std::move(r);
            ++m_added;
            if (!m_addedPerSession.empty())
                ++m_addedPerSession.back();
            return true;
        }
        case UPDATE_TRANSFORM:
        {
            const Mat4 t = in.transform();
            const zvUint64 id = in.u64();
            return updateRetained(in, m_retained, id, [&](Retained& r) { r.m_transform = t; });
        }
        case UPDATE_MATRIX:
        {
            // The id comes before the matrix here, but after the transform in UPDATE_TRANSFORM;
            // the reads have to follow each packet's own order.
            const zvUint64 id = in.u64();
            const Mat4 m = in.matrix();
            return updateRetained(in, m_retained, id, [&](Retained& r) { r.m_transform = m; });
        }
        case SET_COLOR_GEOMETRY:
        {
            const zvUint32 color = in.u32();
            const zvUint64 id = in.u64();
            return updateRetained(in, m_retained, id, [&](Retained& r) { r.m_color = color; });
        }
        case SET_TRANSPARENCY:
        {
            const float alpha = in.f32();
            const zvUint64 id = in.u64();
            return updateRetained(in, m_retained, id, [&](Retained& r) { r.m_alpha = alpha; });
        }
        case REMOVE_GEOMETRY:
        {
            const zvUint64 id = in.u64();
            in.i32();
            if (!in.done())
                return false;
            // Erasing an id that is not held changes nothing, and the packet still counts as
            // parsed.
            m_retained.erase(id);
            return true;
        }
        case INSTANCE_GEOMETRY:
        {
            const zvUint64 original = in.u64();
            const Mat4 t = in.transform();
            const zvUint64 id = in.u64();
            const zvInt32 tag = in.i32();
            if (!in.done())
                return false;
            auto it = m_retained.find(original);
            // The new entry is a full copy of the original's mesh, colour and transparency, so
            // later changes to one do not touch the other. An unknown original adds nothing and is
            // no parse error.
            if (it != m_retained.end())
            {
                Retained r = it->second;
                r.m_transform = t;
                r.m_tag = tag;
                m_retained[id] = std::move(r);
            }
            return true;
        }
        case DISPLAY_GEOMETRY:
        case DISPLAY_GEOMETRY_WITH_TRANSFORM:
        {
            Immediate d;
            const ListResult list = readList(in, d.m_mesh, m_meshesSkipped);
            if (list == ListResult::MESH)
                return true;
            // The one difference between the two commands; without it the transform stays
            // identity.
            if (command == DISPLAY_GEOMETRY_WITH_TRANSFORM)
                d.m_transform = in.transform();
            d.m_color = in.u32();
            in.u64();
            in.i32();
            if (list == ListResult::BAD || !in.done())
                return false;
            m_immediate.push_back(std::move(d));
            return true;
        }
        case DISPLAY_POINT:
        case DISPLAY_LINE:
        {
            Immediate d;
            const Vec3 a = in.vec3();
            // A point is kept as a line whose two ends are equal, so m_lines still holds two
            // entries per line.
            const Vec3 b = command == DISPLAY_LINE ? in.vec3() : a;
            d.m_color = in.u32();
            in.u64();
            in.i32();
            if (!in.done())
                return false;
            d.m_mesh.m_lines = {a, b};
            m_immediate.push_back(std::move(d));
            return true;
        }
        case DISPLAY_ORIENTED_SEGMENT:
        {
            Immediate d;
            const Vec3 a = in.vec3();
            const Vec3 b = in.vec3();
            // The four floats and the two integers after them are read only to reach the packet's
            // end; the line gets a fixed colour.
            float f[4];
            for (float& v : f)
                v = in.f32();
            in.i32();
            in.i32();
            if (!in.done())
                return false;
            d.m_color = 0xFFC0C0C0;
            d.m_mesh.m_lines = {a, b};
            m_immediate.push_back(std::move(d));
            return true;
        }
        case DISPLAY_TEXT:
        case DISPLAY_TEXT_3D:
        {
            const std::string text = in.str();
            in.u32();
            in.u64();
            in.i32();
            if (command == DISPLAY_TEXT_3D)
                in.vec3();
            if (!in.done())
                return false;
            // Text placed in 3D joins the frame's texts, but does not replace the last screen
            // text; its position is read and dropped.
            if (command == DISPLAY_TEXT)
                m_lastText = text;
            m_frameTexts.push_back(text);
            // At most 64 texts are held, the oldest going first.
            if (m_frameTexts.size() > 64)
                m_frameTexts.erase(m_frameTexts.begin());
            return true;
        }
        case UPDATE_CAMERA:
        {
            Camera c;
            c.m_from = in.vec3();
            c.m_to = in.vec3();
            c.m_up = in.vec3();
            c.m_near = in.f32();
            c.m_far = in.f32();
            c.m_fov = in.f32();
            in.str();
            if (!in.done())
                return false;
            // Set only on a camera that arrived complete, which tells it from the default one.
            c.m_set = true;
            m_camera = c;
            return true;
        }
        case PROCESS_REGISTERED:
        {
            const zvInt32 tag = in.i32();
            const std::string name = in.str();
            if (!in.done())
                return false;
            m_processes[tag] = name;
            return true;
        }
        case PROCESS_SELECTED:
            in.i32();
            return in.done();
        case MEMORY_SNAPSHOT_CHUNK:
        {
            const zvUint8 final = in.u8();
            // The flag byte must be 0 or 1. ok() also proves that size is at least 1, which the
            // subtraction below relies on.
            if (!in.ok() || final > 1)
                return false;
            m_snapshotPartial.append(reinterpret_cast<const char*>(payload) + 1, size - 1);
            if (final == 1)
            {
                // The finished report replaces the previous one in one go, so m_snapshotText never
                // shows a report still arriving.
                m_snapshotText.swap(m_snapshotPartial);
                m_snapshotPartial.clear();
                ++m_snapshots;
            }
            return true;
        }
        default:
            // Known by its length alone: skipped.
            return true;
        }
    }
} // namespace zvVdbViewer

/*
 * Rebuilds display geometries and their parts from a byte stream, field by field in the order the
 * writing side puts them. Every read ends in readChecked, which records a short read in one sticky
 * flag, so a method can read several fields and test isOk() once afterwards. Counts drive loops
 * rather than allocations: arrays and saved meshes grow by a bounded step as their bytes arrive.
 * readDisplayGeometry picks the fields by a leading type byte and hands out an object only when
 * the stream is still good after the last of them.
 */
#include <Common/Visualize/Serialize/zvDisplaySerializeIStream.h>

#include <Common/Base/Math/Quaternion/zvQuaternionf.h>
#include <Common/Base/System/Error/zvError.h>
#include <Common/GeometryUtilities/Mesh/zvMeshBody.h>
#include <Common/Serialize/Resource/zvResource.h>
#include <Common/Serialize/Util/zvBuiltinTypeRegistry.h>
#include <Common/Serialize/Util/zvSerializeUtil.h>
#include <Common/Visualize/Shape/zvDisplayMesh.h>
#include <Common/Visualize/Shape/zvDisplayShapes.h>

#include <cmath>

namespace
{
    /// Elements read per step of a counted array: what is allocated never runs
    /// more than one step ahead of the bytes that arrived.
    constexpr int CHUNK = 256;
} // namespace

void zvDisplaySerializeIStream::readChecked(void* buf, int elemSize, int count)
{
    // A short read is filled with 0xFF by the archive; it must not pass for data.
    if (readArrayGeneric(buf, elemSize, count) != elemSize * count)
        m_badCount = true;
}

int zvDisplaySerializeIStream::readCount()
{
    const zvInt32 n = i32();
    if (n < 0 || !isOk())
    {
        m_badCount = true;
        // A count of -1 makes the loop in readTriples run zero times, so that caller needs no test
        // of its own.
        return -1;
    }
    return n;
}

void zvDisplaySerializeIStream::readVector3(zvVector4f& v)
{
    zvFloat32 f[3];
    readChecked(f, 4, 3);
    v.set(f[0], f[1], f[2], 0.0f);
}

void zvDisplaySerializeIStream::readKey64(zvUint64& key)
{
    key = u64();
}

void zvDisplaySerializeIStream::readTransform(zvTransformf& t)
{
    // Stream order is translation x, y, z, then quaternion x, y, z, w: the seven floats
    // packTransform lays out.
    zvFloat32 f[7];
    readChecked(f, 4, 7);
    const zvQuaternionf q(f[3], f[4], f[5], f[6]);
    const float len2 = f[3] * f[3] + f[4] * f[4] + f[5] * f[5] + f[6] * f[6];
    // The squared length is compared, so the tolerance on the length itself is about half: 1.0004
    // squares to about 1.0008 and passes, 1.001 squares to about 1.002 and is reported. Once the
    // stream has failed, the floats may be filler and are not reported.
    ZV_ASSERT(0x7A3D0C55, m_badCount || std::fabs(len2 - 1.0f) <= 0.001f, "zvQuaternionf not normalized/invalid!");
    t.getRotation().setFromQuaternion(q);
    t.setTranslation(zvVector4f(f[0], f[1], f[2], 1.0f));
}

void zvDisplaySerializeIStream::readVectorPair(zvVector4f& a, zvVector4f& b)
{
    readVector3(a);
    readVector3(b);
}

// Word is the type on the stream, T the element built, and set makes one T from three words. On
// failure the elements of finished steps stay in out, so callers must go by isOk(), not by the
// array's size.
template <typename Word, typename T>
void zvDisplaySerializeIStream::readTriples(zvArrayBase<T>& out, void (*set)(T&, const Word*))
{
    const int n = readCount();
    Word w[3 * CHUNK];
    for (int done = 0; done < n;)
    {
        // A count of 600 is read in steps of 256, 256 and 88.
        const int k = n - done < CHUNK ? n - done : CHUNK;
        readChecked(w, int(sizeof(Word)), 3 * k);
        // Tested before out grows, so filler from a short read does not become elements.
        if (!isOk())
            return;
        T* dst = out._expandBy(zvArray<T>::getAllocator(), k);
        if (dst == ZV_NULL)
        {
            m_badCount = true;
            return;
        }
        for (int i = 0; i < k; ++i)
            set(dst[i], w + 3 * i);
        done += k;
    }
}

void zvDisplaySerializeIStream::readVectorArray(zvArrayBase<zvVector4f>& v)
{
    // The unary plus turns the lambda into a plain function pointer; without it T could not be
    // deduced from the second argument.
    readTriples<zvFloat32>(
        v, +[](zvVector4f& p, const zvFloat32* f) { p.set(f[0], f[1], f[2], 0.0f); });
}

void zvDisplaySerializeIStream::readTriangle(zvGeometry::Triangle& t)
{
    zvInt32 i[3];
    readChecked(i, 4, 3);
    t.m_a = i[0];
    t.m_b = i[1];
    t.m_c = i[2];
}

void zvDisplaySerializeIStream::readGeometry(zvGeometry& g)
{
    readVectorArray(g.m_vertices);
    if (!isOk())
        return;
    // Reached only after whole vertices: past a failure, the next word would not be the triangle
    // count.
    readTriples<zvInt32>(
        g.m_triangles, +[](zvGeometry::Triangle& t, const zvInt32* i) { t.set(i[0], i[1], i[2]); });
}

void zvDisplaySerializeIStream::readDisplayGeometry(zvDisplayGeometry*& out)
{
    const int type = u8();
    if (!isOk())
        return;
    zvDisplayGeometry* g = ZV_NULL;
    zvTransformf t;
    zvVector4f a, b, c;
    switch (type)
    {
    case ZV_DISPLAY_SPHERE:
    {
        readTransform(t);
        const float r = f32();
        readVector3(a);
        const int depth = i32();
        (void)i32();
        // readVector3 left the fourth component at 0, so the radius has to go in after the centre
        // is read.
        a.setComponent<3>(r);
        g = new zvDisplaySphere(a, depth);
        g->setTransform(t);
        break;
    }
    case ZV_DISPLAY_BOX:
        readTransform(t);
        readVector3(a);
        g = new zvDisplayBox(a);
        g->setTransform(t);
        break;
    case ZV_DISPLAY_AABB:
        readVectorPair(a, b);
        g = new zvDisplayAABB(a, b);
        break;
    case ZV_DISPLAY_CONE:
    {
        readVector3(a);
        readVector3(b);
        const float angle = f32();
        const float length = f32();
        const int segments = i32();
        // The apex comes first on the stream, but the constructor takes the axis before it.
        g = new zvDisplayCone(angle, length, segments, b, a);
        break;
    }
    case ZV_DISPLAY_SEMICIRCLE:
    {
        readVector3(a);
        readVector3(b);
        readVector3(c);
        const float radius = f32();
        const float start = f32();
        const float end = f32();
        const int segments = i32();
        // The radius precedes the angles on the stream and follows them in the constructor.
        g = new zvDisplaySemiCircle(a, b, c, start, end, radius, segments);
        break;
    }
    case ZV_DISPLAY_CONVEX:
    {
        readTransform(t);
        zvGeometry* geom = new zvGeometry();
        // The shape gets its geometry while that is still empty, so the failure path below deals
        // with g alone.
        g = new zvDisplayConvex(geom);
        readGeometry(*geom);
        g->setTransform(t);
        break;
    }
    case ZV_DISPLAY_PLANE:
    {
        readVector3(c);
        readVector3(a);
        readVector3(b);
        const float e = f32();
        // One extent travels and fills x, y and z.
        g = new zvDisplayPlane(a, b, c, zvVector4f(e, e, e, 0.0f));
        break;
    }
    case ZV_DISPLAY_CAPSULE:
    case ZV_DISPLAY_CYLINDER:
    {
        readTransform(t);
        const float radius = f32();
        readVector3(a);
        readVector3(b);
        const int sides = i32();
        const int segments = i32();
        if (type == ZV_DISPLAY_CAPSULE)
            g = new zvDisplayCapsule(a, b, radius, sides, segments);
        else
            g = new zvDisplayCylinder(a, b, radius, sides, segments);
        g->setTransform(t);
        break;
    }
    case ZV_DISPLAY_TAPERED_CAPSULE:
    {
        readTransform(t);
        const float endRadius = f32();
        const float startRadius = f32();
        readVector3(a);
        readVector3(b);
        const int sides = i32();
        const int segments = i32();
        g = new zvDisplayTaperedCapsule(a, b, startRadius, endRadius, sides, segments);
        g->setTransform(t);
        break;
    }
    case ZV_DISPLAY_WIREFRAME:
    {
        readTransform(t);
        zvDisplayWireframe* w = new zvDisplayWireframe();
        g = w;
        readVectorArray(w->m_lines);
        g->setTransform(t);
        break;
    }
    case ZV_DISPLAY_MESH:
    {
        g = readMesh();
        // Has to return here: the check after the switch calls through g.
        if (g == ZV_NULL)
        {
            m_badCount = true;
            return;
        }
        break;
    }
    default:
        ZV_ASSERT(0x4E0A7F14, false, "Display stream corrupt or unsupported display geometry received!");
        return;
    }
    // One test covers the fields of all the cases. A shape may have been built from filler by now,
    // so it is released before a caller can see it.
    if (!isOk())
    {
        g->removeReference();
        return;
    }
    out = g;
}

zvDisplayGeometry* zvDisplaySerializeIStream::readMesh()
{
    const int n = readCount();
    if (n < 0 || n > MAX_MESH_SIZE)
        return ZV_NULL;
    // The bytes are taken as they arrive: a count is not trusted with an allocation of its size.
    zvArray<char> bytes;
    while (bytes.getSize() < n && isOk())
    {
        const int at = bytes.getSize();
        // A size of 150000 is read as 65536, 65536 and 18928 bytes.
        const int chunk = (n - at) < 0x10000 ? (n - at) : 0x10000;
        bytes.setSize(at + chunk);
        readChecked(bytes.begin() + at, 1, chunk);
    }
    zvDisplayGeometry* g = ZV_NULL;
    if (isOk())
    {
        zvObjectResource* resource = zvSerializeUtil::loadFromBuffer(bytes.begin(), bytes.getSize());
        zvBuiltinTypeRegistry* builtin = zvBuiltinTypeRegistry::getInstancePtr();
        zvMeshBody* body =
            (resource != ZV_NULL && builtin != ZV_NULL)
                ? static_cast<zvMeshBody*>(resource->getContentsPointer("zvMeshBody", builtin->getTypeInfoRegistry()))
                : ZV_NULL;
        if (body != ZV_NULL)
        {
            // The body came out of the resource, so it gets a reference of its own before the
            // resource is released; that reference is dropped once the display mesh has been built
            // over it.
            body->addReference();
            resource->removeReference();
            resource = ZV_NULL;
            g = new zvDisplayMesh(body);
            body->removeReference();
        }
        // Still set only when no body was found; the null assigned above prevents a second
        // release.
        if (resource != ZV_NULL)
            resource->removeReference();
    }
    bytes.clearAndDeallocate();
    return g;
}

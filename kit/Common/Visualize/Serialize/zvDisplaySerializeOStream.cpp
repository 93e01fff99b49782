#include <Common/Visualize/Serialize/zvDisplaySerializeOStream.h>

#include <Common/Base/Math/Quaternion/zvQuaternionf.h>
#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/System/Io/Writer/Buffered/zvBufferedStreamWriter.h>
#include <Common/Visualize/Shape/zvDisplayMesh.h>
#include <Common/Visualize/Shape/zvDisplayShapes.h>

namespace
{
    constexpr int BUFFER_SIZE = 8192;

    /// A new buffered writer over writer when it does not buffer itself, else writer; the result carries
    /// one reference of its own only when it is new.
    zvStreamWriter* bufferedOver(zvStreamWriter* writer, bool& created)
    {
        created = writer != ZV_NULL && !writer->isBuffered();
        return created ? new zvBufferedStreamWriter(writer, BUFFER_SIZE) : writer;
    }

    const int TRANSFORM_SIZE = 28;
    const int VECTOR_SIZE = 12;
} // namespace

zvDisplaySerializeOStream::zvDisplaySerializeOStream(zvArray<char>& array) : zvOArchive(array, false) {}

zvDisplaySerializeOStream::zvDisplaySerializeOStream(zvStreamWriter* writer)
    : zvOArchive(static_cast<zvStreamWriter*>(ZV_NULL), false)
{
    bool created = false;
    zvStreamWriter* w = bufferedOver(writer, created);
    setStreamWriter(w);
    if (created)
        w->removeReference();
}

void zvDisplaySerializeOStream::writeVector3(const zvVector4f& v)
{
    const zvFloat32 f[3] = {v.getComponent<0>(), v.getComponent<1>(), v.getComponent<2>()};
    writeArrayFloat32(f, 3);
}

void zvDisplaySerializeOStream::writeKey64(const zvUint64& key)
{
    write64u(key);
}

void zvDisplaySerializeOStream::packTransform(const zvTransformf& t, zvFloat32* out)
{
    zvRotationf r = t.getRotation();
    zvQuaternionf q;
    q.setFromRotationNoCheck(r);
    q.m_vec.normalize<4, ZV_ACCURACY_FULL, ZV_SQRT_RESULT_ZERO>();
    r.setFromQuaternion(q);
    q.setFromRotationNoCheck(r);
    const zvVector4f& p = t.getTranslation();
    out[0] = p.getComponent<0>();
    out[1] = p.getComponent<1>();
    out[2] = p.getComponent<2>();
    out[3] = q.getComponent<0>();
    out[4] = q.getComponent<1>();
    out[5] = q.getComponent<2>();
    out[6] = q.getComponent<3>();
}

void zvDisplaySerializeOStream::writeTransform(const zvTransformf& t)
{
    zvFloat32 f[7];
    packTransform(t, f);
    writeArrayFloat32(f, 7);
}

void zvDisplaySerializeOStream::writeVectorPair(const zvVector4f& a, const zvVector4f& b)
{
    writeVector3(a);
    writeVector3(b);
}

void zvDisplaySerializeOStream::writeVectorArray(const zvArrayBase<zvVector4f>& v)
{
    write32(v.getSize());
    for (const zvVector4f& p : v)
        writeVector3(p);
}

void zvDisplaySerializeOStream::writeTriangle(const zvGeometry::Triangle& t)
{
    const zvInt32 i[3] = {t.m_a, t.m_b, t.m_c};
    writeArray32(i, 3);
}

void zvDisplaySerializeOStream::writeGeometry(const zvGeometry& g)
{
    writeVectorArray(g.m_vertices);
    write32(g.m_triangles.getSize());
    for (const zvGeometry::Triangle& t : g.m_triangles)
        writeTriangle(t);
}

void zvDisplaySerializeOStream::writeDisplayGeometry(const zvDisplayGeometry* g)
{
    const int type = g->m_type;
    write8u(zvUint8(type));
    switch (type)
    {
    case ZV_DISPLAY_SPHERE:
    {
        const zvDisplaySphere* s = static_cast<const zvDisplaySphere*>(g);
        writeTransform(s->getTransform());
        writeFloat32(s->m_sphere.getComponent<3>());
        writeVector3(s->m_sphere);
        write32(s->m_depth);
        write32(0);
        break;
    }
    case ZV_DISPLAY_BOX:
        writeTransform(g->getTransform());
        writeVector3(static_cast<const zvDisplayBox*>(g)->m_halfExtents);
        break;
    case ZV_DISPLAY_AABB:
    {
        const zvDisplayAABB* a = static_cast<const zvDisplayAABB*>(g);
        writeVectorPair(a->m_min, a->m_max);
        break;
    }
    case ZV_DISPLAY_CONE:
    {
        const zvDisplayCone* c = static_cast<const zvDisplayCone*>(g);
        writeVector3(c->m_apex);
        writeVector3(c->m_axis);
        writeFloat32(c->m_coneAngle);
        writeFloat32(c->m_length);
        write32(c->m_numSegments);
        break;
    }
    case ZV_DISPLAY_SEMICIRCLE:
    {
        const zvDisplaySemiCircle* s = static_cast<const zvDisplaySemiCircle*>(g);
        writeVector3(s->m_centre);
        writeVector3(s->m_normal);
        writeVector3(s->m_startDirection);
        writeFloat32(s->m_radius);
        writeFloat32(s->m_startAngle);
        writeFloat32(s->m_endAngle);
        write32(s->m_numSegments);
        break;
    }
    case ZV_DISPLAY_CONVEX:
        writeTransform(g->getTransform());
        if (g->getGeometry() != ZV_NULL)
        {
            writeGeometry(*g->getGeometry());
        }
        else
        {
            // Sent as an empty geometry, which is what the size counts.
            ZV_ASSERT(0x1C7D3E90, false, "A display geometry must have a valid geometry pointer!");
            write32(0);
            write32(0);
        }
        break;
    case ZV_DISPLAY_PLANE:
    {
        const zvDisplayPlane* p = static_cast<const zvDisplayPlane*>(g);
        writeVector3(p->m_centre);
        writeVector3(p->m_normal);
        writeVector3(p->m_inPlaneDirection);
        writeFloat32(p->m_extents.getComponent<0>());
        break;
    }
    case ZV_DISPLAY_CAPSULE:
    case ZV_DISPLAY_CYLINDER:
    {
        const zvDisplayCapsule* c = static_cast<const zvDisplayCapsule*>(g);
        writeTransform(c->getTransform());
        writeFloat32(c->m_radius);
        writeVector3(c->m_start);
        writeVector3(c->m_end);
        write32(c->m_numSides);
        write32(c->m_numHeightSegments);
        break;
    }
    case ZV_DISPLAY_TAPERED_CAPSULE:
    {
        const zvDisplayTaperedCapsule* c = static_cast<const zvDisplayTaperedCapsule*>(g);
        writeTransform(c->getTransform());
        writeFloat32(c->m_endRadius);
        writeFloat32(c->m_startRadius);
        writeVector3(c->m_start);
        writeVector3(c->m_end);
        write32(c->m_numSides);
        write32(c->m_numHeightSegments);
        break;
    }
    case ZV_DISPLAY_WIREFRAME:
        writeTransform(g->getTransform());
        writeVectorArray(static_cast<const zvDisplayWireframe*>(g)->m_lines);
        break;
    case ZV_DISPLAY_MESH:
    {
        const zvDisplayMesh* m = static_cast<const zvDisplayMesh*>(g);
        // Without a size computed just before, the saved form is made here: the same bytes.
        if (m->m_meshAsTagfile.isEmpty())
            m->saveMeshBody();
        write32(m->m_meshAsTagfile.getSize());
        writeRaw(m->m_meshAsTagfile.begin(), m->m_meshAsTagfile.getSize());
        m->m_meshAsTagfile.clearAndDeallocate();
        break;
    }
    default:
        ZV_ASSERT(0x4E0A7F12, false, "Display stream corrupt or unsupported display geometry cannot serialize!");
        break;
    }
}

int zvDisplaySerializeOStream::computeVectorArraySize(const zvArrayBase<zvVector4f>& v)
{
    return 4 + VECTOR_SIZE * v.getSize();
}

int zvDisplaySerializeOStream::computeGeometrySize(const zvGeometry& g)
{
    return computeVectorArraySize(g.m_vertices) + 4 + 12 * g.m_triangles.getSize();
}

int zvDisplaySerializeOStream::computeDisplayGeometrySize(const zvDisplayGeometry* g)
{
    switch (g->m_type)
    {
    case ZV_DISPLAY_SPHERE:
        return 1 + TRANSFORM_SIZE + 4 + VECTOR_SIZE + 4 + 4;
    case ZV_DISPLAY_BOX:
        return 1 + TRANSFORM_SIZE + VECTOR_SIZE;
    case ZV_DISPLAY_AABB:
        return 1 + 2 * VECTOR_SIZE;
    case ZV_DISPLAY_CONE:
        return 1 + 2 * VECTOR_SIZE + 12;
    case ZV_DISPLAY_SEMICIRCLE:
        return 1 + 3 * VECTOR_SIZE + 16;
    case ZV_DISPLAY_CONVEX:
        return 1 + TRANSFORM_SIZE + (g->getGeometry() != ZV_NULL ? computeGeometrySize(*g->getGeometry()) : 8);
    case ZV_DISPLAY_PLANE:
        return 1 + 3 * VECTOR_SIZE + 4;
    case ZV_DISPLAY_CAPSULE:
    case ZV_DISPLAY_CYLINDER:
        return 1 + TRANSFORM_SIZE + 4 + 2 * VECTOR_SIZE + 8;
    case ZV_DISPLAY_TAPERED_CAPSULE:
        return 1 + TRANSFORM_SIZE + 8 + 2 * VECTOR_SIZE + 8;
    case ZV_DISPLAY_WIREFRAME:
        return 1 + TRANSFORM_SIZE + computeVectorArraySize(static_cast<const zvDisplayWireframe*>(g)->m_lines);
    case ZV_DISPLAY_MESH:
    {
        const zvDisplayMesh* m = static_cast<const zvDisplayMesh*>(g);
        m->saveMeshBody();
        return 5 + m->m_meshAsTagfile.getSize();
    }
    default:
        ZV_ASSERT(0x4E0A7F13, false, "Display stream corrupt or unsupported display geometry cannot serialize!");
        return 1;
    }
}

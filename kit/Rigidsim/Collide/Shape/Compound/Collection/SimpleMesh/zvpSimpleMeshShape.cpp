#include <Rigidsim/Collide/Shape/Compound/Collection/SimpleMesh/zvpSimpleMeshShape.h>

#include <Rigidsim/Collide/Shape/Compound/Collection/ExtendedMeshShape/zvpTriangleDegeneracy.h>
#include <Rigidsim/Collide/Shape/Convex/Triangle/zvpTriangleShape.h>
#include <Common/Base/System/Error/zvError.h>

#include <new>

static_assert(sizeof(zvpTriangleShape) <= sizeof(zvpShapeBufferStorage), "a triangle child must fit the buffer");

zvpSimpleMeshShape::zvpSimpleMeshShape(zvReal radius)
    : zvpShapeCollection(zvcdShapeType::TRIANGLE_COLLECTION, COLLECTION_SIMPLE_MESH), m_radius(radius),
      m_weldingType(zvUint8(zvpWeldingUtility::WELDING_TYPE_NONE))
{
}

bool zvpSimpleMeshShape::hasValidCorners(const Triangle& t) const
{
    const zvUint32 n = zvUint32(m_vertices.getSize());
    const bool ok = zvUint32(t.m_a) < n && zvUint32(t.m_b) < n && zvUint32(t.m_c) < n;
    ZV_ASSERT(0x4C1D2E01, ok, "i >= 0 && i < m_size");
    return ok;
}

zvpShapeKey zvpSimpleMeshShape::firstUsableFrom(int index) const
{
    for (int i = index; i < m_triangles.getSize(); ++i)
    {
        const Triangle& t = m_triangles[i];
        if (!hasValidCorners(t))
            continue;
        if (!zvpTriangleDegeneracy::isDegenerate(m_vertices[t.m_a], m_vertices[t.m_b], m_vertices[t.m_c]))
            return zvpShapeKey(i);
    }
    return ZV_INVALID_SHAPE_KEY;
}

zvpShapeKey zvpSimpleMeshShape::getFirstKey() const
{
    return firstUsableFrom(0);
}

zvpShapeKey zvpSimpleMeshShape::getNextKey(zvpShapeKey oldKey) const
{
    if (oldKey >= zvUint32(m_triangles.getSize()))
        return ZV_INVALID_SHAPE_KEY;
    return firstUsableFrom(int(oldKey) + 1);
}

const zvpShape* zvpSimpleMeshShape::getChildShape(zvpShapeKey key, zvpShapeBufferStorage& buffer) const
{
    if (key >= zvUint32(m_triangles.getSize()))
    {
        ZV_ASSERT(0x4C1D2E02, false, "zvpShapeKey invalid");
        return ZV_NULL;
    }
    const Triangle& t = m_triangles[int(key)];
    if (!hasValidCorners(t))
        return ZV_NULL;
    zvpTriangleShape* tri =
        new (buffer.m_data) zvpTriangleShape(m_radius, t.m_weldingInfo, zvpWeldingUtility::WeldingType(m_weldingType));
    tri->setVertex(0, m_vertices[t.m_a]);
    tri->setVertex(1, m_vertices[t.m_b]);
    tri->setVertex(2, m_vertices[t.m_c]);
    return tri;
}

void zvpSimpleMeshShape::getAabb(const zvTransformf& localToWorld, zvReal tolerance, zvAabb& out) const
{
    out.m_min = zvVector4f::getConstant<ZV_QUADREAL_MAX>();
    out.m_max = zvVector4f::getConstant<ZV_QUADREAL_MINUS_MAX>();
    for (const zvVector4f& v : m_vertices)
    {
        zvVector4f p;
        p.setTransformedPos(localToWorld, v);
        out.includePoint(p);
    }
    const zvSimdReal grow(m_radius + tolerance);
    out.m_min.sub(grow);
    out.m_max.add(grow);
}

void zvpSimpleMeshShape::initWeldingInfo(zvpWeldingUtility::WeldingType weldingType)
{
    m_weldingType = zvUint8(weldingType);
    for (Triangle& t : m_triangles)
        t.m_weldingInfo = 0;
}

zvResult zvpSimpleMeshShape::setWeldingInfo(zvpShapeKey key, zvInt16 weldingInfo)
{
    if (key >= zvUint32(m_triangles.getSize()))
    {
        ZV_ASSERT(0x4C1D2E03, false,
                  "index >= 0 && index < m_triangles.getSize()\nzvpSimpleMeshShape does not have a triangle at index"
                      << key);
        return ZV_FAILURE;
    }
    m_triangles[int(key)].m_weldingInfo = zvUint16(weldingInfo);
    return ZV_SUCCESS;
}

bool zvpSimpleMeshShape::validateLoadedData()
{
    zvpWeldingUtility::checkLoadedWeldingType(m_weldingType, "zvpSimpleMeshShape");
    const zvUint32 numVertices = zvUint32(zvMax2(m_vertices.getSize(), 0));
    bool ok = m_vertices.getSize() >= 0 && m_triangles.getSize() >= 0;
    for (int i = 0; ok && i < m_triangles.getSize(); ++i)
    {
        const Triangle& t = m_triangles[i];
        ok = zvUint32(t.m_a) < numVertices && zvUint32(t.m_b) < numVertices && zvUint32(t.m_c) < numVertices;
    }
    if (!ok)
    {
        ZV_ASSERT(0x3A7C1E03, false, "Loaded simple mesh shape has a triangle naming a vertex past the vertex array.");
        m_triangles.setDataUserFree(ZV_NULL, 0, 0);
        m_materialIndices.setDataUserFree(ZV_NULL, 0, 0);
    }
    return ok;
}

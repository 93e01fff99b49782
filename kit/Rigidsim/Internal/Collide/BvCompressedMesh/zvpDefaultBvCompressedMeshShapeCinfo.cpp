/*
 * Answers a mesh builder's queries by reading straight through to the geometry and to an array of
 * convex entries, so nothing is cached or converted ahead of time. The two counts of each kind
 * bound the indices: the per-item getters check neither the index nor the geometry pointer.
 * Changes made to the geometry between calls therefore show up in later answers.
 */
#include <Rigidsim/Internal/Collide/BvCompressedMesh/zvpDefaultBvCompressedMeshShapeCinfo.h>

#include <Rigidsim/Collide/Shape/Convex/zvpConvexShape.h>

zvpDefaultBvCompressedMeshShapeCinfo::zvpDefaultBvCompressedMeshShapeCinfo(const zvGeometry* geometry)
    : m_triangleCollisionFilterInfo(0), m_geometry(geometry)
{
}

zvpDefaultBvCompressedMeshShapeCinfo::~zvpDefaultBvCompressedMeshShapeCinfo()
{
    // A shape added twice has two entries and is released twice, matching its two addReference
    // calls.
    for (const ConvexShapeInfo& c : m_convexShapes)
    {
        c.m_shape->removeReference();
    }
}

void zvpDefaultBvCompressedMeshShapeCinfo::addConvexShape(const zvpConvexShape* shape, const zvQsTransformf& transform,
                                                          zvUint32 filterInfo, zvUint32 userData)
{
    // A null shape takes no index: adding A, null, B gives a count of 2 with B at index 1.
    if (shape == ZV_NULL)
    {
        return;
    }
    shape->addReference();
    m_convexShapes.pushBack(ConvexShapeInfo{shape, transform, filterInfo, userData});
}

int zvpDefaultBvCompressedMeshShapeCinfo::getNumVertices() const
{
    // Without a geometry the count is 0, which keeps a caller looping up to it out of getVertex,
    // where the pointer is dereferenced unchecked.
    return m_geometry != ZV_NULL ? m_geometry->m_vertices.getSize() : 0;
}

int zvpDefaultBvCompressedMeshShapeCinfo::getNumTriangles() const
{
    return m_geometry != ZV_NULL ? m_geometry->m_triangles.getSize() : 0;
}

void zvpDefaultBvCompressedMeshShapeCinfo::getVertex(int vertexIndex, zvVector4f& vertexOut) const
{
    vertexOut = m_geometry->m_vertices[vertexIndex];
}

void zvpDefaultBvCompressedMeshShapeCinfo::getIndices(int triangleIndex, int indicesOut[3]) const
{
    const zvGeometry::Triangle& t = m_geometry->m_triangles[triangleIndex];
    indicesOut[0] = t.m_a;
    indicesOut[1] = t.m_b;
    indicesOut[2] = t.m_c;
}

zvUint32 zvpDefaultBvCompressedMeshShapeCinfo::getTriangleCollisionFilterInfo(int) const
{
    return m_triangleCollisionFilterInfo;
}

zvUint32 zvpDefaultBvCompressedMeshShapeCinfo::getTriangleUserData(int triangleIndex) const
{
    // The cast keeps the bits of a negative material: -1 reads back as 0xFFFFFFFF.
    return zvUint32(m_geometry->m_triangles[triangleIndex].m_material);
}

// Leaves the output argument untouched, so the caller's initial value stands.
void zvpDefaultBvCompressedMeshShapeCinfo::getTriangleUserString(int, zvStringPtr&) const {}

int zvpDefaultBvCompressedMeshShapeCinfo::getNumConvexShapes() const
{
    return m_convexShapes.getSize();
}

void zvpDefaultBvCompressedMeshShapeCinfo::getConvexShape(int convexIndex, const zvpConvexShape*& shapeOut,
                                                          zvQsTransformf& transformOut) const
{
    // No reference is added for the caller; the entry's own one lasts until this object is
    // destroyed.
    shapeOut = m_convexShapes[convexIndex].m_shape;
    transformOut = m_convexShapes[convexIndex].m_transform;
}

zvUint32 zvpDefaultBvCompressedMeshShapeCinfo::getConvexShapeCollisionFilterInfo(int convexIndex) const
{
    return m_convexShapes[convexIndex].m_filterInfo;
}

zvUint32 zvpDefaultBvCompressedMeshShapeCinfo::getConvexShapeUserData(int convexIndex) const
{
    return m_convexShapes[convexIndex].m_userData;
}

void zvpDefaultBvCompressedMeshShapeCinfo::getConvexShapeUserString(int, zvStringPtr&) const {}

/*
 * Fills the pair cache with a starting simplex. init picks one vertex on each side with two
 * support queries, the second aimed from the result of the first. initTriangle pairs one vertex of
 * A with all three corners of B, or hands over to init. Both paths write every field, so a stale
 * cache needs no clearing first.
 */
#include <Rigidsim/Internal/Collide/Gjk/zvpGskCache.h>

#include <Rigidsim/Collide/Shape/Convex/Triangle/zvpTriangleShape.h>

// Three vertices give 3 and eight give 15, the largest value that still fits the four bits kept
// per side.
int zvpGskCache::maxDimOf(const zvpConvexShape* shape)
{
    const int n = shape->getNumCollisionSpheres();
    return n < 4 ? n : 15;
}

void zvpGskCache::init(const zvpConvexShape* shapeA, const zvpConvexShape* shapeB, const zvTransformf& aTb)
{
    const zvpVertexId id0 = 0;
    zvcdVertex a0, b0;
    shapeA->convertVertexIdsToVertices(&id0, 1, &a0);
    shapeB->convertVertexIdsToVertices(&id0, 1, &b0);
    zvVector4f b0A;
    b0A.setTransformedPos(aTb, b0);

    zvVector4f d;
    d.setSub(b0A, a0);
    zvcdVertex sA;
    shapeA->getSupportingVertex(d, sA);

    zvVector4f back;
    back.setSub(b0A, sA);
    zvVector4f dB;
    // Points from B's first vertex back to A's chosen one, turned into B's space because B is
    // queried there.
    dB.setRotatedInverseDir(aTb.getRotation(), back);
    dB.setNeg<4>(dB);
    zvcdVertex sB;
    shapeB->getSupportingVertex(dB, sB);

    m_vertexIds[0] = zvUint16(sA.getId());
    m_vertexIds[1] = zvUint16(sB.getId());
    m_vertexIds[2] = 0;
    m_vertexIds[3] = 0;
    m_dimA = 1;
    m_dimB = 1;
    // A single-vertex A against an eight-vertex B packs to 0xF1.
    m_maxDims = zvUint8(maxDimOf(shapeA) | (maxDimOf(shapeB) << 4));
    m_gskFlags = 0;
}

void zvpGskCache::initTriangle(const zvpConvexShape* shapeA, const zvpTriangleShape* triangleB, const zvTransformf& aTb)
{
    if (triangleB->m_isExtruded)
    {
        init(shapeA, triangleB, aTb);
        return;
    }
    m_vertexIds[1] = 0;
    m_vertexIds[2] = 1;
    m_vertexIds[3] = 2;
    zvVector4f t0, t1, t2;
    t0.setTransformedPos(aTb, triangleB->m_vertexA);
    t1.setTransformedPos(aTb, triangleB->m_vertexB);
    t2.setTransformedPos(aTb, triangleB->m_vertexC);
    zvVector4f e0, e1, n;
    e0.setSub(t1, t0);
    e1.setSub(t2, t1);
    n.setCross(e0, e1);

    const zvpVertexId id0 = 0;
    zvcdVertex a0;
    shapeA->convertVertexIdsToVertices(&id0, 1, &a0);
    zvVector4f rel;
    rel.setSub(a0, t0);
    if (rel.dot<3>(n).isLessZero())
        n.setNeg<4>(n);
    zvcdVertex sA;
    shapeA->getSupportingVertex(n, sA);
    m_vertexIds[0] = zvUint16(sA.getId());
    m_dimA = 1;
    m_dimB = 3;
    m_maxDims = zvUint8(maxDimOf(shapeA) | (3 << 4));
    m_gskFlags = 0;
}

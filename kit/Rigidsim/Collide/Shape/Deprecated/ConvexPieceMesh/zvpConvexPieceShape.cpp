/*
 * Answers collision queries for one convex piece by two routes. Bounds, collision spheres and the
 * first vertex come from the piece's own vertex array, while ray casts, support queries and child
 * access go through the display mesh, with m_displayShapeKeys turning a triangle's ordinal in the
 * piece into the mesh's key. Vertex ids made by the support query are decoded by
 * convertVertexIdsToVertices, so both must keep the same numbering. The mesh, keys and vertices
 * are not owned and have to stay valid while the shape is in use.
 */
#include <Rigidsim/Collide/Shape/Deprecated/ConvexPieceMesh/zvpConvexPieceShape.h>
#include <Rigidsim/Collide/Shape/Compound/Collection/zvpShapeCollection.h>
#include <Rigidsim/Collide/Shape/Convex/Triangle/zvpTriangleShape.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpCdBody.h>
#include <Rigidsim/Collide/Filter/zvpRayShapeCollectionFilter.h>
#include <Rigidsim/Collide/Shape/Query/zvpRayHitCollector.h>
#include <Rigidsim/Collide/Shape/Query/zvpShapeRayCastInput.h>
#include <Rigidsim/Collide/Shape/Query/zvpShapeRayCastOutput.h>
#include <Common/Base/Types/Geometry/Sphere/zvSphere.h>
#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Common/Base/System/Error/zvError.h>

namespace
{
    constexpr zvReal MAX_REAL = 3.40282e38f;
}

zvpConvexPieceShape::zvpConvexPieceShape(zvReal radius)
    : zvpConvexShape(zvcdShapeType::CONVEX, radius), m_vertices(ZV_NULL), m_numVertices(0), m_displayMesh(ZV_NULL),
      m_displayShapeKeys(ZV_NULL), m_numDisplayShapeKeys(0)
{
    ZV_WARN(0x4d5b8621, "Use of zvpConvexPieceShape is deprecated. Please use an alternate shape.");
}

void zvpConvexPieceShape::getAabb(const zvTransformf& localToWorld, zvReal tolerance, zvAabb& out) const
{
    // Starting inverted lets the first vertex set both corners; with no vertices the box stays
    // inverted.
    out.m_min.setAll(MAX_REAL);
    out.m_max.setAll(-MAX_REAL);
    for (int i = 0; i < m_numVertices; ++i)
    {
        zvVector4f p;
        p.setTransformedPos(localToWorld, m_vertices[i]);
        out.m_min.setMin(out.m_min, p);
        out.m_max.setMax(out.m_max, p);
    }
    const zvReal r = m_radius + tolerance;
    const zvVector4f grow(r, r, r, 0.0f);
    out.m_min.sub(grow);
    out.m_max.add(grow);
}

bool zvpConvexPieceShape::castRay(const zvpShapeRayCastInput& input, zvpShapeRayCastOutput& output) const
{
    ZV_TIMER_BEGIN("TtrcConvxPiece");
    ZV_WARN_IF(m_numDisplayShapeKeys == 0, 0x530ccd4f,
               "You are trying to raycast against a triangulated convex shape with no plane equations. Raycasting "
               "will always return no hit in this case.");
    // Child hits are recorded one key level deeper, and the level is restored before the piece's
    // own key is set.
    output.changeLevel(1);
    int hitIndex = -1;
    zvpShapeBufferStorage buffer;
    for (int i = 0; i < m_numDisplayShapeKeys && m_displayMesh; ++i)
    {
        // The filter is asked with the mesh and the mesh's key, not with the ordinal that is
        // reported as the hit key.
        if (input.m_rayShapeCollectionFilter &&
            !input.m_rayShapeCollectionFilter->isCollisionEnabled(input, *m_displayMesh, m_displayShapeKeys[i]))
            continue;
        const zvpShape* tri = m_displayMesh->getChildShape(m_displayShapeKeys[i], buffer);
        // The last triangle to return true supplies the key, so the result relies on a child
        // returning true only for a hit better than the one already in output.
        if (tri && tri->castRay(input, output))
            hitIndex = i;
    }
    output.changeLevel(-1);
    if (hitIndex >= 0)
        output.setKey(zvpShapeKey(hitIndex));
    ZV_TIMER_END();
    return hitIndex >= 0;
}

void zvpConvexPieceShape::castRayWithCollector(const zvpShapeRayCastInput& input, const zvpCdBody& cdBody,
                                               zvpRayHitCollector& collector) const
{
    ZV_TIMER_BEGIN("TtrcConvxPiece");
    ZV_WARN_IF(m_numDisplayShapeKeys == 0, 0x530ccd4f,
               "You are trying to raycast against a triangulated convex shape with no plane equations. Raycasting "
               "will always return no hit in this case.");
    zvpShapeBufferStorage buffer;
    for (int i = 0; i < m_numDisplayShapeKeys && m_displayMesh; ++i)
    {
        if (input.m_rayShapeCollectionFilter &&
            !input.m_rayShapeCollectionFilter->isCollisionEnabled(input, *m_displayMesh, m_displayShapeKeys[i]))
            continue;
        const zvpShape* tri = m_displayMesh->getChildShape(m_displayShapeKeys[i], buffer);
        if (!tri)
            continue;
        // Chaining the child to cdBody, with the ordinal as its key, lets the collector trace a
        // hit back through this piece.
        zvpCdBody childBody(&cdBody);
        childBody.setShape(tri, zvpShapeKey(i));
        tri->castRayWithCollector(input, childBody, collector);
    }
    ZV_TIMER_END();
}

void zvpConvexPieceShape::getSupportingVertex(const zvVector4f& direction, zvcdVertex& supportingVertexOut) const
{
    zvpShapeBufferStorage buffer;
    zvReal best = -MAX_REAL;
    int bestId = 0;
    supportingVertexOut.setZero();
    bool found = false;
    for (int i = 0; i < m_numDisplayShapeKeys && m_displayMesh; ++i)
    {
        const zvpShape* tri = m_displayMesh->getChildShape(m_displayShapeKeys[i], buffer);
        if (!tri)
            continue;
        zvcdVertex v;
        tri->getSupportingVertex(direction, v);
        const zvReal d = v.dot<3>(direction).getReal();
        // The strict comparison keeps the earliest triangle on a tie, and found lets the first
        // usable triangle win whatever its dot product is.
        if (!found || d > best)
        {
            found = true;
            best = d;
            // The corner within the triangle, so that convertVertexIdsToVertices finds it again.
            bestId = 3 * i + (v.getId() % 3);
            supportingVertexOut = v;
        }
    }
    // The largest id is 3 * n - 1 for n triangles, so 24 bits are enough for 5592405 of them.
    ZV_ASSERT(0xf0781100, bestId < (1 << 24), "can only store 24 bit integer");
    // Replaces the id the triangle wrote, which has no triangle ordinal in it. With no usable
    // triangle the result is the zero vertex with id 0.
    supportingVertexOut.setInt24W(bestId);
}

void zvpConvexPieceShape::convertVertexIdsToVertices(const zvpVertexId* ids, int numIds, zvcdVertex* verticesOut) const
{
    zvpShapeBufferStorage buffer;
    for (int n = 0; n < numIds; ++n)
    {
        const int id = ids[n];
        // Zeroed first, so a slot whose id cannot be resolved still holds a defined value.
        verticesOut[n].setZero();
        // With 5 triangles the ids end at 14, which is corner 2 of triangle 4 (14 % 3 and 14 / 3).
        if (id >= m_numDisplayShapeKeys * 3 || !m_displayMesh)
        {
            ZV_ASSERT(0xf03df445, false, "vertexId < m_numDisplayShapeKeys*3");
            continue;
        }
        const zvpShape* tri = m_displayMesh->getChildShape(m_displayShapeKeys[id / 3], buffer);
        if (!tri || tri->getType() != zvcdShapeType::TRIANGLE)
            continue;
        verticesOut[n] = static_cast<const zvpTriangleShape*>(tri)->getVertex(id % 3);
        verticesOut[n].setInt24W(id);
    }
}

// The caller's buffer must have room for getNumCollisionSpheres() entries, one for each vertex.
const zvSphere* zvpConvexPieceShape::getCollisionSpheres(zvSphere* sphereBuffer) const
{
    for (int i = 0; i < m_numVertices; ++i)
        sphereBuffer[i] = zvSphere(m_vertices[i], zvSimdReal(m_radius));
    return sphereBuffer;
}

void zvpConvexPieceShape::getFirstVertex(zvVector4f& v) const
{
    if (m_numVertices <= 0)
    {
        ZV_ASSERT(0x2a5e3059, false, "m_numVertices > 0");
        v.setZero();
        return;
    }
    v = m_vertices[0];
}

zvpShapeKey zvpConvexPieceShape::getFirstKey() const
{
    return m_numDisplayShapeKeys > 0 ? 0 : ZV_INVALID_SHAPE_KEY;
}

zvpShapeKey zvpConvexPieceShape::getNextKey(zvpShapeKey oldKey) const
{
    // Added in 64 bits, so a key of 0xFFFFFFFF steps to 4294967296 and ends the walk instead of
    // wrapping to 0 and starting it again.
    const zvUint64 next = zvUint64(oldKey) + 1;
    return next < zvUint64(zvUint32(m_numDisplayShapeKeys)) ? zvpShapeKey(next) : ZV_INVALID_SHAPE_KEY;
}

const zvpShape* zvpConvexPieceShape::getChildShape(zvpShapeKey key, zvpShapeBufferStorage& buffer) const
{
    if (zvUlong(key) >= zvUlong(zvUint32(m_numDisplayShapeKeys)) || !m_displayMesh)
    {
        ZV_ASSERT(0x27c60c49, false, "zvUlong(key) < zvUlong(m_numDisplayShapeKeys)");
        return ZV_NULL;
    }
    return m_displayMesh->getChildShape(m_displayShapeKeys[key], buffer);
}

/*
 * Presents several convex children of one radius as a single convex shape. Each query is passed to
 * the children and the results are merged: nearest ray hit, farthest support point, joined bounds,
 * spheres laid end to end. The child's index serves as the shape key and, above the low eight
 * bits, as part of the vertex id. The list holds a reference to each child from setShapes to the
 * destructor, and the cached bounds are computed from the children, so these have to be set first.
 */
#include <Rigidsim/Collide/Shape/Convex/ConvexList/zvpConvexListShape.h>

#include <Rigidsim/Collide/Agent/Collidable/zvpCdBody.h>
#include <Rigidsim/Collide/Shape/Query/zvpRayHitCollector.h>
#include <Rigidsim/Collide/Shape/Query/zvpShapeRayCastInput.h>
#include <Rigidsim/Collide/Shape/Query/zvpShapeRayCastOutput.h>
#include <Geometry/Internal/Algorithms/Gsk/zvcdVertex.h>
#include <Common/Base/Types/Geometry/Sphere/zvSphere.h>
#include <Common/Base/Math/Aabb/zvAabb.h>
#include <Common/Base/Math/Matrix/zvTransformf.h>
#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Common/Base/System/Error/zvError.h>
#include <Rigidsim/Collide/Agent/Util/zvpWarnOnce.h>

#include <cmath>

namespace
{
    const zvUint32 FILTER_WARNING_ID = 0xeaab8764;

    // A null array gives null, as does one without a usable entry.
    const zvpConvexShape* firstNonNull(const zvpConvexShape* const* shapes, int n)
    {
        for (int i = 0; shapes && i < n; ++i)
        {
            if (shapes[i])
                return shapes[i];
        }
        return ZV_NULL;
    }
}

zvpConvexListShape::zvpConvexListShape(const zvpConvexShape* const* shapes, int numShapes)
    : zvpConvexShape(zvcdShapeType::CONVEX_LIST, 0.0f), m_minDistanceToUseConvexHullForGetClosestPoints(1.0f),
      m_useCachedAabb(false)
{
    m_aabbHalfExtents.setZero();
    m_aabbCenter.setZero();
    if (const zvpConvexShape* first = firstNonNull(shapes, numShapes))
    {
        const zvReal r0 = first->getRadius();
        // The reference radius may come from a later entry when the first ones are null; comparing
        // that shape with itself gives 0 and does no harm.
        for (int i = 1; i < numShapes; ++i)
        {
            if (!shapes[i])
                continue;
            const zvReal d = std::fabs(r0 - shapes[i]->getRadius());
            ZV_ASSERT(0xf032da3a, !(d > 0.1f), "All child shapes of a zvpConvexListShape must have identical radius");
            // Between 0.01 and 0.1 the difference warns without asserting here: radii 0.05 and
            // 0.08 differ by 0.03. The assert in setShapes is stricter, at 1e-5.
            if (d > 0.01f)
                ZV_WARN(0xf032da3a, "All child shapes of a zvpConvexListShape must have identical radius");
        }
    }
    ZV_WARN(0x17969f14, "Use of zvpConvexListShape is deprecated. Please use an alternate shape.");
    setShapes(shapes, numShapes);
    // Has to follow setShapes: before it there are no children and the cached box would be zero.
    setUseCachedAabb(true);
}

zvpConvexListShape::~zvpConvexListShape()
{
    // Returns the references taken in setShapes. No null test is needed, since null entries are
    // not stored.
    for (int i = 0; i < m_childShapes.getSize(); ++i)
        m_childShapes[i]->removeReference();
}

void zvpConvexListShape::setShapes(const zvpConvexShape* const* shapes, int numShapes)
{
    ZV_ASSERT(0x282822c7, m_childShapes.isEmpty(), "You can only call setShapes once during construction.");
    // A second call leaves the first list and its references as they are.
    if (!m_childShapes.isEmpty())
        return;
    ZV_ASSERT(0x221e5b17, numShapes != 0, "You cannot create a zvpConvexListShape with no child shapes");
    if (shapes == ZV_NULL || numShapes <= 0)
        return;
    m_childShapes.reserveExactly(numShapes);
    const zvpConvexShape* first = firstNonNull(shapes, numShapes);
    m_radius = first ? first->getRadius() : 0.0f;
    for (int i = 0; i < numShapes; ++i)
    {
        ZV_ASSERT(0xfeaf9625, shapes[i] != ZV_NULL,
                  "You cannot create a zvpConvexListShape with a shapeArray containing NULL pointers");
        // A null entry would be dereferenced by every query: leave it out.
        if (!shapes[i])
            continue;
        ZV_ASSERT(0xa456bdbd, !(std::fabs(m_radius - shapes[i]->getRadius()) > 1e-5f),
                  "You cannot create a zvpConvexListShape with child shapes of different radii");
        // Skipped nulls close up the numbering, so keys follow the stored order and not the
        // caller's array: {a, null, b} gives b the key 1.
        m_childShapes.pushBack(shapes[i]);
        shapes[i]->addReference();
    }
}

// The box is a snapshot taken at this call. If a child changes its bounds later, this must be
// called again to refresh it; switching the cache off merely stops its use.
void zvpConvexListShape::setUseCachedAabb(bool useCachedAabb)
{
    m_useCachedAabb = useCachedAabb;
    if (!useCachedAabb)
        return;
    zvAabb box;
    // An empty box takes on the bounds of the first child it includes.
    box.setEmpty();
    for (int i = 0; i < m_childShapes.getSize(); ++i)
    {
        zvAabb childBox;
        m_childShapes[i]->getAabb(zvTransformf::getIdentity(), 0.0f, childBox);
        box.includeAabb(childBox);
    }
    // The centre and extents of an empty box have no meaning, so zeros are stored.
    if (m_childShapes.isEmpty())
    {
        m_aabbCenter.setZero();
        m_aabbHalfExtents.setZero();
        return;
    }
    // Half the sum and half the difference of the corners: x from -1 to 5 becomes centre 2 and
    // half extent 3.
    m_aabbCenter.setAdd(box.m_max, box.m_min);
    m_aabbCenter.mul(zvSimdReal_Inv_2);
    m_aabbHalfExtents.setSub(box.m_max, box.m_min);
    m_aabbHalfExtents.mul(zvSimdReal_Inv_2);
}

void zvpConvexListShape::getAabb(const zvTransformf& localToWorld, zvReal tolerance, zvAabb& out) const
{
    if (m_childShapes.isEmpty())
    {
        out.setEmpty();
        return;
    }
    if (m_useCachedAabb)
    {
        zvVector4f c;
        c.setTransformedPos(localToWorld, m_aabbCenter);
        const zvMatrix3f& r = localToWorld.getRotation();
        zvVector4f h;
        h.setZero();
        for (int j = 0; j < 3; ++j)
        {
            // Absolute columns give the box around the rotated cached box. This costs the same for
            // any number of children but can be looser than merging their own bounds.
            zvVector4f col;
            col.setAbs(r.getColumn(j));
            col.mul(zvSimdReal(m_aabbHalfExtents.getComponent(j)));
            h.add(col);
        }
        // The cached box already holds the children's radii: this box is larger by one more radius.
        h.add(zvVector4f(m_radius + tolerance, m_radius + tolerance, m_radius + tolerance, 0.0f));
        out.m_min.setSub(c, h);
        out.m_max.setAdd(c, h);
        return;
    }
    // The first child sets the result and the others widen it, so an empty list must have returned
    // before this.
    m_childShapes[0]->getAabb(localToWorld, tolerance, out);
    for (int i = 1; i < m_childShapes.getSize(); ++i)
    {
        zvAabb childBox;
        m_childShapes[i]->getAabb(localToWorld, tolerance, childBox);
        out.includeAabb(childBox);
    }
}

bool zvpConvexListShape::castRay(const zvpShapeRayCastInput& input, zvpShapeRayCastOutput& output) const
{
    ZV_TIMER_BEGIN("TtrcCxList");
    // Children write their keys between the two level changes; the list's own key is set after the
    // level is restored.
    output.changeLevel(1);
    // Also stands for no hit, as child indices are used for real ones.
    zvpShapeKey hitKey = ZV_INVALID_SHAPE_KEY;
    for (int i = 0; i < m_childShapes.getSize(); ++i)
    {
        // Each child reports only hits nearer than the current fraction, so the last hit is the nearest.
        if (m_childShapes[i]->castRay(input, output))
            hitKey = zvpShapeKey(i);
    }
    output.changeLevel(-1);
    const bool hit = hitKey != ZV_INVALID_SHAPE_KEY;
    if (hit)
        output.setKey(hitKey);
    ZV_TIMER_END();
    return hit;
}

void zvpConvexListShape::castRayWithCollector(const zvpShapeRayCastInput& input, const zvpCdBody& cdBody,
                                              zvpRayHitCollector& collector) const
{
    ZV_TIMER_BEGIN("TtrcShpCollect");
    ZV_ASSERT(0x5c50f827, cdBody.getShape() == this, "inconsistent cdBody, shapePointer is wrong");
    for (int i = 0; i < m_childShapes.getSize(); ++i)
    {
        // The child's body refers to the caller's body and carries the child's index as its key,
        // the same key castRay reports.
        zvpCdBody childBody(&cdBody);
        childBody.setShape(m_childShapes[i], zvpShapeKey(i));
        m_childShapes[i]->castRayWithCollector(input, childBody, collector);
    }
    ZV_TIMER_END();
}

void zvpConvexListShape::getSupportingVertex(const zvVector4f& direction, zvcdVertex& supportingVertexOut) const
{
    zvReal best = -ZV_REAL_MAX;
    int bestChild = -1;
    zvcdVertex bestVertex;
    bestVertex.setZero();
    for (int i = 0; i < m_childShapes.getSize(); ++i)
    {
        zvcdVertex v;
        m_childShapes[i]->getSupportingVertex(direction, v);
        const zvReal p = v.getComponent<0>() * direction.getComponent<0>() +
                         v.getComponent<1>() * direction.getComponent<1>() +
                         v.getComponent<2>() * direction.getComponent<2>();
        // The second condition accepts the first child whatever its product is, so a non-empty
        // list has a vertex of its own to return. Equal products keep the lower index.
        if (p > best || bestChild < 0)
        {
            best = p;
            bestChild = i;
            bestVertex = v;
        }
    }
    const int id = bestChild >= 0 ? bestVertex.getId() : 0;
    ZV_ASSERT(0xf0ad12f4, id < 256, "The convex list shape can only use child shapes with vertex ids < 256");
    // The child index goes above the eight bits of the child's vertex id: child 3 with id 16 gives
    // 3 * 256 + 16 = 784. An empty list gives 0.
    const int combined = (zvMax2(bestChild, 0) << 8) + id;
    ZV_ASSERT(0xf0781100, combined < (1 << 24), "can only store 24 bit integer");
    supportingVertexOut = bestVertex;
    // Replaces the id the child left in w by the combined one, in the low 24 bits.
    supportingVertexOut.setWBits(0x3F000000 + (combined & 0xFFFFFF));
}

void zvpConvexListShape::convertVertexIdsToVertices(const zvpVertexId* ids, int numIds,
                                                    zvcdVertex* verticesOut) const
{
    for (int k = 0; k < numIds; ++k)
    {
        // Undoes the packing of getSupportingVertex: 784 gives child 3, and the low byte 16 is the
        // id that child knows.
        const int child = ids[k] >> 8;
        ZV_ASSERT(0x394E9C6C, child < m_childShapes.getSize(), "i >= 0 && i < m_size");
        if (child >= m_childShapes.getSize())
        {
            // An index past the end gives the origin, still tagged with the id that was asked for.
            verticesOut[k].setZero();
            verticesOut[k].setWBits(0x3F000000 + ids[k]);
            continue;
        }
        const zvpVertexId childId = zvpVertexId(ids[k] & 0xFF);
        m_childShapes[child]->convertVertexIdsToVertices(&childId, 1, &verticesOut[k]);
        // The child has written its own id into w; adding its index again restores the combined
        // id, 16 + 768 = 784.
        verticesOut[k].setWBits(0x3F000000 + (verticesOut[k].getWBits() & 0xFFFF) + (child << 8));
    }
}

int zvpConvexListShape::getNumCollisionSpheres() const
{
    int n = 0;
    // The sum has to match what getCollisionSpheres writes, because callers can size the buffer by
    // it.
    for (int i = 0; i < m_childShapes.getSize(); ++i)
        n += m_childShapes[i]->getNumCollisionSpheres();
    return n;
}

const zvSphere* zvpConvexListShape::getCollisionSpheres(zvSphere* sphereBuffer) const
{
    zvSphere* pos = sphereBuffer;
    for (int i = 0; i < m_childShapes.getSize(); ++i)
    {
        const int n = m_childShapes[i]->getNumCollisionSpheres();
        // Each child gets the part of the buffer after its predecessors, so one that fills the
        // buffer writes in place and needs no copy.
        const zvSphere* s = m_childShapes[i]->getCollisionSpheres(pos);
        // A child may answer with spheres of its own instead of filling the buffer.
        if (s != pos)
        {
            for (int j = 0; j < n; ++j)
                pos[j] = s[j];
        }
        pos += n;
    }
    return sphereBuffer;
}

void zvpConvexListShape::getFirstVertex(zvVector4f& v) const
{
    if (m_childShapes.isEmpty())
    {
        // Without children there is no vertex, and the origin stands in.
        v.setZero();
        return;
    }
    m_childShapes[0]->getFirstVertex(v);
}

zvpShapeKey zvpConvexListShape::getFirstKey() const
{
    // Keys run from 0 to the number of children less one.
    return m_childShapes.isEmpty() ? ZV_INVALID_SHAPE_KEY : 0;
}

zvpShapeKey zvpConvexListShape::getNextKey(zvpShapeKey key) const
{
    const zvUint32 n = zvUint32(m_childShapes.getSize());
    // Testing key < n first matters for the largest unsigned key, where key + 1 would wrap to 0.
    // With three children the walk is 0, 1, 2, then invalid.
    return (key < n && key + 1 < n) ? key + 1 : ZV_INVALID_SHAPE_KEY;
}

zvUint32 zvpConvexListShape::getCollisionFilterInfo(zvpShapeKey) const
{
    ZVP_WARN_ONCE(FILTER_WARNING_ID, "Collision filtering does not work for zvConvexListShapes");
    // The key is ignored: each child reports the same filter info.
    return 0;
}

const zvpShape* zvpConvexListShape::getChildShape(zvpShapeKey key, zvpShapeBufferStorage&) const
{
    // The children are objects of their own, so the buffer is not needed. The pointer comes
    // without an added reference and relies on the list's own.
    return key < zvUint32(m_childShapes.getSize()) ? m_childShapes[int(key)] : ZV_NULL;
}

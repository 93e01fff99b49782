/*
 * Gives the shape queries a fallback that returns an empty result and records one bit in a word
 * shared by the whole process, which tells what operation was asked but not of which shape.
 */
#include <Rigidsim/Collide/Shape/zvpShapeBase.h>

// Atomic so that queries on several threads can set bits without losing any; relaxed order is
// enough, as no other data is published through them.
std::atomic<zvUint32> zvpShapeBase::s_notImplemented{0};

void zvpShapeBase::getAabb(const zvTransformf&, zvReal, zvAabb&) const
{
    // The box is left as it was, so a caller that reads it regardless must initialise it first.
    markNotImplemented(NOT_IMPLEMENTED_GET_AABB);
}

bool zvpShapeBase::castRay(const zvpShapeRayCastInput&, zvpShapeRayCastOutput&) const
{
    markNotImplemented(NOT_IMPLEMENTED_CAST_RAY);
    return false;
}

void zvpShapeBase::castRayWithCollector(const zvpShapeRayCastInput&, const zvpCdBody&, zvpRayHitCollector&) const
{
    markNotImplemented(NOT_IMPLEMENTED_CAST_RAY_WITH_COLLECTOR);
}

zvVector4fComparison zvpShapeBase::castRayBundle(const zvpShapeRayBundleCastInput&, zvpShapeRayBundleCastOutput&,
                                                 zvVector4fComparison) const
{
    // zvpShape overrides this with a lane-by-lane cast, so its subclasses do not set this bit
    // unless they call this default directly.
    markNotImplemented(NOT_IMPLEMENTED_CAST_RAY_BUNDLE);
    zvVector4fComparison none;
    none.set<zvVector4ComparisonMask::MASK_NONE>();
    return none;
}

void zvpShapeBase::getSupportingVertex(const zvVector4f&, zvcdVertex&) const
{
    markNotImplemented(NOT_IMPLEMENTED_GET_SUPPORTING_VERTEX);
}

void zvpShapeBase::convertVertexIdsToVertices(const zvpVertexId*, int, zvcdVertex*) const
{
    markNotImplemented(NOT_IMPLEMENTED_CONVERT_VERTEX_IDS_TO_VERTICES);
}

void zvpShapeBase::getCentre(zvVector4f&) const
{
    markNotImplemented(NOT_IMPLEMENTED_GET_CENTRE);
}

int zvpShapeBase::getNumCollisionSpheres() const
{
    markNotImplemented(NOT_IMPLEMENTED_GET_NUM_COLLISION_SPHERES);
    return 0;
}

const zvSphere* zvpShapeBase::getCollisionSpheres(zvSphere*) const
{
    markNotImplemented(NOT_IMPLEMENTED_GET_COLLISION_SPHERES);
    // Null matches the count of 0 above; the caller's buffer is not written.
    return ZV_NULL;
}

int zvpShapeBase::weldContactPoint(zvpVertexId*, zvUint8&, zvVector4f&, const zvTransformf*, const zvpConvexShape*,
                                   const zvTransformf*, zvVector4f&) const
{
    markNotImplemented(NOT_IMPLEMENTED_WELD_CONTACT_POINT);
    return 0;
}

#pragma once

// The virtual query interface every collision shape answers. An operation a
// shape does not override falls back to a default here that gives an empty
// result and records its bit in the process-wide not-implemented word.
//
// Queries are read-only and re-entrant: they write only their outputs,
// collectors and the caller's buffers, and never allocate from the heap.

#include <Geometry/Internal/Types/zvcdShape.h>
#include <Geometry/Internal/Algorithms/Gsk/zvcdVertex.h>
#include <Rigidsim/Collide/Shape/zvpShapeKey.h>
#include <Common/Base/Math/Matrix/zvTransformf.h>
#include <Common/Base/Math/Aabb/zvAabb.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>

#include <atomic>

class zvSphere;
class zvpCdBody;
class zvpRayHitCollector;
class zvpConvexShape;
struct zvpShapeRayCastInput;
struct zvpShapeRayCastOutput;
struct zvpShapeRayBundleCastInput;
struct zvpShapeRayBundleCastOutput;

class zvpShapeBase : public zvcdShape
{
public:
    /// Loading in place: sets the tables only, the loaded bytes are restored around it.
    explicit zvpShapeBase(zvFinishFlag) : zvcdShape() {}
    /// Bits of the not-implemented word, one per default operation.
    enum NotImplementedBits
    {
        NOT_IMPLEMENTED_GET_SUPPORTING_VERTEX = 0x1,
        NOT_IMPLEMENTED_CONVERT_VERTEX_IDS_TO_VERTICES = 0x2,
        NOT_IMPLEMENTED_WELD_CONTACT_POINT = 0x4,
        NOT_IMPLEMENTED_GET_CENTRE = 0x8,
        NOT_IMPLEMENTED_GET_NUM_COLLISION_SPHERES = 0x10,
        NOT_IMPLEMENTED_GET_COLLISION_SPHERES = 0x20,
        NOT_IMPLEMENTED_GET_AABB = 0x40,
        NOT_IMPLEMENTED_CAST_RAY = 0x80,
        NOT_IMPLEMENTED_CAST_RAY_WITH_COLLECTOR = 0x100,
        NOT_IMPLEMENTED_CAST_RAY_BUNDLE = 0x200
    };

    ZV_FORCE_INLINE explicit zvpShapeBase(zvcdShapeType::ShapeTypeEnum type = zvcdShapeType::INVALID) : zvcdShape(type)
    {
    }

    virtual bool isConvex() const { return false; }

    /// Box of the shape under localToWorld, grown by tolerance on every side.
    virtual void getAabb(const zvTransformf& localToWorld, zvReal tolerance, zvAabb& out) const;

    /// Closest hit below output.m_hitFraction; lowers it and writes the key path.
    virtual bool castRay(const zvpShapeRayCastInput& input, zvpShapeRayCastOutput& output) const;

    /// Every hit below collector.m_earlyOutHitFraction goes to the collector;
    /// cdBody is the body chain whose shape is this one.
    virtual void castRayWithCollector(const zvpShapeRayCastInput& input, const zvpCdBody& cdBody,
                                      zvpRayHitCollector& collector) const;

    /// Four rays at once; lanes with their sign bit set in mask are cast. Returns the mask of hits.
    virtual zvVector4fComparison castRayBundle(const zvpShapeRayBundleCastInput& input,
                                               zvpShapeRayBundleCastOutput& output, zvVector4fComparison mask) const;

    /// The core shape's vertex furthest along direction, its id in w (0x3F000000 | id).
    virtual void getSupportingVertex(const zvVector4f& direction, zvcdVertex& supportingVertexOut) const;

    virtual void convertVertexIdsToVertices(const zvpVertexId* ids, int numIds, zvcdVertex* verticesOut) const;

    virtual void getCentre(zvVector4f& centreOut) const;

    virtual int getNumCollisionSpheres() const;

    /// Writes the spheres into sphereBuffer (or answers spheres the shape holds); centre xyz, radius w.
    virtual const zvSphere* getCollisionSpheres(zvSphere* sphereBuffer) const;

    /// Returns a zvpConvexShape::WeldResult: 0 reject, 1 normal modified, 2 unmodified.
    virtual int weldContactPoint(zvpVertexId* featurePoints, zvUint8& numFeaturePoints, zvVector4f& contactPointWs,
                                 const zvTransformf* thisObjTransform, const zvpConvexShape* collidingShape,
                                 const zvTransformf* collidingTransform, zvVector4f& separatingNormalInOut) const;

    /// The bits of every default operation asked so far. Nothing in the kit reads it.
    static zvUint32 getNotImplementedFlags() { return s_notImplemented.load(std::memory_order_relaxed); }
    static void clearNotImplementedFlags() { s_notImplemented.store(0, std::memory_order_relaxed); }

protected:
    static void markNotImplemented(NotImplementedBits bit)
    {
        s_notImplemented.fetch_or(zvUint32(bit), std::memory_order_relaxed);
    }

private:
    static std::atomic<zvUint32> s_notImplemented;
};
static_assert(sizeof(zvpShapeBase) == 16);

/*
 * Answers ray casts, box queries and box casts against the placed instances, and builds the placed
 * leaf shape for a key. A query walks m_tree, whose leaves name instances; its processLeaf drops
 * disabled instances, takes the ray or box into the instance's own space, asks the child shape
 * there and turns the child's keys into compound keys. Normals travel back through
 * normalToCompound. The nearest-hit cast shares one output between all leaves: its fraction is
 * held at 1 between them, while the query keeps the fraction of the whole ray. The tree queries
 * find nothing before baking.
 */
#include <Rigidsim/Internal/Collide/StaticCompound/zvpStaticCompoundShape_Internals.h>

#include <Common/Base/Math/Aabb/zvAabbUtil.h>
#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Common/Base/System/Error/zvError.h>
#include <Geometry/Internal/Algorithms/TreeQueries/zvcdRay.h>
#include <Geometry/Internal/DataStructures/StaticTree/zvcdStaticAabbTree.h>
#include <Rigidsim/Collide/Filter/zvpRayShapeCollectionFilter.h>
#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Rigidsim/Collide/Shape/Convex/Capsule/zvpCapsuleShape.h>
#include <Rigidsim/Collide/Shape/Convex/ConvexTransform/zvpConvexTransformShape.h>
#include <Rigidsim/Collide/Shape/Convex/ConvexVertices/zvpConvexVerticesShape.h>
#include <Rigidsim/Collide/Shape/Convex/Cylinder/zvpCylinderShape.h>
#include <Rigidsim/Collide/Shape/Convex/Sphere/zvpSphereShape.h>
#include <Rigidsim/Collide/Shape/Convex/Triangle/zvpTriangleShape.h>
#include <Rigidsim/Collide/Shape/Misc/ConvexTranslate/zvpConvexTranslateShape.h>
#include <Rigidsim/Collide/Shape/Query/zvpClosestRayHitCollector.h>
#include <Rigidsim/Collide/Shape/Query/zvpWorldRayCastOutput.h>

#include <cmath>
#include <cstring>

using namespace zvpStaticCompoundShape_Internals;

// A placed convex child is a wrapper at the buffer's start over a copy of the child behind it.
template <typename... CHILD> constexpr bool fitsBehindTheWrapper()
{
    // Each child type is added to the wrapper separately, because only one placed child occupies
    // the buffer at a time. sizeof covers just the object itself, so placeChild still checks
    // getObjectSize when it runs.
    return ((sizeof(zvpConvexTransformShape) + sizeof(CHILD) <= zvpShapeBufferStorage::BUFFER_SIZE) && ...);
}
// This list has to match the types placeChild accepts as wrappable; a type added only there would
// lose the compile-time check.
static_assert(fitsBehindTheWrapper<zvpSphereShape, zvpCylinderShape, zvpBoxShape, zvpCapsuleShape,
                                   zvpConvexVerticesShape, zvpConvexTranslateShape, zvpConvexTransformShape>(),
              "every convex child fits the shape buffer behind the wrapper");

namespace
{
    constexpr zvUint32 ID_NO_BOUNDING_VOLUME = 0x6C407E42;

    /// The children the box queries descend into with a tree of their own; the others are walked key by key.
    bool isQueryableTree(int type)
    {
        // The leaf code casts a shape of these types to zvpBvTreeShape with no further test, so
        // only classes derived from it may be listed.
        return type == zvcdShapeType::TRI_SAMPLED_HEIGHT_FIELD_BV_TREE || type == zvcdShapeType::TAZU ||
               type == zvcdShapeType::STATIC_COMPOUND || type == zvcdShapeType::BV_COMPRESSED_MESH ||
               type == zvcdShapeType::BV_TREE;
    }

    /// The box cast descends into fewer of them.
    bool isCastableTree(int type)
    {
        // For a height field the box cast therefore takes the key-by-key walk, which reports every
        // enabled key without testing it against the moving box.
        return isQueryableTree(type) && type != zvcdShapeType::TRI_SAMPLED_HEIGHT_FIELD_BV_TREE;
    }

    /// Warns once per process that a container child is walked key by key, then walks it.
    const zvpShapeContainer* containerWithoutBoundingVolume(const zvpShape* shape)
    {
        // With a handler, the id is switched off after the first warning and isEnabled keeps later
        // calls quiet. Without one there is nowhere to store that state, so the warning is issued
        // on each call.
        zvError* handler = zvError::getInstancePtr();
        if (handler == ZV_NULL || handler->isEnabled(int(ID_NO_BOUNDING_VOLUME)))
        {
            ZV_WARN(ID_NO_BOUNDING_VOLUME,
                    "Found a child shape container without a bounding volume. This can be slow.");
            if (handler != ZV_NULL)
                handler->setEnabled(int(ID_NO_BOUNDING_VOLUME), false);
        }
        // A null container is passed on as null; the callers test the result in their if condition
        // and then report nothing for the instance.
        const zvpShapeContainer* container = shape->getContainer();
        ZV_ASSERT(0x495EEE9E, container, "container");
        return container;
    }

    /// The instance a leaf names, with its flags; null for a disabled instance or one outside the array.
    const Instance* leafInstance(const Shape& owner, zvUint32 leafData, int& flagsOut)
    {
        // Comparing as unsigned covers both ends of the range: leaf data 0xFFFFFFFF would be -1 as
        // an int and pass a plain upper-bound test.
        const bool inside = leafData < zvUint32(owner.getInstances().getSize());
        ZV_ASSERT(0x5153E7EA, inside, "instanceId >= 0 && instanceId < m_owner->getInstances().getSize()");
        if (!inside)
            return ZV_NULL;
        const Instance& instance = owner.getInstances()[int(leafData)];
        flagsOut = instance.getFlags();
        // A disabled instance gives null although flagsOut is already filled in. For an id outside
        // the array flagsOut is not written, which is why the callers start it at 0.
        return (flagsOut & Instance::FLAG_IS_DISABLED) ? ZV_NULL : &instance;
    }

    /// The instance's rotation and translation, without its scale.
    void rigidPartOf(const Instance& instance, zvTransformf& out)
    {
        // The w lane of the stored translation holds flags, child size and disabled bits, not a
        // coordinate. It is cleared here so that those bits cannot enter the transform arithmetic.
        zvVector4f t;
        t.setXYZ_0(instance.m_transform.getTranslation());
        out.set(instance.m_transform.getRotation(), t);
    }

    /// 1 / scale per lane; a zero lane keeps its sign on a large finite value, so that boxes stay ordered.
    void reciprocalScale(const Instance& instance, zvVector4f& out)
    {
        // A scale of (2, -0.5, 0) gives (0.5, -2, 1.8446726e19). An infinite reciprocal would turn
        // a box face at coordinate 0 into NaN, since 0 times infinity is NaN, and the minimum and
        // maximum taken afterwards would be meaningless.
        const zvVector4f& s = instance.m_transform.getScale();
        zvReal r[3];
        for (int i = 0; i < 3; ++i)
        {
            const zvReal v = s.getComponent(i);
            r[i] = v != 0.0f ? 1.0f / v : std::copysign(1.8446726e19f, v);
        }
        out.set(r[0], r[1], r[2], 0.0f);
    }

    void scaleBox(const zvVector4f& r, zvAabb& box)
    {
        // A negative factor swaps the two faces of an axis, so minimum and maximum are taken again
        // after the multiplication. An x range of 1 to 3 with factor -2 gives -2 and -6, stored as
        // -6 to -2.
        zvVector4f a, b;
        a.setMul(box.m_min, r);
        b.setMul(box.m_max, r);
        box.m_min.setMin(a, b);
        box.m_max.setMax(a, b);
    }

    /// A box of the compound's space in the instance's space.
    void toInstanceSpace(const Instance& instance, int flags, const zvAabb& box, zvAabb& out)
    {
        if (!(flags & Instance::FLAG_HAS_TRANSFORM))
        {
            out = box;
            return;
        }
        // The instance places a point by scaling, rotating and then translating it, so the way
        // back undoes the rigid part first and divides by the scale last. The rotated box is boxed
        // again along the instance's axes, so it may be larger than the original but still
        // contains it.
        zvTransformf rigid, inverse;
        rigidPartOf(instance, rigid);
        inverse.setInverse(rigid);
        zvAabbUtil::transformAabb(inverse, box, out);
        if (flags & Instance::FLAG_HAS_SCALE)
        {
            zvVector4f r;
            reciprocalScale(instance, r);
            scaleBox(r, out);
        }
    }

    /// n / scale, normalised (zero stays zero), rotated by the instance's rotation.
    void normalToCompound(const Instance& instance, int flags, zvVector4f& n)
    {
        // Normals divide by the scale where points multiply, otherwise they would no longer be
        // perpendicular to the stretched surface. With scale (2, 1, 1) the direction (1, 1, 0)
        // becomes (0.5, 1, 0), about (0.447, 0.894, 0) once normalised. The rotation has to come
        // after this, because the scale acts along the instance's own axes.
        if (flags & Instance::FLAG_HAS_SCALE)
        {
            zvVector4f s;
            s.setXYZ_0(instance.m_transform.getScale());
            zvReal c[3];
            // A flat axis contributes 0 instead of a division by zero.
            for (int i = 0; i < 3; ++i)
                c[i] = s.getComponent(i) != 0.0f ? n.getComponent(i) / s.getComponent(i) : 0.0f;
            n.set(c[0], c[1], c[2], 0.0f);
            n.normalize<3>();
        }
        zvVector4f r;
        r.setRotatedDirQuaternion(instance.m_transform.getRotation(), n);
        // Only x, y and z are rotated; the w lane that n holds at this point is kept.
        n.setXYZ_W(r, n);
    }

    /// Calls visit(key) with every enabled key of a child walked key by key, composed, until visit answers false.
    template <typename VISIT>
    void forEachEnabledKey(const Shape& owner, int instanceId, const Instance& instance, int flags,
                           const zvpShapeContainer& container, VISIT&& visit)
    {
        for (zvpShapeKey k = container.getFirstKey(); k != ZV_INVALID_SHAPE_KEY; k = container.getNextKey(k))
        {
            // The instance id goes above the child bits: with 5 child bits, instance 3 and child
            // key 7 give 3 << 5 | 7 = 103. A disabled key is skipped without calling visit, so
            // visit cannot end the walk on it.
            const zvpShapeKey key = owner.composeShapeKey(instanceId, k);
            if (owner.isInstanceKeyEnabled(key, instance, flags, k & owner.m_childShapeKeyMask) && !visit(key))
                return;
        }
    }

    /// Appends the child's keys, composed and with disabled ones left out.
    void appendComposed(const Shape& owner, int instanceId, const Instance& instance, int flags,
                        const zvpShapeKey* childKeys, int numChildKeys, zvpShapeKey* out, int& numOut)
    {
        // out may be the same array as childKeys, as in the limited query. That works because
        // numOut starts at 0 there and never passes i, so a slot is read before it can be
        // overwritten. Keys a, b, c with b disabled end up as a, c and numOut 2.
        for (int i = 0; i < numChildKeys; ++i)
        {
            const zvpShapeKey key = owner.composeShapeKey(instanceId, childKeys[i]);
            if (owner.isInstanceKeyEnabled(key, instance, flags, childKeys[i] & owner.m_childShapeKeyMask))
                out[numOut++] = key;
        }
    }
} // namespace

// getChildShape

const zvpShape* zvpStaticCompoundShape_Internals::placeChild(const Shape& owner, zvpShapeKey key,
                                                             zvpShapeBufferStorage& buffer)
{
    int instanceId = 0;
    zvpShapeKey childKey = 0;
    owner.decomposeShapeKey(key, instanceId, childKey);
    // A key that names no instance gives null here, before the array is touched.
    if (instanceId < 0 || instanceId >= owner.getInstances().getSize())
        return ZV_NULL;
    const Instance& instance = owner.getInstances()[instanceId];
    const int flags = instance.getFlags();
    const zvpShape* child = instance.m_shape;
    // A leaf instance is its own child, so the child part of its key is ignored. Any other
    // instance asks its container, which may build the child inside the same buffer that the
    // placed result needs; the steps below have to allow for that.
    if (!(flags & Instance::FLAG_IS_LEAF))
    {
        const zvpShapeContainer* container = child->getContainer();
        ZV_ASSERT(0x45001DD5, container, "container");
        child = container != ZV_NULL ? container->getChildShape(childKey, buffer) : ZV_NULL;
    }
    ZV_ASSERT(0x2DD6D65E, child, "childShape");
    // Without a transform the child is already in place and is returned as it is, so the result
    // may be a stored shape as well as one in the buffer.
    if (child == ZV_NULL || !(flags & Instance::FLAG_HAS_TRANSFORM))
        return child;

    const zvQsTransformf& T = instance.m_transform;
    // A child that lies inside the buffer is a temporary made for this call and may be changed;
    // one outside it belongs to someone else and may only be read or copied.
    const zvUint8* bufferStart = buffer.m_data;
    const auto inBuffer = [bufferStart](const void* p)
    {
        const zvUint8* b = static_cast<const zvUint8*>(p);
        return b >= bufferStart && b < bufferStart + zvpShapeBufferStorage::BUFFER_SIZE;
    };
    const int type = child->getType();
    if (type == zvcdShapeType::TRIANGLE)
    {
        zvpTriangleShape* triangle;
        if (inBuffer(child))
        {
            // The const is cast away only because the triangle lies in the caller's buffer, so
            // moving its vertices affects this call alone.
            triangle = static_cast<zvpTriangleShape*>(const_cast<zvpShape*>(child));
        }
        else
        {
            // Moving a stored triangle would move it for every later query: move a copy in the buffer.
            ZV_ASSERT(0x54989314, false, "Transformation of non-temporary triangles is unsupported");
            std::memcpy(buffer.m_data, static_cast<const void*>(child), sizeof(zvpTriangleShape));
            triangle = reinterpret_cast<zvpTriangleShape*>(buffer.m_data);
        }
        for (int i = 0; i < 3; ++i)
        {
            zvVector4f v;
            v.setTransformedPosQs(T, triangle->getVertex(i));
            // The w lane of the vertex is carried over from before the move, so whatever the
            // triangle keeps there survives the transform.
            v.setXYZ_W(v, triangle->getVertex(i));
            triangle->setVertex(i, v);
        }
        return triangle;
    }
    // These are the types checked at compile time to fit behind the wrapper. The list also decides
    // which shapes the code below may treat as zvpConvexShape.
    const bool wrappable = type == zvcdShapeType::SPHERE || type == zvcdShapeType::CYLINDER ||
                           type == zvcdShapeType::BOX || type == zvcdShapeType::CAPSULE ||
                           type == zvcdShapeType::CONVEX_VERTICES || type == zvcdShapeType::CONVEX_TRANSLATE ||
                           type == zvcdShapeType::CONVEX_TRANSFORM;
    if (!wrappable)
    {
        // Returned unplaced, it would collide where the instance is not.
        ZV_ERROR(0x5E986A2D, "Unhandled child shape");
        return ZV_NULL;
    }

    // The buffer is about to be overwritten: a child built in it (and an inner shape behind it) is read from
    // a copy of the whole buffer.
    alignas(16) zvpShapeBufferStorage saved;
    // The wrapper and the copied child are written over the buffer from its start, which would
    // destroy a child built there before it had been read.
    const bool childInBuffer = inBuffer(child);
    if (childInBuffer)
        std::memcpy(saved.m_data, buffer.m_data, sizeof(saved.m_data));
    // Maps a pointer into the buffer to the same offset in the saved copy, so an object at offset
    // 64 is read from saved.m_data + 64. Pointers stored inside the saved objects still hold
    // buffer addresses, so each pointer read from them has to pass through here as well.
    const auto moved = [&](const zvpConvexShape* s)
    {
        return inBuffer(s) ? reinterpret_cast<const zvpConvexShape*>(
                                 saved.m_data + (reinterpret_cast<const zvUint8*>(s) - bufferStart))
                           : s;
    };
    const zvpConvexShape* convex = moved(static_cast<const zvpConvexShape*>(child));

    // Clearing the w lanes keeps the packed flags and disabled bits out of the new wrapper's
    // transform.
    zvVector4f translation, scale;
    translation.setXYZ_0(T.getTranslation());
    scale.setXYZ_0(T.getScale());
    zvQuaternionf rotation = T.getRotation();
    const zvpConvexShape* inner = convex;
    // A child that is itself a wrapper is folded into the new one: its transform is combined with
    // the instance's and only its inner shape is copied. Copying the wrapper alone would leave its
    // child pointer aimed at memory that is about to be overwritten.
    if (type == zvcdShapeType::CONVEX_TRANSLATE || type == zvcdShapeType::CONVEX_TRANSFORM)
    {
        const zvpConvexTransformShapeBase* wrapper = static_cast<const zvpConvexTransformShapeBase*>(convex);
        zvVector4f t;
        zvVector4f s = zvVector4f::getConstant<ZV_QUADREAL_1>();
        zvQuaternionf r;
        r.setIdentity();
        if (type == zvcdShapeType::CONVEX_TRANSLATE)
        {
            t = static_cast<const zvpConvexTranslateShape*>(convex)->getTranslation();
        }
        else
        {
            const zvQsTransformf& q = static_cast<const zvpConvexTransformShape*>(convex)->getQsTransform();
            t = q.getTranslation();
            s = q.getScale();
            r = q.getRotation();
        }
        // Only the child's pointer is read from the wrapper; it may point into the saved buffer too.
        inner = moved(wrapper->getChildShape());
        // The inner offset is a point in the instance's space, so it is scaled, rotated and
        // translated by the instance. With scale 2, no rotation and translation (10, 0, 0), an
        // inner offset of (1, 0, 0) ends at (12, 0, 0).
        zvVector4f placed;
        placed.setTransformedPosQs(T, t);
        translation.setXYZ_0(placed);
        if (type == zvcdShapeType::CONVEX_TRANSFORM)
        {
            rotation.setMul(T.getRotation(), r);
            zvVector4f combined;
            combined.setMul(s, T.getScale());
            scale.setXYZ_0(combined);
        }
    }
    // The size is asked of the object because a shape may report one other than the sizeof used in
    // the compile-time check. A missing inner shape counts as size 0 and, like one that is too
    // large, gives null with the buffer still unchanged.
    const int size = inner != ZV_NULL ? inner->getObjectSize() : 0;
    const bool fits = size > 0 && int(sizeof(zvpConvexTransformShape)) + size <= zvpShapeBufferStorage::BUFFER_SIZE;
    ZV_ASSERT(
        0x24B3EB93, fits,
        "( convexShapeSize > 0 ) && ( sizeof(zvpConvexTransformShape) + convexShapeSize <= ZV_SHAPE_BUFFER_SIZE )");
    if (!fits)
        return ZV_NULL;
    // The source is either a stored shape or lies in the saved copy, so it cannot overlap this
    // destination.
    zvUint8* copy = buffer.m_data + sizeof(zvpConvexTransformShape);
    std::memcpy(copy, static_cast<const void*>(inner), size_t((size + 15) & ~15));
    zvQsTransformf combined;
    combined.set(translation, rotation, scale);
    // The wrapper takes no reference on the copy, which lives in the same buffer and has no owner
    // of its own. The result is valid only until the buffer is reused or goes away.
    return new (buffer.m_data) zvpConvexTransformShape(reinterpret_cast<const zvpConvexShape*>(copy), combined,
                                                       zvpShapeContainer::REFERENCE_POLICY_IGNORE);
}

// Shape queries

void zvpStaticCompoundShape::getAabb(const zvTransformf& localToWorld, zvReal tolerance, zvAabb& out) const
{
    ZV_TIMER_BEGIN("TtSCS::getAabb");
    // The box comes from the tree's domain in one step, without visiting the instances. The turned
    // domain is boxed again, so the result can be larger than the tightest box around them.
    zvAabbUtil::transformAabb(localToWorld, m_tree.m_domain, out);
    zvVector4f t;
    t.setAll(tolerance);
    out.m_min.sub(t);
    out.m_max.add(t);
    ZV_TIMER_END();
}

zvReal zvpStaticCompoundShape::getMaximumProjection(const zvVector4f& direction) const
{
    // Flags are not looked at, so disabled instances count too and the result is an upper bound
    // for the enabled ones. With no instances it stays at -ZV_REAL_MAX.
    zvReal best = -ZV_REAL_MAX;
    for (const Instance& instance : m_instances)
    {
        const zvReal p = getInstanceMaximumProjection(instance.m_shape, instance.m_transform, direction);
        best = p > best ? p : best;
    }
    return best;
}

int zvpStaticCompoundShape::calcSizeForSpu(const CalcSizeForSpuInput& input, int) const
{
    for (int i = 0; i < m_instances.getSize(); ++i)
    {
        // Each child is asked with a fixed limit of 256 bytes, whatever space the caller reports.
        // When one answers -1 the loop ends at once, and the instances before it keep the sizes
        // just stored.
        const int size = m_instances[i].m_shape->calcSizeForSpu(input, 256);
        if (size == -1)
        {
            ZV_WARN(0xDBC05911, "zvpStaticCompoundShape instance " << i << " cannot be processed on SPU.");
            return -1;
        }
        // The stored size is part of the instance's packed word, which queries only read.
        const_cast<Instance&>(m_instances[i]).setStoredShapeSize(size);
    }
    return int(sizeof(*this));
}

void RayCastQuery::setEnd(zvReal f)
{
    // The end is computed from the whole ray each time, not from the last shortened one, so
    // fractions are not compounded. For a ray from x = 0 to 8, setEnd(0.25) puts the end at 2, and
    // a later setEnd(0.125) puts it at 1.
    zvVector4f d;
    d.setSub(m_to, m_from);
    m_input.m_to.setAddMul(m_from, d, zvSimdReal(f));
}

bool zvpStaticCompoundShape::castRay(const zvpShapeRayCastInput& input, zvpShapeRayCastOutput& output) const
{
    ZV_TIMER_BEGIN("TtSCS::castRay");
    RayCastQuery query(*this, input, &output, ZV_NULL, ZV_NULL);
    // The caller's limit has to be read before the output's fraction is set to 1. From then on the
    // output speaks of the shortened ray that the children receive, for which 1 is its end.
    const zvReal limit = output.m_hitFraction;
    query.m_hitFraction = limit;
    query.setEnd(limit);
    output.m_hitFraction = 1.0f;
    if (isBaked())
    {
        zvcdRay ray;
        ray.setEndPoints(input.m_from, input.m_to, zvSimdReal(limit));
        zvcdStaticAabbTree::castRay(m_tree, ray, &query);
    }
    // The output gets back a fraction of the whole ray: that of the nearest hit, or the caller's
    // unchanged limit when nothing was hit.
    output.m_hitFraction = query.m_hitFraction;
    bool hit = false;
    if (query.m_hitInstanceId >= 0)
    {
        ZV_ASSERT(0x01446B3E, output.m_shapeKeys[0] != ZV_INVALID_SHAPE_KEY,
                  "m_closestHit->m_shapeKeys[0] != ZV_INVALID_SHAPE_KEY");
        // During the walk the normal stays in the space of the hit instance. It is converted once
        // here, for the final hit only, instead of for each nearer hit found on the way.
        const Instance& instance = m_instances[query.m_hitInstanceId];
        const int flags = instance.getFlags();
        if (flags & Instance::FLAG_HAS_TRANSFORM)
            normalToCompound(instance, flags, output.m_normal);
        hit = true;
    }
    ZV_TIMER_END();
    return hit;
}

void zvpStaticCompoundShape::castRayWithCollector(const zvpShapeRayCastInput& input, const zvpCdBody& cdBody,
                                                  zvpRayHitCollector& collector) const
{
    ZV_TIMER_BEGIN("TtSCS::castRayWithCollector");
    if (isBaked())
    {
        // The whole ray is used and no output is passed; the collector being set is what makes
        // processLeaf hand the hits on instead of keeping the nearest.
        RayCastQuery query(*this, input, ZV_NULL, &cdBody, &collector);
        zvcdRay ray;
        ray.setEndPoints(input.m_from, input.m_to);
        zvcdStaticAabbTree::castRay(m_tree, ray, &query);
    }
    ZV_TIMER_END();
}

bool RayCastQuery::processLeaf(zvUint32 leafData, const zvcdTreeNodeView&, zvSimdReal& fraction)
{
    ZV_TIMER_BEGIN("TtRayCastQuery::processLeaf");
    int flags = 0;
    const Instance* instance = leafInstance(*m_owner, leafData, flags);
    bool hit = false;
    // The copy takes the ray as it stands now, with its end already pulled in to the nearest hit
    // so far, together with the filter settings of the input.
    zvpShapeRayCastInput local = m_input;
    bool castable = instance != ZV_NULL;
    if (castable && (flags & Instance::FLAG_HAS_TRANSFORM))
    {
        // Both end points are mapped, not an origin and a length, so a fraction along the ray
        // means the same in either space. With scale 2 a ray from x = 0 to 8 becomes 0 to 4, and a
        // hit at local x = 1 has fraction 0.25, which is x = 2 outside.
        zvTransformf rigid;
        rigidPartOf(*instance, rigid);
        local.m_from.setTransformedInversePos(rigid, m_input.m_from);
        local.m_to.setTransformedInversePos(rigid, m_input.m_to);
        if (flags & Instance::FLAG_HAS_SCALE)
        {
            zvVector4f r;
            r.setReciprocal<ZV_ACCURACY_FAST, ZV_DIV_UNCHECKED>(instance->m_transform.getScale());
            // A flat axis would cast with infinite or NaN points: such an instance cannot be hit.
            castable = r.isFinite<3>();
            ZV_ASSERT(0x4573DAA9, castable, "Flattened shapes are not supported for ray casting.");
            local.m_from.mul(r);
            local.m_to.mul(r);
        }
    }
    if (!castable)
    {
        ZV_TIMER_END();
        return false;
    }
    const int instanceId = int(leafData);
    const zvpShape* shape = instance->m_shape;
    const int bits = m_owner->getNumBitsForChildShapeKey();

    if (m_collector != ZV_NULL)
    {
        // Hits go straight to the caller's collector, so the wrapper itself has to convert normals
        // whenever the instance has a transform. The child body gets the caller's body as parent,
        // which addRayHit relies on to find its level. Returning false with the fraction untouched
        // leaves the tree walk at full length.
        zvpStaticCompoundShape_RayHitCollectorWrapper wrapper(
            *this, instanceId, *instance, flags, (flags & Instance::FLAG_HAS_TRANSFORM) != 0, *m_collector);
        wrapper.m_childBody = zvpCdBody(m_body);
        wrapper.m_childBody.setShape(shape, 0);
        shape->castRayWithCollector(local, wrapper.m_childBody, wrapper);
        ZV_TIMER_END();
        return false;
    }

    zvpShapeRayCastOutput& output = *m_closestHit;
    // A plain castRay answers with the child's nearest hit only and knows nothing of this
    // compound's filter or disabled keys. A rejected nearest hit would then hide an accepted one
    // behind it, so in these cases the hits are tested one by one through the wrapper.
    const bool hasDisabledKeys =
        (flags & (Instance::FLAG_HAS_DISABLED_SMALL_KEYS | Instance::FLAG_HAS_DISABLED_LARGE_KEYS)) != 0;
    if (m_input.m_rayShapeCollectionFilter != ZV_NULL || hasDisabledKeys)
    {
        zvpClosestRayHitCollector closest;
        // Normals are not converted here, since castRay does that once for the final hit. The root
        // body has an identity transform, so the normal arrives in the instance's own space.
        zvpStaticCompoundShape_RayHitCollectorWrapper wrapper(*this, instanceId, *instance, flags, false, closest);
        const zvTransformf& identity = zvTransformf::getIdentity();
        zvpCdBody root(m_owner, &identity);
        wrapper.m_childBody = zvpCdBody(&root);
        wrapper.m_childBody.setShape(shape, 0);
        shape->castRayWithCollector(local, wrapper.m_childBody, wrapper);
        if (closest.hasHit())
        {
            const zvpWorldRayCastOutput& best = closest.getHit();
            const int at = output.m_shapeKeyIndex;
            if (at == 0)
            {
                // At the top level there are no outer keys to preserve, so the whole record is
                // replaced.
                static_cast<zvpShapeRayCastOutput&>(output) = best;
            }
            else
            {
                output.m_normal = best.m_normal;
                output.m_hitFraction = best.m_hitFraction;
                output.m_extraInfo = best.m_extraInfo;
                // The collector's path starts at this shape's level: append it, terminator included, at the
                // output's, and leave the index where it was.
                for (int k = 0; k < zvpShapeRayCastOutput::MAX_HIERARCHY_DEPTH; ++k)
                {
                    output.setKey(best.m_shapeKeys[k]);
                    if (best.m_shapeKeys[k] == ZV_INVALID_SHAPE_KEY)
                        break;
                    output.changeLevel(1);
                }
                output.m_shapeKeyIndex = at;
            }
            hit = true;
        }
    }
    else if (shape->castRay(local, output))
    {
        // The child leaves its own key in the slot at the current level, and it is read before
        // being replaced by the compound's. The unsigned comparison also rejects a negative index.
        const int at = output.m_shapeKeyIndex;
        zvpShapeKey childKey = unsigned(at) < unsigned(zvpShapeRayCastOutput::MAX_HIERARCHY_DEPTH)
                                   ? output.m_shapeKeys[at]
                                   : ZV_INVALID_SHAPE_KEY;
        const int type = shape->getType();
        // These wrappers are single leaves to the compound, whose key has child part 0, so a key
        // they leave in the slot is discarded. This affects just the check below; the leaf branch
        // does not use childKey.
        if ((flags & Instance::FLAG_IS_LEAF) &&
            (type == zvcdShapeType::CONVEX_TRANSLATE || type == zvcdShapeType::CONVEX_TRANSFORM))
            childKey = ZV_INVALID_SHAPE_KEY;
        ZV_ASSERT(0x19A2B3DA, ((flags & Instance::FLAG_IS_LEAF) != 0) ^ (childKey != ZV_INVALID_SHAPE_KEY),
                  "(flags & zvpStaticCompoundShape::Instance::FLAG_IS_LEAF) ^ (childKey != ZV_INVALID_SHAPE_KEY)");
        if (flags & Instance::FLAG_IS_LEAF)
        {
            // The key path ends at a leaf, so the next slot is set to the terminator; otherwise a
            // key from an earlier, farther hit or from the wrapper could remain there.
            output.setKey(zvpShapeKey(instanceId) << bits);
            if (at + 1 < zvpShapeRayCastOutput::MAX_HIERARCHY_DEPTH)
                output.m_shapeKeys[at + 1] = ZV_INVALID_SHAPE_KEY;
        }
        else
        {
            // Only this level's key is replaced. Keys the child wrote for deeper levels stay
            // behind it in the path.
            output.setKey(m_owner->composeShapeKey(instanceId, childKey & m_owner->m_childShapeKeyMask));
        }
        hit = true;
    }
    if (hit)
    {
        // The child's fraction is of the shortened ray; the walk's is of the whole one.
        const zvReal h = fraction.getReal() * output.m_hitFraction;
        ZV_ASSERT(0x7937ABC2, h <= m_hitFraction, "hitFraction.getReal() <= m_hitFraction");
        // The walk's fraction and the end of m_input are shortened together; if they drifted
        // apart, the next child's fraction would be multiplied by the wrong length. The output
        // goes back to 1 to match the new, shorter ray.
        m_hitFraction = h;
        fraction = zvSimdReal(h);
        setEnd(h);
        output.m_hitFraction = 1.0f;
        m_hitInstanceId = instanceId;
    }
    ZV_TIMER_END();
    return hit;
}

void zvpStaticCompoundShape_RayHitCollectorWrapper::addRayHit(const zvpCdBody& cdBody,
                                                              const zvpShapeRayCastCollectorOutput& hit)
{
    const zvpStaticCompoundShape& owner = *m_query->m_owner;
    // The level below the instance: the instance's own body for a leaf, else the body whose parent it is.
    const zvpCdBody* found = &cdBody;
    // Nested shapes add bodies below the instance, so the body passed in may be several levels
    // down. The climb stops at the one directly under m_childBody, because its key is the child
    // key that belongs to this compound.
    while (found != &m_childBody && found->getParent() != &m_childBody)
    {
        if (found->getParent() == ZV_NULL)
        {
            ZV_ERROR(0x068A784A, "Parent zvpCdBody not found");
            break;
        }
        found = found->getParent();
    }
    const zvpShapeKey childKey =
        found == &m_childBody || found->getShapeKey() == ZV_INVALID_SHAPE_KEY ? 0 : found->getShapeKey();
    const zvpShapeKey key = owner.composeShapeKey(m_instanceId, childKey & owner.m_childShapeKeyMask);
    // The collector sees the leaf directly under the caller's body, with the compound's key. The chain lives
    // on the stacks of the casts below this one, which built it for us to pass on.
    zvpCdBody& level = const_cast<zvpCdBody&>(*found);
    // Linking the level to the caller's body takes the wrapper's helper body out of the chain. For
    // instance 3, child key 7 and 5 child bits the collector then sees key 103 directly under the
    // compound, while any deeper levels keep their own keys.
    const zvpCdBody* callerBody = m_childBody.getParent();
    const void* motion = m_childBody.m_motion;
    level.m_shape = found->getShape();
    level.m_shapeKey = key;
    level.m_motion = motion;
    level.m_parent = callerBody;

    const zvpShapeRayCastInput& input = m_query->m_input;
    // The filter is asked with the composed key and the compound as container, the pair under
    // which the caller knows this leaf.
    if (input.m_rayShapeCollectionFilter != ZV_NULL &&
        !input.m_rayShapeCollectionFilter->isCollisionEnabled(input, owner, key))
        return;
    if (m_hasDisabledKeys &&
        !owner.isInstanceKeyEnabled(key, *m_instance, m_flags, childKey & owner.m_childShapeKeyMask))
        return;
    zvpShapeRayCastCollectorOutput fixed = hit;
    if (m_fixNormal)
    {
        // The normal arrives turned by the body's motion. That rotation is undone to reach the
        // instance's space, the instance's scale and rotation are applied, and the motion's
        // rotation is put back. Applying the instance's part directly would use the wrong axes
        // whenever the compound itself is rotated.
        const zvTransformf& motionTransform = cdBody.getTransform();
        zvVector4f n;
        n.setRotatedInverseDir(motionTransform.getRotation(), hit.m_normal);
        normalToCompound(*m_instance, m_flags, n);
        fixed.m_normal.setRotatedDir(motionTransform.getRotation(), n);
    }
    m_collector->addRayHit(cdBody, fixed);
}

// Box queries

void zvpStaticCompoundShape::queryAabb(const zvAabb& aabb, zvArray<zvpShapeKey>& hits) const
{
    ZV_TIMER_BEGIN("TtSCS::queryAabb");
    if (isBaked())
    {
        UnlimitedAabbQuery query(*this, aabb, hits);
        zvcdStaticAabbTree::queryAabb(m_tree, aabb, &query);
    }
    ZV_TIMER_END();
}

bool UnlimitedAabbQuery::processLeaf(zvUint32 leafData, const zvcdTreeNodeView&)
{
    ZV_TIMER_BEGIN("TtUnlimitedAabbQuery::processLeaf");
    int flags = 0;
    const Instance* instance = leafInstance(*m_owner, leafData, flags);
    if (instance != ZV_NULL)
    {
        const int id = int(leafData);
        const zvpShape* shape = instance->m_shape;
        if (flags & Instance::FLAG_IS_LEAF)
        {
            // The overlap found by the tree is enough for a leaf; its exact shape is not tested
            // against the box.
            m_keys->pushBack(zvpShapeKey(id) << m_owner->getNumBitsForChildShapeKey());
        }
        else if (isQueryableTree(shape->getType()))
        {
            zvAabb local;
            toInstanceSpace(*instance, flags, m_aabb, local);
            zvArray<zvpShapeKey> childKeys;
            static_cast<const zvpBvTreeShape*>(shape)->queryAabb(local, childKeys);
            // Room is made for all the child's keys and then cut back to those kept. With 3 keys
            // already present, 5 from the child and 1 of them disabled, the array grows to 8 and
            // ends at 7. If no room can be had, this instance adds nothing.
            const int first = m_keys->getSize();
            zvpShapeKey* out = m_keys->expandBy(childKeys.getSize());
            if (out != ZV_NULL)
            {
                int n = 0;
                appendComposed(*m_owner, id, *instance, flags, childKeys.begin(), childKeys.getSize(), out, n);
                m_keys->setSize(first + n);
            }
        }
        else if (const zvpShapeContainer* container = containerWithoutBoundingVolume(shape))
        {
            // Without a tree there is nothing to test against the box, so every enabled key of the
            // child is appended.
            forEachEnabledKey(*m_owner, id, *instance, flags, *container,
                              [this](zvpShapeKey key)
                              {
                                  m_keys->pushBack(key);
                                  return true;
                              });
        }
    }
    ZV_TIMER_END();
    return true;
}

zvUint32 zvpStaticCompoundShape::queryAabbImpl(const zvAabb& aabb, zvpShapeKey* hits, int maxNumKeys) const
{
    ZV_TIMER_BEGIN("TtSCS::queryAabbImpl");
    // A zero or negative maximum becomes capacity 0, and then no walk is started. The leaf code
    // depends on this, as its key-by-key branch writes before it looks at the capacity.
    LimitedAabbQuery query(*this, aabb, hits, maxNumKeys > 0 ? maxNumKeys : 0);
    if (isBaked() && query.m_capacity > 0)
        zvcdStaticAabbTree::queryAabb(m_tree, aabb, &query);
    ZV_TIMER_END();
    return zvUint32(query.m_numKeys);
}

bool LimitedAabbQuery::processLeaf(zvUint32 leafData, const zvcdTreeNodeView&)
{
    ZV_TIMER_BEGIN("TtLimitedAabbQuery::processLeaf");
    int flags = 0;
    const Instance* instance = leafInstance(*m_owner, leafData, flags);
    if (instance != ZV_NULL)
    {
        const int id = int(leafData);
        const zvpShape* shape = instance->m_shape;
        if (flags & Instance::FLAG_IS_LEAF)
        {
            if (m_numKeys < m_capacity)
                m_keys[m_numKeys++] = zvpShapeKey(id) << m_owner->getNumBitsForChildShapeKey();
        }
        else if (isQueryableTree(shape->getType()))
        {
            zvAabb local;
            toInstanceSpace(*instance, flags, m_aabb, local);
            // The child writes directly behind the keys already found, into the caller's array, so
            // no temporary array is needed.
            zvpShapeKey* room = m_keys + m_numKeys;
            const int roomLeft = m_capacity - m_numKeys;
            int taken = int(static_cast<const zvpBvTreeShape*>(shape)->queryAabbImpl(local, room, roomLeft));
            // An answer above the room given is cut to that room, so that keys beyond the caller's
            // array are neither read nor counted.
            if (taken > roomLeft)
            {
                ZV_WARN(0xC87124A7, "Shape key query capacity exceeded. Skipping some keys.");
                taken = roomLeft;
            }
            // Composed in place; a disabled key leaves its slot to the next one kept.
            int kept = 0;
            appendComposed(*m_owner, id, *instance, flags, room, taken, room, kept);
            m_numKeys += kept;
        }
        else if (const zvpShapeContainer* container = containerWithoutBoundingVolume(shape))
        {
            // Writing first needs a free slot on entry. That holds because a walk starts only with
            // capacity above 0 and the function answers false once the array is full; the visitor
            // stops in the same way after filling the last slot.
            forEachEnabledKey(*m_owner, id, *instance, flags, *container,
                              [this](zvpShapeKey key)
                              {
                                  m_keys[m_numKeys++] = key;
                                  return m_numKeys < m_capacity;
                              });
        }
    }
    ZV_TIMER_END();
    return m_numKeys < m_capacity;
}

// Box casts

namespace
{
    void runAabbCast(const zvpStaticCompoundShape& shape, AabbCastQuery& query)
    {
        if (!shape.isBaked())
            return;
        // The moving box is cast as the ray of its centre plus constant half extents, so the
        // target has to be a position of the box's centre, not of a shape's origin.
        zvVector4f centre, half;
        query.m_aabb.getCenter(centre);
        query.m_aabb.getHalfExtents(half);
        zvcdRay ray;
        ray.setEndPoints(centre, query.m_targetCentre);
        zvcdStaticAabbTree::castAabb(shape.m_tree, ray, half, &query);
    }
} // namespace

void zvpStaticCompoundShape::castAabb(const zvAabb& from, const zvVector4f& to, zvpAabbCastCollector& collector) const
{
    ZV_TIMER_BEGIN("TtSCS::castAabb");
    AabbCastQuery query;
    query.m_aabb = from;
    query.m_targetCentre = to;
    // With no shape given, only the box and the target centre take part in the cast; the
    // translation and the identity transform just fill the remaining fields.
    query.m_targetTranslation = to;
    query.m_transformA.setIdentity();
    query.m_owner = this;
    query.m_shapeA = ZV_NULL;
    query.m_collector = &collector;
    query.m_tolerance = 0.0f;
    runAabbCast(*this, query);
    ZV_TIMER_END();
}

void zvpStaticCompoundShape::castAabbImpl(const zvpShape* shapeA, const zvTransformf& transformA, const zvVector4f& to,
                                          zvpAabbCastCollector& collector, zvReal tolerance) const
{
    ZV_TIMER_BEGIN("TtSCS::castAabb");
    AabbCastQuery query;
    shapeA->getAabb(transformA, tolerance, query.m_aabb);
    // The caller gives the target of the shape's origin, while the tree needs that of the box's
    // centre, so the same path is added to the centre. With the origin moving from x = 0 to 10 and
    // the box centred at x = 1, the target centre is x = 11.
    zvVector4f centre, path;
    query.m_aabb.getCenter(centre);
    path.setSub(to, transformA.getTranslation());
    query.m_targetCentre.setAdd(centre, path);
    query.m_targetTranslation = to;
    query.m_transformA = transformA;
    query.m_owner = this;
    query.m_shapeA = shapeA;
    query.m_collector = &collector;
    query.m_tolerance = tolerance;
    runAabbCast(*this, query);
    ZV_TIMER_END();
}

bool AabbCastQuery::processLeaf(zvUint32 leafData, const zvcdTreeNodeView&, zvSimdReal& fraction)
{
    ZV_TIMER_BEGIN("TtAabbCastQuery::processLeaf");
    int flags = 0;
    const Instance* instance = leafInstance(*m_owner, leafData, flags);
    if (instance != ZV_NULL)
    {
        const int id = int(leafData);
        const zvpShape* shape = instance->m_shape;
        if (flags & Instance::FLAG_IS_LEAF)
        {
            // The collector may lower its early-out fraction in addLeaf, so the fraction is read
            // back only after the call to let the walk skip what lies beyond it.
            m_collector->addLeaf(zvpShapeKey(id) << m_owner->getNumBitsForChildShapeKey());
            fraction = m_collector->m_earlyOutFraction.getComponent<0>();
        }
        else if (isCastableTree(shape->getType()))
        {
            zvTransformf rigid, toInstance;
            rigidPartOf(*instance, rigid);
            toInstance.setInverse(rigid);
            AabbCastCollectorWrapper wrapper(*m_owner, *m_collector, id, *instance, flags);
            const bool scaled = (flags & Instance::FLAG_HAS_SCALE) != 0;
            zvAabb local;
            zvVector4f target;
            bool cast = true;
            if (m_shapeA != ZV_NULL)
            {
                // Working from the shape itself keeps the box tight. A unit cube turned by 45
                // degrees has a box 1.41 wide, and turning that box back gives 2, while the cube
                // seen from an instance with the same rotation is 1 wide. A nested compound
                // therefore receives the shape, not a box; with a scale it cannot, because
                // zvTransformf holds only rotation and translation.
                zvTransformf localA;
                localA.setMul(toInstance, m_transformA);
                if (!scaled && shape->getType() == zvcdShapeType::STATIC_COMPOUND)
                {
                    zvVector4f localTo;
                    localTo.setTransformedPos(toInstance, m_targetTranslation);
                    static_cast<const zvpStaticCompoundShape*>(shape)->castAabbImpl(m_shapeA, localA, localTo, wrapper,
                                                                                    0.0f);
                    cast = false;
                }
                else
                {
                    m_shapeA->getAabb(localA, m_tolerance, local);
                }
            }
            else
            {
                zvAabbUtil::transformAabb(toInstance, m_aabb, local);
            }
            if (cast)
            {
                target.setTransformedPos(toInstance, m_targetCentre);
                if (scaled)
                {
                    // Box and target go through the same reciprocal scale, so that both are in the
                    // child's unscaled space. A mirrored axis swaps the box's faces, which
                    // scaleBox puts in order again.
                    zvVector4f r;
                    reciprocalScale(*instance, r);
                    scaleBox(r, local);
                    target.mul(r);
                }
                static_cast<const zvpBvTreeShape*>(shape)->castAabb(local, target, wrapper);
            }
        }
        else if (const zvpShapeContainer* container = containerWithoutBoundingVolume(shape))
        {
            // The visitor always answers true, so each enabled key is reported whatever the
            // collector's fraction; the fraction passed back still shortens the rest of the tree
            // walk.
            forEachEnabledKey(*m_owner, id, *instance, flags, *container,
                              [this, &fraction](zvpShapeKey key)
                              {
                                  m_collector->addLeaf(key);
                                  fraction = m_collector->m_earlyOutFraction.getComponent<0>();
                                  return true;
                              });
        }
    }
    ZV_TIMER_END();
    // True means that the leaf named an enabled instance, even if no key was reported for it.
    return instance != ZV_NULL;
}

void AabbCastQuery::AabbCastCollectorWrapper::addLeaf(zvpShapeKey childKey)
{
    if (m_flags & Instance::FLAG_IS_DISABLED)
        return;
    // The disabled state is looked up by the masked child part, while the collector gets the
    // composed key. In nested compounds each level adds its own part: inner instance 1 with child
    // key 3 and 2 child bits gives 7, and outer instance 2 with 5 child bits makes that 2 << 5 | 7
    // = 71.
    const zvpShapeKey child = childKey & m_compound->m_childShapeKeyMask;
    const zvpShapeKey key = m_compound->composeShapeKey(m_instanceId, childKey);
    if (!m_compound->isInstanceKeyEnabled(key, *m_instance, m_flags, child))
        return;
    m_collector->addLeaf(key);
    // The nested cast sees only this wrapper, so the outer collector's early-out fraction is
    // copied here after each leaf for it to read.
    m_earlyOutFraction = m_collector->m_earlyOutFraction;
}

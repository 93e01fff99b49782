/*
 * Turns a collision shape into a flat list of display geometries by walking the shape tree
 * recursively. Each step tries registered user callbacks first, then the simple convex types, then
 * wrappers that hold one child, and last the compound and mesh types, with a wire box as the
 * fallback. A transform accumulates on the way down, and an optional scale travels beside it,
 * where null means no scale. Primitives carry that transform on their display object, while the
 * hull and convex piece paths bake it into their vertices, so it must not be applied to those a
 * second time.
 */
#include <Rigidsim/Utilities/VisualDebugger/Viewer/zvpShapeDisplayBuilder.h>

#include <Common/Base/Container/LocalArray/zvLocalArray.h>
#include <Common/Base/Math/QsTransform/zvQsTransformf.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/Reflection/Registry/zvVtableClassRegistry.h>
#include <Common/Base/Reflection/zvClass.h>
#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/Types/Geometry/Sphere/zvSphere.h>
#include <Common/Base/Types/Geometry/StridedVertices/zvStridedVertices.h>
#include <Common/Internal/GeometryProcessing/zvGeometryProcessing.h>
#include <Common/Serialize/Util/zvBuiltinTypeRegistry.h>
#include <Common/Visualize/Shape/zvDisplayShapes.h>
#include <Common/Visualize/zvDebugDisplay.h>
#include <Rigidsim/Collide/Shape/Compound/Collection/ExtendedMeshShape/zvpExtendedMeshShape.h>
#include <Rigidsim/Collide/Shape/Compound/Collection/List/zvpListShape.h>
#include <Rigidsim/Collide/Shape/Compound/Collection/StorageExtendedMesh/zvpStorageExtendedMeshShape.h>
#include <Rigidsim/Collide/Shape/Compound/Tree/Tazu/zvpTazuBvTreeShape.h>
#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Rigidsim/Collide/Shape/Convex/Capsule/zvpCapsuleShape.h>
#include <Rigidsim/Collide/Shape/Convex/ConvexTransform/zvpConvexTransformShape.h>
#include <Rigidsim/Collide/Shape/Convex/Cylinder/zvpCylinderShape.h>
#include <Rigidsim/Collide/Shape/Convex/Sphere/zvpSphereShape.h>
#include <Rigidsim/Collide/Shape/Convex/Triangle/zvpTriangleShape.h>
#include <Rigidsim/Collide/Shape/Deprecated/ConvexPieceMesh/zvpConvexPieceShape.h>
#include <Rigidsim/Collide/Shape/HeightField/Plane/zvpPlaneShape.h>
#include <Rigidsim/Collide/Shape/HeightField/SampledHeightField/zvpSampledHeightFieldShape.h>
#include <Rigidsim/Collide/Shape/Misc/Bv/zvpBvShape.h>
#include <Rigidsim/Collide/Shape/Misc/ConvexTranslate/zvpConvexTranslateShape.h>
#include <Rigidsim/Collide/Shape/Misc/MultiRay/zvpMultiRayShape.h>
#include <Rigidsim/Collide/Shape/Misc/MultiSphere/zvpMultiSphereShape.h>
#include <Rigidsim/Collide/Shape/Misc/Transform/zvpTransformShape.h>
#include <Rigidsim/Collide/Shape/zvpShapeBufferStorage.h>
#include <Rigidsim/Collide/Shape/zvpShapeContainer.h>
#include <Rigidsim/Internal/Collide/BvCompressedMesh/zvpBvCompressedMeshShape.h>
#include <Rigidsim/Collide/Shape/Deprecated/CompressedMesh/zvpCompressedMeshShape.h>
#include <Rigidsim/Internal/Collide/StaticCompound/zvpStaticCompoundShape.h>

#include <cmath>

namespace
{
    // Pairs the factory with the address of the singleton pointer. Building the node registers
    // nothing yet; that happens when the registration unit below links it.
    zvSingletonInitNode s_userBuilderNode(
        "zvpUserShapeDisplayBuilder", zvpUserShapeDisplayBuilder::create,
        reinterpret_cast<void**>(&zvSingleton<zvpUserShapeDisplayBuilder>::s_instance));

    // The list arrives as a base array that does not know its allocator, so the heap allocator is
    // named here. Whoever frees or grows the list elsewhere has to use the same one.
    void appendDisplay(zvArrayBase<zvDisplayGeometry*>& list, zvDisplayGeometry* display)
    {
        list._pushBack(zvContainerHeapAllocator::get(), display);
    }

    // Called on paths that cannot honour a scale. A null scale stays silent, so unscaled shapes
    // produce no warning.
    void warnScaleIgnored(const zvVector4f* scale)
    {
        if (scale != ZV_NULL)
        {
            ZV_WARN(0x5BA9C97F, "Scale is not supported for this shape type and will be ignored");
        }
    }

    /// The x component for all three axes when the scale is not uniform (with a warning).
    zvReal uniformScale(const zvVector4f& scale)
    {
        const zvReal x = scale.getComponent<0>();
        // The comparison is exact, with no tolerance: (2, 2, 3) warns and yields 2, and so does
        // (2, 2, 2.00001).
        if (x != scale.getComponent<1>() || x != scale.getComponent<2>())
        {
            ZV_WARN(0x39D9A3A3, "Shape type not supported with non-uniform scale");
        }
        return x;
    }

    // Applies b first and then a, so callers pass the parent placement as a and the local one as
    // b.
    zvTransformf composed(const zvTransformf& a, const zvTransformf& b)
    {
        zvTransformf r;
        r.setMul(a, b);
        return r;
    }

    // The offset is expressed in the frame of t, so the rotation of t turns it. With t rotated 90
    // degrees about z and placed at (5, 0, 0), an offset of (1, 0, 0) ends at (5, 1, 0).
    zvTransformf translated(const zvTransformf& t, const zvVector4f& translation)
    {
        zvTransformf local;
        local.setIdentity();
        zvVector4f v = translation;
        // Callers pass vectors whose w holds other data, such as a sphere radius, which must not
        // enter the translation.
        v.setComponent<3>(0.0f);
        local.setTranslation(v);
        return composed(t, local);
    }

    /// The placement and scale handed to point-based builders: T with the given scale.
    zvQsTransformf scaledPlacement(const zvTransformf& t, const zvVector4f* scale)
    {
        zvQsTransformf q;
        q.setFromTransformNoScale(t);
        if (scale != ZV_NULL)
        {
            q.m_scale = *scale;
        }
        return q;
    }

    /// Exact class of a live shape from the built-in vtable registry; null when it is not registered.
    bool isExactly(const zvpShape* shape, const char* className)
    {
        // Each link of this chain may be null. A missing registry then counts as "not this class",
        // which sends the caller down its general path instead of into a cast.
        zvBuiltinTypeRegistry* builtin = zvBuiltinTypeRegistry::getInstancePtr();
        const zvVtableClassRegistry* registry = builtin != ZV_NULL ? builtin->getVtableClassRegistry() : ZV_NULL;
        const zvClass* klass = registry != ZV_NULL ? registry->getClassFromVirtualInstance(shape) : ZV_NULL;
        if (klass == ZV_NULL || klass->getName() == ZV_NULL)
        {
            return false;
        }
        const char* a = klass->getName();
        const char* b = className;
        while (*a != 0 && *a == *b)
        {
            ++a;
            ++b;
        }
        // The loop stops at the first difference or at the end of a. The names match just when
        // both strings end together, so a mere prefix is rejected.
        return *a == *b;
    }
} // namespace

ZV_REGISTRATION_UNIT(zvRigidsimUtilitiesShapeDisplaySingletons, 300)
{
    s_userBuilderNode.link();
}

zvpShapeDisplayBuilder::zvpShapeDisplayBuilder(const zvpShapeDisplayBuilderEnvironment& environment)
    : m_environment(environment), m_currentGeometry(ZV_NULL)
{
}

// Builds with the identity transform, so the results are in the shape's own space and the caller
// places them. The new displays in the list belong to the caller, who must delete them.
void zvpShapeDisplayBuilder::buildDisplayGeometries(const void* shape,
                                                    zvArrayBase<zvDisplayGeometry*>& displayGeometries)
{
    // The caller took what the list held: the size goes to 0 without releasing anything.
    displayGeometries.setSizeUnchecked(0);
    m_currentGeometry = ZV_NULL;
    buildShapeDisplay(static_cast<const zvpShape*>(shape), zvTransformf::getIdentity(), displayGeometries);
}

// Builds the displays, shows them and frees them within one call. The placement goes to the
// handlers separately because the geometries are built in shape space.
void zvpShapeDisplayBuilder::addObjectToDebugDisplay(const zvpShape* shape, const zvTransformf& transform,
                                                     zvUint32 id)
{
    zvpShapeDisplayBuilder* builder = new zvpShapeDisplayBuilder(zvpShapeDisplayBuilderEnvironment());
    zvArray<zvDisplayGeometry*> displayGeometries;
    builder->buildDisplayGeometries(shape, displayGeometries);
    // Without a debug display nothing is shown, but the cleanup below still has to run.
    if (zvDebugDisplay* display = zvDebugDisplay::getInstancePtr())
    {
        // The shape's address is passed along as a number beside the id.
        display->addGeometryToHandlers(displayGeometries, transform, id, 0, zvUlong(shape));
    }
    while (displayGeometries.getSize() > 0)
    {
        // The pointer leaves the array before its object is deleted, so the list at no point holds
        // a dangling entry.
        zvDisplayGeometry* g = displayGeometries[0];
        displayGeometries.removeAt(0);
        delete g;
    }
    displayGeometries.clearAndDeallocate();
    builder->removeReference();
}

// Returns true when a callback was registered for the shape's type, even if that callback appended
// nothing. The caller then skips all built-in handling, so a user builder can also replace the
// display of a built-in type. Callbacks receive this builder and can use it to build child shapes.
bool zvpShapeDisplayBuilder::buildUserShapeDisplay(const zvpShape* shape, const zvTransformf& transform,
                                                   zvArrayBase<zvDisplayGeometry*>& displayGeometries)
{
    const zvArray<zvpUserShapeDisplayBuilder::UserShapeBuilder>& builders =
        zvpUserShapeDisplayBuilder::getInstance().m_userShapeBuilders;
    bool handled = false;
    for (int i = 0; i < builders.getSize(); ++i)
    {
        if (builders[i].type == int(shape->getType()))
        {
            builders[i].f(shape, transform, displayGeometries, this);
            handled = true;
        }
    }
    return handled;
}

// Handles the types that need no recursion. True means the type was dealt with, which includes the
// case where no display came out; false leaves the list untouched and lets the caller go on. Cases
// that break share the placement code at the end, while cases that return early have already
// placed their own output.
bool zvpShapeDisplayBuilder::buildSimpleDisplay(const zvpShape* shape, const zvTransformf& transform,
                                                zvArrayBase<zvDisplayGeometry*>& displayGeometries,
                                                const zvVector4f* scale)
{
    using namespace zvcdShapeType;
    zvDisplayGeometry* display = ZV_NULL;
    switch (shape->getType())
    {
    case SPHERE:
    {
        zvReal r = static_cast<const zvpSphereShape*>(shape)->getRadius();
        if (scale != ZV_NULL)
        {
            // A mirroring scale is negative, but a radius must not be: radius 0.5 with scale (-2,
            // -2, -2) becomes 1.
            r *= std::fabs(uniformScale(*scale));
        }
        display = new zvDisplaySphere(zvVector4f(0, 0, 0, r), m_environment.m_sphereResolution);
        break;
    }
    case CAPSULE:
    case CYLINDER:
    {
        // Both types are described by two axis end points and a radius, so they share the scaling
        // code and differ in the accessors and the display class.
        const bool capsule = shape->getType() == CAPSULE;
        zvVector4f a = capsule ? static_cast<const zvpCapsuleShape*>(shape)->getVertex(0)
                               : static_cast<const zvpCylinderShape*>(shape)->getVertex(0);
        zvVector4f b = capsule ? static_cast<const zvpCapsuleShape*>(shape)->getVertex(1)
                               : static_cast<const zvpCylinderShape*>(shape)->getVertex(1);
        zvReal r = capsule ? static_cast<const zvpCapsuleShape*>(shape)->getRadius()
                           : static_cast<const zvpCylinderShape*>(shape)->getCylinderRadius();
        if (scale != ZV_NULL)
        {
            const zvReal s = uniformScale(*scale);
            // The end points take the signed factor, which mirrors them through the origin when it
            // is negative, while the radius below takes its magnitude.
            a.mul(zvSimdReal(s));
            b.mul(zvSimdReal(s));
            r *= std::fabs(s);
        }
        display = capsule ? static_cast<zvDisplayGeometry*>(new zvDisplayCapsule(a, b, r, 6, 1))
                          : static_cast<zvDisplayGeometry*>(new zvDisplayCylinder(a, b, r, 9, 1));
        break;
    }
    case BOX:
    {
        zvVector4f h = static_cast<const zvpBoxShape*>(shape)->getHalfExtents();
        if (scale != ZV_NULL)
        {
            // A box can take a different factor on each axis. Half extents (1, 2, 3) with scale
            // (2, 1, -1) become (2, 2, -3), and the absolute value restores (2, 2, 3).
            h.mul(*scale);
            h.setAbs(h);
        }
        display = new zvDisplayBox(h);
        break;
    }
    case TRIANGLE:
        buildTriangleDisplay(static_cast<const zvpTriangleShape*>(shape), transform, displayGeometries, scale);
        return true;
    case CONVEX_VERTICES:
    {
        // The vertices are read as collision spheres, whose centres are the hull points. The
        // sphere radii are not added, so the drawn hull passes through the centres.
        const int n = shape->getNumCollisionSpheres();
        if (n <= 0)
        {
            ZV_WARN(0x1E70EA5E, "Not making a display shape for a convex vertices shape with no vertices");
            // Reporting success keeps an empty shape from falling through to the bounding box
            // display.
            return true;
        }
        zvLocalArray<zvSphere> spheres(n);
        spheres.setSize(n);
        // The local array is offered as scratch space, but the result is read through the returned
        // pointer, which need not be that array.
        const zvSphere* s = shape->getCollisionSpheres(spheres.begin());
        const zvQsTransformf placement = scaledPlacement(transform, scale);
        zvLocalArray<zvVector4f> points(n);
        points.setSize(n);
        for (int i = 0; i < n; ++i)
        {
            // Scale, rotation and translation are applied to the point here, so a non-uniform
            // scale works and the finished display gets no transform of its own.
            points[i].setTransformedPosQs(placement, s[i].getPosition());
            points[i].setComponent<3>(0.0f);
        }
        zvGeometry* hull = new zvGeometry();
        zvGeometryProcessing::computeConvexHullGeometry(
            zvStridedVertices(reinterpret_cast<const zvFloat32*>(points.begin()), n, int(sizeof(zvVector4f))), *hull);
        appendDisplay(displayGeometries, new zvDisplayConvex(hull));
        return true;
    }
    default:
        return false;
    }
    // Reached by the cases that left a display in local space; the unhandled types have returned
    // by now, so the pointer is not null.
    display->setTransform(transform);
    appendDisplay(displayGeometries, display);
    return true;
}

// The recursive centre of the builder. The order of the attempts matters: user callbacks must come
// first to be able to override, and wrappers must be unwrapped before the switch, whose default
// would draw them as a box. A null shape adds nothing, so callers may pass child pointers
// unchecked.
void zvpShapeDisplayBuilder::buildShapeDisplay(const zvpShape* shape, const zvTransformf& transform,
                                               zvArrayBase<zvDisplayGeometry*>& displayGeometries,
                                               const zvVector4f* scale)
{
    if (shape == ZV_NULL || buildUserShapeDisplay(shape, transform, displayGeometries))
    {
        return;
    }
    if (buildSimpleDisplay(shape, transform, displayGeometries, scale))
    {
        return;
    }
    zvTransformf childTransform;
    const zvVector4f* childScale = ZV_NULL;
    // Lives in this frame because childScale may point at it. The recursive call below finishes
    // before the frame ends, which keeps the pointer valid.
    zvVector4f scaleStorage;
    if (const zvpShape* child = getWrappedChild(shape, transform, scale, childTransform, childScale, scaleStorage))
    {
        buildShapeDisplay(child, childTransform, displayGeometries, childScale);
        return;
    }
    using namespace zvcdShapeType;
    switch (shape->getType())
    {
    case TRI_SAMPLED_HEIGHT_FIELD_COLLECTION:
    case TRI_SAMPLED_HEIGHT_FIELD_BV_TREE:
    case COLLECTION:
    case BV_TREE:
    case CONVEX_LIST:
    case TRIANGLE_COLLECTION:
        // These types need nothing beyond the container interface, and their children are built
        // without a scale.
        warnScaleIgnored(scale);
        buildContainerDisplay(shape->getContainer(), transform, displayGeometries);
        return;
    case LIST:
    {
        warnScaleIgnored(scale);
        const zvpListShape* list = static_cast<const zvpListShape*>(shape);
        // The list itself supplies the sequence of keys, and each key doubles as the child's
        // index.
        for (zvpShapeKey key = list->getFirstKey(); key != ZV_INVALID_SHAPE_KEY; key = list->getNextKey(key))
        {
            const int i = int(key);
            ZV_ASSERT(0x1A7C3B02, i >= 0 && i < list->getNumChildren(), "i >= 0 && i < m_size");
            // Tested apart from the assert, so a key outside the child range is skipped and not
            // used as an index.
            if (i >= 0 && i < list->getNumChildren())
            {
                buildShapeDisplay(list->getChildShapeInl(i), transform, displayGeometries);
            }
        }
        return;
    }
    case SAMPLED_HEIGHT_FIELD:
        warnScaleIgnored(scale);
        buildHeightFieldDisplay(static_cast<const zvpSampledHeightFieldShape*>(shape), transform, displayGeometries);
        return;
    case EXTENDED_MESH:
    {
        warnScaleIgnored(scale);
        // The type value alone does not prove the class, and the cast below is valid just for the
        // storage class. Other extended meshes, or an unregistered vtable, are shown child by
        // child through their container.
        if (!isExactly(shape, "zvpStorageExtendedMeshShape"))
        {
            buildContainerDisplay(shape->getContainer(), transform, displayGeometries);
            return;
        }
        const zvpStorageExtendedMeshShape* mesh = static_cast<const zvpStorageExtendedMeshShape*>(shape);
        // The triangles are built in one call, and the loop then adds the convex subparts, each of
        // which has its own placement.
        buildStorageMeshTrianglesDisplay(mesh, transform, displayGeometries);
        for (int i = 0; i < mesh->getNumShapesSubparts(); ++i)
        {
            const zvpExtendedMeshShape::ShapesSubpart& part = mesh->getShapesSubpartAt(i);
            zvTransformf local;
            local.set(part.m_rotation, part.m_translation);
            // The w of the stored translation is cleared before composing so that it cannot leak
            // into the placement.
            local.getTranslation().setComponent<3>(0.0f);
            const zvTransformf placed = composed(transform, local);
            for (int c = 0; c < part.m_childShapes.getSize(); ++c)
            {
                buildShapeDisplay(part.m_childShapes[c], placed, displayGeometries);
            }
        }
        return;
    }
    case COMPRESSED_MESH:
        warnScaleIgnored(scale);
        buildCompressedMeshDisplay(static_cast<const zvpCompressedMeshShape*>(shape), transform, displayGeometries);
        return;
    case STATIC_COMPOUND:
        // Takes the scale without a warning, since it is combined with the scale of each instance.
        buildStaticCompoundDisplay(static_cast<const zvpStaticCompoundShape*>(shape), transform, displayGeometries,
                                   scale);
        return;
    case BV_COMPRESSED_MESH:
        buildBvCompressedMeshDisplay(static_cast<const zvpBvCompressedMeshShape*>(shape), transform,
                                     displayGeometries, scale);
        return;
    case CONVEX_PIECE:
        warnScaleIgnored(scale);
        buildConvexPieceDisplay(static_cast<const zvpConvexPieceShape*>(shape), transform, displayGeometries);
        return;
    case MULTI_SPHERE:
    {
        warnScaleIgnored(scale);
        const zvpMultiSphereShape* s = static_cast<const zvpMultiSphereShape*>(shape);
        for (int i = 0; i < s->getNumSpheres(); ++i)
        {
            buildMultiSphereSphere(s, i, transform, displayGeometries);
        }
        return;
    }
    case PLANE:
        warnScaleIgnored(scale);
        buildPlaneDisplay(static_cast<const zvpPlaneShape*>(shape), transform, displayGeometries);
        return;
    case MULTI_RAY:
        warnScaleIgnored(scale);
        buildMultiRayDisplay(static_cast<const zvpMultiRayShape*>(shape), transform, displayGeometries);
        return;
    default:
        // Types without a case above, and wrappers whose child is null, end here and are drawn as
        // a box.
        warnScaleIgnored(scale);
        buildBoundingBoxDisplay(shape, transform, displayGeometries);
        return;
    }
}

// Removes one wrapper layer and returns the child, or null when the shape is not a wrapper. Nested
// wrappers unwind because the caller recurses on the result. childScale ends up null, equal to the
// incoming scale, or pointing at scaleStorage, so that storage must outlive its use.
const zvpShape* zvpShapeDisplayBuilder::getWrappedChild(const zvpShape* shape, const zvTransformf& transform,
                                                        const zvVector4f* scale, zvTransformf& childTransform,
                                                        const zvVector4f*& childScale, zvVector4f& scaleStorage)
{
    using namespace zvcdShapeType;
    // Defaults for the cases that set neither: the child sits where the wrapper does and has no
    // scale.
    childTransform = transform;
    childScale = ZV_NULL;
    switch (shape->getType())
    {
    case TAZU:
        warnScaleIgnored(scale);
        return static_cast<const zvpTazuBvTreeShape*>(shape)->getShapeCollection();
    case CONVEX_TRANSLATE:
    {
        const zvpConvexTranslateShape* s = static_cast<const zvpConvexTranslateShape*>(shape);
        zvVector4f t = s->getTranslation();
        if (scale != ZV_NULL)
        {
            // Scaling a translated child means s * (v + t) = s * v + s * t, so the offset is
            // scaled as well. An offset of (1, 0, 0) under scale (2, 2, 2) becomes (2, 0, 0), and
            // the child receives the scale for its own points.
            t.mul(*scale);
        }
        childTransform = translated(transform, t);
        childScale = scale;
        return s->getChildShape();
    }
    case CONVEX_TRANSFORM:
    {
        warnScaleIgnored(scale);
        const zvpConvexTransformShape* s = static_cast<const zvpConvexTransformShape*>(shape);
        zvTransformf local;
        // A rigid transform cannot hold a scale, so the shape's transform is split: rotation and
        // translation go into the placement, and its scale is passed down separately in place of
        // the incoming one.
        local.setFromQsTransformNoScale(s->getQsTransform());
        childTransform = composed(transform, local);
        scaleStorage = s->getQsTransform().getScale();
        childScale = &scaleStorage;
        return s->getChildShape();
    }
    case TRANSFORM:
    {
        warnScaleIgnored(scale);
        const zvpTransformShape* s = static_cast<const zvpTransformShape*>(shape);
        childTransform = composed(transform, s->getTransform());
        return s->getChildShape();
    }
    case BV:
        // The bounding volume is what shows, not the child it bounds.
        warnScaleIgnored(scale);
        return static_cast<const zvpBvShape*>(shape)->getBoundingVolumeShape();
    default:
        return ZV_NULL;
    }
}

// Visits the children by key and builds each with the same transform. A null container adds
// nothing.
void zvpShapeDisplayBuilder::buildContainerDisplay(const zvpShapeContainer* container, const zvTransformf& transform,
                                                   zvArrayBase<zvDisplayGeometry*>& displayGeometries)
{
    if (container == ZV_NULL)
    {
        return;
    }
    // A child may be constructed inside this buffer and overwritten by the next getChildShape
    // call, so each one must be fully built before the loop moves on. Nested containers use a
    // buffer in their own frame.
    zvpShapeBufferStorage buffer;
    for (zvpShapeKey key = container->getFirstKey(); key != ZV_INVALID_SHAPE_KEY; key = container->getNextKey(key))
    {
        buildShapeDisplay(container->getChildShape(key, buffer), transform, displayGeometries);
    }
}

// Combines the outer placement and scale with those of each instance, then recurses with a rigid
// transform and a separate scale.
void zvpShapeDisplayBuilder::buildStaticCompoundDisplay(const zvpStaticCompoundShape* shape,
                                                        const zvTransformf& transform,
                                                        zvArrayBase<zvDisplayGeometry*>& displayGeometries,
                                                        const zvVector4f* scale)
{
    const zvQsTransformf p = scaledPlacement(transform, scale);
    const zvArray<zvpStaticCompoundShape::Instance>& instances = shape->getInstances();
    for (int i = 0; i < instances.getSize(); ++i)
    {
        const zvQsTransformf& inst = instances[i].getTransform();
        // The instance's translation carries its flags in w.
        zvVector4f it = inst.getTranslation();
        it.setComponent<3>(0.0f);
        // The outer scale acts before the outer rotation. With outer scale (2, 2, 2), no rotation
        // and outer translation (5, 0, 0), an instance at (1, 0, 0) lands at (7, 0, 0).
        it.mul(p.getScale());
        zvVector4f t;
        t.setRotatedDirQuaternion(p.getRotation(), it);
        t.add(p.getTranslation());
        t.setComponent<3>(0.0f);
        zvQuaternionf q;
        q.setMul(p.getRotation(), inst.getRotation());
        zvVector4f s;
        // Scales multiply axis by axis: outer (2, 2, 2) with instance (0.5, 0.5, 0.5) gives (1, 1,
        // 1), which the test below treats as no scale.
        s.setMul(p.getScale(), inst.getScale());
        zvTransformf placed;
        placed.set(q, t);
        bool unit = true;
        for (int k = 0; k < 3; ++k)
        {
            // The tolerance absorbs rounding. Passing null for a unit scale avoids needless
            // warnings from child types that cannot be scaled.
            unit = unit && std::fabs(s.getComponent(k) - 1.0f) <= 1.1920929e-07f;
        }
        buildShapeDisplay(instances[i].getShape(), placed, displayGeometries, unit ? ZV_NULL : &s);
    }
}

// Draws the sphere at index i, which the caller must keep within the sphere count. The vector
// packs the centre in xyz and the radius in w.
void zvpShapeDisplayBuilder::buildMultiSphereSphere(const zvpMultiSphereShape* shape, int i,
                                                    const zvTransformf& transform,
                                                    zvArrayBase<zvDisplayGeometry*>& displayGeometries)
{
    const zvVector4f& sphere = shape->getSpheres()[i];
    zvDisplaySphere* display =
        new zvDisplaySphere(zvVector4f(0, 0, 0, sphere.getComponent<3>()), m_environment.m_sphereResolution);
    // Placed by the accumulated transform too, so spheres under wrappers and instances sit where the shape is.
    display->setTransform(translated(transform, sphere));
    appendDisplay(displayGeometries, display);
}

// Draws the shape's box as twelve thin bars, one for each edge: three axes with four parallel
// edges each.
void zvpShapeDisplayBuilder::buildBoundingBoxDisplay(const zvpShape* shape, const zvTransformf& transform,
                                                     zvArrayBase<zvDisplayGeometry*>& displayGeometries)
{
    ZV_REPORT(0xFFFFFFFF, "Shape type unsupported. Using current aabb for display geometry");
    zvAabb box;
    // Measured with the identity transform, so the box is aligned to the shape's own axes and
    // turns with it once placed.
    shape->getAabb(zvTransformf::getIdentity(), 0.0f, box);
    zvVector4f e;
    e.setSub(box.m_max, box.m_min);
    const zvReal h[3] = {0.5f * e.getComponent<0>(), 0.5f * e.getComponent<1>(), 0.5f * e.getComponent<2>()};
    // The half thickness follows the thinnest side. A box of size (6, 12, 24) has half extents (3,
    // 6, 12), so the bars get 3 / 6 = 0.5.
    const zvReal t = zvMin2(h[0], zvMin2(h[1], h[2])) / 6.0f;
    for (int axis = 0; axis < 3; ++axis)
    {
        // Picks the two other axes: axis 0 gives 1 and 2, axis 1 gives 0 and 2, axis 2 gives 0 and
        // 1.
        const int a1 = axis == 0 ? 1 : 0;
        const int a2 = axis == 2 ? 1 : 2;
        for (int choice = 0; choice < 4; ++choice)
        {
            zvReal half[3] = {t, t, t};
            // The extra t carries the bar past both corners, so bars meeting there fill the corner
            // without a notch. In the example the bar along x has half sizes (3.5, 0.5, 0.5).
            half[axis] = h[axis] + t;
            zvReal offset[3] = {0, 0, 0};
            offset[axis] = h[axis];
            // The two bits of choice select the near or far side on the other axes. Offsets count
            // from the box minimum, so choice 3 on axis 0 gives (3, 12, 24).
            offset[a1] = (choice & 1) ? e.getComponent(a1) : 0.0f;
            offset[a2] = (choice & 2) ? e.getComponent(a2) : 0.0f;
            zvVector4f centre(offset[0], offset[1], offset[2], 0.0f);
            centre.add(box.m_min);
            zvDisplayBox* display = new zvDisplayBox(zvVector4f(half[0], half[1], half[2], 0.0f));
            // The box is the shape's own: the accumulated transform places its edges.
            display->setTransform(translated(transform, centre));
            appendDisplay(displayGeometries, display);
        }
    }
}

// Gathers the triangles named by the piece's display keys into one geometry. With no display mesh
// the geometry stays empty but is still appended.
void zvpShapeDisplayBuilder::buildConvexPieceDisplay(const zvpConvexPieceShape* shape, const zvTransformf& transform,
                                                     zvArrayBase<zvDisplayGeometry*>& displayGeometries)
{
    zvGeometry* geom = new zvGeometry();
    const zvpShapeContainer* mesh = shape->m_displayMesh != ZV_NULL ? shape->m_displayMesh->getContainer() : ZV_NULL;
    zvpShapeBufferStorage buffer;
    for (int k = 0; mesh != ZV_NULL && k < shape->m_numDisplayShapeKeys; ++k)
    {
        const zvpShape* child = mesh->getChildShape(shape->m_displayShapeKeys[k], buffer);
        if (child == ZV_NULL || child->getType() != zvcdShapeType::TRIANGLE)
        {
            // Keys that yield no child or a child of another type are passed over, since the cast
            // below needs a triangle.
            continue;
        }
        const zvpTriangleShape* tri = static_cast<const zvpTriangleShape*>(child);
        // Vertices are not shared between triangles: the first uses indices 0 to 2, the second 3
        // to 5. The count must be read before the three are pushed.
        const int n = geom->m_vertices.getSize();
        for (int v = 0; v < 3; ++v)
        {
            zvVector4f p;
            // The transform is baked in here, so the display below is appended without one.
            p.setTransformedPos(transform, tri->getVertex(v));
            p.setComponent<3>(0.0f);
            geom->m_vertices.pushBack(p);
        }
        geom->m_triangles.expandBy(1)->set(n, n + 1, n + 2, -1);
    }
    appendDisplay(displayGeometries, new zvDisplayConvex(geom));
}

// Creates the instance on first use if none has been installed yet, so callers get a valid
// reference even before singleton setup.
zvpUserShapeDisplayBuilder& zvpUserShapeDisplayBuilder::getInstance()
{
    if (s_instance == ZV_NULL)
    {
        replaceInstance(static_cast<zvpUserShapeDisplayBuilder*>(create()));
    }
    return *s_instance;
}

zvReferencedObject* zvpUserShapeDisplayBuilder::create()
{
    return new zvpUserShapeDisplayBuilder();
}

// Keeps one callback for each type. A second registration for the same type is dropped with a
// warning and the first stays in force, so the order of registration decides.
void zvpUserShapeDisplayBuilder::registerUserShapeDisplayBuilder(ShapeDisplayBuilderFunction f, int type)
{
    for (int i = 0; i < m_userShapeBuilders.getSize(); ++i)
    {
        if (m_userShapeBuilders[i].type == type)
        {
            ZV_WARN(0x7BBFA3C4, "You have registered two shape display builders for user type"
                                    << type << ". Do you have two different shapes with this type?");
            return;
        }
    }
    UserShapeBuilder entry;
    entry.f = f;
    entry.type = type;
    m_userShapeBuilders.pushBack(entry);
}

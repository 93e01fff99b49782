/*
 * Supplies the default behaviour of a drawing handler and builds its compound calls out of the
 * operations a concrete handler implements. Batches, single geometries and Qs transforms are
 * unpacked or converted here and end in virtual calls such as addGeometry, updateGeometryMatrix
 * and skinGeometry. Stars, arrows and frames are broken into lines by functions that know only a
 * function pointer and a context, so the same code can feed a handler or another sink. Local poses
 * are first turned into model space and then drawn by the model-space method. Converted arrays
 * live in scratch memory that ends with the call, so an implementation must not keep pointers to
 * them.
 */
#include <Common/Visualize/zvDebugDisplayHandler.h>

#include <Common/Base/Container/Array/zvInplaceArray.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/System/Error/zvError.h>
#include <Common/Visualize/Serialize/zvDisplayTransformBlock.h>
#include <Common/Visualize/Shape/zvDisplayGeometry.h>
#include <Common/Visualize/zvDisplayGeometryBuilder.h>

#include <cfloat>
#include <cmath>

namespace
{
    // Bridges the shape functions back to a handler: context must be the zvDebugDisplayHandler
    // itself, since it is cast without a check. The result of displayLine is dropped, so one
    // failed line does not stop the rest of a shape.
    void handlerLine(void* context, const zvVector4f& a, const zvVector4f& b, zvUint32 color, int id, int tag)
    {
        static_cast<zvDebugDisplayHandler*>(context)->displayLine(a, b, color, id, tag);
    }

    /// Scratch from the calling thread's stack allocator, sized up to a multiple of 128 bytes.
    class StackScratch
    {
    public:
        // Rounds up by adding 127 and clearing the low seven bits: 192 bytes become 256, 128 stay
        // 128. A size of 0 stays 0 and allocates nothing, which leaves as() returning null.
        explicit StackScratch(int bytes) : m_size((bytes + 127) & ~127)
        {
            m_data = m_size > 0 ? zvMemoryRouter::getInstance().stack().allocateBlock(m_size) : ZV_NULL;
        }
        // Frees with the rounded size, the same one that was allocated. Being tied to scope,
        // scratch blocks are given back in the reverse order of their allocation, as a stack
        // allocator needs.
        ~StackScratch()
        {
            if (m_data != ZV_NULL)
                zvMemoryRouter::getInstance().stack().freeBlock(m_data, m_size);
        }
        template <typename T> T* as() const { return static_cast<T*>(m_data); }

    private:
        int m_size;
        void* m_data;
    };

    void qsToMatrix(const zvQsTransformf& t, zvMatrix4f& m)
    {
        // The cast below lets sixteen floats be written straight over the matrix, so the build
        // must stop if zvMatrix4f ever has another size.
        static_assert(sizeof(zvMatrix4f) == 16 * sizeof(zvFloat32));
        t.get4x4ColumnMajor(reinterpret_cast<zvFloat32*>(&m));
    }
} // namespace

zvVector4f zvDebugDisplayShapes::transformQs(const zvQsTransformf& t, const zvVector4f& p)
{
    zvVector4f r;
    r.setTransformedPosQs(t, p);
    return r;
}

// Draws one line per axis through p, reaching size to both sides, so each is 2 * size long. With p
// = (1, 2, 3) and size 0.5 the first line runs from (1.5, 2, 3) to (0.5, 2, 3).
void zvDebugDisplayShapes::star(LineFunc line, void* context, const zvVector4f& p, float size, zvUint32 color, int id,
                                int tag)
{
    for (int axis = 0; axis < 3; ++axis)
    {
        zvVector4f e;
        e.setZero();
        e.setComponent(axis, size);
        zvVector4f a, b;
        a.setAdd(p, e);
        b.setSub(p, e);
        line(context, a, b, color, id, tag);
    }
}

// Draws a shaft and four head lines, five calls to line in all. The head lines run from the end
// back to points around the spot 85% along the shaft, so the head grows with the arrow: for a
// length of 2 it starts at 1.7.
void zvDebugDisplayShapes::arrow(LineFunc line, void* context, const zvVector4f& start, const zvVector4f& d,
                                 zvUint32 color, int id, int tag)
{
    const float dx = d.getComponent<0>(), dy = d.getComponent<1>(), dz = d.getComponent<2>();
    const float l2 = dx * dx + dy * dy + dz * dz;
    // Negated so that a NaN length, for which every comparison is false, also returns here instead
    // of drawing NaN lines.
    if (!(l2 >= 1.1920929e-7f))
        return;
    const zvVector4f p = zvDisplayMath::perpendicular(d);
    zvVector4f q;
    q.setCross(d, p);
    zvVector4f e;
    // q, as the cross product of d with a vector perpendicular to it, already carries the length
    // of d. Scaling p by that length makes e as long as q, so the four head lines spread equally.
    e.setMul(p, zvSimdReal(std::sqrt(l2)));
    zvVector4f end, base;
    end.setAdd(start, d);
    base.setAddMul(start, d, zvSimdReal(0.85f));
    const zvSimdReal w(1.0f - 0.85f);
    zvVector4f tip;
    line(context, start, end, color, id, tag);
    tip.setAddMul(base, e, w);
    line(context, end, tip, color, id, tag);
    tip.setSubMul(base, e, w);
    line(context, end, tip, color, id, tag);
    tip.setAddMul(base, q, w);
    line(context, end, tip, color, id, tag);
    tip.setSubMul(base, q, w);
    line(context, end, tip, color, id, tag);
}

// Draws the transformed x, y and z axes as red, green and blue arrows from the transformed origin.
// An axis that collapses to a point, as with size 0, draws nothing because arrow rejects the short
// direction.
void zvDebugDisplayShapes::frameQs(LineFunc line, void* context, const zvQsTransformf& t, float size, int id, int tag)
{
    static const zvUint32 s_colors[3] = {0xFFFF0000u, 0xFF008000u, 0xFF0000FFu};
    const zvVector4f o = transformQs(t, zvVector4f(0.0f, 0.0f, 0.0f));
    for (int axis = 0; axis < 3; ++axis)
    {
        zvVector4f a;
        a.setZero();
        a.setComponent(axis, size);
        zvVector4f d;
        // Subtracting the transformed origin removes the translation and leaves a direction, which
        // is what arrow expects.
        d.setSub(transformQs(t, a), o);
        arrow(line, context, o, d, s_colors[axis], id, tag);
    }
}

// Wraps the pointer in a one-entry list for addGeometry. The geometry must not be null, as its
// transform is read here; no reference is taken or released.
zvResult zvDebugDisplayHandler::addSingleGeometry(zvDisplayGeometry* geometry, zvDisplayId id, int tag,
                                                  zvUlong shapeIdHint)
{
    zvInplaceArray<zvDisplayGeometry*, 1> list;
    list.pushBack(geometry);
    const zvResult r = addGeometry(list, geometry->getTransform(), id, tag, shapeIdHint, zvGeometry::GEOMETRY_STATIC);
    list.clearAndDeallocate();
    return r;
}

// Updates made before a failure stay in effect. A count of 0 or less touches neither array and
// succeeds.
zvResult zvDebugDisplayHandler::updateGeometries(const zvTransformf* transforms, const zvDisplayId* ids, int count,
                                                 int tag)
{
    for (int i = 0; i < count; ++i)
    {
        const zvResult r = updateGeometry(transforms[i], ids[i], tag);
        if (r.isFailure())
            return r;
    }
    return ZV_SUCCESS;
}

zvResult zvDebugDisplayHandler::addGeometries(const zvArrayBase<zvDisplayGeometry*>& geometries,
                                              const zvTransformf* transforms, const zvDisplayId* ids,
                                              const Color* colors, int count, int tag,
                                              zvGeometry::GeometryType geometryType)
{
    // Null arrays are accepted when there is nothing to add, so an empty batch succeeds.
    if (count > 0 && (transforms == ZV_NULL || ids == ZV_NULL))
        return ZV_FAILURE;
    for (int i = 0; i < count; ++i)
    {
        zvResult r = addGeometry(geometries, transforms[i], ids[i], tag, 0, geometryType);
        // The colour can only follow a successful add, since it addresses the geometry by its id.
        // If it fails, that geometry stays added but uncoloured and the later ids are not sent.
        if (r.isSuccess() && colors != ZV_NULL)
            r = setGeometryColor(colors[i], ids[i], tag);
        if (r.isFailure())
            return r;
    }
    return ZV_SUCCESS;
}

// Failure is the signal to fall back to unpacked transforms, so success must not be returned here
// without sending.
zvResult zvDebugDisplayHandler::updateGeometriesPacked(const zvFloat32*, const zvDisplayId*, int, int, zvUint64)
{
    return ZV_FAILURE;
}

zvResult zvDebugDisplayHandler::updateGeometriesBlock(zvDisplayTransformBlock* block, int tag)
{
    if (block == ZV_NULL)
        return ZV_FAILURE;
    // Goes through the virtual call, so a handler that overrides only updateGeometriesPacked
    // handles blocks as well.
    return updateGeometriesPacked(block->getPacked(), block->getIds(), block->getCount(), tag, block->getBatch());
}

// Notes are optional: a handler that does not override this ignores them, and callers see success.
zvResult zvDebugDisplayHandler::displayNote(const char*, int, int)
{
    return ZV_SUCCESS;
}

zvResult zvDebugDisplayHandler::displayOrientedSegment(const zvVector4f&, const zvVector4f&, const float&, const float&,
                                                       const float&, const float&, int, int)
{
    return ZV_SUCCESS;
}

// The builder fills the list with references that this method owns and releases on both outcomes.
// A handler that keeps a geometry beyond addGeometry therefore needs a reference of its own. The
// builder must not be null.
zvResult zvDebugDisplayHandler::addGeometryFromSource(const void* source, zvDisplayGeometryBuilder* builder,
                                                      const zvTransformf& transform, zvDisplayId id, int tag,
                                                      zvUlong shapeIdHint)
{
    zvInplaceArray<zvDisplayGeometry*, 8> list;
    builder->buildDisplayGeometries(source, list);
    // Walks backwards so that removing an entry cannot make the loop skip one it has not seen.
    // From a valid mesh, a null and a convex without geometry, the last two are dropped and the
    // mesh is still sent.
    for (int i = list.getSize() - 1; i >= 0; --i)
    {
        zvDisplayGeometry* g = list[i];
        // Only convex entries need to have their geometry already; other types are kept without
        // this test.
        if (g != ZV_NULL && g->getType() == ZV_DISPLAY_CONVEX && g->getGeometry() != ZV_NULL)
            continue;
        if (g == ZV_NULL || g->getType() == ZV_DISPLAY_CONVEX)
        {
            ZV_REPORT(0xFFFFFFFF, "Unable to build display geometry from source");
            if (g != ZV_NULL)
                g->removeReference();
            list.removeAt(i);
        }
    }
    const zvResult r = list.isEmpty() ? zvResult(ZV_FAILURE)
                                      : addGeometry(list, transform, id, tag, shapeIdHint, zvGeometry::GEOMETRY_STATIC);
    // The dropped entries were released in the loop above and are gone from the list, so each
    // remaining one is released exactly once.
    for (zvDisplayGeometry* g : list)
        g->removeReference();
    list.clearAndDeallocate();
    return r;
}

// Fails by default, in line with isGeometryRequestMode returning false; a handler that turns that
// mode on has to override this too.
zvResult zvDebugDisplayHandler::addGeometryOnRequest(const void*, zvDisplayGeometryBuilder*, zvUint64&, const zvAabb&,
                                                     zvUint32, const zvTransformf&, zvDisplayId, int)
{
    return ZV_FAILURE;
}

// Reports success although nothing changes, so the result does not tell a caller whether the
// handler supports vertex updates.
zvResult zvDebugDisplayHandler::updateGeometryVertices(zvDisplayId, const zvArrayBase<zvVector4f>&, int)
{
    return ZV_SUCCESS;
}

// Takes the matrix route because a matrix can hold the scale of the Qs transform along with its
// rotation and translation.
zvResult zvDebugDisplayHandler::updateGeometryQsTransform(const zvQsTransformf& transform, zvDisplayId id, int tag)
{
    zvMatrix4f m;
    qsToMatrix(transform, m);
    return updateGeometryMatrix(m, id, tag);
}

zvResult zvDebugDisplayHandler::skinGeometryQsTransforms(const zvDisplayId* ids, int numIds,
                                                         const zvQsTransformf* poseModel, int numPoses,
                                                         const zvQsTransformf& worldFromModel, int tag)
{
    // Guards the scratch size against a negative count. With no poses the array pointer is null,
    // and numPoses is passed on as given, so skinGeometry must not read poses unless the count is
    // positive.
    const int n = numPoses > 0 ? numPoses : 0;
    StackScratch scratch(int(sizeof(zvMatrix4f)) * n);
    zvMatrix4f* poses = scratch.as<zvMatrix4f>();
    for (int i = 0; i < n; ++i)
        qsToMatrix(poseModel[i], poses[i]);
    zvMatrix4f world;
    qsToMatrix(worldFromModel, world);
    return skinGeometry(ids, numIds, poses, numPoses, world, tag);
}

zvResult zvDebugDisplayHandler::addGeometryOnRequestNoBounds(const void* source, zvDisplayGeometryBuilder* builder,
                                                             zvUint64& key, zvDisplayId id, int tag)
{
    zvAabb bounds;
    // Minimum above maximum marks an empty box: growing it by any point gives just that point,
    // whereas a zero box would wrongly include the origin.
    bounds.m_min.setAll(FLT_MAX);
    bounds.m_max.setAll(-FLT_MAX);
    return addGeometryOnRequest(source, builder, key, bounds, 0, zvTransformf::getIdentity(), id, tag);
}

void zvDebugDisplayHandler::displayStar(const zvVector4f& position, float size, Color color, int id, int tag)
{
    zvDebugDisplayShapes::star(handlerLine, this, position, size, color, id, tag);
}

void zvDebugDisplayHandler::displayArrow(const zvVector4f& start, const zvVector4f& direction, Color color, int id,
                                         int tag)
{
    zvDebugDisplayShapes::arrow(handlerLine, this, start, direction, color, id, tag);
}

void zvDebugDisplayHandler::displayFrameQs(const zvQsTransformf& transform, float size, int id, int tag)
{
    zvDebugDisplayShapes::frameQs(handlerLine, this, transform, size, id, tag);
}

// Converts to a Qs transform first so that both frame calls share one drawing path.
void zvDebugDisplayHandler::displayFrameMatrix(const zvFloat32* matrix, float size, int id, int tag)
{
    zvQsTransformf t;
    t.setFromMatrix4(matrix);
    displayFrameQs(t, size, id, tag);
}

// Draws each bone as a line to its parent plus three short axes. All poses are already in model
// space, so parents may come in any order here. Passing no bones draws nothing.
void zvDebugDisplayHandler::displayModelSpacePose(int numBones, const zvInt16* parentIndices,
                                                  const zvQsTransformf* poseModel, const zvQsTransformf& worldFromModel,
                                                  Color color, int id, int tag)
{
    static const zvUint32 s_axisColors[3] = {0x7FFF0000u, 0x7F00FF00u, 0x7F0000FFu};
    for (int i = 0; i < numBones; ++i)
    {
        const zvVector4f p = zvDebugDisplayShapes::transformQs(worldFromModel, poseModel[i].getTranslation());
        const int parent = parentIndices[i];
        float length = 1.0f;
        if (parent < 0 || parent >= numBones)
        {
            // A root has no parent to connect to, so its line goes to the model's origin in world
            // space and its axes keep the default length of 1 * 0.25.
            displayLine(p, zvDebugDisplayShapes::transformQs(worldFromModel, zvVector4f(0.0f, 0.0f, 0.0f)), color, id,
                        tag);
        }
        else
        {
            const zvVector4f q = zvDebugDisplayShapes::transformQs(worldFromModel, poseModel[parent].getTranslation());
            displayLine(p, q, color, id, tag);
            zvVector4f d;
            d.setSub(p, q);
            length = std::sqrt(d.lengthSquared<3>().getReal());
            // Keeps axes visible on tiny bones and bounded on huge ones. A parent 2 units away
            // gives axes of 0.5, one 0.01 away gives 0.025, one 100 away gives 2.5.
            length = length < 0.1f ? 0.1f : (length > 10.0f ? 10.0f : length);
        }
        const float s = 0.25f * length;
        zvQuaternionf r;
        // Only rotations are combined, so scale in the pose does not change the length of the
        // drawn axes.
        r.setMul(worldFromModel.getRotation(), poseModel[i].getRotation());
        for (int axis = 0; axis < 3; ++axis)
        {
            zvVector4f a;
            a.setZero();
            a.setComponent(axis, s);
            zvVector4f ra;
            ra.setRotatedDirQuaternion(r, a);
            zvVector4f end;
            end.setAdd(p, ra);
            displayLine(p, end, s_axisColors[axis], id, tag);
        }
    }
}

// Accumulates local poses into model space in one forward pass and hands the result to
// displayModelSpacePose. The pass relies on parents coming before their children, since
// model[parent] must be filled before it is read.
void zvDebugDisplayHandler::displayLocalSpacePose(int numBones, const zvInt16* parentIndices,
                                                  const zvQsTransformf* poseLocal, const zvQsTransformf& worldFromModel,
                                                  Color color, int id, int tag)
{
    if (numBones <= 0)
        return;
    StackScratch scratch(int(sizeof(zvQsTransformf)) * numBones);
    zvQsTransformf* model = scratch.as<zvQsTransformf>();
    for (int i = 0; i < numBones; ++i)
    {
        const int parent = parentIndices[i];
        ZV_ASSERT(0x40B9E2D1, (parent == -1) || (parent < i), "(parentIndices[i] == -1) || (parentIndices[i] < i)");
        // A parent that is not an earlier bone has no model pose yet: the bone counts as a root.
        if (parent < 0 || parent >= i)
        {
            model[i] = poseLocal[i];
            continue;
        }
        const zvQsTransformf& pp = model[parent];
        zvVector4f t;
        // The offset is rotated by the parent and moved by its translation. The parent's scale
        // multiplies the bone's scale below but does not stretch this offset.
        t.setRotatedDirQuaternion(pp.getRotation(), poseLocal[i].getTranslation());
        t.add(pp.getTranslation());
        zvQuaternionf q;
        q.setMul(pp.getRotation(), poseLocal[i].getRotation());
        zvVector4f s;
        s.setMul(pp.getScale(), poseLocal[i].getScale());
        model[i].set(t, q, s);
    }
    displayModelSpacePose(numBones, parentIndices, model, worldFromModel, color, id, tag);
}

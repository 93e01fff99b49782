// Building in portions of at most a given number of simple shapes; where a
// portion stopped is kept in a zvpShapeContinueData for the next call.

#include <Rigidsim/Utilities/VisualDebugger/Viewer/zvpShapeDisplayBuilder.h>

#include <Common/Base/System/Error/zvError.h>
#include <Common/Visualize/Shape/zvDisplayShapes.h>
#include <Rigidsim/Collide/Shape/HeightField/SampledHeightField/zvpSampledHeightFieldShape.h>
#include <Rigidsim/Collide/Shape/Misc/MultiRay/zvpMultiRayShape.h>
#include <Rigidsim/Collide/Shape/Misc/MultiSphere/zvpMultiSphereShape.h>
#include <Rigidsim/Collide/Shape/zvpShapeBufferStorage.h>
#include <Rigidsim/Collide/Shape/zvpShapeContainer.h>

namespace
{
    // A budget of 0 or less asserts and then answers false, so a step entered with no units left
    // reports its shape as unfinished and the shape is tried again in a later portion.
    bool budgetLeft(int numSimpleShapes)
    {
        ZV_ASSERT(0x3E421E73, numSimpleShapes > 0, "Cannot build a shape display for 0 numSimpleShapes.");
        return numSimpleShapes > 0;
    }

    /// False without budget. A resumable leaf keeps its progress in m_i and m_j, which belong to the
    /// innermost container: a record of another depth is reported, and used as it is.
    bool enterLeaf(int numSimpleShapes, int depth, const zvpShapeContinueData* data)
    {
        if (!budgetLeft(numSimpleShapes))
        {
            return false;
        }
        // Each container around the leaf has pushed one key by now, so key count and depth agree:
        // a multi-sphere in a list inside another list has depth 2 and finds two keys.
        ZV_ASSERT(0x3E421E82, depth == data->m_shapeKeys.getSize(),
                  "The continue data is inconsistent with the traversal of the shape hierarchy.");
        return true;
    }

    // Used for the leaves whose build step takes no scale. The check runs on each entry, so a
    // height field spread over four portions warns four times.
    void warnScaleIgnored(const zvVector4f* scale)
    {
        if (scale != ZV_NULL)
        {
            ZV_WARN(0x5BA9C97F, "Scale is not supported for this shape type and will be ignored");
        }
    }

    /// Builds items next .. count - 1 while the budget lasts, one unit each; true (and next back at -1)
    /// when all are built.
    template <typename F> bool resumeItems(int count, int& numSimpleShapes, zvInt32& next, F&& build)
    {
        // -1 means not begun. With 5 items and a budget of 3, the first call builds 0, 1 and 2,
        // leaves next at 3 and answers false; a second call with 3 units builds 3 and 4, answers
        // true and leaves one unit for the shapes that follow.
        if (next == -1)
        {
            next = 0;
        }
        while (next < count && numSimpleShapes > 0)
        {
            build(next);
            ++next;
            --numSimpleShapes;
        }
        // The test looks at next and not at the budget: 3 items with exactly 3 units are done,
        // although nothing is left. A count of 0 also ends here, at no cost.
        if (next >= count)
        {
            // The next leaf of the walk uses the same field, so a value left at 5 would make it
            // skip its first five items.
            next = -1;
            return true;
        }
        return false;
    }
} // namespace

// The one reference created here is the one buildPartialDisplayGeometries drops when the shape is
// done; a caller that gives up earlier still holds it and has to release it.
zvReferencedObject* zvpShapeDisplayBuilder::getInitialContinueData(const void*)
{
    return new zvpShapeContinueData();
}

// Called repeatedly with the same shape and record until it answers true. The budget is lowered in
// place, so the caller sets it again before each call; with none left, the answer is false and the
// list stays as it was. Between calls the shape must not change, because the record holds only
// keys and counters into it.
bool zvpShapeDisplayBuilder::buildPartialDisplayGeometries(const void* shape, int& numSimpleShapes,
                                                           zvReferencedObject* continueData,
                                                           zvArrayBase<zvDisplayGeometry*>& displayGeometries)
{
    if (!budgetLeft(numSimpleShapes))
    {
        return false;
    }
    if (continueData == ZV_NULL)
    {
        // Without a record nothing can be resumed: the whole shape in one portion, as the base does.
        return zvDisplayGeometryBuilder::buildPartialDisplayGeometries(shape, numSimpleShapes, continueData,
                                                                       displayGeometries);
    }
    // Each portion starts its own raw display; the caller took the previous portion's objects.
    m_currentGeometry = ZV_NULL;
    displayGeometries.setSizeUnchecked(0);
    zvpShapeContinueData* data = static_cast<zvpShapeContinueData*>(continueData);
    // Depth counts the containers entered so far and is also the index of the next container's key
    // in the record, hence 0 at the root.
    const bool done = buildPartialShapeDisplay(static_cast<const zvpShape*>(shape), zvTransformf::getIdentity(), 0,
                                               numSimpleShapes, data, displayGeometries, ZV_NULL);
    if (done)
    {
        // Drops the caller's reference, so the record must not be used again after an answer of
        // true.
        continueData->removeReference();
    }
    return done;
}

// Sorts a shape by how it can be interrupted: wrappers are looked through, simple shapes are drawn
// whole for one unit, and containers, height fields, multi-spheres and multi-rays can stop in the
// middle. A null shape counts as done at no cost.
bool zvpShapeDisplayBuilder::buildPartialShapeDisplay(const zvpShape* shape, const zvTransformf& transform, int depth,
                                                      int& numSimpleShapes, zvpShapeContinueData* data,
                                                      zvArrayBase<zvDisplayGeometry*>& displayGeometries,
                                                      const zvVector4f* scale)
{
    if (!budgetLeft(numSimpleShapes))
    {
        return false;
    }
    if (shape == ZV_NULL)
    {
        return true;
    }
    zvTransformf childTransform;
    const zvVector4f* childScale = ZV_NULL;
    // Lives here because childScale may point at it during the whole recursive call below.
    zvVector4f scaleStorage;
    if (const zvpShape* child = getWrappedChild(shape, transform, scale, childTransform, childScale, scaleStorage))
    {
        // A wrapper has a single child and pushes no key, so depth stays the same and the wrapper
        // is looked through again on each resume.
        return buildPartialShapeDisplay(child, childTransform, depth, numSimpleShapes, data, displayGeometries,
                                        childScale);
    }
    using namespace zvcdShapeType;
    switch (shape->getType())
    {
    case SPHERE:
    case CYLINDER:
    case TRIANGLE:
    case BOX:
    case CAPSULE:
    case CONVEX_VERTICES:
        buildShapeDisplay(shape, transform, displayGeometries, scale);
        --numSimpleShapes;
        return true;
    case TRI_SAMPLED_HEIGHT_FIELD_COLLECTION:
    case TRI_SAMPLED_HEIGHT_FIELD_BV_TREE:
    case LIST:
    case EXTENDED_MESH:
    case COMPRESSED_MESH:
    case STATIC_COMPOUND:
    case BV_COMPRESSED_MESH:
    case COLLECTION:
    case BV_TREE:
    case CONVEX_LIST:
    case TRIANGLE_COLLECTION:
        return buildPartialContainerDisplay(shape->getContainer(), transform, depth, numSimpleShapes, data,
                                            displayGeometries, scale);
    case SAMPLED_HEIGHT_FIELD:
        warnScaleIgnored(scale);
        return buildPartialHeightFieldDisplay(static_cast<const zvpSampledHeightFieldShape*>(shape), transform,
                                              depth, numSimpleShapes, data, displayGeometries);
    case CONVEX_PIECE:
    case PLANE:
        buildShapeDisplay(shape, transform, displayGeometries, scale);
        --numSimpleShapes;
        return true;
    case MULTI_SPHERE:
        warnScaleIgnored(scale);
        return buildPartialMultiSphereDisplay(static_cast<const zvpMultiSphereShape*>(shape), transform, depth,
                                              numSimpleShapes, data, displayGeometries);
    case MULTI_RAY:
        warnScaleIgnored(scale);
        return buildPartialMultiRayDisplay(static_cast<const zvpMultiRayShape*>(shape), transform, depth,
                                           numSimpleShapes, data, displayGeometries);
    default:
        // No bounding-box fallback here: a type without a display of its own costs nothing.
        warnScaleIgnored(scale);
        if (buildUserShapeDisplay(shape, transform, displayGeometries))
        {
            --numSimpleShapes;
        }
        return true;
    }
}

// A key count equal to depth means the container is entered afresh; a larger one means it is
// resumed. Stopped inside a list within a list, the record holds two keys, and the next call
// follows key 0 and then key 1 back to the same child.
bool zvpShapeDisplayBuilder::buildPartialContainerDisplay(const zvpShapeContainer* container,
                                                          const zvTransformf& transform, int depth,
                                                          int& numSimpleShapes, zvpShapeContinueData* data,
                                                          zvArrayBase<zvDisplayGeometry*>& displayGeometries,
                                                          const zvVector4f* scale)
{
    if (!budgetLeft(numSimpleShapes))
    {
        return false;
    }
    const bool consistent = data->m_shapeKeys.getSize() >= depth;
    ZV_ASSERT(0x3E421E82, consistent,
              "The continue data is inconsistent with the traversal of the shape hierarchy.");
    if (!consistent || container == ZV_NULL)
    {
        // A record from another hierarchy cannot be resumed: the shape counts as done.
        return true;
    }
    if (data->m_shapeKeys.getSize() == depth)
    {
        data->m_shapeKeys.pushBack(container->getFirstKey());
    }
    // Each level of the recursion has its own buffer, so fetching a grandchild does not overwrite
    // a child that was placed in this one.
    zvpShapeBufferStorage buffer;
    zvpShapeKey key = data->m_shapeKeys[depth];
    while (key != ZV_INVALID_SHAPE_KEY)
    {
        if (numSimpleShapes <= 0)
        {
            return false;
        }
        const zvpShape* child = container->getChildShape(key, buffer);
        if (!buildPartialShapeDisplay(child, transform, depth + 1, numSimpleShapes, data, displayGeometries, scale))
        {
            // The stored key still names this child, so the next portion enters it again and
            // continues from the deeper keys and counters.
            return false;
        }
        key = container->getNextKey(key);
        // Stored before the budget is looked at again, so a stop at the top of the loop resumes
        // with the next child and the finished one is not drawn twice.
        data->m_shapeKeys[depth] = key;
    }
    // Removing the key restores the count the parent level expects. An empty container gets here
    // too, having pushed only the invalid key.
    data->m_shapeKeys.popBack();
    return true;
}

bool zvpShapeDisplayBuilder::buildPartialMultiSphereDisplay(const zvpMultiSphereShape* shape,
                                                            const zvTransformf& transform, int depth,
                                                            int& numSimpleShapes, zvpShapeContinueData* data,
                                                            zvArrayBase<zvDisplayGeometry*>& displayGeometries)
{
    if (!enterLeaf(numSimpleShapes, depth, data))
    {
        return false;
    }
    return resumeItems(shape->getNumSpheres(), numSimpleShapes, data->m_i,
                       [&](int i) { buildMultiSphereSphere(shape, i, transform, displayGeometries); });
}

bool zvpShapeDisplayBuilder::buildPartialMultiRayDisplay(const zvpMultiRayShape* shape, const zvTransformf& transform,
                                                         int depth, int& numSimpleShapes, zvpShapeContinueData* data,
                                                         zvArrayBase<zvDisplayGeometry*>& displayGeometries)
{
    if (!enterLeaf(numSimpleShapes, depth, data))
    {
        return false;
    }
    // The raw display is fetched anew in each portion, since the previous one went to the caller
    // with its own list.
    zvGeometry* geom = getCurrentGeometry(displayGeometries)->getGeometry();
    ZV_ASSERT(0x142CB874, geom != ZV_NULL, "geom != ZV_NULL");
    return resumeItems(shape->getRays().getSize(), numSimpleShapes, data->m_i,
                       [&](int i) { appendRay(shape, i, transform, *geom); });
}

// One unit pays for one cell. With 3 x 3 samples, so 2 rows of 2 cells, a budget of 3 draws (0,
// 0), (0, 1) and (1, 0) and stops with m_i and m_j both 1; the next call draws (1, 1) and is done.
bool zvpShapeDisplayBuilder::buildPartialHeightFieldDisplay(const zvpSampledHeightFieldShape* shape,
                                                            const zvTransformf& transform, int depth,
                                                            int& numSimpleShapes, zvpShapeContinueData* data,
                                                            zvArrayBase<zvDisplayGeometry*>& displayGeometries)
{
    if (!enterLeaf(numSimpleShapes, depth, data))
    {
        return false;
    }
    zvGeometry* geom = getCurrentGeometry(displayGeometries)->getGeometry();
    ZV_ASSERT(0x34673AFE, geom != ZV_NULL, "geom != ZV_NULL");
    const int rows = shape->m_xRes - 1, cells = shape->m_zRes - 1;
    // A field without cells has nothing to draw: done, rather than waiting for a row that never comes.
    if (rows <= 0 || cells <= 0)
    {
        data->m_i = -1;
        data->m_j = -1;
        return true;
    }
    if (data->m_i == -1)
    {
        data->m_i = 0;
    }
    while (data->m_i < rows && numSimpleShapes > 0)
    {
        if (data->m_j == -1)
        {
            data->m_j = 0;
        }
        while (data->m_j < cells && numSimpleShapes > 0)
        {
            appendHeightFieldCell(shape, data->m_i, data->m_j, transform, *geom);
            ++data->m_j;
            --numSimpleShapes;
        }
        // The budget ended inside the row; both counters stay, so the next call goes on at this
        // cell.
        if (data->m_j < cells)
        {
            return false;
        }
        ++data->m_i;
        // The next row starts from its first cell. If the budget ended exactly with this row, m_i
        // already names the next one.
        data->m_j = -1;
    }
    if (data->m_i >= rows)
    {
        data->m_i = -1;
        return true;
    }
    return false;
}

/*
 * Stores path points and moves them between three kinds of frame: each section's own, the world,
 * and one chosen section's. A conversion checks the input's frame tag, copies the points and the
 * new tag to the output, then transforms the output in place, so input and output may be the same
 * path. The w of a position holds the distance along the path, which is why the conversions carry
 * it across unchanged. The point buffer at the end writes into storage handed to it by the caller.
 */
#include <Ai/Pathfinding/Character/zvaiPath.h>

#include <Ai/Pathfinding/Character/zvaiPathPointBuffer.h>
#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingCollection.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>
#include <Common/Base/System/Error/zvError.h>

#include <cmath>

namespace
{
    // Compares x, y and z only, since w may already hold a path distance. A sum that is not
    // greater than zero, NaN included, gives 0.
    zvReal distance3(const zvVector4f& a, const zvVector4f& b)
    {
        const zvReal dx = a.getComponent<0>() - b.getComponent<0>();
        const zvReal dy = a.getComponent<1>() - b.getComponent<1>();
        const zvReal dz = a.getComponent<2>() - b.getComponent<2>();
        const zvReal sq = dx * dx + dy * dy + dz * dz;
        return sq > 0.0f ? std::sqrt(sq) : 0.0f;
    }

    // Must run before copyPoints, which overwrites the tag being tested when a path is converted
    // in place. An id other than 0x26CBE877 is reported as 0x26CBE876.
    void checkFrame(const zvaiPath& pathIn, zvaiPath::ReferenceFrame expected, zvUint32 id)
    {
        if (pathIn.m_referenceFrame != expected)
        {
            if (id == 0x26CBE877)
                ZV_ASSERT(0x26CBE877, false, "Incorrect reference frame for pathIn");
            else
                ZV_ASSERT(0x26CBE876, false, "Incorrect reference frame for pathIn");
        }
    }

    void checkFixedSection(int fixedSectionId)
    {
        ZV_ASSERT(0x6C37D512, fixedSectionId != -1, "Invalid fixedSectionId");
    }

    void copyPoints(const zvaiPath& pathIn, zvaiPath& pathOut, zvaiPath::ReferenceFrame target)
    {
        if (&pathIn != &pathOut)
        {
            pathOut.m_points.setSize(pathIn.m_points.getSize());
            for (int i = 0; i < pathIn.m_points.getSize(); ++i)
                pathOut.m_points[i] = pathIn.m_points[i];
        }
        // The tag is set in the in-place case too, where no points are copied. The points
        // themselves are still in the old frame here, so the caller has to transform them next.
        pathOut.m_referenceFrame = zvUint8(target);
    }

    // Transforms each point by what `make` gives for its section; consecutive
    // points mostly share a section, so the transform is remade only on a change.
    template <typename MakeTransform> void transformPerSection(zvaiPath& path, MakeTransform make)
    {
        zvTransformf t;
        int previous = 0;
        for (int i = 0; i < path.m_points.getSize(); ++i)
        {
            zvaiPath::PathPoint& p = path.m_points[i];
            // Section 0 is a valid id and also the starting value of previous, so the first point
            // needs its own test or t would be used before it is made. Sections 3, 3, 5, 3 call
            // make three times.
            if (i == 0 || p.m_sectionId != previous)
            {
                make(p.m_sectionId, t);
                previous = p.m_sectionId;
            }
            zvaiPath::transformPoint(p, t);
        }
    }
} // namespace

void zvaiPath::addPoint(const zvVector4f& position, const zvVector4f& normal, int sectionId, zvUint32 userEdgeData,
                        zvUint8 flags)
{
    ZV_ASSERT(0x288909D2, flags < 2 * EDGE_TYPE_SEGMENT_END, "pointFlags.get() < 2*EDGE_TYPE_SEGMENT_END");
    PathPoint* slot = m_points.expandBy(1);
    if (slot == ZV_NULL)
    {
        ZV_WARN(0x5A1D0A04, "Out of memory adding a point to a path: the point is left out.");
        return;
    }
    PathPoint& p = *slot;
    p.m_position = position;
    p.m_normal = normal;
    p.m_sectionId = sectionId;
    p.m_userEdgeData = userEdgeData;
    p.m_flags = flags;
}

void zvaiPath::appendPoint(const PathPoint& point)
{
    PathPoint* slot = m_points.expandBy(1);
    if (slot == ZV_NULL)
    {
        ZV_WARN(0x5A1D0A04, "Out of memory adding a point to a path: the point is left out.");
        return;
    }
    ::new (static_cast<void*>(slot)) PathPoint(point);
}

// Writes the running length into each position's w, starting from 0. Points (0,0,0), (3,4,0),
// (3,4,12) get 0, 5 and 17. Section-local points are refused because neighbours in different
// sections have unrelated coordinates.
void zvaiPath::calculatePointDistances()
{
    ZV_ASSERT(0x5059E1E4, m_referenceFrame != REFERENCE_FRAME_SECTION_LOCAL,
              "To calculate path point distances, all path points must be in a common frame");
    if (m_points.isEmpty())
        return;
    zvReal w = 0.0f;
    m_points[0].m_position.setComponent<3>(0.0f);
    for (int i = 1; i < m_points.getSize(); ++i)
    {
        w += distance3(m_points[i].m_position, m_points[i - 1].m_position);
        m_points[i].m_position.setComponent<3>(w);
    }
}

void zvaiPath::appendPointsToWorld(const zvaiStreamingCollection& collection, int startIndex,
                                   zvArray<PathPoint>& pointsOut) const
{
    // A negative start counts as 0, and a start at or past the end appends nothing. With 10 points
    // and a start of 7, the last 3 are appended.
    const int first = startIndex > 0 ? startIndex : 0;
    const int n = m_points.getSize() - first;
    // Growing to twice the capacity alone can leave a non-empty array short of its new points.
    if (n <= 0 || pointsOut.reserve(pointsOut.getSize() + n).isFailure())
        return;
    for (int i = first; i < m_points.getSize(); ++i)
    {
        // Works on a copy, so this path keeps its own coordinates. A point with a negative section
        // id is passed on as it stands.
        PathPoint point = m_points[i];
        if (point.m_sectionId >= 0)
        {
            const zvReal w = point.m_position.getComponent<3>();
            point.m_position.setTransformedPos(getSectionTransform(collection, point.m_sectionId), point.m_position);
            point.m_position.setComponent<3>(w);
        }
        // The unchecked push relies on the reserve above having made room for all n points.
        pointsOut.pushBackUnchecked(point);
    }
}

// An id that is negative or past the end, or a slot without an instance, yields identity, so the
// points of such a section pass through the conversions with their coordinates unchanged.
const zvTransformf& zvaiPath::getSectionTransform(const zvaiStreamingCollection& collection, int sectionId)
{
    if (sectionId < 0 || sectionId >= collection.getNumInstanceInfos())
        return zvTransformf::getIdentity();
    const zvaiNavMeshInstance* instance = collection.getInstanceAt(sectionId);
    return instance ? instance->getTransform() : zvTransformf::getIdentity();
}

void zvaiPath::transformPoint(PathPoint& point, const zvTransformf& transform)
{
    const zvReal w = point.m_position.getComponent<3>();
    zvVector4f p, n;
    p.setTransformedPos(transform, point.m_position);
    n.setRotatedDir(transform.getRotation(), point.m_normal);
    // The distance along the path is not a coordinate: it stays.
    p.setComponent<3>(w);
    n.setComponent<3>(point.m_normal.getComponent<3>());
    point.m_position = p;
    point.m_normal = n;
}

void zvaiPath::convertLocalToWorld(const zvaiStreamingCollection& collection, const zvaiPath& pathIn, zvaiPath& pathOut)
{
    checkFrame(pathIn, REFERENCE_FRAME_SECTION_LOCAL, 0x26CBE876);
    copyPoints(pathIn, pathOut, REFERENCE_FRAME_WORLD);
    for (int i = 0; i < pathOut.m_points.getSize(); ++i)
        transformPoint(pathOut.m_points[i], getSectionTransform(collection, pathOut.m_points[i].m_sectionId));
}

// Each point goes into the frame of its own m_sectionId, so one output path can mix several
// frames.
void zvaiPath::convertWorldToLocal(const zvaiStreamingCollection& collection, const zvaiPath& pathIn, zvaiPath& pathOut)
{
    checkFrame(pathIn, REFERENCE_FRAME_WORLD, 0x26CBE877);
    copyPoints(pathIn, pathOut, REFERENCE_FRAME_SECTION_LOCAL);
    transformPerSection(pathOut,
                        [&](int section, zvTransformf& t) { t.setInverse(getSectionTransform(collection, section)); });
}

void zvaiPath::convertLocalToFixed(const zvaiStreamingCollection& collection, int fixedSectionId,
                                   const zvaiPath& pathIn, zvaiPath& pathOut)
{
    checkFixedSection(fixedSectionId);
    checkFrame(pathIn, REFERENCE_FRAME_SECTION_LOCAL, 0x26CBE876);
    copyPoints(pathIn, pathOut, REFERENCE_FRAME_SECTION_FIXED);
    zvTransformf fixedInverse;
    fixedInverse.setInverse(getSectionTransform(collection, fixedSectionId));
    // The right-hand transform applies first: section to world, then world to the fixed section.
    // For points already in the fixed section the two cancel out, up to rounding.
    transformPerSection(pathOut, [&](int section, zvTransformf& t)
                        { t.setMul(fixedInverse, getSectionTransform(collection, section)); });
}

// One transform serves the whole path, and the points' own section ids are not consulted.
// fixedSectionId must therefore be the one the path was converted with, as the path does not
// record it.
void zvaiPath::convertFixedToWorld(const zvaiStreamingCollection& collection, int fixedSectionId,
                                   const zvaiPath& pathIn, zvaiPath& pathOut)
{
    checkFixedSection(fixedSectionId);
    checkFrame(pathIn, REFERENCE_FRAME_SECTION_FIXED, 0x26CBE876);
    copyPoints(pathIn, pathOut, REFERENCE_FRAME_WORLD);
    const zvTransformf& t = getSectionTransform(collection, fixedSectionId);
    for (int i = 0; i < pathOut.m_points.getSize(); ++i)
        transformPoint(pathOut.m_points[i], t);
}

void zvaiPathPointBuffer::setStorage(zvArray<zvaiPath::PathPoint>* array, zvaiPath::PathPoint* storage, int capacity)
{
    m_array = array;
    m_storage = storage;
    m_capacity = capacity;
    m_numAdded = 0;
    m_lastPosition.setZero();
    m_length = zvSimdReal(0.0f);
}

// Stores a default-constructed point and moves m_storage on, so m_storage marks the next free slot
// rather than the start of the block. With no storage, or once m_capacity points are stored, the
// call does nothing. m_numAdded and m_length are left alone.
void zvaiPathPointBuffer::addInvalidPoint()
{
    if (m_storage && m_numStored < m_capacity)
    {
        *m_storage++ = zvaiPath::PathPoint();
        ++m_numStored;
    }
}

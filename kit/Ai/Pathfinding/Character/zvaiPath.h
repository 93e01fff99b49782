#pragma once

// The ordered points a path search produces and a character follows, with
// the conversions of a path between world, section-local and one fixed
// section's frame.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Math/Matrix/zvTransformf.h>
#include <Common/Base/Math/Vector/zvVector4f.h>
#include <Common/Base/Object/zvReferencedObject.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>

class zvaiStreamingCollection;

class zvaiPath : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvaiPath)

    enum PathPointBits
    {
        EDGE_TYPE_USER_START = 1,
        EDGE_TYPE_USER_END = 2,
        EDGE_TYPE_SEGMENT_START = 4,
        EDGE_TYPE_SEGMENT_END = 8
    };

    enum ReferenceFrame
    {
        REFERENCE_FRAME_WORLD = 0,
        REFERENCE_FRAME_SECTION_LOCAL = 1,
        REFERENCE_FRAME_SECTION_FIXED = 2
    };

    /// userEdgeData of a point no writer filled, and of the terminating point.
    static constexpr zvUint32 NO_USER_EDGE_DATA = 0x80000000u;

    struct PathPoint
    {
        PathPoint() : m_userEdgeData(NO_USER_EDGE_DATA), m_sectionId(-1), m_flags(0)
        {
            m_position.setZero();
            m_normal.setZero();
        }

        bool isTerminator() const { return m_flags == 0 && m_userEdgeData == NO_USER_EDGE_DATA; }

        /// After calculatePointDistances, w holds the distance from the first point.
        zvVector4f m_position;
        zvVector4f m_normal;
        zvUint32 m_userEdgeData;
        zvInt32 m_sectionId;
        zvUint8 m_flags;
    };

    explicit zvaiPath(ReferenceFrame frame = REFERENCE_FRAME_WORLD) : m_referenceFrame(zvUint8(frame)) {}
    /// Loading in place: members keep their loaded values.
    explicit zvaiPath(zvFinishFlag) {}
    const zvClass* getReflectedClass() const override;

    /// Flags above 15 are reported; the point is stored anyway.
    void addPoint(const zvVector4f& position, const zvVector4f& normal, int sectionId, zvUint32 userEdgeData,
                  zvUint8 flags);
    /// A point the heap refuses room is reported and left out; the points before it stay as they were.
    void appendPoint(const PathPoint& point);

    /// Writes into each position's w its distance along the path from the first point.
    void calculatePointDistances();

    // pathIn and pathOut may be the same path. A wrong input frame is reported
    // and the conversion runs on.
    static void convertLocalToWorld(const zvaiStreamingCollection& collection, const zvaiPath& pathIn,
                                    zvaiPath& pathOut);
    static void convertWorldToLocal(const zvaiStreamingCollection& collection, const zvaiPath& pathIn,
                                    zvaiPath& pathOut);
    static void convertLocalToFixed(const zvaiStreamingCollection& collection, int fixedSectionId,
                                    const zvaiPath& pathIn, zvaiPath& pathOut);
    static void convertFixedToWorld(const zvaiStreamingCollection& collection, int fixedSectionId,
                                    const zvaiPath& pathIn, zvaiPath& pathOut);

    /// Appends the points from startIndex on to pointsOut, positions of points with a section moved to
    /// world space (normals and points without a section copied); room for all of them is reserved first.
    void appendPointsToWorld(const zvaiStreamingCollection& collection, int startIndex,
                             zvArray<PathPoint>& pointsOut) const;

    /// The transform of the section's nav-mesh instance; identity for -1 or a section not loaded.
    static const zvTransformf& getSectionTransform(const zvaiStreamingCollection& collection, int sectionId);
    static void transformPoint(PathPoint& point, const zvTransformf& transform);

    zvArray<PathPoint> m_points;
    zvUint8 m_referenceFrame;
};

#pragma once

// Turns a corridor (start face, the edges a path crosses, goal) into the
// shortest polyline through it for a character of a given radius: a funnel
// over the portals, whose ends at boundary vertices are pulled in by the
// radius, with user edges passed as forced waypoints and, on request, a
// point wherever the polyline crosses a corridor edge. Short-lived: one
// object per path, on the caller's stack.

#include <Ai/Pathfinding/Character/zvaiPathPointBuffer.h>
#include <Ai/Pathfinding/NavMesh/zvaiSectionAccessor.h>
#include <Common/Base/Container/LocalArray/zvLocalArray.h>
#include <Common/Base/Object/zvReferencedObject.h>

class zvaiStringPulling : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvaiStringPulling)

    enum Type : zvUint8
    {
        TYPE_CORNER = 0,
        TYPE_START = 1,
        TYPE_GOAL = 2
    };

    struct PathEdge
    {
        zvaiPackedKey m_edgeKey;
        zvaiPackedKey m_faceKey;
        /// The corridor edge's record, its opposite keys made global.
        zvaiNavMesh::Edge m_incomingEdge;
        zvaiNavMesh::Edge m_oppositeEdge;
        zvUint32 m_incomingUserEdgeData;
        zvUint32 m_oppositeUserEdgeData;
        /// World end points; w holds the vertex clearance (negative: a boundary vertex).
        zvVector4f m_a;
        zvVector4f m_b;
        zvVector4f m_oppositeA;
        zvVector4f m_oppositeB;
        zvVector4f m_farNormal;
    };

    struct Vertex
    {
        zvInt32 m_index;
        zvUint8 m_side;
        zvUint8 m_kind;
        zvUint8 m_userEdge;
        zvUint8 m_flags;
        zvVector4f m_position;
    };

    zvaiStringPulling(zvaiSectionAccessor* accessor, int numSections, const zvArrayBase<zvaiPackedKey>& edgeKeys,
                      zvaiPackedKey startFaceKey, const zvVector4f& startPoint, const zvVector4f& goalPoint,
                      bool projected, bool computeNormals, const zvVector4f& up, zvReal radius,
                      zvaiPathPointBuffer* buffer);
    ~zvaiStringPulling() override;

    /// Builds the whole path; the result query.
    bool stringPull();
    /// The straight segment between two vertices.
    void addSegment(const Vertex& from, const Vertex& to);
    /// True when the buffer grows, or its fixed block still has room; then writes the terminator.
    bool finish();

    Vertex makeStart() const;
    Vertex makeGoal() const;
    /// Whether the corridor could be read (every key of a loaded section); nothing is written otherwise.
    bool isValid() const { return m_valid; }

private:
    void cacheMeshData();
    /// Funnel corners strictly between from and the target point (beyond portal lastPortal - 1).
    void funnel(const Vertex& from, int lastPortal, const zvVector4f& target, zvArray<Vertex>& cornersOut) const;
    void portalPoints(int i, zvVector4f& left, zvVector4f& right) const;
    bool isLeftOf(const zvVector4f& a, const zvVector4f& b, const zvVector4f& c) const;
    void outputVertex(const Vertex& v, zvUint8 flags);
    void project(const Vertex& v, zvVector4f& p);

    zvReal m_radius;
    zvInt32 m_pathLength;
    zvaiSectionAccessor* m_accessor;
    int m_numSections;
    zvLocalArray<PathEdge> m_pathEdges;
    zvVector4f m_startNormal;
    zvVector4f m_up;
    zvVector4f m_startPoint;
    zvVector4f m_goalPoint;
    zvaiPathPointBuffer* m_buffer;
    bool m_projected;
    bool m_computeNormals;
    bool m_valid;
    zvaiPackedKey m_startFaceKey;
};

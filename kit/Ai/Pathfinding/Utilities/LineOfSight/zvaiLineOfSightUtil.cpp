#include <Ai/Pathfinding/Utilities/LineOfSight/zvaiLineOfSightUtil.h>

#include <Ai/Pathfinding/NavMesh/zvaiNavMeshEdgePairInfo.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshTraversalMath.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshTraversalUtils.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>
#include <Common/Base/Container/LocalArray/zvLocalArray.h>
#include <Common/Base/Math/Quaternion/zvQuaternionUtil.h>
#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Geometry/Internal/Algorithms/TreeQueries/zvcdRay.h>

#include <bit>
#include <cmath>

namespace
{
    using namespace zvaiTraversalMath;
    typedef zvaiNavMesh::Edge Edge;
    typedef zvaiNavMesh::Face Face;
    typedef zvaiLineOfSightUtil Util;
    typedef zvaiLineOfSightUtil::InputBase InputBase;

    constexpr zvReal LARGE_VALUE = std::bit_cast<zvReal>(0x7F7FFFEEu);
    constexpr int BACKTRACK_CAPACITY = 8;
    constexpr int BOUNDARY_STACK_SIZE = 64;
    /// The smallest power of two, at least 8, holding twice the stack's keys.
    constexpr int BOUNDARY_SET_SLOTS = 128;

    zvVector4f normalizedOrZero(const zvVector4f& v)
    {
        const zvReal l2 = dot3(v, v);
        if (!(l2 > 0.0f))
        {
            zvVector4f z;
            z.setZero();
            return z;
        }
        zvVector4f n = v;
        n.normalize<3>();
        return n;
    }

    ZV_FORCE_INLINE bool canCross(const Edge& e)
    {
        return e.hasOpposite() && !e.isBlocked();
    }

    /// Border links may still name a section that has been unloaded, and a damaged link an opposite edge without its
    /// face: such an edge is a wall.
    ZV_FORCE_INLINE bool canCrossInto(const Edge& e, int section, const zvaiStreamingCollection::InstanceInfo* sections)
    {
        return canCross(e) && e.m_oppositeFace != ZVAI_INVALID_PACKED_KEY &&
               sections[zvaiGetRuntimeIdFromPacked(oppositeFaceKey(e, section))].m_instancePtr != ZV_NULL;
    }

    /// False only when the array had to grow and could not: the value is lost and the output is incomplete. A full
    /// array that must not grow skips the value, as asked.
    template <typename T> ZV_NEVER_INLINE bool appendGrowing(zvArray<T>& a, const T& value)
    {
        const int size = a.getSize();
        a.pushBack(value);
        return a.getSize() != size;
    }

    template <typename T> ZV_FORCE_INLINE bool hasRoom(const zvArray<T>& a)
    {
        return a.getSize() < a.getCapacity();
    }

    template <typename T> ZV_FORCE_INLINE int room(const zvArray<T>& a)
    {
        return a.getCapacity() - a.getSize();
    }

    /// A full array skips the value, as one that must not grow does.
    template <typename T> ZV_FORCE_INLINE void appendIfRoom(zvArray<T>& a, const T& value)
    {
        if (ZV_LIKELY(hasRoom(a)))
        {
            a.pushBackUnchecked(value);
        }
    }

    template <typename T>
    [[nodiscard]] ZV_FORCE_INLINE bool appendOutput(zvArray<T>& a, const T& value, bool doNotExceed)
    {
        if (ZV_LIKELY(a.getSize() < a.getCapacity()))
        {
            a.pushBackUnchecked(value);
            return true;
        }
        return doNotExceed || appendGrowing(a, value);
    }

    /// Whether a step of `cost`, taken `t` of the way, would carry the walk past its path length limit.
    ZV_FORCE_INLINE bool passesLengthLimit(zvReal accumulated, zvReal cost, const zvSimdReal& t, zvReal limit)
    {
        return accumulated + cost * t.getReal() > limit;
    }

    /// Takes the step from q towards next, `t` of the way, at `cost`: the distance walked and the point reached go
    /// to the outputs (TRACE) or are dropped. Answers the point reached.
    /// Answers the point reached; `kept` becomes false when an output could not take its value.
    template <bool TRACE>
    ZV_FORCE_INLINE zvVector4f appendAdvance(Util::LineOfSightOutput& output, zvReal& accumulated, const zvVector4f& q,
                                             const zvVector4f& next, zvReal cost, const zvSimdReal& t, bool doNotExceed,
                                             bool& kept)
    {
        accumulated += cost * t.getReal();
        zvVector4f reached;
        reached.setInterpolate(q, next, t);
        if (TRACE)
        {
            kept &= appendOutput(output.m_distancesOut, accumulated, doNotExceed);
            kept &= appendOutput(output.m_pointsOut, reached, doNotExceed);
        }
        return reached;
    }

    /// First root t >= 0 of |o + t d - c|^2 = r^2 when o starts outside; false when there is none.
    bool raySphere(const zvVector4f& o, const zvVector4f& d, const zvVector4f& c, zvReal r, zvReal& tOut)
    {
        const zvVector4f m = sub(o, c);
        const zvReal a = dot3(d, d);
        const zvReal b = dot3(m, d);
        const zvReal cc = dot3(m, m) - r * r;
        if (a <= 0.0f)
        {
            return false;
        }
        const zvReal disc = b * b - a * cc;
        if (disc < 0.0f)
        {
            return false;
        }
        const zvReal t = (-b - std::sqrt(disc)) / a;
        if (t < 0.0f)
        {
            return false;
        }
        tOut = t;
        return true;
    }

    /// Key set of the nearby-boundary search, open addressing in a fixed block of slots.
    struct FaceSet
    {
        FaceSet() : m_size(0)
        {
            for (zvUint32& s : m_slots)
            {
                s = ZVAI_INVALID_PACKED_KEY;
            }
        }
        bool contains(zvUint32 key) const
        {
            for (zvUint32 i = hash(key);; i = (i + 1) & (BOUNDARY_SET_SLOTS - 1))
            {
                if (m_slots[i] == key)
                {
                    return true;
                }
                if (m_slots[i] == ZVAI_INVALID_PACKED_KEY)
                {
                    return false;
                }
            }
        }
        void insert(zvUint32 key)
        {
            zvUint32 i = hash(key);
            while (m_slots[i] != ZVAI_INVALID_PACKED_KEY)
            {
                i = (i + 1) & (BOUNDARY_SET_SLOTS - 1);
            }
            m_slots[i] = key;
            ++m_size;
        }
        static zvUint32 hash(zvUint32 key) { return (key * 2654435761u) >> (32 - 7); }
        int getCapacity() const { return BOUNDARY_SET_SLOTS / 2; }

        zvUint32 m_slots[BOUNDARY_SET_SLOTS];
        int m_size;
    };
    static_assert(BOUNDARY_SET_SLOTS == 1 << 7, "the hash keeps 7 bits");

    /// The box of a segment grown by a radius, to turn away edges that segmentDistanceSquared would place at r or
    /// more without computing it. Both closest points it measures lie on their segments, and each lane of their
    /// difference is off by a few ulps of that lane's largest coordinate: an edge whose box is apart from the
    /// segment's by more than r plus a 1e-5 share of r and that coordinate along one axis is measured at r or more.
    struct SegmentReach
    {
        SegmentReach(const zvVector4f& p0, const zvVector4f& p1, zvReal r)
        {
            m_low.setMin(p0, p1);
            m_high.setMax(p0, p1);
            zvVector4f a0, a1;
            a0.setAbs(p0);
            a1.setAbs(p1);
            m_largest.setMax(a0, a1);
            m_radius.setAll(r);
        }
        ZV_FORCE_INLINE bool isSurelyOutside(const zvVector4f& a, const zvVector4f& b) const
        {
            zvVector4f low, high, gapAbove, gapBelow, gap, aa, ab, largest, tolerance;
            low.setMin(a, b);
            high.setMax(a, b);
            gapAbove.setSub(low, m_high);
            gapBelow.setSub(m_low, high);
            gap.setMax(gapAbove, gapBelow);
            aa.setAbs(a);
            ab.setAbs(b);
            largest.setMax(aa, ab);
            largest.setMax(largest, m_largest);
            largest.setAdd(largest, m_radius);
            tolerance.setAddMul(m_radius, largest, zvSimdReal(1e-5f));
            return gap.greater(tolerance).anyIsSet<7>();
        }

        zvVector4f m_low, m_high, m_largest, m_radius;
    };

    /// A copy of an edge whose opposite keys are packed keys, as the walk hands exits to filters.
    Edge packedCopy(const Edge& e, int section)
    {
        Edge copy = e;
        copy.m_oppositeEdge = oppositeEdgeKey(e, section);
        copy.m_oppositeFace = oppositeFaceKey(e, section);
        return copy;
    }

    zvUint8 stepFlags(bool goalReached, bool startFace)
    {
        zvUint8 flags = zvaiAstarEdgeFilter::STEP_LINE_OF_SIGHT;
        if (goalReached)
        {
            flags |= zvaiAstarEdgeFilter::STEP_TO_GOAL;
        }
        if (startFace)
        {
            flags |= zvaiAstarEdgeFilter::STEP_FROM_START;
        }
        if (!goalReached && !startFace)
        {
            flags |= zvaiAstarEdgeFilter::STEP_NEITHER;
        }
        return flags;
    }

    /// The vertical plane holding the walk's line; positive on the left of the direction.
    struct SidePlane
    {
        void set(const zvVector4f& up, const zvVector4f& direction, const zvVector4f& through)
        {
            zvVector4f n;
            n.setCross(up, direction);
            m_normal = normalizedOrZero(n);
            m_offset = -dot3(m_normal, through);
        }
        zvReal distance(const zvVector4f& p) const { return dot3(m_normal, p) + m_offset; }

        zvVector4f m_normal;
        zvReal m_offset;
    };

    /// Where a line of sight stands between two faces.
    struct WalkState
    {
        zvVector4f m_point;
        zvaiPackedKey m_face;
        zvaiPackedKey m_entryEdge;
        zvReal m_accumulated;
        zvReal m_bestProgress;
        int m_iteration;
    };

    /// Where the side plane cuts edge [a, b], whose ends lie at signed distances da and db from it.
    ZV_FORCE_INLINE zvVector4f sideCrossing(const zvVector4f& a, const zvVector4f& b, zvReal da, zvReal db)
    {
        zvReal s = da - db != 0.0f ? da / (da - db) : 0.0f;
        s = zvMin2(zvMax2(s, 0.0f), 1.0f);
        zvVector4f y;
        y.setInterpolate(a, b, zvSimdReal(s));
        return y;
    }

    /// Whether a section's faces and edges are all its mesh's own or owned, so a walk may read the mesh's arrays
    /// directly.
    bool readsMeshArrays(const zvaiNavMeshInstance& instance)
    {
        // Without instanced records a map can only say "original"; instanced arrays that are a view of the mesh's
        // own read the same records.
        return (instance.m_instancedFaces.isEmpty() ||
                (instance.m_faceMap.isEmpty() && instance.m_instancedFaces.begin() == instance.m_originalFaces)) &&
               (instance.m_instancedEdges.isEmpty() ||
                (instance.m_edgeMap.isEmpty() && instance.m_instancedEdges.begin() == instance.m_originalEdges));
    }

    /// One kind of a section's elements in the instance's scheme (owned past the originals, else instanced where the
    /// map names a copy, else original), its arrays read once: the walk's stores into its outputs would otherwise
    /// make every element read load the instance's array pointers and sizes again.
    template <typename T> struct ElementArrays
    {
        ElementArrays(const T* original, int numOriginal, const zvArray<zvInt32>& map, const zvArray<T>& instanced,
                      const zvArray<T>& owned)
            : m_original(original), m_map(map.begin()), m_instanced(instanced.begin()), m_owned(owned.begin()),
              m_numOriginal(numOriginal), m_mapSize(map.getSize()), m_numInstanced(instanced.getSize())
        {
        }
        /// As the instance's getFace and getEdge; DIRECT: the originals from the mesh's array, as readsMeshArrays
        /// allows.
        template <bool DIRECT> ZV_FORCE_INLINE const T& get(int i) const
        {
            if (i >= m_numOriginal)
            {
                return m_owned[i - m_numOriginal];
            }
            if (DIRECT)
            {
                return m_original[i];
            }
            if (m_mapSize == 0)
            {
                return i >= 0 && i < m_numInstanced ? m_instanced[i] : m_original[i];
            }
            const int mapped = m_map[i];
            return mapped >= 0 ? m_instanced[mapped] : m_original[i];
        }

        const T* m_original;
        const zvInt32* m_map;
        const T* m_instanced;
        const T* m_owned;
        int m_numOriginal;
        int m_mapSize;
        int m_numInstanced;
    };

    /// A section's faces, edges and corners as a walk reads them. DIRECT: from the mesh's arrays, as readsMeshArrays
    /// allows; IDENTITY: corners without the transform, as isAtIdentity allows.
    template <bool DIRECT, bool IDENTITY> struct SectionReader
    {
        explicit SectionReader(const zvaiNavMeshInstance& instance)
            : m_instance(instance),
              m_faces(instance.m_originalFaces, instance.m_numOriginalFaces, instance.m_faceMap,
                      instance.m_instancedFaces, instance.m_ownedFaces),
              m_edges(instance.m_originalEdges, instance.m_numOriginalEdges, instance.m_edgeMap,
                      instance.m_instancedEdges, instance.m_ownedEdges),
              m_originalVertices(instance.m_originalVertices), m_ownedVertices(instance.m_ownedVertices.begin()),
              m_numOriginalVertices(instance.m_numOriginalVertices)
        {
        }
        ZV_FORCE_INLINE const Face& face(int f) const { return m_faces.template get<DIRECT>(f); }
        ZV_FORCE_INLINE const Edge& edge(int e) const { return m_edges.template get<DIRECT>(e); }
        /// At the identity the transform of a finite point only turns -0 into +0 and clears w, as adding +0 does.
        ZV_FORCE_INLINE void corner(int v, zvVector4f& out) const
        {
            if (IDENTITY)
            {
                zvVector4f zero;
                zero.setZero();
                out.setXYZ_0(v < m_numOriginalVertices ? m_originalVertices[v]
                                                       : m_ownedVertices[v - m_numOriginalVertices]);
                out.setAdd(out, zero);
            }
            else
            {
                m_instance.getVertexPositionWorld(v, out);
            }
        }
        const zvaiNavMeshInstance& m_instance;
        ElementArrays<Face> m_faces;
        ElementArrays<Edge> m_edges;
        const zvVector4f* m_originalVertices;
        const zvVector4f* m_ownedVertices;
        int m_numOriginalVertices;
    };

    /// The corners of the edge the walk came in by and the last corner placed against the side plane: a face
    /// crossed by the line meets the first two again, and its far corner twice.
    template <bool CHEAP> struct FaceCorners
    {
        template <typename Reader>
        ZV_FORCE_INLINE void get(const Reader& reader, int vertex, const SidePlane& side, zvVector4f& position,
                                 zvReal& distance)
        {
            // A corner read without the transform costs less than the search.
            for (int i = 0; i < (CHEAP ? 0 : 3); ++i)
            {
                if (m_vertex[i] == vertex)
                {
                    position = m_position[i];
                    distance = m_distance[i];
                    return;
                }
            }
            reader.corner(vertex, position);
            distance = side.distance(position);
            if (!CHEAP)
            {
                m_vertex[2] = vertex;
                m_position[2] = position;
                m_distance[2] = distance;
            }
        }
        ZV_FORCE_INLINE void keepEnds(const Edge& e, const zvVector4f& a, zvReal da, const zvVector4f& b, zvReal db)
        {
            if (CHEAP)
            {
                return;
            }
            m_vertex[0] = e.m_a;
            m_position[0] = a;
            m_distance[0] = da;
            m_vertex[1] = e.m_b;
            m_position[1] = b;
            m_distance[1] = db;
        }

        zvVector4f m_position[3];
        zvReal m_distance[3];
        int m_vertex[3] = {-1, -1, -1};
    };

    /// The packed key's parts and a key from its parts without the checks of zvaiGetRuntimeIdFromPacked and
    /// friends, for the pass through faces, whose keys are valid by construction (a face it goes to is a crossable
    /// edge's opposite in a section below ZVAI_MAX_NUM_SECTIONS): a report's call in its loop would make the loop keep
    /// the walk's state in memory.
    ZV_FORCE_INLINE zvUint32 sectionOfKey(zvaiPackedKey key)
    {
        return key >> ZVAI_NUM_BITS_FOR_INDEX;
    }
    ZV_FORCE_INLINE zvUint32 indexOfKey(zvaiPackedKey key)
    {
        return key & (ZVAI_MAX_NUM_FACES - 1);
    }
    ZV_FORCE_INLINE zvaiPackedKey keyOf(int section, int index)
    {
        return (zvUint32(section) << ZVAI_NUM_BITS_FOR_INDEX) | zvUint32(index);
    }

    /// Walks on through the faces a line of sight only passes through and stops before the first face that needs
    /// the full step: the goal, another section, a face whose first exit is a wall, a user edge, a link to another
    /// section or no further ahead than an earlier one, a limit, or an output that would have to grow. Each face
    /// passed gets what the full step gives it, bit for bit. Only for walks without a search radius or boundary
    /// checks; the backtrack list is emptied as the full step empties it.
    template <bool DIRECT, bool IDENTITY, bool TRACE>
    ZV_NEVER_INLINE void passThroughFaces(WalkState& state, const zvaiNavMeshInstance& instance, int section,
                                          zvaiPackedKey goalFaceKey, const SidePlane& side,
                                          const zvVector4f& progressDir, zvReal w, const Util::InputBase& input,
                                          Util::LineOfSightOutput& output, zvLocalArray<zvUint32>& backtrack,
                                          zvArray<zvVector4f>* edgeEndsOut)
    {
        const SectionReader<DIRECT, IDENTITY> reader(instance);
        const bool doNotExceed = output.m_doNotExceedArrayCapacity;
        const zvReal maximumPathLength = input.m_maximumPathLength;
        const int maxIterations = input.m_maxNumberOfIterations;
        zvVector4f p = state.m_point;
        zvaiPackedKey face = state.m_face;
        zvaiPackedKey entryEdge = state.m_entryEdge;
        zvReal accumulated = state.m_accumulated;
        zvReal bestProgress = state.m_bestProgress;
        int iteration = state.m_iteration;
        FaceCorners<IDENTITY> corners;
        // The faces come in batches: first their exits, which only the corners' sides decide, then the steps through
        // them, each a long chain of dependent operations (the crossing, its progress, its length) that no longer
        // waits for the next face's reads, so the steps of a batch overlap.
        constexpr int BATCH = 16;
        struct Exit
        {
            zvVector4f m_a;
            zvVector4f m_b;
            const Edge* m_edge;
            int m_index;
            zvReal m_da;
            zvReal m_db;
        };
        Exit exits[BATCH];
        for (;;)
        {
            // A face passed adds one value to each output. An output that would have to grow leaves the face to the
            // full step, which grows it: without a call to the heap in the loop, the walk's state stays in registers.
            int budget = zvMin2(BATCH, maxIterations - iteration);
            if (!doNotExceed)
            {
                budget = zvMin2(budget, room(output.m_visitedEdgesOut));
                if (edgeEndsOut != ZV_NULL)
                {
                    budget = zvMin2(budget, room(*edgeEndsOut) / 2);
                }
                if (TRACE)
                {
                    budget = zvMin2(budget, zvMin2(room(output.m_distancesOut), room(output.m_pointsOut)));
                }
            }
            int numExits = 0;
            zvaiPackedKey at = face;
            zvaiPackedKey atEntry = entryEdge;
            while (numExits < budget && at != goalFaceKey && int(sectionOfKey(at)) == section)
            {
                const Face& faceRecord = reader.face(int(indexOfKey(at)));
                const int entry = atEntry != ZVAI_INVALID_PACKED_KEY && int(sectionOfKey(atEntry)) == section
                                      ? int(indexOfKey(atEntry))
                                      : -1;
                Exit& x = exits[numExits];
                const Edge* exit = ZV_NULL;
                for (int e = faceRecord.m_startEdgeIndex; e < faceRecord.m_startEdgeIndex + faceRecord.m_numEdges;
                     ++e)
                {
                    if (e == entry)
                    {
                        continue;
                    }
                    const Edge& edge = reader.edge(e);
                    corners.get(reader, edge.m_a, side, x.m_a, x.m_da);
                    // An edge starting on the wrong side is no exit, whatever its end.
                    if (!(x.m_da <= -w))
                    {
                        continue;
                    }
                    corners.get(reader, edge.m_b, side, x.m_b, x.m_db);
                    if (x.m_db >= w)
                    {
                        exit = &edge;
                        x.m_index = e;
                        break;
                    }
                }
                if (exit == ZV_NULL || !canCross(*exit) || exit->m_oppositeFace == ZVAI_INVALID_PACKED_KEY ||
                    (exit->m_flags & (zvaiNavMesh::EDGE_USER | zvaiNavMesh::EDGE_EXTERNAL_OPPOSITE)) != 0)
                {
                    break;
                }
                x.m_edge = exit;
                ++numExits;
                corners.keepEnds(*exit, x.m_a, x.m_da, x.m_b, x.m_db);
                at = keyOf(section, exit->getOppositeFaceIndex());
                atEntry = keyOf(section, exit->getOppositeEdgeIndex());
            }
            int passed = 0;
            for (; passed < numExits; ++passed)
            {
                const Exit& x = exits[passed];
                const zvVector4f next = sideCrossing(x.m_a, x.m_b, x.m_da, x.m_db);
                const zvReal progress = dot3(next, progressDir);
                if (!(progress > bestProgress))
                {
                    break;
                }
                const zvReal cost = sub(next, p).length<3>().getReal();
                // The whole step, as the full step takes it: its point is interpolated too, which need not be next's
                // bits.
                const zvSimdReal whole(1.0f);
                if (passesLengthLimit(accumulated, cost, whole, maximumPathLength))
                {
                    break;
                }
                backtrack.clear();
                bestProgress = progress;
                ++iteration;
                appendIfRoom(output.m_visitedEdgesOut, keyOf(section, x.m_index));
                if (edgeEndsOut != ZV_NULL)
                {
                    appendIfRoom(*edgeEndsOut, x.m_a);
                    appendIfRoom(*edgeEndsOut, x.m_b);
                }
                accumulated += cost * whole.getReal();
                if (TRACE)
                {
                    zvVector4f reached;
                    reached.setInterpolate(p, next, whole);
                    appendIfRoom(output.m_distancesOut, accumulated);
                    appendIfRoom(output.m_pointsOut, reached);
                }
                face = keyOf(section, x.m_edge->getOppositeFaceIndex());
                entryEdge = keyOf(section, x.m_edge->getOppositeEdgeIndex());
                p = next;
            }
            // A batch cut short, by its exits or its steps, ends at the face the pass stops before.
            if (numExits == 0 || passed < numExits)
            {
                break;
            }
        }
        state.m_point = p;
        state.m_face = face;
        state.m_entryEdge = entryEdge;
        state.m_accumulated = accumulated;
        state.m_bestProgress = bestProgress;
        state.m_iteration = iteration;
    }

    zvVector4f progressDirection(const zvVector4f& d, const zvVector4f& up)
    {
        zvVector4f dp;
        dp.setSubMul(d, up, d.dot<3>(up));
        return dp;
    }

    zvVector4f rotateByShortest(const zvVector4f& v, const zvVector4f& from, const zvVector4f& to)
    {
        zvQuaternionf q;
        zvQuaternion::setShortestRotation(from, to, q);
        zvVector4f out;
        out.setRotatedDirQuaternion(q, v);
        return out;
    }
} // namespace

zvaiLineOfSightUtil::InputBase::InputBase(QueryMode mode)
    : m_startFaceKey(ZVAI_INVALID_PACKED_KEY), m_maxNumberOfIterations(100000), m_searchRadius(-1.0f),
      m_maximumPathLength(LARGE_VALUE), m_costModifier(ZV_NULL), m_edgeFilter(ZV_NULL), m_outputEdgesOnFailure(false),
      m_projectedRadiusCheck(true), m_exactInternalVertexHandling(true), m_isWallClimbing(false), m_mode(zvUint8(mode)),
      m_userEdgeHandling(USER_EDGE_IGNORE), m_ignoreBackfacingEdges(true)
{
    m_startPoint.setAll(LARGE_VALUE);
    m_up.setAll(LARGE_VALUE);
}

zvaiLineOfSightUtil::LineOfSightInput::LineOfSightInput()
    : InputBase(MODE_LINE_OF_SIGHT), m_goalFaceKey(ZVAI_INVALID_PACKED_KEY)
{
    m_goalPoint.setAll(LARGE_VALUE);
}

zvaiLineOfSightUtil::DirectPathInput::DirectPathInput() : InputBase(MODE_DIRECT_PATH)
{
    m_direction.setAll(LARGE_VALUE);
}

zvaiLineOfSightUtil::LineOfSightOutput::LineOfSightOutput()
    : m_doNotExceedArrayCapacity(false), m_numIterationsOut(0), m_finalFaceKey(ZVAI_INVALID_PACKED_KEY),
      m_accumulatedDistance(0.0f)
{
    m_finalPoint.setAll(LARGE_VALUE);
}

bool zvaiLineOfSightUtil::checkLineOfSight(const zvaiStreamingCollection& collection, const LineOfSightInput& input,
                                           LineOfSightOutput& output)
{
    return checkLineOfSight(collection.m_instances.begin(), input, output);
}

bool zvaiLineOfSightUtil::checkLineOfSight(const InstanceInfo* sections, const LineOfSightInput& input,
                                           LineOfSightOutput& output)
{
    if (input.m_startFaceKey == ZVAI_INVALID_PACKED_KEY || input.m_goalFaceKey == ZVAI_INVALID_PACKED_KEY)
    {
        return false;
    }
    ZV_TIMER_BEGIN("TtlineOfSight");
    const zvVector4f direction = normalizedOrZero(sub(input.m_goalPoint, input.m_startPoint));
    const LineOfSightResult result =
        walkMesh(direction, input.m_goalPoint, input.m_goalFaceKey, sections, input, output);
    ZV_TIMER_END();
    return result == RESULT_REACHED_GOAL;
}

zvaiLineOfSightUtil::LineOfSightResult zvaiLineOfSightUtil::findDirectPath(const zvaiStreamingCollection& collection,
                                                                           const DirectPathInput& input,
                                                                           LineOfSightOutput& output)
{
    const zvReal l2 = dot3(input.m_direction, input.m_direction);
    if (!input.m_direction.isOk<3>() || !(std::fabs(l2 - 1.0f) < 1e-4f))
    {
        ZV_ASSERT(0x72F1C6BD, false, "Direction must be normalized");
        return RESULT_INVALID_INPUT;
    }
    ZV_TIMER_BEGIN("TtfindDirectPath");
    zvVector4f target;
    target.setAdd(input.m_startPoint, input.m_direction);
    const LineOfSightResult result =
        walkMesh(input.m_direction, target, ZVAI_INVALID_PACKED_KEY, collection.m_instances.begin(), input, output);
    ZV_TIMER_END();
    return result;
}

zvaiLineOfSightUtil::LineOfSightResult
zvaiLineOfSightUtil::walkMesh(const zvVector4f& directionIn, const zvVector4f& targetPoint, zvaiPackedKey goalFaceKey,
                              const InstanceInfo* sections, const InputBase& input, LineOfSightOutput& output)
{
    // Most calls are a plain line of sight; its own copy of the walk drops the branches and the
    // register pressure of callbacks, user-edge following and wall climbing.
    const bool plain = input.m_mode == InputBase::MODE_LINE_OF_SIGHT && input.m_edgeFilter == ZV_NULL &&
                       input.m_costModifier == ZV_NULL && !input.m_isWallClimbing &&
                       (input.m_userEdgeHandling & USER_EDGE_FOLLOW) == 0;
    return plain ? walkFaces<true, true>(directionIn, targetPoint, goalFaceKey, sections, input, output)
                 : walkFaces<false, true>(directionIn, targetPoint, goalFaceKey, sections, input, output);
}

bool zvaiLineOfSightUtil::checkLineOfSightEdges(const InstanceInfo* sections, const LineOfSightInput& input,
                                                zvArray<zvUint32>& edgesOut, zvReal& lengthOut, bool* outputRefusedOut,
                                                zvArray<zvVector4f>* edgeEndsOut)
{
    bool refused = false;
    edgesOut.clear();
    if (edgeEndsOut != ZV_NULL)
    {
        edgeEndsOut->clear();
    }
    if (input.m_startFaceKey == ZVAI_INVALID_PACKED_KEY || input.m_goalFaceKey == ZVAI_INVALID_PACKED_KEY)
    {
        return false;
    }
    ZV_TIMER_BEGIN("TtlineOfSight");
    // The walk appends to the caller's array, whose room is kept from call to call; an array on storage it does not
    // own cannot change hands and gets a copy.
    const bool handOver = edgesOut.begin() == ZV_NULL ||
                          (edgesOut.getCapacityAndFlags() & zvArrayBase<zvUint32>::DONT_DEALLOCATE_FLAG) == 0;
    LineOfSightOutput output;
    if (handOver)
    {
        output.m_visitedEdgesOut.swap(edgesOut);
    }
    const zvVector4f direction = normalizedOrZero(sub(input.m_goalPoint, input.m_startPoint));
    const bool plain = input.m_mode == InputBase::MODE_LINE_OF_SIGHT && input.m_edgeFilter == ZV_NULL &&
                       input.m_costModifier == ZV_NULL && !input.m_isWallClimbing &&
                       (input.m_userEdgeHandling & USER_EDGE_FOLLOW) == 0;
    // The same walks as walkMesh's, told whether an output was refused.
    const LineOfSightResult result = plain ? walkFaces<true, false>(direction, input.m_goalPoint, input.m_goalFaceKey,
                                                                    sections, input, output, &refused, edgeEndsOut)
                                           : walkFaces<false, true>(direction, input.m_goalPoint, input.m_goalFaceKey,
                                                                    sections, input, output, &refused);
    bool copied = true;
    if (handOver)
    {
        output.m_visitedEdgesOut.swap(edgesOut);
    }
    else
    {
        edgesOut = output.m_visitedEdgesOut;
        // A copy that could not grow leaves the caller's array short.
        copied = edgesOut.getSize() == output.m_visitedEdgesOut.getSize();
        refused |= !copied;
    }
    if (outputRefusedOut != ZV_NULL)
    {
        *outputRefusedOut = refused;
    }
    lengthOut = output.m_accumulatedDistance;
    ZV_TIMER_END();
    return result == RESULT_REACHED_GOAL && copied;
}

template <bool PLAIN, bool TRACE>
zvaiLineOfSightUtil::LineOfSightResult
zvaiLineOfSightUtil::walkFaces(const zvVector4f& directionIn, const zvVector4f& targetPoint, zvaiPackedKey goalFaceKey,
                               const InstanceInfo* sections, const InputBase& input, LineOfSightOutput& output,
                               bool* outputRefusedOut, zvArray<zvVector4f>* edgeEndsOut)
{
    if (input.m_startFaceKey == ZVAI_INVALID_PACKED_KEY || sections == ZV_NULL ||
        sections[zvaiGetRuntimeIdFromPacked(input.m_startFaceKey)].m_instancePtr == ZV_NULL)
    {
        ZV_ASSERT(0x284D41EE, false, "Invalid input to zvaiLineOfSightUtil");
        return RESULT_INVALID_INPUT;
    }
    const zvReal radius = input.m_agentInfo.m_diameter * 0.5f;
    if (input.m_searchRadius > 0.0f && input.m_searchRadius < radius)
    {
        ZV_ASSERT(0x284D41EF, false, "Character radius must be less than search radius.");
        return RESULT_INVALID_INPUT;
    }
    const zvReal upLength2 = dot3(input.m_up, input.m_up);
    ZV_ASSERT(0x311C8E19, input.m_up.isOk<3>() && std::fabs(upLength2 - 1.0f) < 0.001f,
              "Up vector must be normalized.");

    const bool lineOfSightMode = PLAIN || input.m_mode == InputBase::MODE_LINE_OF_SIGHT;
    const bool wallClimbing = !PLAIN && input.m_isWallClimbing;
    const zvUint8 handling = input.m_userEdgeHandling;
    const bool userAsBoundary = (handling & (USER_EDGE_UNTRAVERSABLE_AS_BOUNDARY | USER_EDGE_ALL_AS_BOUNDARY)) != 0;
    const bool doNotExceed = output.m_doNotExceedArrayCapacity;
    const bool useCallbacks = !PLAIN && (input.m_edgeFilter != ZV_NULL || input.m_costModifier != ZV_NULL);

    zvaiSectionAccessor accessor(sections);
    zvVector4f up = input.m_up;
    if (wallClimbing)
    {
        const zvaiPackedKey start = input.m_startFaceKey;
        accessor.setSection(int(zvaiGetRuntimeIdFromPacked(start)));
        zvaiNavMeshUtils::calcFaceNormalWorld(*accessor.getInstance(), int(zvaiGetIndexFromPacked(start)), up);
    }
    zvVector4f direction = directionIn;
    SidePlane side;
    side.set(up, direction, input.m_startPoint);
    const zvReal w = input.m_exactInternalVertexHandling ? 0.0f : radius;
    zvVector4f progressDir = progressDirection(direction, up);
    zvReal bestProgress = dot3(input.m_startPoint, progressDir);

    zvVector4f p = input.m_startPoint;
    zvaiPackedKey face = input.m_startFaceKey;
    zvaiPackedKey entryEdge = ZVAI_INVALID_PACKED_KEY;
    zvReal accumulated = 0.0f;
    int iteration = 0;
    zvLocalArray<zvUint32> backtrack(BACKTRACK_CAPACITY);

    auto finish = [&](LineOfSightResult result, const zvVector4f& reached)
    {
        if (lineOfSightMode && result != RESULT_REACHED_GOAL && !input.m_outputEdgesOnFailure)
        {
            output.m_visitedEdgesOut.setSizeUnchecked(0);
        }
        output.m_finalPoint = reached;
        output.m_accumulatedDistance = accumulated;
        output.m_numIterationsOut = iteration;
        output.m_finalFaceKey = face;
        return result;
    };
    // An output that cannot grow would leave a walk that looks complete but is not: the walk stops where it is
    // and cannot advance. The caller is told apart from a walk that found no way on.
    auto stopRefused = [&](const zvVector4f& reached)
    {
        if (outputRefusedOut != ZV_NULL)
        {
            *outputRefusedOut = true;
        }
        return finish(RESULT_CANT_ADVANCE, reached);
    };
    if (TRACE && !appendOutput(output.m_pointsOut, input.m_startPoint, doNotExceed))
    {
        return stopRefused(p);
    }

    // The exit edge handed to the callbacks, and the one the walk entered by.
    Edge exitCopies[2];
    int exitCopy = 0;
    zvaiNavMeshEdgePairInfo::EdgeInfo incoming(input.m_startPoint);

    // Without a search radius or boundary checks most faces are only passed through.
    const bool passThrough =
        PLAIN && !(input.m_searchRadius > 0.0f) && !(input.m_exactInternalVertexHandling && radius > 0.0f);

    for (;;)
    {
        if (passThrough)
        {
            WalkState state = {p, face, entryEdge, accumulated, bestProgress, iteration};
            accessor.setSection(int(zvaiGetRuntimeIdFromPacked(face)));
            const zvaiNavMeshInstance& instance = *accessor.getInstance();
            const bool identity = zvaiNavMeshUtils::isAtIdentity(instance);
            const auto pass = !identity                   ? passThroughFaces<false, false, TRACE>
                              : readsMeshArrays(instance) ? passThroughFaces<true, true, TRACE>
                                                          : passThroughFaces<false, true, TRACE>;
            pass(state, instance, accessor.getSection(), goalFaceKey, side, progressDir, w, input, output, backtrack,
                 PLAIN ? edgeEndsOut : ZV_NULL);
            p = state.m_point;
            face = state.m_face;
            entryEdge = state.m_entryEdge;
            accumulated = state.m_accumulated;
            bestProgress = state.m_bestProgress;
            iteration = state.m_iteration;
        }
        const int section = int(zvaiGetRuntimeIdFromPacked(face));
        const Face& faceRecord = accessor.getFaceByKey(face);
        const zvaiNavMeshInstance& instance = *accessor.getInstance();
        const zvVector4f q = p;
        zvSimdReal t(1.0f);
        zvReal cost = 0.0f;
        LineOfSightResult result = RESULT_IN_PROGRESS;
        zvaiPackedKey exitKey = ZVAI_INVALID_PACKED_KEY;
        const Edge* exitEdge = ZV_NULL;
        bool exitCrossable = false;
        zvaiPackedKey exitOppositeFace = ZVAI_INVALID_PACKED_KEY;
        zvaiPackedKey exitOppositeEdge = ZVAI_INVALID_PACKED_KEY;
        zvVector4f next = q;
        zvVector4f exitA = q, exitB = q;
        const bool goalReached = face == goalFaceKey;
        bool endFace = false;

        if (goalReached)
        {
            next = targetPoint;
            result = RESULT_REACHED_GOAL;
        }
        else
        {
            // Exit search: regular edges, or with USER_EDGE_FOLLOW both kinds in the preferred order.
            const bool follow = !PLAIN && (handling & USER_EDGE_FOLLOW) != 0;
            const bool regularFirst = (handling & USER_EDGE_PRIORITIZE_REGULAR_EDGE) != 0;
            const int numPasses = follow ? 2 : 1;
            for (int pass = 0; pass < numPasses && !exitCrossable; ++pass)
            {
                const bool userPass = follow && (pass == 0) != regularFirst;
                const int first = userPass ? faceRecord.m_startUserEdgeIndex : faceRecord.m_startEdgeIndex;
                const int count = userPass ? (faceRecord.m_startUserEdgeIndex < 0 ? 0 : faceRecord.m_numUserEdges)
                                           : faceRecord.m_numEdges;
                for (int k = 0; k < count; ++k)
                {
                    const int e = first + k;
                    const zvaiPackedKey key = zvaiGetPackedKey(section, e);
                    if (key == entryEdge)
                    {
                        continue;
                    }
                    const Edge& edge = instance.getEdge(e);
                    if (userPass && !canCross(edge) && !userAsBoundary)
                    {
                        continue;
                    }
                    zvVector4f a, b;
                    zvReal da, db;
                    instance.getVertexPositionWorld(edge.m_a, a);
                    instance.getVertexPositionWorld(edge.m_b, b);
                    da = side.distance(a);
                    db = side.distance(b);
                    const bool candidate =
                        userPass ? crossesUserEdge(da, db, -w, w, input, direction, q, a, b) : (da <= -w && db >= w);
                    if (!candidate)
                    {
                        continue;
                    }
                    const zvVector4f y = sideCrossing(a, b, da, db);
                    const zvReal progress = dot3(y, progressDir);
                    if (!wallClimbing)
                    {
                        if (progress > bestProgress)
                        {
                            backtrack.clear();
                        }
                        else
                        {
                            bool seen = false;
                            for (int i = 0; i < backtrack.getSize(); ++i)
                            {
                                seen |= backtrack[i] == face;
                            }
                            if (seen || backtrack.getSize() >= BACKTRACK_CAPACITY)
                            {
                                continue;
                            }
                            backtrack.pushBack(face);
                        }
                    }
                    bestProgress = zvMax2(bestProgress, progress);
                    next = y;
                    exitKey = key;
                    exitEdge = &edge;
                    exitA = a;
                    exitB = b;
                    exitOppositeFace = oppositeFaceKey(edge, section);
                    exitOppositeEdge = oppositeEdgeKey(edge, section);
                    exitCrossable = canCrossInto(edge, section, sections);
                    break;
                }
            }

            if (exitEdge == ZV_NULL)
            {
                t = zvSimdReal(0.0f);
                result = RESULT_CANT_ADVANCE;
                endFace = true;
            }
            else if (!exitCrossable)
            {
                result = RESULT_HIT_BOUNDARY_EDGE;
                if (lineOfSightMode)
                {
                    endFace = true;
                }
                else
                {
                    sweepAgainstEdge(q, next, zvSimdReal(radius), input.m_projectedRadiusCheck, up, exitA, exitB, t);
                }
            }
        }

        if (!endFace)
        {
            cost = sub(next, q).length<3>().getReal();

            if (input.m_searchRadius > 0.0f)
            {
                zvVector4f s0 = input.m_startPoint, s1 = q, s2 = next;
                if (input.m_projectedRadiusCheck)
                {
                    s0 = projectAcross(s0, up);
                    s1 = projectAcross(s1, up);
                    s2 = projectAcross(s2, up);
                }
                const zvReal limit = input.m_searchRadius - radius;
                const zvReal d0 = sub(s1, s0).length<3>().getReal();
                const zvReal d1 = sub(s2, s0).length<3>().getReal();
                if (d1 * d1 > limit * limit)
                {
                    const zvReal f = zvMax2((limit - d0) / (d1 - d0), 0.0f);
                    if (f < t.getReal())
                    {
                        t = zvSimdReal(f);
                        result = RESULT_REACHED_RADIUS_LIMIT;
                        endFace = lineOfSightMode;
                    }
                }
            }
        }

        if (!endFace && useCallbacks && (exitEdge == ZV_NULL || exitCrossable))
        {
            const zvaiNavMeshEdgePairInfo::EdgeInfo outgoing =
                exitEdge ? zvaiNavMeshEdgePairInfo::EdgeInfo(
                               exitKey, &(exitCopies[exitCopy] = packedCopy(*exitEdge, section)),
                               instance.getEdgeDataPtr(int(zvaiGetIndexFromPacked(exitKey))), next)
                         : zvaiNavMeshEdgePairInfo::EdgeInfo(next);
            zvaiNavMeshEdgePairInfo pair(incoming, outgoing, face, &faceRecord,
                                         instance.getFaceDataPtr(int(zvaiGetIndexFromPacked(face))));
            pair.resolveEdges(ZV_NULL);
            const zvUint8 flags = stepFlags(goalReached, iteration == 0);
            if (input.m_edgeFilter)
            {
                const zvaiAstarEdgeFilter::NavMeshEdgeFilterContext context = {&instance, &input.m_agentInfo, &pair,
                                                                               flags};
                if (!input.m_edgeFilter->isEnabledNavMeshEdge(context))
                {
                    result = RESULT_HIT_REJECTED_EDGE;
                    if (lineOfSightMode)
                    {
                        endFace = true;
                    }
                    else if (exitEdge)
                    {
                        sweepAgainstEdge(q, next, zvSimdReal(radius), input.m_projectedRadiusCheck, up, exitA, exitB,
                                         t);
                    }
                }
            }
            if (!endFace && input.m_costModifier)
            {
                const zvaiAstarCostModifier::NavMeshCostModifierContext context = {
                    &instance, &input.m_agentInfo, &pair, flags, zvSimdReal(accumulated), zvSimdReal(cost)};
                cost = input.m_costModifier->getModifiedNavMeshCost(context).getReal();
            }
        }

        // Only walls strictly closer than the radius stop the line: a radius of 0 has none to look for.
        if (!endFace && input.m_exactInternalVertexHandling && radius > 0.0f &&
            !(exitEdge && exitEdge->isUserEdge() && (handling & USER_EDGE_IGNORE_BOUNDARIES_WHEN_TRAVERSING) != 0))
        {
            zvSimdReal fraction(1.0f);
            const LineOfSightResult nearby =
                checkAgainstNearbyBoundaries(q, next, up, zvSimdReal(radius), accessor, input, face, fraction);
            if (nearby == RESULT_REACHED_BOUNDARY_CHECK_LIMIT && lineOfSightMode)
            {
                // The wall check gave up: the line is not known to be clear, so the caller searches.
                result = nearby;
                endFace = true;
            }
            else if (nearby != RESULT_IN_PROGRESS && fraction.getReal() < t.getReal())
            {
                t = fraction;
                result = nearby;
                endFace = lineOfSightMode;
            }
            accessor.setSection(section);
        }

        bool kept = true;
        if (!endFace)
        {
            if (passesLengthLimit(accumulated, cost, t, input.m_maximumPathLength))
            {
                result = RESULT_REACHED_PATH_LENGTH_LIMIT;
            }
            else if (iteration < input.m_maxNumberOfIterations)
            {
                ++iteration;
                if (exitEdge)
                {
                    kept = appendOutput(output.m_visitedEdgesOut, exitKey, doNotExceed);
                    // Refused, the ends fall short of the edges and their reader reads the edges itself.
                    if (PLAIN && kept && edgeEndsOut != ZV_NULL && appendOutput(*edgeEndsOut, exitA, false))
                    {
                        (void)appendOutput(*edgeEndsOut, exitB, false);
                    }
                }
            }
            else
            {
                ++iteration;
                result = RESULT_REACHED_ITERATION_LIMIT;
            }
        }

        const zvVector4f reached = appendAdvance<TRACE>(output, accumulated, q, next, cost, t, doNotExceed, kept);
        if (ZV_UNLIKELY(!kept))
        {
            return stopRefused(reached);
        }

        if (result != RESULT_IN_PROGRESS)
        {
            return finish(result, reached);
        }

        // Cross the exit edge.
        ZV_ASSERT(0x263EA767, exitOppositeFace != ZVAI_INVALID_PACKED_KEY, "currentFaceKey != ZVAI_INVALID_PACKED_KEY");
        if (exitOppositeFace == ZVAI_INVALID_PACKED_KEY)
        {
            return RESULT_CANT_ADVANCE;
        }
        const zvVector4f segment = sub(next, q);
        const bool userJump = exitEdge->isUserEdge();
        const zvHalf userCost = exitEdge->m_userEdgeCost;
        if (useCallbacks)
        {
            incoming = zvaiNavMeshEdgePairInfo::EdgeInfo(
                exitKey, &exitCopies[exitCopy], instance.getEdgeDataPtr(int(zvaiGetIndexFromPacked(exitKey))), next);
            exitCopy ^= 1;
        }
        face = exitOppositeFace;
        entryEdge = exitOppositeEdge;
        p = next;
        bool turned = false;

        if (wallClimbing)
        {
            accessor.setSection(int(zvaiGetRuntimeIdFromPacked(face)));
            zvVector4f newUp;
            zvaiNavMeshUtils::calcFaceNormalWorld(*accessor.getInstance(), int(zvaiGetIndexFromPacked(face)), newUp);
            const zvVector4f travelled = normalizedOrZero(segment);
            if (dot3(travelled, travelled) > 0.0f)
            {
                direction = rotateByShortest(travelled, up, newUp);
            }
            up = newUp;
            turned = true;
        }

        if (userJump)
        {
            zvVector4f a2, b2;
            accessor.setSection(int(zvaiGetRuntimeIdFromPacked(exitOppositeEdge)));
            accessor.getInstance()->getEdgePointsWorld(int(zvaiGetIndexFromPacked(exitOppositeEdge)), a2, b2);
            const zvVector4f ab = sub(exitA, exitB);
            const zvReal l2 = dot3(ab, ab);
            zvReal u = l2 > 0.0f ? dot3(sub(exitA, next), ab) / l2 : 0.0f;
            u = zvMin2(zvMax2(u, 0.0f), 1.0f);
            zvVector4f landing;
            landing.setInterpolate(a2, b2, zvSimdReal(1.0f - u));
            accumulated += userCost.getReal();
            p = landing;
            if (TRACE)
            {
                kept = appendOutput(output.m_distancesOut, accumulated, doNotExceed);
                kept &= appendOutput(output.m_pointsOut, landing, doNotExceed);
                if (ZV_UNLIKELY(!kept))
                {
                    return stopRefused(landing);
                }
            }
            if (!lineOfSightMode)
            {
                if ((handling & USER_EDGE_ROTATE_DIRECTION) != 0)
                {
                    const zvVector4f from = normalizedOrZero(sub(exitB, exitA));
                    const zvVector4f to = normalizedOrZero(sub(a2, b2));
                    direction = rotateByShortest(direction, from, to);
                }
            }
            else
            {
                direction = normalizedOrZero(sub(targetPoint, p));
            }
            turned = true;
        }

        if (turned)
        {
            side.set(up, direction, p);
            progressDir = progressDirection(direction, up);
            bestProgress = dot3(p, progressDir);
            backtrack.clear();
        }
    }
}

zvaiLineOfSightUtil::LineOfSightResult zvaiLineOfSightUtil::checkAgainstNearbyBoundaries(
    const zvVector4f& p0, const zvVector4f& p1, const zvVector4f& up, zvSimdReal radius, zvaiSectionAccessor& accessor,
    const InputBase& input, zvaiPackedKey startFaceKey, zvSimdReal& fractionInOut)
{
    const zvVector4f d = sub(p1, p0);
    // Only edges strictly closer than the radius are examined: none for a radius of 0.
    if (!(dot3(d, d) > 0.0f) || !(radius.getReal() > 0.0f))
    {
        return RESULT_IN_PROGRESS;
    }
    ZV_TIMER_BEGIN("TtcheckAgainstNearbyBoundaries");
    const zvReal r = radius.getReal();
    const zvReal r2 = r * r;
    const zvUint8 handling = input.m_userEdgeHandling;
    const bool allUserAsBoundary = (handling & USER_EDGE_ALL_AS_BOUNDARY) != 0;
    const bool examineUser = (handling & (USER_EDGE_UNTRAVERSABLE_AS_BOUNDARY | USER_EDGE_ALL_AS_BOUNDARY)) != 0;
    const bool userNeverAway = (handling & (USER_EDGE_ALL_AS_BOUNDARY | USER_EDGE_IGNORE_WINDING)) != 0;
    const bool lineOfSightMode = input.m_mode == InputBase::MODE_LINE_OF_SIGHT;

    const SegmentReach reach(p0, p1, r);
    zvLocalArray<zvUint32> stack(BOUNDARY_STACK_SIZE);
    FaceSet facesChecked;
    ZV_ASSERT(0x288D3E98, facesChecked.getCapacity() >= BOUNDARY_STACK_SIZE, "facesChecked.getCapacity() >= stackSize");
    ZV_ASSERT(0x2F8C2F76, facesChecked.m_size == 0, "facesChecked.getSize() == 0");
    stack.pushBack(startFaceKey);

    bool touched = false;
    bool limitReached = false;
    zvReal bestFraction = fractionInOut.getReal();
    LineOfSightResult touchKind = RESULT_IN_PROGRESS;

    while (stack.getSize() > 0 && !limitReached && !(touched && lineOfSightMode))
    {
        const zvaiPackedKey f = stack.back();
        stack.popBack();
        if (facesChecked.contains(f))
        {
            continue;
        }
        if (facesChecked.m_size + 1 > facesChecked.getCapacity())
        {
            limitReached = true;
            break;
        }
        facesChecked.insert(f);
        const Face& face = accessor.getFaceByKey(f);
        const zvaiNavMeshInstance& instance = *accessor.getInstance();
        const int section = accessor.getSection();
        const int numUser = examineUser && face.m_startUserEdgeIndex >= 0 ? face.m_numUserEdges : 0;
        for (int k = 0; k < numUser + face.m_numEdges; ++k)
        {
            const bool isUser = k < numUser;
            const int e = isUser ? face.m_startUserEdgeIndex + k : face.m_startEdgeIndex + (k - numUser);
            const Edge& edge = instance.getEdge(e);
            zvVector4f a, b;
            instance.getVertexPositionWorld(edge.m_a, a);
            instance.getVertexPositionWorld(edge.m_b, b);
            if (reach.isSurelyOutside(a, b) || !(zvaiNavMeshTraversalUtils::segmentDistanceSquared(p0, p1, a, b) < r2))
            {
                continue;
            }
            const bool crossable =
                canCrossInto(edge, section, accessor.m_instanceInfos) && !(isUser && allUserAsBoundary);
            zvVector4f outward;
            outward.setCross(sub(b, a), up);
            const bool facesAway =
                input.m_ignoreBackfacingEdges && dot3(outward, d) < 0.0f && !(isUser && userNeverAway);
            LineOfSightResult hit = RESULT_IN_PROGRESS;
            if (crossable)
            {
                bool refused = false;
                if (!facesAway && input.m_edgeFilter)
                {
                    const zvaiNavMeshEdgePairInfo::EdgeInfo incoming(p0);
                    const zvaiNavMeshEdgePairInfo::EdgeInfo outgoing(zvaiGetPackedKey(section, e), &edge,
                                                                     instance.getEdgeDataPtr(e), p1);
                    const zvaiNavMeshEdgePairInfo pair(incoming, outgoing, f, &face,
                                                       instance.getFaceDataPtr(int(zvaiGetIndexFromPacked(f))));
                    const zvaiAstarEdgeFilter::NavMeshEdgeFilterContext context = {
                        &instance, &input.m_agentInfo, &pair,
                        zvUint8(zvaiAstarEdgeFilter::STEP_LINE_OF_SIGHT | zvaiAstarEdgeFilter::STEP_NEITHER)};
                    refused = !input.m_edgeFilter->isEnabledNavMeshEdge(context);
                }
                if (refused)
                {
                    hit = RESULT_HIT_REJECTED_EDGE;
                }
                else if (!isUser)
                {
                    const zvaiPackedKey opposite = oppositeFaceKey(edge, section);
                    if (!facesChecked.contains(opposite))
                    {
                        if (stack.getSize() >= BOUNDARY_STACK_SIZE)
                        {
                            limitReached = true;
                            break;
                        }
                        stack.pushBack(opposite);
                    }
                }
            }
            else if (!facesAway)
            {
                hit = RESULT_HIT_BOUNDARY_EDGE;
            }
            if (hit == RESULT_IN_PROGRESS)
            {
                continue;
            }
            zvcdRay ray;
            ray.setEndPoints(p0, p1, zvSimdReal(bestFraction));
            zvSimdReal fraction;
            if (!sweepSphereAgainstEdge(radius, ray, a, b, fraction))
            {
                continue;
            }
            if (input.m_projectedRadiusCheck)
            {
                const zvVector4f q0 = projectAcross(p0, up), q1 = projectAcross(p1, up);
                if (sub(q1, q0).lengthSquared<3>().getReal() > 0.0f)
                {
                    zvcdRay projected;
                    projected.setEndPoints(q0, q1, zvSimdReal(bestFraction));
                    if (!sweepSphereAgainstEdge(radius, projected, projectAcross(a, up), projectAcross(b, up),
                                                fraction))
                    {
                        continue;
                    }
                }
            }
            touched = true;
            touchKind = hit;
            bestFraction = fraction.getReal();
            if (lineOfSightMode)
            {
                break;
            }
        }
    }

    ZV_TIMER_END();
    if (touched)
    {
        fractionInOut = zvSimdReal(bestFraction);
        return touchKind;
    }
    return limitReached ? RESULT_REACHED_BOUNDARY_CHECK_LIMIT : RESULT_IN_PROGRESS;
}

bool zvaiLineOfSightUtil::sweepAgainstEdge(const zvVector4f& p0, const zvVector4f& p1, zvSimdReal radius,
                                           bool projected, const zvVector4f& up, const zvVector4f& a,
                                           const zvVector4f& b, zvSimdReal& fractionInOut)
{
    zvVector4f q0 = p0, q1 = p1, qa = a, qb = b;
    if (projected)
    {
        q0 = projectAcross(p0, up);
        q1 = projectAcross(p1, up);
        qa = projectAcross(a, up);
        qb = projectAcross(b, up);
    }
    if (!(sub(q1, q0).lengthSquared<3>().getReal() > 0.0f))
    {
        return false;
    }
    zvcdRay ray;
    ray.setEndPoints(q0, q1, fractionInOut);
    zvSimdReal fraction;
    if (sweepSphereAgainstEdge(radius, ray, qa, qb, fraction))
    {
        fractionInOut = fraction;
        return true;
    }
    return false;
}

bool zvaiLineOfSightUtil::sweepSphereAgainstEdge(zvSimdReal radius, const zvcdRay& ray, const zvVector4f& a,
                                                 const zvVector4f& b, zvSimdReal& fractionOut)
{
    const zvReal r = radius.getReal();
    const zvReal bound = ray.getFraction().getReal();
    const zvVector4f o = ray.m_origin;
    zvVector4f dir;
    dir.setXYZ_0(ray.m_direction);
    if (pointSegmentDistanceSquared(o, a, b) <= r * r)
    {
        fractionOut = zvSimdReal(0.0f);
        return bound > 0.0f;
    }
    zvReal best = LARGE_VALUE;
    zvReal t;
    const zvVector4f m = sub(b, a);
    const zvReal mm = dot3(m, m);
    if (!(mm > 0.0f))
    {
        ZV_ASSERT(0x4F3B71A2, r >= 0.0f, "sphere radius should not be negative");
        if (!raySphere(o, dir, a, r, t))
        {
            return false;
        }
        best = t;
    }
    else
    {
        // The infinite cylinder around the edge, then the spheres at its ends.
        const zvVector4f wv = sub(o, a);
        const zvReal md = dot3(m, dir);
        const zvReal mw = dot3(m, wv);
        const zvReal qa = mm * dot3(dir, dir) - md * md;
        const zvReal qb = mm * dot3(wv, dir) - mw * md;
        const zvReal qc = mm * dot3(wv, wv) - mw * mw - r * r * mm;
        if (qa > 0.0f)
        {
            const zvReal disc = qb * qb - qa * qc;
            if (disc < 0.0f)
            {
                return false;
            }
            t = (-qb - std::sqrt(disc)) / qa;
            const zvReal s = mw + t * md;
            if (t >= 0.0f && s >= 0.0f && s <= mm)
            {
                best = t;
            }
        }
        if (raySphere(o, dir, a, r, t))
        {
            best = zvMin2(best, t);
        }
        if (raySphere(o, dir, b, r, t))
        {
            best = zvMin2(best, t);
        }
    }
    if (!(best < bound))
    {
        return false;
    }
    fractionOut = zvSimdReal(best);
    return true;
}

bool zvaiLineOfSightUtil::crossesUserEdge(zvReal a, zvReal b, zvReal lowerBound, zvReal upperBound,
                                          const InputBase& input, const zvVector4f& direction, const zvVector4f& q,
                                          const zvVector4f& edgeA, const zvVector4f& edgeB)
{
    const bool forward = a <= lowerBound && b >= upperBound;
    const bool backward =
        (input.m_userEdgeHandling & USER_EDGE_IGNORE_WINDING) != 0 && b <= lowerBound && a >= upperBound;
    if (!forward && !backward)
    {
        return false;
    }
    zvReal s = a - b != 0.0f ? a / (a - b) : 0.0f;
    s = zvMin2(zvMax2(s, 0.0f), 1.0f);
    zvVector4f y;
    y.setInterpolate(edgeA, edgeB, zvSimdReal(s));
    return dot3(y, direction) > dot3(q, direction);
}

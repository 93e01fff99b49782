#pragma once

// Sweep-and-prune broadphase on a 16-bit grid. Each axis keeps the end points
// of all boxes sorted by value (ties by node index); each node records where
// its six end points sit. Pairs are found by comparing positions, and moving
// boxes swap their end points with neighbours, reporting a pair whenever a
// minimum passes a maximum. Optional markers cut the x axis into 2^k parts
// and list the objects straddling each cut, so x walks start near the query.
//
// Limits: node and end-point indices are 16 bits, so at most 16383 nodes
// (padding node, markers and objects) are held; further adds are refused.

#include <Common/Base/Algorithm/Sort/zvRadixSort.h>
#include <Rigidsim/Collide/BroadPhase/zvpBroadPhase.h>

class zvOptionalComponent;

class alignas(16) zvp3AxisSweep : public zvpBroadPhase
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvp3AxisSweep)

    /// Node, end-point and marker limits.
    static constexpr int MAX_NODES = 16383;
    static constexpr int MAX_MARKERS = 256;
    static constexpr zvUint16 END_PADDING_VALUE = 0xFFFD;

    struct zvpBpMarker;

    /// Positions of the six end points (indices into the axes), y and z
    /// first so that they compare together.
    struct zvpBpNode
    {
        zvUint16 min_y;
        zvUint16 min_z;
        zvUint16 max_y;
        zvUint16 max_z;
        zvUint16 min_x;
        zvUint16 max_x;
        /// Object: its handle. Marker: byte offset of its record | 1. Padding: null.
        zvpBroadPhaseHandle* m_handle;

        ZV_FORCE_INLINE bool isNotMarker() const { return (zvUlong(m_handle) & 1) == 0; }
        ZV_FORCE_INLINE zvpBpMarker& getMarker(zvpBpMarker* markers) const
        {
            return *reinterpret_cast<zvpBpMarker*>(reinterpret_cast<char*>(markers) +
                                                   (zvUlong(m_handle) & ~zvUlong(1)));
        }
        ZV_FORCE_INLINE zvUint16* positions() { return &min_y; }
        ZV_FORCE_INLINE const zvUint16* positions() const { return &min_y; }
        ZV_FORCE_INLINE zvUint16& minPos(int axis) { return positions()[s_minField[axis]]; }
        ZV_FORCE_INLINE zvUint16& maxPos(int axis) { return positions()[s_maxField[axis]]; }
        ZV_FORCE_INLINE zvUint16 minPos(int axis) const { return positions()[s_minField[axis]]; }
        ZV_FORCE_INLINE zvUint16 maxPos(int axis) const { return positions()[s_maxField[axis]]; }

        static constexpr int s_minField[3] = {4, 0, 1};
        static constexpr int s_maxField[3] = {5, 2, 3};
    };

    struct zvpBpEndPoint
    {
        zvUint16 m_value;
        zvUint16 m_nodeIndex;
        /// Minima are even, maxima odd.
        ZV_FORCE_INLINE int isMaxPoint() const { return m_value & 1; }
    };

    struct zvpBpAxis
    {
        zvArray<zvpBpEndPoint> m_endPoints;
    };

    struct zvpBpMarker
    {
        zvUint16 m_nodeIndex;
        /// x position on the grid.
        zvUint16 m_value;
        /// Node indices of the objects whose x interval contains the marker.
        zvArray<zvUint16> m_overlappingObjects;
    };

    enum zvpBpMarkerUse
    {
        MARKERS_ADD = 0,
        MARKERS_IGNORE = 1,
        MARKERS_REMOVE = 2
    };

    enum zvpBpQuerySingleType
    {
        QUERY_HANDLE_PAIRS = 0,
        QUERY_NODES = 1,
        QUERY_COLLECTOR = 2
    };

    zvp3AxisSweep(const zvVector4f& worldMin, const zvVector4f& worldMax, int numMarkers);
    ~zvp3AxisSweep() override;
    // The query grid is owned.
    zvp3AxisSweep(const zvp3AxisSweep&) = delete;
    zvp3AxisSweep& operator=(const zvp3AxisSweep&) = delete;

    BroadPhaseType getType() const override { return BROADPHASE_SWEEP_16BIT; }

    void addObject(zvpBroadPhaseHandle* object, const zvAabb& aabb, zvArray<zvpBroadPhaseHandlePair>& newPairsOut,
                   bool snapToEdges = false) override;
    void addObjectUint32(zvpBroadPhaseHandle* object, const zvAabbUint32& aabb,
                         zvArray<zvpBroadPhaseHandlePair>& newPairsOut, bool snapToEdges = false) override;
    void addObjectBatch(const zvArray<zvpBroadPhaseHandle*>& addObjectList, const zvArray<zvAabb>& addAabbList,
                        zvArray<zvpBroadPhaseHandlePair>& newPairsOut) override;
    void removeObject(zvpBroadPhaseHandle* object, zvArray<zvpBroadPhaseHandlePair>& delPairsOut) override;
    void removeObjectBatch(const zvArray<zvpBroadPhaseHandle*>& removeObjectList,
                           zvArray<zvpBroadPhaseHandlePair>& delPairsOut) override;
    /// Node count minus the padding node; markers are counted.
    int getNumObjects() const override { return m_nodes.getSize() - 1; }
    void updateAabbs(zvpBroadPhaseHandle* objects[], const zvAabb* aabbs, int numObjects,
                     zvArray<zvpBroadPhaseHandlePair>& addedPairs,
                     zvArray<zvpBroadPhaseHandlePair>& removedPairs) override;
    void updateAabbsUint32(zvpBroadPhaseHandle* objects[], const zvAabbUint32* aabbs, int numObjects,
                           zvArray<zvpBroadPhaseHandlePair>& addedPairs,
                           zvArray<zvpBroadPhaseHandlePair>& removedPairs) override;
    void defragment() override;
    void validateHook() override {}
    void getAllAabbs(zvArray<zvAabb>& allAabbs) const override;
    void getAabb(const zvpBroadPhaseHandle* object, zvAabb& aabb) const override;
    void getExtents(zvVector4f& worldMinOut, zvVector4f& worldMaxOut) const override;
    void querySingleAabb(const zvAabb& aabb, zvArray<zvpBroadPhaseHandlePair>& pairsOut) const override;
    void queryObjectOverlaps(const zvpBroadPhaseHandle* object,
                             zvArray<zvpBroadPhaseHandlePair>& pairsOut) const override;
    void querySingleAabbWithCollector(const zvAabb& aabb, zvpBroadPhaseCastCollector* collector) const override;
    bool areAabbsOverlapping(const zvpBroadPhaseHandle* a, const zvpBroadPhaseHandle* b) const override;
    /// Refused (shift 0) while markers are on: their lists would go stale.
    void shiftAllObjects(const zvVector4f& shiftDistance, zvVector4f& effectiveShiftDistanceOut,
                         zvArray<zvpBroadPhaseHandlePair>& newCollisionPairs) override;
    void shiftBroadPhase(const zvVector4f& shiftDistance, zvVector4f& effectiveShiftDistanceOut,
                         zvArray<zvpBroadPhaseHandlePair>& newCollisionPairs) override;
    void get32BitOffsets(zvVector4f& offsetLowOut, zvVector4f& offsetHighOut) const override;
    void castRay(const zvpCastRayInput& input, zvpBroadPhaseCastCollector* collectorBase,
                 int collectorStriding) const override;
    int getAabbCacheSize() const override;
    void calcAabbCacheForCollidables(const zvArray<const zvpCollidable*>& collidables,
                                     char* aabbCacheOut) const override;
    void calcAabbCacheForAabb(const zvAabb& aabb, char* aabbCacheOut) const override;
    void castAabb(const zvpCastAabbInput& input, zvpBroadPhaseCastCollector& collector) const override;
    void set32BitOffsetAndScale(const zvVector4f& offsetLow, const zvVector4f& offsetHigh,
                                const zvVector4f& scale) override;

    /// Reports every broken invariant as an assert; changes nothing.
    void checkConsistency() const;

    ZV_FORCE_INLINE int getNumMarkers() const { return m_numMarkers; }
    ZV_FORCE_INLINE int getNumNodes() const { return m_nodes.getSize(); }

    /// Float box to the 16-bit grid: even minima, odd maxima.
    void quantize16(const zvAabb& aabb, zvUint16 minOut[3], zvUint16 maxOut[3]) const;
    /// Float box to the 31-bit grid of set32BitOffsetAndScale.
    void quantize32(const zvAabb& aabb, zvAabbUint32& out) const;
    static void convert32To16(const zvAabbUint32& aabb, zvUint16 minOut[3], zvUint16 maxOut[3]);

public:
    /// Candidate bits of the x walk, one per node.
    struct BitSet;

    bool isGridSet(int id) const;
    /// Inserts the node's end points into all three axes, adjusts every
    /// position and returns its index; -1 when the sweep is full.
    int insertNode(zvpBroadPhaseHandle* handle, const zvUint16 mn[3], const zvUint16 mx[3]);
    void removeEndPoints(int nodeIndex);
    /// Moves node last into place id; no end point is left referring to last.
    void moveLastNodeInto(int id);
    /// x candidates for a node (self excluded). False, with no bits, when the heap refused them: the caller
    /// then takes every node meeting the node's x interval, which are the same nodes.
    bool collectCandidates(int self, zvUint16 minValue, int iMin, int iMax, BitSet& bits) const;
    /// x candidates for a value interval; false, as above, when refused.
    bool collectCandidatesForValues(zvUint16 minValue, zvUint16 maxValue, BitSet& bits) const;
    /// Appends pairs and changes marker lists for the candidates overlapping node on y and z: the set bits,
    /// or, when they were refused, the nodes meeting it on x, in the same index order. False when the heap
    /// refused the pair list room for a pair: the markers are changed all the same.
    bool emitPairs(int nodeIndex, const BitSet& bits, zvpBpMarkerUse markerUse,
                   zvArray<zvpBroadPhaseHandlePair>& pairsOut);
    /// Room in the markers' lists for the boxes whose x end points are given in pairs (minimum, maximum).
    bool reserveMarkerEntries(const zvpBpEndPoint* xPoints, int numBoxes);
    /// Inserts the node of a grid box and reports its pairs; refused its room, the object stays out.
    void addNode(zvpBroadPhaseHandle* object, const zvUint16 mn[3], const zvUint16 mx[3],
                 zvArray<zvpBroadPhaseHandlePair>& newPairsOut);
    /// Takes the last node out again, with its places in the markers' lists, after an add whose pairs could
    /// not all be listed; its handle's id is 0 again.
    void takeOutLastNode();
    void updateNode(int nodeIndex, const zvUint16 mn[3], const zvUint16 mx[3],
                    zvArray<zvpBroadPhaseHandlePair>& addedPairs, zvArray<zvpBroadPhaseHandlePair>& removedPairs);
    void resortNodeDown(int id);
    /// Restores the order of one axis by neighbour swaps, reporting the
    /// overlaps that begin and end on the way. False when the heap refused a
    /// pair list or a marker's list an entry: the order is restored all the
    /// same, but what was refused is missing.
    bool resortAxis(int axis, zvArray<zvpBroadPhaseHandlePair>* addedPairs,
                    zvArray<zvpBroadPhaseHandlePair>* removedPairs);
    /// False, the list as it was, when the heap refused the entry's room.
    bool addMarkerEntry(int markerNode, int nodeIndex);
    void removeMarkerEntry(int markerNode, int nodeIndex);
    bool overlapsYZ(const zvpBpNode& a, const zvpBpNode& b) const;
    bool isValidHandle(const zvpBroadPhaseHandle* handle) const;
    void querySingle(const zvAabb& aabb, zvpBpQuerySingleType type, void* out) const;
    /// Node indices ordered by their x minimum: first..first+count-1, or the listed ones. The scratch and the
    /// output have the room reserveMinXSort took for count.
    void sortByMinX(int first, int count, const zvUint16* indices, zvArray<zvRadixSort::SortData16>& scratch,
                    zvArray<zvUint16>& sortedOut) const;
    static bool reserveMinXSort(int count, zvArray<zvRadixSort::SortData16>& scratch, zvArray<zvUint16>& sortedOut);
    void buildCache(const int* nodeIndices, int numNodes, char* cacheOut) const;
    void sortNodesAlongCurve(zvArray<int>& nodes) const;
    const zvArray<zvpBpEndPoint>* getCastAxes(const char* cacheInfo) const;

    /// Cells over the nodes' grid boxes, built once enough queries have scanned the same nodes; read by the
    /// queries of a sweep without markers.
    struct QueryGrid;
    static QueryGrid* createQueryGrid();
    static void destroyQueryGrid(QueryGrid* grid);
    /// The grid of the current nodes, or null while a scan is the cheaper answer.
    const QueryGrid* currentQueryGrid() const;
    /// Appends to found, in index order, the nodes meeting the limits that lie in the cells of any of the
    /// numBoxes boxes of grid values; false (found untouched) when the boxes span so many cells that a scan
    /// is cheaper.
    bool gatherFromGrid(const QueryGrid& grid, int numBoxes, const int (*lowValue)[3], const int (*highValue)[3],
                        __m128i limits, zvArray<int>& found) const;
    /// Every change of the nodes or their end points passes here, so that the grid knows it is stale.
    ZV_FORCE_INLINE void noteChange() { m_changeCount++; }
    /// Notes the change on entry and again on exit: a grid a racing query built halfway through is stale
    /// afterwards.
    struct ChangeScope
    {
        explicit ChangeScope(zvp3AxisSweep& sweep) : m_sweep(sweep) { m_sweep.noteChange(); }
        ~ChangeScope() { m_sweep.noteChange(); }
        ChangeScope(const ChangeScope&) = delete;
        ChangeScope& operator=(const ChangeScope&) = delete;
        zvp3AxisSweep& m_sweep;
    };

    zvAabb m_aabb;
    zvVector4f m_offsetLow;
    zvVector4f m_offsetHigh;
    zvVector4f m_scale;
    zvVector4f m_offsetLow32bit;
    zvVector4f m_offsetHigh32bit;
    zvVector4f m_scale32bit;
    zvArray<zvpBpNode> m_nodes;
    zvpBpAxis m_axis[3];
    int m_numMarkers;
    int m_log2NumMarkers;
    zvpBpMarker* m_markers;
    zvVector4f m_roundingCorrection;
    zvUint64 m_changeCount;
    QueryGrid* m_queryGrid;
};

static_assert(sizeof(zvp3AxisSweep::zvpBpNode) == 24, "node: 12 bytes of positions, then the 8-byte handle");
static_assert(sizeof(zvp3AxisSweep::zvpBpEndPoint) == 4, "end point layout");

/// The sweep factory that the "zvp3AxisSweep" component installs.
zvpBroadPhase* zvp3AxisSweep_create(const zvVector4f& worldMin, const zvVector4f& worldMax, int numMarkers);

/// Links the "zvp3AxisSweep" optional component into the program and returns
/// it; requesting it fills the sweep-factory slot. Static libraries drop
/// unreferenced objects, so programs call this before their features run.
zvOptionalComponent& zvp3AxisSweep_registerComponent();

#pragma once

// An exact solid as a binary space partitioning tree over the planes of a
// shared planes collection. Internal nodes split by a plane id; a node's
// left child lies behind the plane (the inside), its right child in front.
// Leaves say in, out or unknown. Nodes are fixed 28-byte records in one
// array addressed by index, with a LIFO free list, so freeing never moves a
// node and only compactNodes renumbers.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Container/BitField/zvBitField.h>
#include <Common/Base/Types/zvHandle.h>
#include <Geometry/Collide/DataStructures/Planar/Geometry/zvcdPlanarGeometry.h>

class zvPseudoRandomGenerator;
class zvcdConvexCellsTree3D;

class zvcdPlanarSolid : public zvcdPlanarEntity
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvcdPlanarSolid)

    typedef zvcdPlanarGeometryPrimitives::PlaneId PlaneId;
    typedef zvcdPlanarGeometryPolygonCollection::PolygonId PolygonId;
    /// Index of a node in the storage.
    typedef zvUint32 NodeId;

    enum
    {
        INVALID_NODE_ID = 0xFFFFFFFF,
    };

    enum NodeTypes
    {
        NODE_TYPE_INTERNAL = 0,
        NODE_TYPE_IN = 1,
        NODE_TYPE_OUT = 2,
        NODE_TYPE_UNKNOWN = 3,
        NODE_TYPE_INVALID = 4,
        NODE_TYPE_FREE = 15,
    };

    /// Seven words and no pointer, so a stored tree is the same on every platform.
    struct Node
    {
        ZV_DECLARE_CLASS_ALLOCATOR(zvcdPlanarSolid::Node)

        Node() : m_parent(INVALID_NODE_ID), m_typeAndFlags(NODE_TYPE_FREE) {}

        ZV_FORCE_INLINE bool isAllocated() const { return m_typeAndFlags != NODE_TYPE_FREE; }
        ZV_FORCE_INLINE bool isInternal() const { return m_typeAndFlags == NODE_TYPE_INTERNAL; }

        NodeId m_parent;
        /// Behind the plane.
        NodeId m_left;
        /// In front of the plane.
        NodeId m_right;
        NodeId m_nextFreeNodeId;
        PlaneId m_planeId;
        /// The user's word: the convex cells tree keeps the node's cell id here.
        zvUint32 m_data;
        zvUint32 m_typeAndFlags;
    };
    static_assert(sizeof(Node) == 28, "a node is seven 32-bit words");

    /// The nodes of one or more solids (shared by reference).
    class NodeStorage : public zvReferencedObject
    {
    public:
        ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvcdPlanarSolid::NodeStorage)

        NodeStorage() : m_firstFreeNodeId(INVALID_NODE_ID) {}
        /// Every slot, allocated or free, and the free list.
        NodeStorage(const NodeStorage& other);
        explicit NodeStorage(zvFinishFlag) {}
        ~NodeStorage() override { m_storage.clearAndDeallocate(); }
        NodeStorage& operator=(const NodeStorage&) = delete;

        /// Checks what a stored array may hold wrong: node types, parent and
        /// child ids outside the array, children whose parent link names
        /// another node, a free list that leaves the array, meets an
        /// allocated node or loops. Reports the first fault and returns ZV_FAILURE.
        zvResult validate() const;
        /// Completes storage loaded in place: one that fails validate is left
        /// empty, so no stored id can reach outside it.
        void finishLoaded(int finishFlag);

        /// The head of the free list, else a new slot at the end; its other
        /// fields are stale. INVALID_NODE_ID when the array cannot grow.
        NodeId allocateNode();
        /// Puts the node at the head of the free list; the parent's link is the caller's.
        void freeNode(NodeId nodeId);
        /// A new leaf of the type under parent, no plane, data 0.
        NodeId createNode(zvUint32 leafType, NodeId parent);
        /// Whether both children are leaves of one type, IN or OUT.
        bool haveEqualLeafChildren(NodeId nodeId) const;

        /// Null, after a report, for an invalid id or one outside the array.
        Node* accessNode(NodeId nodeId);
        const Node* getNode(NodeId nodeId) const;
        ZV_FORCE_INLINE int getSize() const { return m_storage.getSize(); }
        /// Unchecked access for loops over 0..getSize() - 1.
        ZV_FORCE_INLINE Node& operator[](int i) { return m_storage.begin()[i]; }
        ZV_FORCE_INLINE const Node& operator[](int i) const { return m_storage.begin()[i]; }

        /// Public for reflection; use the operations otherwise.
        zvArray<Node> m_storage;
        NodeId m_firstFreeNodeId;
    };

    struct ArrayIdDiscriminant;
    /// A slot of an array manager.
    typedef zvHandle<zvUint32, 0xFFFFFFFF, ArrayIdDiscriminant> ArrayId;

    /// One polygon-id array of a manager.
    struct ArraySlot
    {
        /// The array's block, 0 without one; for a free slot the next free slot.
        zvUint32 m_offset;
        zvUint32 m_size;
    };

    /// The short polygon lists of a classification as blocks of one word
    /// store behind a table of slots, so that thousands of them cost no heap
    /// allocations of their own. An array of n ids takes a block of max(n, 4)
    /// words, its last id word flagged as the payload end.
    class ArrayMgr : public zvcdPlanarGeometryPrimitives::Collection<28>
    {
    public:
        ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvcdPlanarSolid::ArrayMgr)

        enum
        {
            SLOT_GROWTH = 128,
        };

        ArrayMgr() { clear(); }
        ~ArrayMgr() override { m_arrays.clearAndDeallocate(); }
        ArrayMgr(const ArrayMgr&) = delete;
        ArrayMgr& operator=(const ArrayMgr&) = delete;

        /// Empties the store and the slot table for reuse; the table keeps its capacity.
        void reset();
        /// A free slot set to {0, 0}, growing the table to max(2c, c + 128) slots when none is free.
        ArrayId allocArray();
        /// Stores the ids in the slot; an empty list is reported and stores nothing. False when the slot is
        /// invalid or the heap refused the block.
        bool setArray(ArrayId id, const PolygonId* ids, int numIds);
        bool setArray(ArrayId id, const zvArray<PolygonId>& ids) { return setArray(id, ids.begin(), ids.getSize()); }
        /// Gives back the slot and its block.
        void freeArray(ArrayId id);
        /// Appends the slot's ids, masked to 29 bits; false, nothing appended, for an invalid slot or a
        /// growth the heap refused.
        bool appendArray(ArrayId id, zvArray<PolygonId>& idsInOut) const;
        /// Hands from's block and size to to; from is left empty.
        void moveArray(ArrayId from, ArrayId to);

        /// Null, after a report, for an invalid or out-of-range id.
        ArraySlot* accessSlot(ArrayId id);
        const ArraySlot* getSlot(ArrayId id) const { return const_cast<ArrayMgr*>(this)->accessSlot(id); }
        ZV_FORCE_INLINE int getNumSlots() const { return m_arrays.getSize(); }
        ZV_FORCE_INLINE ArrayId getFirstFreeSlot() const { return m_firstFree; }

        zvArray<ArraySlot> m_arrays;
        ArrayId m_firstFree;
    };

    /// An empty solid; both pointers may be null.
    zvcdPlanarSolid(zvcdPlanarGeometryPlanesCollection* planes, zvcdPlanarEntityDebugger* debugger = ZV_NULL);
    /// A solid over existing nodes, shared by reference.
    zvcdPlanarSolid(NodeStorage* nodes, NodeId rootNodeId, zvcdPlanarGeometryPlanesCollection* planes,
                    zvcdPlanarEntityDebugger* debugger = ZV_NULL);
    /// Shares other's planes and debugger, owns a copy of its nodes.
    zvcdPlanarSolid(const zvcdPlanarSolid& other);
    /// A new copy of other with all of its nodes, or null when the heap refuses the copy or its nodes.
    static zvcdPlanarSolid* createCopy(const zvcdPlanarSolid& other);
    /// Leaves every member to the loader; finishLoaded completes the object.
    explicit zvcdPlanarSolid(zvFinishFlag f) : zvcdPlanarEntity(f) {}
    ~zvcdPlanarSolid() override;
    zvcdPlanarSolid& operator=(const zvcdPlanarSolid&) = delete;

    /// An internal node over the two children; its parent link is the caller's.
    NodeId createInternalNode(PlaneId planeId, NodeId left, NodeId right);

    /// No nodes (capacity kept), no root.
    void clear();
    ZV_FORCE_INLINE bool isValid() const { return m_rootNodeId != INVALID_NODE_ID; }
    /// True for a solid whose root is an OUT leaf; false without a root.
    bool isEmpty() const;

    /// The chain whose only IN leaf is the region behind all numPlanes
    /// planes, the first at the root. Call on a cleared solid; 0 planes do nothing.
    /// A failure when the heap refused a node: the chain then stops short.
    zvResult buildConvex(const PlaneId* planeIds, int numPlanes);
    /// The tree of the polyhedron bounded by the polygons, whose support
    /// planes face out of it. planeIds ascend (usually the polygons' support
    /// planes); useBoundaryPlanes also lets a side split by its polygons'
    /// boundary planes. The pieces cut on the way stay in the geometry. A
    /// failure, reported, when the heap refused a node or the build's lists:
    /// the tree then stops part built.
    zvResult buildFromBoundaryPolygons(zvcdPlanarGeometry* geometry, zvPseudoRandomGenerator& rng,
                                       const zvArray<PlaneId>& planeIds, const zvArray<PolygonId>& polygonIds,
                                       bool useBoundaryPlanes);
    /// buildFromBoundaryPolygons over the polygons' own support planes, drawn with a fixed seed, so
    /// that the same boundary gives the same tree; a failure as there, or when the heap refused the
    /// plane list (the tree then not begun).
    zvResult buildFromSupportPlanes(zvcdPlanarGeometry* geometry, const zvArray<PolygonId>& polygonIds);
    /// A tree whose IN leaves cover the given polygons of one plane, split
    /// by the listed (boundary) planes; fails as buildFromBoundaryPolygons does.
    zvResult buildFromCoplanarPolygons(zvcdPlanarGeometry* geometry, zvPseudoRandomGenerator& rng,
                                       const zvArray<PlaneId>& planeIds, const zvArray<PolygonId>& polygonIds);
    /// The index in planeIds of the best of five drawn candidates, scored
    /// by polygons in front minus eight times polygons cut (the polygon at
    /// the candidate's own position is not scored). -1 without planes.
    static int pickSplitPlane(const zvcdPlanarGeometry* geometry, zvPseudoRandomGenerator& rng, const PlaneId* planeIds,
                              int numPlanes, const PolygonId* polygonIds, int numPolygons);

    /// Merges sibling leaves of one label into their parent; the number of passes that merged.
    int collapseEqualLeaves();
    /// Replaces every internal node with an UNKNOWN child by its other child; the number removed.
    int removeUnknownLeaves();
    /// Drops the free nodes and renumbers the others in order.
    void compactNodes();

    /// Moves every plane id through planeRemap (indexed by the old plane
    /// index, may be null) onto newPlanes, flipped where the mapped plane
    /// faces the other way; then holds newPlanes. With addMissingPlanes a
    /// plane without an entry is appended to newPlanes and entered.
    void setPlanesCollection(zvcdPlanarGeometryPlanesCollection* newPlanes, zvArray<int>* planeRemap,
                             bool addMissingPlanes);
    /// Adds delta to every plane id above the six bounds, flip flag kept.
    void offsetPlaneIds(int delta);
    /// Sets the bit of every plane index the tree uses, and the six bounds'.
    void markUsedPlanes(zvBitField& usedPlanes) const;

    // Polygon classification.

    /// Pushes the polygons down the subtree of startNodeId and sorts the
    /// pieces into inside, boundary and outside (the outputs are replaced).
    /// A material whose pieces all end in one class comes back as its source
    /// polygons there; the pieces stay in the geometry. A failure, reported, with
    /// the outputs empty and the manager reset, when the heap refused the
    /// classification its room.
    zvResult classifyPolygons(zvcdPlanarGeometry* geometry, NodeId startNodeId, const zvArray<PolygonId>& polygonIds,
                              zvArray<PolygonId>& insideIds, zvArray<PolygonId>& boundaryIds,
                              zvArray<PolygonId>& outsideIds, ArrayMgr& arrayMgr) const;
    /// The same from the root; a null manager uses a local one.
    zvResult classifyPolygons(zvcdPlanarGeometry* geometry, const zvArray<PolygonId>& polygonIds,
                              zvArray<PolygonId>& insideIds, zvArray<PolygonId>& boundaryIds,
                              zvArray<PolygonId>& outsideIds, ArrayMgr* arrayMgr = ZV_NULL) const;
    /// Replaces the output by the parts of the polygons inside each IN
    /// cell, cell after cell in node order, boundary parts included; a
    /// solid without IN leaves leaves it as it is. A failure, reported, when the heap refused the clip its
    /// room: the output is then as it was (the pieces a split made stay in the geometry, unlisted).
    zvResult clipPolygonsToInside(zvcdPlanarGeometry* geometry, const zvArray<PolygonId>& polygonIds,
                                  zvArray<PolygonId>& polygonIdsOut) const;
    /// Fills geometryOut with the boundary of the solid from the cells tree built from it. A failure,
    /// reported, when the heap refused the extraction: geometryOut then holds part of the boundary.
    zvResult extractBoundary(const zvcdConvexCellsTree3D& cells, zvcdPlanarGeometry* geometryOut) const;

    /// Checks the tree under the root against its storage and planes: every
    /// reached node allocated and reached once, every split plane held by
    /// numPlanes planes (their count, or less while they are loading). Reports
    /// the first fault and returns ZV_FAILURE.
    zvResult validate(int numPlanes) const;
    /// Completes a solid loaded in place: no debugger, storage made when the
    /// file had none; a solid whose storage or tree fails its check is
    /// reported and left without a root (its storage emptied when at fault).
    /// Refused the storage it makes, it is said and left without storage and
    /// root, fit only to be destroyed.
    void finishLoaded(int finishFlag);

    /// The most internal nodes on a root path.
    int computeMaxDepth() const;
    int countLeaves() const;
    int countNodesOfType(zvUint32 type) const;
    /// One report line per storage slot, plane indices counted from the first after the bounds.
    void printNodes() const;

    ZV_FORCE_INLINE NodeId getRootNodeId() const { return m_rootNodeId; }
    ZV_FORCE_INLINE void setRootNodeId(NodeId id) { m_rootNodeId = id; }
    ZV_FORCE_INLINE NodeStorage* getNodes() const { return m_nodes; }
    ZV_FORCE_INLINE zvcdPlanarGeometryPlanesCollection* getPlanesCollection() const { return m_planes; }
    ZV_FORCE_INLINE Node* accessNode(NodeId id) { return m_nodes->accessNode(id); }
    ZV_FORCE_INLINE const Node* getNode(NodeId id) const { return m_nodes->getNode(id); }

    /// Public for reflection; use the accessors otherwise.
    NodeStorage* m_nodes;
    zvcdPlanarGeometryPlanesCollection* m_planes;
    NodeId m_rootNodeId;

private:
    /// A new node of the type (an internal one or a leaf) on the plane, data
    /// 0, linked on its side of parent (the root without one).
    NodeId addNode(zvUint32 type, PlaneId planeId, NodeId parent, bool inside);
    /// The work of both polygon builders; coplanar selects the coplanar builder's rules.
    zvResult buildFromPolygons(zvcdPlanarGeometry* geometry, zvPseudoRandomGenerator& rng,
                               const zvArray<PlaneId>& planeIds, const zvArray<PolygonId>& polygonIds,
                               bool useBoundaryPlanes, bool coplanar);
};

#pragma once

// Exact booleans of CSG operands. Nothing is clipped numerically: one
// operand's tree is copied and the other's pushed down every leaf whose
// label it can still change, splitting that leaf's convex cell by exact
// plane predicates, so the results are exact and repeatable.

#include <Geometry/Collide/DataStructures/Planar/CSG/zvcdPlanarCsgOperand.h>
#include <Geometry/Collide/DataStructures/Planar/ConvexCellsTree/zvcdConvexCellsTree2D.h>

class zvcdBspBooleanImpl;

class zvcdPlanarGeometryBooleanUtil
{
public:
    typedef zvcdPlanarGeometryPolygonCollection::PolygonId PolygonId;
    typedef zvcdPlanarCsgOperand::PolygonsManager PolygonsManager;
    typedef zvcdPlanarCsgOperand::CellsManager CellsManager;

    enum Operation
    {
        OP_UNION = 0,
        OP_INTERSECTION = 1,
        /// Run as an intersection with the two outputs exchanged.
        OP_DIFFERENCE = 2,
    };

    /// Writes A op B into out0 and A op (not B) into out1 (either may be
    /// null; each slot holds one reference): union A u B and A u not-B,
    /// intersection A n B and A - B, difference A - B and A n B. The pooled
    /// stores are used when usePools is set and both managers are given;
    /// without usePools each result's solid is rebuilt from its boundary.
    /// Refused room on the heap it fails, said, and leaves both outputs as they were.
    static zvResult compute(zvcdPlanarCsgOperand* operandA, Operation op, zvcdPlanarCsgOperand* operandB,
                            zvcdPlanarCsgOperand** out0, zvcdPlanarCsgOperand** out1, bool withConnectivity,
                            bool usePools, PolygonsManager* polygonsManager, CellsManager* cellsManager);

    /// The label of a region labelled labelA in one operand and labelB in
    /// the other (0 internal, 1 in, 2 out; 3 undetermined).
    static zvUint32 computeLabel(zvUint32 labelA, Operation op, zvUint32 labelB);

    /// An incremental boolean on an operand whose solid has no root yet; its
    /// cells live in cellsGeometry. Null when the operand is refused.
    static zvcdBspBooleanImpl* createIncrementalBoolean(zvcdPlanarCsgOperand* inputOutputOperand,
                                                        zvcdPlanarGeometry* cellsGeometry);
    /// Unites or intersects the operand's solid into the input/output operand.
    static void applyOperand(zvcdBspBooleanImpl* impl, const zvcdPlanarCsgOperand* operand, Operation op,
                             bool simplify);
    /// Stores the input/output operand in output and destroys the impl. A failure, reported, when the heap
    /// refused the boolean room at any step: output is then as it was and the operand's solid has no root.
    static zvResult finishIncrementalBoolean(zvcdBspBooleanImpl* impl, zvcdPlanarCsgOperand*& output, bool simplify);

    /// The union of coplanar polygons: the first k ids stay whole, then the
    /// parts of the others they do not cover are appended to out. Refused
    /// room, it says so, leaves out and the ids' polygons as they were and
    /// gives ZV_FAILURE.
    static zvResult computeCoplanarUnion(zvcdPlanarGeometry* geometry, const zvArray<PolygonId>& polygonIds, int k,
                                         zvArray<PolygonId>& out);
    /// The same by splitting each later polygon along the first ones' edges.
    static zvResult computeCoplanarUnionBruteForce(zvcdPlanarGeometry* geometry, const zvArray<PolygonId>& polygonIds,
                                                   int k, zvArray<PolygonId>& out);
    /// Whether computeCoplanarUnion takes the brute-force path for n ids split at k.
    static bool usesBruteForce(int n, int k);
};

/// The tree merging behind the booleans. One-shot: m_results[0] = A op B,
/// m_results[1] = A op (not B). Incremental: m_results[0] is the
/// input/output operand and m_cells3D or m_cells2D its cells.
class zvcdBspBooleanImpl
{
public:
    ZV_DECLARE_CLASS_ALLOCATOR(zvcdBspBooleanImpl)

    typedef zvcdPlanarGeometryBooleanUtil::Operation Operation;
    typedef zvcdPlanarSolid::NodeId NodeId;
    typedef zvcdPlanarGeometryPrimitives::PlaneId PlaneId;

    /// Six words: the nodes a merge still has to combine, and a cell id.
    struct WorkItem
    {
        WorkItem() {}
        WorkItem(zvUint32 w0, zvUint32 w1, zvUint32 w2, zvUint32 w3 = zvUint32(-1), zvUint32 w4 = 0, zvUint32 w5 = 0)
        {
            m_words[0] = w0;
            m_words[1] = w1;
            m_words[2] = w2;
            m_words[3] = w3;
            m_words[4] = w4;
            m_words[5] = w5;
        }
        zvUint32 m_words[6];
    };

    zvcdBspBooleanImpl();
    ~zvcdBspBooleanImpl();
    zvcdBspBooleanImpl(const zvcdBspBooleanImpl&) = delete;
    zvcdBspBooleanImpl& operator=(const zvcdBspBooleanImpl&) = delete;

    // One-shot boolean.

    /// Picks the base, copies it into the requested results (mask bit k:
    /// result k) and keeps the other operand to push.
    void setOperands(zvcdPlanarCsgOperand* operandA, zvcdPlanarCsgOperand* operandB, int mask, Operation op,
                     bool withConnectivity, zvcdPlanarCsgOperand::PolygonsManager* polygonsManager,
                     zvcdPlanarCsgOperand::CellsManager* cellsManager);
    /// Merges and simplifies the results.
    void merge(Operation op, bool rebuildFromBoundary);
    void mergeTrees(const zvcdPlanarCsgOperand* other, Operation op, zvcdPlanarCsgOperand* result0,
                    zvcdPlanarCsgOperand* result1);
    /// One item per pair of leaves of the two results, the pushed root in each.
    void collectLeafPairs(zvcdPlanarCsgOperand* result0, zvcdPlanarCsgOperand* result1, NodeId otherRoot,
                          zvArray<WorkItem>& items);

    // Incremental booleans.

    /// Gives the operand's rootless solid one unknown root over the bounding cell.
    void setInputOutputOperand(zvcdPlanarCsgOperand* inputOutputOperand, zvcdPlanarGeometry* cellsGeometry);
    /// One item per leaf of the solid, carrying its cell; false when the heap refused one.
    bool collectLeaves(const zvcdPlanarSolid* solid, zvArray<WorkItem>& items) const;
    void applyOperand(const zvcdPlanarCsgOperand* operand, Operation op, bool simplify);
    void finish(zvcdPlanarCsgOperand*& output, bool simplify);
    /// The same over the polygon cells of one support plane.
    void setInputOutputOperand2D(zvcdPlanarCsgOperand* inputOutputOperand, zvcdPlanarGeometry* geometry,
                                 PlaneId supportPlaneId);
    void applyOperand2D(const zvcdPlanarCsgOperand* operand, Operation op, bool simplify);
    void finish2D(zvcdPlanarCsgOperand*& output, bool simplify);

    ZV_FORCE_INLINE bool isSwapped() const { return m_swapped; }
    ZV_FORCE_INLINE zvcdPlanarCsgOperand* getResult(int k) const { return m_results[k]; }

    zvcdPlanarCsgOperand* m_otherOperand;
    zvcdConvexCellsTree3D* m_cells3D;
    zvcdConvexCellsTree2D* m_cells2D;
    bool m_swapped;
    /// Set when the heap refused the 2D cells, a node or a split of the
    /// incremental boolean: its solid is then not the operands' union.
    bool m_refused;
    zvcdPlanarCsgOperand* m_results[2];

private:
    bool bindInputOutputOperand(zvcdPlanarCsgOperand* inputOutputOperand);
    void applyOperandToCells(const zvcdPlanarCsgOperand* operand, Operation op, bool simplify, bool twoD);
    void splitIncrementalCell(bool twoD, zvUint32 cellId, PlaneId planeId, zvUint32& inside, zvUint32& outside);
};

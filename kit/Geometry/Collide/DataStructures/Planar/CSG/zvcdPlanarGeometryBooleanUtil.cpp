/*
 * Merges two solids stored as trees of splitting planes into a union, intersection or difference,
 * in one call or operand by operand, and unites coplanar polygons. compute picks a base operand,
 * copies it and pushes the other operand's tree down into the copy's leaves; a tree node's m_data
 * names the convex cell that is split along with it. The incremental path starts from a single
 * cell and pairs leaves with nodes in the same way: create, apply, finish. Both paths share
 * m_refused, which records a failed allocation or split and decides in compute and finish whether
 * an output is written.
 */
#include <Geometry/Collide/DataStructures/Planar/CSG/zvcdPlanarGeometryBooleanUtil.h>

#include <Common/Base/Monitor/zvMonitorStream.h>

using namespace zvcdPlanarGeometryPrimitives;

namespace
{
    typedef zvcdPlanarSolid Solid;
    typedef zvcdPlanarSolid::Node Node;
    typedef zvcdPlanarSolid::NodeId NodeId;
    typedef zvcdPlanarCsgOperand Operand;
    typedef zvcdPlanarGeometryBooleanUtil Util;
    typedef zvcdBspBooleanImpl::WorkItem WorkItem;
    typedef zvcdConvexCellsCollection Cells;

    const NodeId kNoNode = Solid::INVALID_NODE_ID;
    // Both tables pack sixteen 2-bit results, indexed by 4 * labelA + labelB from the low end. In
    // the union table 1 wins over 2, in the intersection table 2 wins over 1. The value 3 marks
    // pairs without a result, such as 0 with 0.
    const zvUint32 kUnionTable = 0xFFE4D5C7u;
    const zvUint32 kIntersectionTable = 0xFFEAE4E3u;

    using zvcdPlanarCsgReferences::assign;
    using zvcdPlanarCsgReferences::assignNew;

    // op selects a table, 0 for union and nonzero for intersection; it is not an Operation value.
    // Labels 1 and 2 give index 6 and a shift of 12, so the union yields 0xFFE4D & 3 = 1 and the
    // intersection 0xFFEAE & 3 = 2.
    ZV_FORCE_INLINE zvUint32 combine(zvUint32 labelA, zvUint32 op, zvUint32 labelB)
    {
        return ((op ? kIntersectionTable : kUnionTable) >> (2 * (4 * labelA + labelB))) & 3;
    }

    ZV_FORCE_INLINE bool isInOrOut(zvUint32 type)
    {
        return type == Solid::NODE_TYPE_IN || type == Solid::NODE_TYPE_OUT;
    }

    /// Whether a leaf of this label no longer depends on the other operand.
    ZV_FORCE_INLINE bool isDecided(zvUint32 label, zvUint32 op)
    {
        // Tries both final labels the other operand could bring. In the union table label 1 gives
        // 1 against 1 and against 2, so such a leaf is decided; label 2 gives 1 and 2, so it still
        // has to meet the other tree.
        return combine(Solid::NODE_TYPE_IN, op, label) == combine(Solid::NODE_TYPE_OUT, op, label);
    }

    // Turns whatever is not NODE_TYPE_IN into NODE_TYPE_IN, so callers test isInOrOut first; an
    // unknown or internal node would otherwise become a solid leaf.
    ZV_FORCE_INLINE zvUint32 complement(zvUint32 type)
    {
        return type == Solid::NODE_TYPE_IN ? zvUint32(Solid::NODE_TYPE_OUT) : zvUint32(Solid::NODE_TYPE_IN);
    }

    ZV_FORCE_INLINE zvUint32 cellLabelOf(zvUint32 type)
    {
        return type == Solid::NODE_TYPE_IN ? zvUint32(Cells::CELL_SOLID) : zvUint32(Cells::CELL_EMPTY);
    }

    // compute reads an operand that fails this test as empty space, while setOperands asserts and
    // returns before it sets anything.
    bool isValidOperand(const Operand* o)
    {
        return o && o->getSolid() && o->getSolid()->isValid();
    }

    /// A node just allocated by a merge: an unknown leaf under parent owning the cell.
    NodeId allocateBlankNode(Solid* solid, NodeId parent, zvUint32 cellId)
    {
        // A parent of kNoNode makes a root. cellId may be 0 for a half that holds no cell; the
        // merge loops leave such a node unknown.
        const NodeId id = solid->getNodes()->createNode(Solid::NODE_TYPE_UNKNOWN, parent);
        if (id != kNoNode)
        {
            (*solid->getNodes())[int(id)].m_data = cellId;
        }
        return id;
    }

    // Unknown leaves go first so that the collapse compares labelled leaves; compaction comes
    // last, once the other two steps have dropped their nodes. Node ids should not be held across
    // this call.
    void simplifySolid(Solid* solid)
    {
        solid->removeUnknownLeaves();
        solid->collapseEqualLeaves();
        solid->compactNodes();
    }

    /// Takes item 0, filling its slot with the last one.
    ZV_FORCE_INLINE WorkItem popFront(zvArray<WorkItem>& items)
    {
        // The array must not be empty, and the copy has to be made before slot 0 is overwritten.
        // From [a, b, c] it returns a and leaves [c, b]. The changed order does no harm because
        // the items stand for separate leaves.
        const WorkItem item = items[0];
        items[0] = items.back();
        items.popBack();
        return item;
    }

    // Compares the offset in three components and the scale, both within a small tolerance.
    // compute calls it before the two solids' planes are shared or merged.
    bool sameGrid(const zvcdPlanarGeometryPlanesCollection& a, const zvcdPlanarGeometryPlanesCollection& b)
    {
        const zvSimdReal eps = zvSimdReal::getConstant<ZV_QUADREAL_EPS>();
        return a.getPositionOffset().allEqual<3>(b.getPositionOffset(), eps) &&
               a.getPositionScale().approxEqual(b.getPositionScale(), eps);
    }

    /// The operand's regions on the pooled stores, built from its solid; false, with none, when refused.
    bool buildPooledRegions(Operand* operand, bool withConnectivity, Operand::PolygonsManager& polygonsManager,
                            Operand::CellsManager& cellsManager)
    {
        zvcdPlanarGeometryPolygonCollection* polys = ZV_NULL;
        polygonsManager.getCollection(polys);
        zvcdConvexCellsCollection* cells = ZV_NULL;
        cellsManager.getCollection(cells);
        // The geometry shares the operand's planes but uses the pooled polygon store. A missing
        // store skips this and the later steps, as each creation depends on the one before it.
        zvcdPlanarGeometry* geometry =
            polys ? zvcdPlanarGeometry::createShared(operand->getPlanesCollection(), polys, ZV_NULL) : ZV_NULL;
        const bool stores =
            cells && geometry && geometry->getPolygons() && geometry->rebuildVertexStorage().isSuccess();
        zvcdConvexCellsTree3D* regions =
            stores ? new zvcdConvexCellsTree3D(cells, geometry, withConnectivity) : ZV_NULL;
        const bool built = regions && regions->getCells() && regions->buildFromSolid(operand->getSolid());
        // The operand takes a reference of its own, so the releases below leave finished regions
        // alive and destroy those that could not be built.
        operand->setRegions(built ? regions : ZV_NULL);
        // Accepts null because any of the four objects may be missing after a failed step.
        const auto drop = [](auto* o)
        {
            if (o)
            {
                o->removeReference();
            }
        };
        drop(regions);
        drop(geometry);
        drop(cells);
        drop(polys);
        return built;
    }
} // namespace

// Labels.

zvUint32 zvcdPlanarGeometryBooleanUtil::computeLabel(zvUint32 labelA, Operation op, zvUint32 labelB)
{
    // The factor 2 turns the table index into a bit position. Labels up to 3 reach at most 2 * 15
    // = 30; a labelA of 4 already gives 32, which a 32-bit shift cannot take, hence the early
    // return of 3 that works even where the assert is inactive.
    const zvUint32 labelCode = 2 * (4 * labelA + labelB);
    const bool ok = labelA < 3 && labelB < 3 && labelCode < 32 && op != OP_DIFFERENCE;
    ZV_ASSERT(0x1B7A5E01, ok,
              "(labelA < 3) && (labelB < 3) && (labelCode < 32) && (op != "
              "zvcdPlanarGeometryBooleanUtil::OP_DIFFERENCE)");
    if (labelCode >= 32)
    {
        return 3;
    }
    // Whatever is not a union reads the intersection table, so a difference must have been
    // rewritten before it gets here, as compute does.
    return combine(labelA, op != OP_UNION ? 1 : 0, labelB);
}

// One-shot boolean.

zvResult zvcdPlanarGeometryBooleanUtil::compute(zvcdPlanarCsgOperand* operandA, Operation op,
                                                zvcdPlanarCsgOperand* operandB, zvcdPlanarCsgOperand** out0,
                                                zvcdPlanarCsgOperand** out1, bool withConnectivity, bool usePools,
                                                PolygonsManager* polygonsManager, CellsManager* cellsManager)
{
    // s is the slot of m_results that goes to out0. A - B is A intersected with the complement of
    // B, which the merge produces as its second result, next to the plain intersection in slot 0.
    int s = 0;
    if (op == OP_DIFFERENCE)
    {
        s = 1;
        op = OP_INTERSECTION;
    }
    const bool validA = isValidOperand(operandA);
    const bool validB = isValidOperand(operandB);
    if (!validA || !validB)
    {
        // Nothing to merge: a missing solid stands for empty space. Each
        // output gets its result where that is an operand or empty (null),
        // else null, so no stale result reads as this call's.
        Operand* result = ZV_NULL;
        Operand* companion = ZV_NULL;
        if (op == OP_UNION)
        {
            // On this path an output can be the caller's operand itself, not a copy. With two
            // invalid operands the union still hands back whichever pointer is not null.
            result = validA ? operandA : validB ? operandB : (operandA ? operandA : operandB);
        }
        else if (validA)
        {
            // A n empty is empty; A - empty is A.
            companion = operandA;
        }
        // Example: a difference with a valid A and a missing B arrives here with result null and
        // companion A; after the exchange out0 gets A and out1 gets null.
        if (s)
        {
            Operand* t = result;
            result = companion;
            companion = t;
        }
        if (out0)
        {
            assign(*out0, result);
        }
        if (out1)
        {
            assign(*out1, companion);
        }
        return ZV_SUCCESS;
    }
    // This refusal sets both outputs to null, unlike a lack of memory further down, which leaves
    // them as they were.
    if (!sameGrid(*operandA->getSolid()->getPlanesCollection(), *operandB->getSolid()->getPlanesCollection()))
    {
        ZV_ASSERT(0x1B7A5E02, false, "operands on planes collections of different offset or scale");
        if (out0)
        {
            assign(*out0, static_cast<Operand*>(ZV_NULL));
        }
        if (out1)
        {
            assign(*out1, static_cast<Operand*>(ZV_NULL));
        }
        return ZV_FAILURE;
    }

    zvcdBspBooleanImpl impl;
    // Bit 0 asks for m_results[0] and bit 1 for m_results[1]. A difference with only out0 gives 1
    // << 1 = 2, so just the complement result is made; with both outputs the mask is 3 for either
    // value of s.
    const int mask = (out0 ? (1 << s) : 0) | (out1 ? (1 << (1 - s)) : 0);
    // Pooled stores need both managers. usePools has an effect without them too: the copies are
    // then plain clones, yet merge skips the rebuild from the boundary.
    const bool pooled = usePools && polygonsManager && cellsManager;
    impl.setOperands(operandA, operandB, mask, op, withConnectivity, pooled ? polygonsManager : ZV_NULL,
                     pooled ? cellsManager : ZV_NULL);
    if (!impl.m_refused)
    {
        impl.merge(op, !usePools);
    }
    if (impl.m_refused)
    {
        ZV_WARN(0x5A17E0EF, "Out of memory in a boolean of two operands: its outputs are left as they were.");
        return ZV_FAILURE;
    }
    if (out0)
    {
        assign(*out0, impl.m_results[s]);
    }
    if (out1)
    {
        assign(*out1, impl.m_results[1 - s]);
    }
    return ZV_SUCCESS;
}

// m_swapped records that operand B's tree is the base, which moves the complement needed for the
// second result from the other operand's labels to the base's own leaves. m_refused tells later
// steps that an allocation or a split failed.
zvcdBspBooleanImpl::zvcdBspBooleanImpl()
    : m_otherOperand(ZV_NULL), m_cells3D(ZV_NULL), m_cells2D(ZV_NULL), m_swapped(false), m_refused(false)
{
    m_results[0] = ZV_NULL;
    m_results[1] = ZV_NULL;
}

zvcdBspBooleanImpl::~zvcdBspBooleanImpl()
{
    assign(m_results[1], static_cast<Operand*>(ZV_NULL));
    assign(m_results[0], static_cast<Operand*>(ZV_NULL));
    assign(m_otherOperand, static_cast<Operand*>(ZV_NULL));
    // Left by an incremental boolean that was never finished.
    assign(m_cells3D, static_cast<zvcdConvexCellsTree3D*>(ZV_NULL));
    assign(m_cells2D, static_cast<zvcdConvexCellsTree2D*>(ZV_NULL));
}

// Chooses the base tree, puts its copy or copies into m_results and the tree to push into them
// into m_otherOperand. The other operand is held uncopied when both solids share one planes
// collection.
void zvcdBspBooleanImpl::setOperands(zvcdPlanarCsgOperand* operandA, zvcdPlanarCsgOperand* operandB, int mask,
                                     Operation op, bool withConnectivity,
                                     zvcdPlanarCsgOperand::PolygonsManager* polygonsManager,
                                     zvcdPlanarCsgOperand::CellsManager* cellsManager)
{
    ZV_TIMER_BEGIN("TtSetOperands");
    const bool pooled = polygonsManager && cellsManager;
    const bool validA = isValidOperand(operandA);
    const bool validB = isValidOperand(operandB);
    ZV_ASSERT(0x1B7A5E03, validA, "operandA && operandA->getSolid() && operandA->getSolid()->isValid()");
    ZV_ASSERT(0x1B7A5E04, validB, "operandB && operandB->getSolid() && operandB->getSolid()->isValid()");
    if (!validA || !validB)
    {
        ZV_TIMER_END();
        return;
    }

    // l is the label the operation leaves open: out for a union, in for an intersection. Leaves
    // with the opposite label are already decided, so the number of open leaves measures how often
    // the other tree must be pushed down.
    const zvUint32 l = op == Util::OP_UNION ? zvUint32(Solid::NODE_TYPE_OUT) : zvUint32(Solid::NODE_TYPE_IN);
    const Solid* solidA = operandA->getSolid();
    const Solid* solidB = operandB->getSolid();
    const int nA = solidA->countNodesOfType(l);
    if (mask & 2)
    {
        // With B as the base, the second result works on B's complemented leaves, so a leaf closed
        // for one result is open for the other and all of B's leaves count. With 10 open leaves in
        // A and 8 leaves in B, B becomes the base.
        m_swapped = solidB->countLeaves() < nA;
    }
    else
    {
        const int nB = solidB->countNodesOfType(l);
        // Equal numbers of open leaves are settled by the total number of leaves, and a full tie
        // keeps A as the base.
        m_swapped = nB != nA ? nB < nA : solidB->countLeaves() < solidA->countLeaves();
    }
    Operand* base = m_swapped ? operandB : operandA;
    Operand* other = m_swapped ? operandA : operandB;

    Operand* baseCopy = new Operand();
    if (baseCopy == ZV_NULL)
    {
        m_refused = true;
        ZV_TIMER_END();
        return;
    }
    // With one collection a plane id means the same in both trees, so no renumbering is needed and
    // the base alone is copied.
    if (solidA->getPlanesCollection() == solidB->getPlanesCollection())
    {
        if (pooled)
        {
            baseCopy->copyFrom(*base, base->getPlanesCollection(), *polygonsManager, *cellsManager, true, false, false);
        }
        else
        {
            baseCopy->cloneFrom(*base, true, true, false, false);
        }
        assign(m_otherOperand, other);
    }
    else
    {
        // Two collections may number the same plane differently, so both operands are copied and
        // the copies moved to one merged collection. The caller's operands keep their own planes.
        Operand* copyA = new Operand();
        Operand* copyB = new Operand();
        zvArray<int> remap;
        const zvcdPlanarGeometryPlanesCollection* planesA = solidA->getPlanesCollection();
        const int nPlanesA = planesA->getNumPlanes();
        zvcdPlanarGeometryPlanesCollection* merged =
            copyA && copyB
                ? zvcdPlanarGeometryPlanesCollection::createMerged(*planesA, *solidB->getPlanesCollection(), &remap)
                : ZV_NULL;
        bool moved = merged != ZV_NULL;
        if (moved)
        {
            copyA->cloneFrom(*operandA, true, !m_swapped, false, false);
            copyB->cloneFrom(*operandB, true, m_swapped, false, false);
            zvArray<int> remapB;
            // remap lists the new ids of A's planes first and B's after them. With 6 planes in A
            // and 8 in B it has 14 entries: entries 6 to 13 go to remapB, where B's plane 0 finds
            // its new id at index 0, and remap is then cut back to 6.
            const int numB = remap.getSize() - nPlanesA;
            if (numB > 0)
            {
                remapB.append(remap.begin() + nPlanesA, numB);
            }
            remap.setSize(remap.getSize() < nPlanesA ? remap.getSize() : nPlanesA);
            // An append that got no memory shows only as a wrong size, and a short table would
            // leave planes of B without a new id.
            moved = remapB.getSize() == (numB > 0 ? numB : 0) && copyA->setPlanesCollection(merged, &remap).isSuccess() &&
                    copyB->setPlanesCollection(merged, &remapB).isSuccess();
        }
        if (!moved)
        {
            m_refused = true;
            // baseCopy is still the empty operand at this point, so one pass can give back all
            // four creation references, skipping whatever was not created.
            for (zvReferencedObject* o : {static_cast<zvReferencedObject*>(baseCopy), static_cast<zvReferencedObject*>(copyA),
                                          static_cast<zvReferencedObject*>(copyB), static_cast<zvReferencedObject*>(merged)})
            {
                if (o)
                {
                    o->removeReference();
                }
            }
            ZV_TIMER_END();
            return;
        }
        merged->removeReference();
        // Replaces the empty operand made above. baseCopy and m_otherOperand take references of
        // their own, so the creation references of both copies are given back right after.
        assign(baseCopy, m_swapped ? copyB : copyA);
        assign(m_otherOperand, m_swapped ? copyA : copyB);
        copyA->removeReference();
        copyB->removeReference();
    }

    assign(m_results[0], static_cast<Operand*>(ZV_NULL));
    assign(m_results[1], static_cast<Operand*>(ZV_NULL));
    // Checked on the final copies, after any change of planes collection, because the merge splits
    // the base's cells by plane ids taken from the other solid.
    bool whole = isValidOperand(baseCopy) && isValidOperand(m_otherOperand);
    if (whole && pooled && baseCopy->getRegions() == ZV_NULL)
    {
        whole = buildPooledRegions(baseCopy, withConnectivity, *polygonsManager, *cellsManager);
    }
    else if (whole)
    {
        whole = baseCopy->getOrCreateRegions(withConnectivity, true) != ZV_NULL;
    }
    if (!whole)
    {
        m_refused = true;
        baseCopy->removeReference();
        ZV_TIMER_END();
        return;
    }

    if (mask & 1)
    {
        assign(m_results[0], baseCopy);
    }
    if (mask & 2)
    {
        // With both results wanted the second needs its own tree, since the merge labels the two
        // differently. When it is the only one, it uses baseCopy itself.
        if (m_results[0])
        {
            Operand* second = new Operand();
            if (second == ZV_NULL)
            {
                m_refused = true;
            }
            else if (pooled)
            {
                second->copyFrom(*m_results[0], m_results[0]->getPlanesCollection(), *polygonsManager, *cellsManager,
                                 true, false, false);
            }
            else
            {
                second->cloneFrom(*m_results[0], true, true, false, false);
            }
            assignNew(m_results[1], second);
            // The merge writes the second result's labels on its cells.
            m_refused |= second && (!isValidOperand(second) || second->getRegions() == ZV_NULL);
        }
        else
        {
            assign(m_results[1], baseCopy);
        }
    }
    baseCopy->removeReference();
    ZV_TIMER_END();
}

// Pushes the other operand into the results, then simplifies each result's tree and brings its
// cells back in line with the nodes that are left.
void zvcdBspBooleanImpl::merge(Operation op, bool rebuildFromBoundary)
{
    ZV_TIMER_BEGIN("TtMerge");
    if (m_otherOperand)
    {
        mergeTrees(m_otherOperand, op, m_results[0], m_results[1]);
    }
    ZV_TIMER_END();
    if (m_refused)
    {
        // A merge cut short leaves its results with unknown leaves: they are dropped whole.
        return;
    }

    ZV_TIMER_BEGIN("TtSimplifyOperands");
    for (int k = 0; k < 2; k++)
    {
        Operand* result = m_results[k];
        Solid* solid = result ? result->getSolid() : ZV_NULL;
        if (solid == ZV_NULL || !solid->isValid())
        {
            continue;
        }
        simplifySolid(solid);
        // Refuses the whole boolean on failure, even when the first result came through, because
        // compute hands out both results or neither.
        if (rebuildFromBoundary && solid->isValid() && result->rebuildSolidFromBoundary().isFailure())
        {
            m_refused = true;
            break;
        }
        zvcdConvexCellsTree3D* regions = result->getRegions();
        if (regions == ZV_NULL || regions->getCells() == ZV_NULL || !solid->isValid())
        {
            continue;
        }
        Cells* cells = regions->getCells();
        // Clears older marks, so that a visited cell below is one that a node of the simplified
        // tree still names. Nodes removed or collapsed by the simplification leave their cells
        // behind, and those are the ones freed at the end.
        for (zvUint32 c = cells->getFirstCellId(); c != 0; c = cells->getNextCellId(c))
        {
            cells->accessCell(c).setVisited(false);
        }
        const Solid::NodeStorage& nodes = *solid->getNodes();
        for (int i = nodes.getSize() - 1; i >= 0; i--)
        {
            const Node& node = nodes[i];
            if (!node.isAllocated())
            {
                continue;
            }
            ZV_ASSERT(0x1B7A5E05, node.m_data != 0, "!node.isAllocated() || cellId.isValid()");
            if (node.m_data == 0)
            {
                continue;
            }
            Cells::Cell cell = cells->accessCell(node.m_data);
            cell.setVisited(true);
            // Internal nodes keep their cell too: it is marked, which saves it from being freed,
            // but the label and the leaf flag are written for final leaves only.
            if (isInOrOut(node.m_typeAndFlags))
            {
                cell.setLabel(cellLabelOf(node.m_typeAndFlags));
                cell.setLeaf(true);
            }
        }
        // The ids are gathered first, so no cell is freed while the walk still has to step on from
        // it.
        zvArray<zvUint32> unused;
        for (zvUint32 c = cells->getFirstCellId(); c != 0; c = cells->getNextCellId(c))
        {
            if (!cells->getCell(c).isVisited())
            {
                unused.pushBack(c);
            }
        }
        for (int i = unused.getSize() - 1; i >= 0; i--)
        {
            cells->freeCell(unused[i]);
        }
    }
    ZV_TIMER_END();
}

// Lists one item per leaf: its node id in the first result, its id in the second, and the other
// tree's root where the descent begins. Both results are copies of the same base and still equal
// in shape, so they are walked in step and one test node speaks for both. A missing result has
// kNoNode as its word.
void zvcdBspBooleanImpl::collectLeafPairs(zvcdPlanarCsgOperand* result0, zvcdPlanarCsgOperand* result1,
                                          NodeId otherRoot, zvArray<WorkItem>& items)
{
    Solid* solids[2] = {result0 ? result0->getSolid() : ZV_NULL, result1 ? result1->getSolid() : ZV_NULL};
    items.pushBack(WorkItem(solids[0] ? solids[0]->getRootNodeId() : kNoNode,
                            solids[1] ? solids[1]->getRootNodeId() : kNoNode, otherRoot));
    // A push that found no memory shows only in the size, which is why the size is tested here and
    // after each pair of children.
    if (items.isEmpty())
    {
        m_refused = true;
        return;
    }
    for (int i = 0; i < items.getSize();)
    {
        // Taken as a copy, since the slot is overwritten below and the pushes may move the array.
        const WorkItem item = items[i];
        const NodeId n0 = item.m_words[0], n1 = item.m_words[1];
        const bool valid = n0 != kNoNode || n1 != kNoNode;
        ZV_ASSERT(0x1B7A5E06, valid, "nodeId[0].isValid() || nodeId[1].isValid()");
        const Node* test = !valid ? ZV_NULL : n0 != kNoNode ? solids[0]->getNode(n0) : solids[1]->getNode(n1);
        const Node* node1 = n1 != kNoNode && solids[1] ? solids[1]->getNode(n1) : ZV_NULL;
        if (test == ZV_NULL || (n0 != kNoNode && n1 != kNoNode && node1 == ZV_NULL))
        {
            // A damaged tree: drop the item rather than follow a bad link.
            items[i] = items.back();
            items.popBack();
            continue;
        }
        if (!test->isInternal())
        {
            // With B as the base the second result is A combined with the complement of B, so B's
            // leaves and their cells are flipped once, before the merge. Without a swap,
            // mergeTrees complements the other operand's labels instead.
            if (m_swapped && node1 && isInOrOut(node1->m_typeAndFlags))
            {
                Node* n = solids[1]->accessNode(n1);
                n->m_typeAndFlags = complement(n->m_typeAndFlags);
                zvcdConvexCellsTree3D* regions = result1->getRegions();
                if (n->m_data != 0 && regions && regions->getCells())
                {
                    Cells::Cell cell = regions->getCells()->accessCell(n->m_data);
                    cell.setLabel((cell.getLabel() & 2) ? zvUint32(Cells::CELL_EMPTY) : zvUint32(Cells::CELL_SOLID));
                }
            }
            i++;
            continue;
        }
        const Node* node0 = n0 != kNoNode ? solids[0]->getNode(n0) : ZV_NULL;
        items[i] = items.back();
        items.popBack();
        const int numItems = items.getSize();
        items.pushBack(WorkItem(node0 ? node0->m_left : kNoNode, node1 ? node1->m_left : kNoNode, otherRoot));
        items.pushBack(WorkItem(node0 ? node0->m_right : kNoNode, node1 ? node1->m_right : kNoNode, otherRoot));
        if (items.getSize() != numItems + 2)
        {
            m_refused = true;
            return;
        }
    }
}

// Each item pairs a result leaf with the node of the other tree that it has reached. A leaf the
// other operand cannot change is kept, a labelled partner passes on its label, and an internal
// partner splits the leaf's cell by its plane and pairs the two halves with its own children.
void zvcdBspBooleanImpl::mergeTrees(const zvcdPlanarCsgOperand* other, Operation op, zvcdPlanarCsgOperand* result0,
                                    zvcdPlanarCsgOperand* result1)
{
    const Solid* otherSolid = other->getSolid();
    if (otherSolid == ZV_NULL || !otherSolid->isValid())
    {
        return;
    }
    Operand* results[2] = {result0, result1};
    Solid* solids[2] = {result0 ? result0->getSolid() : ZV_NULL, result1 ? result1->getSolid() : ZV_NULL};
    zvcdConvexCellsTree3D* regions[2] = {result0 ? result0->getRegions() : ZV_NULL,
                                         result1 ? result1->getRegions() : ZV_NULL};
    for (int k = 0; k < 2; k++)
    {
        if (results[k] && (solids[k] == ZV_NULL || !solids[k]->isValid() || regions[k] == ZV_NULL))
        {
            // Nothing to merge into: setOperands gives every result a solid and regions.
            results[k] = ZV_NULL;
            solids[k] = ZV_NULL;
        }
    }
    if (!results[0] && !results[1])
    {
        return;
    }
    const zvUint32 opBit = op != Util::OP_UNION ? 1 : 0;

    zvArray<WorkItem> items;
    collectLeafPairs(results[0], results[1], otherSolid->getRootNodeId(), items);

    while (!items.isEmpty() && !m_refused)
    {
        const WorkItem item = popFront(items);
        const Node* x = otherSolid->getNode(item.m_words[2]);
        if (x == ZV_NULL)
        {
            continue;
        }
        const zvUint32 xType = x->m_typeAndFlags;
        bool need[2] = {false, false};
        for (int k = 0; k < 2; k++)
        {
            const NodeId nk = item.m_words[k];
            // A side is kNoNode when its leaf was settled further up while the other result still
            // had to be split.
            if (!results[k] || nk == kNoNode)
            {
                continue;
            }
            Node* n = solids[k]->accessNode(nk);
            if (n == ZV_NULL)
            {
                continue;
            }
            // Without a cell this half of the split holds nothing. It is marked unknown, and
            // simplifySolid takes it out later.
            if (n->m_data == 0)
            {
                n->m_typeAndFlags = Solid::NODE_TYPE_UNKNOWN;
            }
            else if (isInOrOut(n->m_typeAndFlags) && isDecided(n->m_typeAndFlags, opBit))
            {
            }
            else if (isInOrOut(xType))
            {
                // For an undecided leaf the combined label is simply the partner's: in a union, 2
                // with 1 gives 1 and 2 with 2 gives 2. Blank children may be treated the same way
                // because a decided leaf is never split. The second result takes the complement
                // here unless the base's leaves were flipped beforehand.
                const zvUint32 label = (k == 1 && !m_swapped) ? complement(xType) : xType;
                n->m_typeAndFlags = label;
                Cells::Cell cell = regions[k]->getCells()->accessCell(n->m_data);
                cell.setLabel(cellLabelOf(label));
                cell.setLeaf(true);
            }
            else if (x->isInternal())
            {
                need[k] = true;
            }
        }
        if (!need[0] && !need[1])
        {
            continue;
        }
        NodeId lefts[2] = {kNoNode, kNoNode}, rights[2] = {kNoNode, kNoNode};
        for (int k = 0; k < 2; k++)
        {
            if (!need[k])
            {
                continue;
            }
            const NodeId nk = item.m_words[k];
            const zvUint32 cellId = solids[k]->getNode(nk)->m_data;
            zvUint32 inside = 0, outside = 0;
            // A false return is a refusal, not an empty half. An empty half comes back as id 0 and
            // still gets a node, so the left child stays the inside and the right child the
            // outside.
            if (!regions[k]->splitCell(solids[k], cellId, x->m_planeId, inside, outside))
            {
                m_refused = true;
                break;
            }
            Node* n = solids[k]->accessNode(nk);
            n->m_planeId = x->m_planeId;
            n->m_typeAndFlags = Solid::NODE_TYPE_INTERNAL;
            const NodeId in = allocateBlankNode(solids[k], nk, inside);
            const NodeId out = allocateBlankNode(solids[k], nk, outside);
            if (in == kNoNode || out == kNoNode)
            {
                m_refused = true;
                break;
            }
            Cells* cells = regions[k]->getCells();
            if (inside != 0 && in != kNoNode)
            {
                // The cell records its node just as the node's m_data records the cell.
                cells->accessCell(inside).setUserData(in);
            }
            if (outside != 0 && out != kNoNode)
            {
                cells->accessCell(outside).setUserData(out);
            }
            // Fetched again, because creating the two children may have moved the node storage.
            n = solids[k]->accessNode(nk);
            n->m_left = in;
            n->m_right = out;
            lefts[k] = in;
            rights[k] = out;
        }
        const int numItems = items.getSize();
        // The halves follow the matching children of x, inside with left and outside with right. A
        // result that needed no split passes kNoNode and is skipped from here down. One size test
        // covers both pushes.
        items.pushBack(WorkItem(lefts[0], lefts[1], x->m_left));
        items.pushBack(WorkItem(rights[0], rights[1], x->m_right));
        m_refused |= items.getSize() != numItems + 2;
    }

    // Without a swap both results start from the same leaf labels, so the same leaves are decided
    // in both. After a swap the second one's labels are complemented: a leaf that an intersection
    // splits as in for one result is out, and kept, for the other.
    if (!m_refused && !m_swapped && results[0] && results[1])
    {
        // Both results split alike, so the cells of the first serve the
        // second once its own labels are set on them.
        // Refused (and reported), the second result keeps no regions and builds them from its solid when asked.
        zvcdConvexCellsTree3D* copy = zvcdConvexCellsTree3D::createCopy(*regions[0]);
        results[1]->setRegions(copy);
        if (copy)
        {
            copy->removeReference();
            // The m_data ids in the second solid have to name the same cells in this copy, because
            // merge later labels and frees cells through them.
            results[1]->getRegions()->setLabelsFromSolid(solids[1]);
        }
    }
    items.clearAndDeallocate();
}

// Incremental booleans.

bool zvcdBspBooleanImpl::bindInputOutputOperand(zvcdPlanarCsgOperand* inputOutputOperand)
{
    // The solid must come without a valid root, since the setup that follows creates the root
    // together with its first cell. When the operand is rejected m_results[0] is not set, and
    // applyOperandToCells then returns at once.
    const bool ok = inputOutputOperand && inputOutputOperand->getSolid() && !inputOutputOperand->getSolid()->isValid();
    ZV_ASSERT(0x1B7A5E07, ok,
              "inputOutputOperand && inputOutputOperand->getSolid() && !inputOutputOperand->getSolid()->isValid()");
    if (ok)
    {
        assign(m_results[0], inputOutputOperand);
    }
    return ok;
}

void zvcdBspBooleanImpl::setInputOutputOperand(zvcdPlanarCsgOperand* inputOutputOperand,
                                               zvcdPlanarGeometry* cellsGeometry)
{
    if (!bindInputOutputOperand(inputOutputOperand))
    {
        return;
    }
    assignNew(m_cells3D, new zvcdConvexCellsTree3D(cellsGeometry, false));
    // A cell id of 0 means that no cell was made. The bounding cell belongs to a single unknown
    // root, which the operands applied later split further.
    const zvUint32 c = m_cells3D && m_cells3D->getCells() ? m_cells3D->createBoundingCell() : 0;
    if (c == 0)
    {
        m_refused = true;
        return;
    }
    Solid* solid = inputOutputOperand->getSolid();
    const NodeId root = allocateBlankNode(solid, kNoNode, c);
    m_refused = root == kNoNode;
    // After a failed allocation root is kNoNode, so the solid stays without a root, as it was
    // handed in.
    solid->setRootNodeId(root);
}

// The 2D counterpart of setInputOutputOperand: its cells are polygons on the support plane, held
// in a geometry, where the other form has volumes.
void zvcdBspBooleanImpl::setInputOutputOperand2D(zvcdPlanarCsgOperand* inputOutputOperand, zvcdPlanarGeometry* geometry,
                                                 PlaneId supportPlaneId)
{
    if (!bindInputOutputOperand(inputOutputOperand))
    {
        return;
    }
    assignNew(m_cells2D, new zvcdConvexCellsTree2D(geometry, supportPlaneId));
    zvUint32 c = 0;
    const zvcdPlanarGeometry* cells = m_cells2D ? m_cells2D->getCells() : ZV_NULL;
    // The comma expression creates the boundary cell only after the three null tests have passed,
    // then tests the id it wrote to c.
    if (cells == ZV_NULL || cells->getPolygons() == ZV_NULL || cells->getVertices() == ZV_NULL ||
        (m_cells2D->createBoundaryCell(c), c == 0))
    {
        m_refused = true;
        return;
    }
    Solid* solid = inputOutputOperand->getSolid();
    const NodeId root = allocateBlankNode(solid, kNoNode, c);
    m_refused = root == kNoNode;
    solid->setRootNodeId(root);
}

// Replaces internal nodes by their children until only leaves are listed, with the same slot
// refill as collectLeafPairs. numPushed is the size the array should have, so a different size
// reveals a refused push and returns false. A solid without a root gives true and no items.
bool zvcdBspBooleanImpl::collectLeaves(const zvcdPlanarSolid* solid, zvArray<WorkItem>& items) const
{
    const Node* root = solid->isValid() ? solid->getNode(solid->getRootNodeId()) : ZV_NULL;
    if (root == ZV_NULL)
    {
        return true;
    }
    int numPushed = 1;
    items.pushBack(WorkItem(solid->getRootNodeId(), kNoNode, kNoNode, kNoNode, root->m_data, 0));
    // A tree has fewer leaves than nodes, or one of each, so a list longer than this can only come
    // from damaged links and ends the walk.
    const int limit = solid->getNodes()->getSize();
    for (int i = 0; i < items.getSize() && items.getSize() <= limit;)
    {
        const Node* node = solid->getNode(items[i].m_words[0]);
        if (node == ZV_NULL || !node->isInternal())
        {
            i++;
            continue;
        }
        const NodeId left = node->m_left, right = node->m_right;
        items[i] = items.back();
        items.popBack();
        numPushed--;
        const Node* l = solid->getNode(left);
        const Node* r = solid->getNode(right);
        if (l)
        {
            // The second word stays kNoNode, which applyOperandToCells reads as the root of the
            // operand's tree.
            items.pushBack(WorkItem(left, kNoNode, kNoNode, kNoNode, l->m_data, 0));
            numPushed++;
        }
        if (r)
        {
            items.pushBack(WorkItem(right, kNoNode, kNoNode, kNoNode, r->m_data, 0));
            numPushed++;
        }
        if (items.getSize() != numPushed)
        {
            return false;
        }
    }
    return items.getSize() == numPushed;
}

void zvcdBspBooleanImpl::splitIncrementalCell(bool twoD, zvUint32 cellId, PlaneId planeId, zvUint32& inside,
                                              zvUint32& outside)
{
    // Zeroed first, so the caller has defined ids even when the split is refused. A refusal is
    // added to m_refused and never clears an earlier one.
    inside = 0;
    outside = 0;
    if (twoD)
    {
        m_refused |= !m_cells2D->splitCell(cellId, planeId, inside, outside);
    }
    else
    {
        m_refused |= !m_cells3D->splitCell(ZV_NULL, cellId, planeId, inside, outside);
    }
}

// Changes the tree of m_results[0] in place by the same descent as mergeTrees. There is a single
// result, and labels are written to the nodes only, not to the cells.
void zvcdBspBooleanImpl::applyOperandToCells(const zvcdPlanarCsgOperand* operand, Operation op, bool simplify,
                                             bool twoD)
{
    Solid* solid = m_results[0] ? m_results[0]->getSolid() : ZV_NULL;
    const Solid* other = operand ? operand->getSolid() : ZV_NULL;
    if (m_refused || solid == ZV_NULL || !solid->isValid() || other == ZV_NULL || !other->isValid() ||
        (twoD ? m_cells2D == ZV_NULL : m_cells3D == ZV_NULL))
    {
        return;
    }
    const zvUint32 opBit = op != Util::OP_UNION ? 1 : 0;
    // A first capacity, not a limit: the loop may push more, and those pushes are checked. Depths
    // of 3 and 4 reserve 2 * 7 = 14 items.
    const int reserve = 2 * (solid->computeMaxDepth() + other->computeMaxDepth());
    zvArray<WorkItem> items;
    if (reserve > 1 && items.reserve(reserve).isFailure())
    {
        m_refused = true;
        return;
    }
    if (!collectLeaves(solid, items))
    {
        m_refused = true;
        return;
    }
    while (!items.isEmpty())
    {
        const WorkItem item = popFront(items);
        const NodeId r = item.m_words[0];
        const Node* b = other->getNode(item.m_words[1] == kNoNode ? other->getRootNodeId() : item.m_words[1]);
        Node* n = solid->accessNode(r);
        if (n == ZV_NULL || b == ZV_NULL)
        {
            continue;
        }
        if (n->m_data == 0)
        {
            n->m_typeAndFlags = Solid::NODE_TYPE_UNKNOWN;
            continue;
        }
        const zvUint32 labR = n->m_typeAndFlags, labB = b->m_typeAndFlags;
        if (isInOrOut(labB))
        {
            // An unknown leaf has no earlier label to combine with, either because no operand has
            // reached it yet or because its undecided parent was just split. The operand's label
            // is then the result for any operation.
            n->m_typeAndFlags = labR == Solid::NODE_TYPE_UNKNOWN ? labB : Util::computeLabel(labR, op, labB);
            continue;
        }
        // A decided leaf keeps its label whatever lies below b. An unknown leaf does not stop
        // here, so the first operand's planes are laid out under the root.
        if (!b->isInternal() || (isInOrOut(labR) && isDecided(labR, opBit)))
        {
            continue;
        }
        zvUint32 inside = 0, outside = 0;
        splitIncrementalCell(twoD, n->m_data, b->m_planeId, inside, outside);
        n = solid->accessNode(r);
        n->m_planeId = b->m_planeId;
        n->m_typeAndFlags = Solid::NODE_TYPE_INTERNAL;
        const NodeId in = allocateBlankNode(solid, r, inside);
        const NodeId out = allocateBlankNode(solid, r, outside);
        // The allocations may have moved the storage, so the links are written through a fresh
        // pointer.
        n = solid->accessNode(r);
        n->m_left = in;
        n->m_right = out;
        const int numItems = items.getSize();
        items.pushBack(WorkItem(in, b->m_left, kNoNode, kNoNode, inside, 0));
        items.pushBack(WorkItem(out, b->m_right, kNoNode, kNoNode, outside, 0));
        // The refusal is read after the links are set, and the return skips the simplification.
        // finish later clears such a half-built tree.
        if (in == kNoNode || out == kNoNode || items.getSize() != numItems + 2 || m_refused)
        {
            m_refused = true;
            return;
        }
    }
    if (simplify)
    {
        simplifySolid(solid);
    }
}

void zvcdBspBooleanImpl::applyOperand(const zvcdPlanarCsgOperand* operand, Operation op, bool simplify)
{
    applyOperandToCells(operand, op, simplify, false);
}

void zvcdBspBooleanImpl::applyOperand2D(const zvcdPlanarCsgOperand* operand, Operation op, bool simplify)
{
    applyOperandToCells(operand, op, simplify, true);
}

// Ends an incremental boolean. output is written only when no step was refused; the cells are
// given up either way, since only the tree is handed over.
void zvcdBspBooleanImpl::finish(zvcdPlanarCsgOperand*& output, bool simplify)
{
    Solid* solid = m_results[0] ? m_results[0]->getSolid() : ZV_NULL;
    if (m_refused)
    {
        // Part built: the operand's solid goes back to the no root it was given with, and output stays.
        if (solid)
        {
            solid->clear();
        }
        assign(m_cells3D, static_cast<zvcdConvexCellsTree3D*>(ZV_NULL));
        return;
    }
    if (simplify && solid && solid->isValid())
    {
        simplifySolid(solid);
    }
    if (m_cells3D)
    {
        m_cells3D->removeCellsWithLabel(0);
        assign(m_cells3D, static_cast<zvcdConvexCellsTree3D*>(ZV_NULL));
    }
    assign(output, m_results[0]);
}

// Has no branch for a refusal: output is set whatever m_refused holds, so a caller must have read
// the flag itself, as computeCoplanarUnion does.
void zvcdBspBooleanImpl::finish2D(zvcdPlanarCsgOperand*& output, bool simplify)
{
    Solid* solid = m_results[0] ? m_results[0]->getSolid() : ZV_NULL;
    if (simplify && solid && solid->isValid())
    {
        simplifySolid(solid);
    }
    if (m_cells2D)
    {
        // The polygons that served as cells are cleared while m_cells2D can still reach them; the
        // reference goes afterwards.
        if (m_cells2D->getCells() && m_cells2D->getCells()->getPolygons())
        {
            m_cells2D->getCells()->getPolygons()->clear();
        }
        assign(m_cells2D, static_cast<zvcdConvexCellsTree2D*>(ZV_NULL));
    }
    assign(output, m_results[0]);
}

// The caller owns the returned object until finishIncrementalBoolean deletes it. A refusal during
// the setup is not reported here but stays in m_refused, makes later applies return at once and
// surfaces at the finish.
zvcdBspBooleanImpl* zvcdPlanarGeometryBooleanUtil::createIncrementalBoolean(zvcdPlanarCsgOperand* inputOutputOperand,
                                                                            zvcdPlanarGeometry* cellsGeometry)
{
    zvcdBspBooleanImpl* impl = new zvcdBspBooleanImpl();
    if (impl)
    {
        impl->setInputOutputOperand(inputOutputOperand, cellsGeometry);
    }
    return impl;
}

void zvcdPlanarGeometryBooleanUtil::applyOperand(zvcdBspBooleanImpl* impl, const zvcdPlanarCsgOperand* operand,
                                                 Operation op, bool simplify)
{
    if (impl)
    {
        impl->applyOperand(operand, op, simplify);
    }
}

zvResult zvcdPlanarGeometryBooleanUtil::finishIncrementalBoolean(zvcdBspBooleanImpl* impl,
                                                                 zvcdPlanarCsgOperand*& output, bool simplify)
{
    // Read before impl is deleted. A null impl counts as a refusal, so the outcome of a failed
    // creation can go through applyOperand and this call without a test in between.
    const bool refused = impl == ZV_NULL || impl->m_refused;
    if (impl)
    {
        impl->finish(output, simplify);
        delete impl;
    }
    if (refused)
    {
        ZV_WARN(0x5A17E0EB, "Out of memory in an incremental boolean: the operand's solid is left without a root.");
        return ZV_FAILURE;
    }
    return ZV_SUCCESS;
}

// Coplanar union.

namespace
{
    /// With one set empty (or no geometry) the union is every id as it is;
    /// appended is false when out could not take them.
    bool appendsAllIds(const zvcdPlanarGeometry* geometry, const zvArray<zvUint32>& ids, int k, zvArray<zvUint32>& out,
                       bool& appended)
    {
        if (k <= 0 || k >= ids.getSize() || geometry == ZV_NULL)
        {
            // Room is made first, so out either gains all the ids or stays as it was.
            appended = out.reserve(out.getSize() + ids.getSize()).isSuccess();
            if (appended)
            {
                out.append(ids.begin(), ids.getSize());
            }
            return true;
        }
        return false;
    }
} // namespace

// Cutting polygons directly is chosen for small inputs, or for up to 9999 polygons when one set is
// under 15 percent. For n = 1000, k = 100 gives a share of 0.1 and brute force, k = 500 gives the
// tree; n = 20000 uses the tree for any k.
bool zvcdPlanarGeometryBooleanUtil::usesBruteForce(int n, int k)
{
    const float fk = float(k) / float(n), fr = float(n - k) / float(n);
    return n < 200 || ((fk < 0.15f || fr < 0.15f) && n < 10000);
}

namespace
{
    zvResult reportRefusedCoplanarUnion()
    {
        ZV_WARN(0x5A17E0E4, "Out of memory uniting coplanar polygons: none of their pieces is added.");
        return ZV_FAILURE;
    }

    /// Appends the first k ids and then the pieces, or leaves out as it was.
    bool appendUnion(const zvArray<zvUint32>& ids, int k, const zvArray<zvUint32>& pieces, zvArray<zvUint32>& out)
    {
        // Space for both parts is reserved at once, so out cannot end up with the ids but without
        // the pieces.
        if (out.reserve(out.getSize() + k + pieces.getSize()).isFailure())
        {
            return false;
        }
        out.append(ids.begin(), k);
        out.append(pieces.begin(), pieces.getSize());
        return true;
    }
} // namespace

// The first k ids go to out unchanged; the others are cut against the union of those k and only
// the parts outside it are added. The ids must be coplanar, as the support plane of polygonIds[0]
// serves the whole tree.
zvResult zvcdPlanarGeometryBooleanUtil::computeCoplanarUnion(zvcdPlanarGeometry* geometry,
                                                             const zvArray<PolygonId>& polygonIds, int k,
                                                             zvArray<PolygonId>& out)
{
    const int n = polygonIds.getSize();
    bool appended = true;
    if (appendsAllIds(geometry, polygonIds, k, out, appended))
    {
        if (!appended)
        {
            return reportRefusedCoplanarUnion();
        }
        return ZV_SUCCESS;
    }
    if (usesBruteForce(n, k))
    {
        return computeCoplanarUnionBruteForce(geometry, polygonIds, k, out);
    }
    zvcdPlanarGeometryPlanesCollection* planes = geometry->getPlanesCollection();
    zvcdPlanarGeometryPolygonCollection* polys = geometry->getPolygons();
    // The first k polygons' union is built as a 2D tree on their plane, in cells of its own; the
    // geometry gains only the classification's pieces, so a refusal anywhere leaves its ids whole.
    Operand* unionOperand = new Operand();
    Solid* unionSolid = unionOperand ? new Solid(planes, geometry->getDebugger()) : ZV_NULL;
    if (unionSolid == ZV_NULL || unionSolid->getNodes() == ZV_NULL)
    {
        if (unionSolid)
        {
            unionSolid->removeReference();
        }
        if (unionOperand)
        {
            unionOperand->removeReference();
        }
        return reportRefusedCoplanarUnion();
    }
    unionOperand->setGeometry(geometry);
    unionOperand->setSolid(unionSolid);
    // unionOperand keeps the solid alive from here on, and the plain pointer is used until that
    // operand is released near the end.
    unionSolid->removeReference();

    zvcdBspBooleanImpl impl;
    impl.setInputOutputOperand2D(unionOperand, geometry, polys->getPolygon(polygonIds[0]).getSupportPlaneId());
    bool refused = impl.m_refused;
    zvArray<PlaneId> bounds;
    for (int i = 0; i < k && !refused; i++)
    {
        const PolygonId id = polygonIds[i];
        const int numBounds = polys->getNumBoundaryPlanes(id);
        const zvcdPlanarGeometryPolygonCollection::Polygon polygon = polys->getPolygon(id);
        // No piece is made unless bounds has room for all boundary planes, so a null piece covers
        // either failure.
        Operand* piece = bounds.reserve(numBounds).isSuccess() ? new Operand() : ZV_NULL;
        Solid* pieceSolid = piece ? new Solid(planes, geometry->getDebugger()) : ZV_NULL;
        if (pieceSolid && pieceSolid->getNodes() == ZV_NULL)
        {
            pieceSolid->removeReference();
            pieceSolid = ZV_NULL;
        }
        if (pieceSolid)
        {
            bounds.setSize(numBounds);
            for (int b = 0; b < numBounds; b++)
            {
                bounds[b] = polygon.getBoundaryPlaneId(b);
            }
            piece->setGeometry(geometry);
            refused = pieceSolid->buildConvex(bounds.begin(), numBounds).isFailure();
            // Handed over even when the build failed, so that releasing piece frees the solid as
            // well.
            piece->setSolid(pieceSolid);
            pieceSolid->removeReference();
            if (!refused)
            {
                // The tree is simplified after each polygon, which is why finish2D below is told
                // not to do it again.
                impl.applyOperand2D(piece, OP_UNION, true);
                refused = impl.m_refused;
            }
        }
        else
        {
            refused = true;
        }
        if (piece)
        {
            piece->removeReference();
        }
    }
    Operand* result = ZV_NULL;
    // Runs after a refusal too, because it clears the cell polygons and releases the 2D cells.
    // result receives a reference that is given back below.
    impl.finish2D(result, false);

    zvArray<PolygonId> rest, inside, boundary, outside;
    rest.append(polygonIds.begin() + k, n - k);
    refused = refused || rest.getSize() != n - k;
    // A union tree without a valid root covers nothing, so the whole rest counts as outside. A
    // refusal takes that branch too, but then appendUnion is not reached and out stays as it was.
    if (!refused && unionSolid->isValid())
    {
        zvcdPlanarSolid::ArrayMgr* arrays = new zvcdPlanarSolid::ArrayMgr();
        refused = arrays == ZV_NULL || unionSolid
                                           ->classifyPolygons(geometry, unionSolid->getRootNodeId(), rest, inside,
                                                              boundary, outside, *arrays)
                                           .isFailure();
        if (arrays)
        {
            arrays->removeReference();
        }
    }
    else
    {
        outside.swap(rest);
    }
    refused = refused || !appendUnion(polygonIds, k, outside, out);
    if (result)
    {
        result->removeReference();
    }
    unionOperand->removeReference();
    if (refused)
    {
        return reportRefusedCoplanarUnion();
    }
    return ZV_SUCCESS;
}

// Cuts each overlapping polygon q of the second set by the sides of a polygon p of the first.
// Parts outside p go back to remaining, and the part left within p is dropped. The given polygons
// stay in the geometry until the outcome is known: success removes toDelete, a refusal removes
// created.
zvResult zvcdPlanarGeometryBooleanUtil::computeCoplanarUnionBruteForce(zvcdPlanarGeometry* geometry,
                                                                       const zvArray<PolygonId>& polygonIds, int k,
                                                                       zvArray<PolygonId>& out)
{
    const int n = polygonIds.getSize();
    bool appended = true;
    if (appendsAllIds(geometry, polygonIds, k, out, appended))
    {
        if (!appended)
        {
            return reportRefusedCoplanarUnion();
        }
        return ZV_SUCCESS;
    }
    zvcdPlanarGeometryPolygonCollection* polys = geometry->getPolygons();
    // Every split's part is listed in created, so that a refusal takes them back and deletes none of the ids.
    zvArray<PolygonId> remaining, toDelete, created;
    // Only a guess at the capacity, so its outcome is not tested; the append after it is checked
    // by size.
    remaining.reserve(3 * (n - k));
    remaining.append(polygonIds.begin() + k, n - k);
    bool refused = remaining.getSize() != n - k;
    for (int i = 0; i < k && !refused; i++)
    {
        const PolygonId p = polygonIds[i];
        const int numBounds = polys->getNumBoundaryPlanes(p);
        // The size is read anew each round, because outside parts are appended and finished
        // polygons are taken out while the loop runs.
        for (int j = 0; j < remaining.getSize() && !refused; j++)
        {
            const PolygonId q = remaining[j];
            if (!zvcdPlanarGeometry::polygonsOverlapExact(*geometry, p, *geometry, q))
            {
                continue;
            }
            // c is the part of q that still contains the overlap with p. A plane that does not cut
            // c must therefore have it on the inner side, and that plane can be skipped.
            PolygonId c = q;
            for (int b = 0; b < numBounds && c != 0 && !refused; b++)
            {
                // p is looked up again for each side, so no polygon handle is held across a split
                // that adds polygons to the same collection.
                const PlaneId plane = polys->getPolygon(p).getBoundaryPlaneId(b);
                if (geometry->classify(c, plane) != zvcdPlanarGeometryPredicates::INTERSECT)
                {
                    continue;
                }
                PolygonId inside = 0, outside = 0;
                geometry->split(c, plane, inside, outside);
                // A part not listed is taken back at once; the listed ones go with the rest on a refusal.
                const auto track = [&](PolygonId part)
                {
                    const int numCreated = created.getSize();
                    created.pushBack(part);
                    if (created.getSize() == numCreated)
                    {
                        polys->removePolygon(part);
                        return false;
                    }
                    return true;
                };
                const bool insideKept = inside == 0 || track(inside);
                const bool outsideKept = outside == 0 || track(outside);
                const int numRemaining = remaining.getSize(), numDeleted = toDelete.getSize();
                if (outside != 0)
                {
                    remaining.pushBack(outside);
                }
                toDelete.pushBack(c);
                // classify has reported a cut, so both halves must exist, and a 0 from split means
                // it failed. The sizes show whether both lists took their entry.
                refused = inside == 0 || outside == 0 || !insideKept || !outsideKept ||
                          remaining.getSize() != numRemaining + (outside != 0) || toDelete.getSize() != numDeleted + 1;
                c = inside;
            }
            if (c != 0 && !refused)
            {
                // Example with q in slot 0, sticking out over one side of p: the split into i and
                // o makes remaining [q, o], toDelete [q] and created [i, o]. Now i joins toDelete,
                // o moves into q's slot, and j steps back so that o is tested as well. It lies
                // outside p and stays, so out receives p and o.
                const int numDeleted = toDelete.getSize();
                toDelete.pushBack(c);
                refused = toDelete.getSize() != numDeleted + 1;
                remaining[j] = remaining.back();
                remaining.popBack();
                j--;
            }
        }
    }
    if (refused || !appendUnion(polygonIds, k, remaining, out))
    {
        geometry->removePolygons(created);
        return reportRefusedCoplanarUnion();
    }
    // Comes after the last step that can fail. The list holds the polygons of the second set that
    // were cut and the intermediate parts made on the way, so the ids of those cut polygons are no
    // longer usable by the caller.
    geometry->removePolygons(toDelete);
    return ZV_SUCCESS;
}

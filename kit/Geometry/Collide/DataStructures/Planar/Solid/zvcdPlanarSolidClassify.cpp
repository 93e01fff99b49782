/*
 * Sorts polygons against a solid stored as a binary tree of planes, clips them to its solid cells,
 * and extracts the solid's boundary. Classification runs on an explicit stack: polygon lists live
 * in numbered slots of the array manager, node entries split a list by a plane, and join entries
 * pushed beneath them gather the children's results. Clipping instead turns each solid leaf into a
 * list of planes and cuts by those. Boundary extraction falls back on classification when the
 * cells have no connectivity. A refused allocation ends any of the three with a warning and
 * ZV_FAILURE.
 */
#include <Geometry/Collide/DataStructures/Planar/Solid/zvcdPlanarSolid.h>

#include <Common/Base/Algorithm/Sort/zvSort.h>
#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Geometry/Collide/DataStructures/Planar/ConvexCellsTree/zvcdConvexCellsTree3D.h>

using namespace zvcdPlanarGeometryPrimitives;

namespace
{
    typedef zvcdPlanarSolid::Node Node;
    typedef zvcdPlanarSolid::NodeId NodeId;
    typedef zvcdPlanarSolid::ArrayId ArrayId;
    typedef zvcdPlanarSolid::ArraySlot ArraySlot;
    typedef zvcdPlanarSolid::PolygonId PolygonId;
    typedef zvcdPlanarSolid::PlaneId PlaneId;
    typedef zvcdPlanarGeometryPredicates Predicates;

    const NodeId kNoNode = NodeId(zvcdPlanarSolid::INVALID_NODE_ID);
    // Toggled with exclusive or, so flipping a plane twice gives the first id back.
    const zvUint32 kFlip = zvUint32(FLIPPED_PLANE_FLAG);

    /// A node entry pushes a polygon array down the node into its three
    /// results; a merge entry (no node) concatenates a, b and c into t.
    struct Entry
    {
        // Holding kNoNode is what makes an entry a merge.
        NodeId m_node;
        // A node entry reads its polygons from m_a and writes inside, boundary and outside to m_b,
        // m_c and m_d. A merge reads m_a, m_b and m_c and writes m_d. The entry that reads a slot
        // also frees it, so a slot must be the input of one pending entry only.
        ArrayId m_a, m_b, m_c, m_d;
    };

    struct KeyedId
    {
        zvUint32 m_key;
        PolygonId m_id;
    };

    /// False, with out as it was, when the heap refused its room.
    bool makeKeyedIds(zvcdPlanarGeometryPolygonCollection& polys, const zvArray<PolygonId>& ids, zvArray<KeyedId>& out)
    {
        if (out.reserve(ids.getSize()).isFailure())
        {
            return false;
        }
        out.setSizeUnchecked(ids.getSize());
        for (int i = 0; i < ids.getSize(); i++)
        {
            out[i].m_key = polys.getPolygon(ids[i]).getMaterialId();
            out[i].m_id = ids[i];
        }
        // Equal materials end up side by side as one run, which the restoring merge walks with
        // cursors. The comparison ignores the polygon id, so the order within a run is not
        // promised.
        zvAlgorithm::quickSortRecords(out.begin(), 0, out.getSize() - 1,
                                      [](const KeyedId& a, const KeyedId& b) { return a.m_key < b.m_key; });
        return true;
    }

    /// Appends value; false, the array as it was, when the heap refused its growth.
    template <typename T> bool put(zvArray<T>& a, const T& value)
    {
        // An unchanged size after the push is the sign of a refusal.
        const int before = a.getSize();
        a.pushBack(value);
        return a.getSize() != before;
    }

    /// Whether the polygon lies on the plane, after the check that the
    /// exact test said nothing outside its four answers.
    ZV_FORCE_INLINE zvcdPlanarGeometryPredicates::Orientation
    checkedOrientation(zvcdPlanarGeometryPredicates::Orientation ori)
    {
        if (ori != Predicates::ON_PLANE && ori != Predicates::IN_FRONT_OF && ori != Predicates::BEHIND &&
            ori != Predicates::INTERSECT)
        {
            // An answer outside the four counts as on the plane, so classification sends the
            // polygon down both sides and clipping keeps it.
            ZV_ASSERT(0x2C61E0A1, false, "ori == zvcdPlanarGeometryPredicates::ON_PLANE");
            return Predicates::ON_PLANE;
        }
        return ori;
    }

    /// The parts of a crossing polygon behind and in front of the plane; none when the heap refused the split,
    /// which said so, for the caller to drop the classes.
    void splitCrossing(zvcdPlanarGeometry* geometry, PolygonId polyId, PlaneId planeId, PolygonId& inside,
                       PolygonId& outside)
    {
        // Zero stands for no piece. Callers test both ids against it, so neither may hold a stale
        // value if the split writes nothing.
        inside = 0;
        outside = 0;
        geometry->split(polyId, planeId, inside, outside);
    }
} // namespace

// Array manager.

zvcdPlanarSolid::ArraySlot* zvcdPlanarSolid::ArrayMgr::accessSlot(ArrayId id)
{
    // The invalid id is reported and an id beyond the table asserts; both give null, which callers
    // check before touching the slot. The pointer leads into m_arrays, so it is good only until
    // allocArray or reset changes the table.
    if (!id.isValid())
    {
        zvHandleUtil::reportInvalid();
        return ZV_NULL;
    }
    if (int(id.valueUnchecked()) >= m_arrays.getSize())
    {
        ZV_ASSERT(0x394E9C6C, false, "i >= 0 && i < m_size");
        return ZV_NULL;
    }
    return &m_arrays[int(id.valueUnchecked())];
}

// Forgets all slots at once, so ids handed out earlier mean nothing afterwards and the next
// allocArray builds the table anew.
void zvcdPlanarSolid::ArrayMgr::reset()
{
    clear();
    // Walk the free list with a guard: a cycle or a link out of range ends it.
    zvBitField onList(m_arrays.getSize(), 0);
    // Refused its marks, the walk is skipped: it only checks the list the clear below drops.
    const bool marked = onList.getSize() >= m_arrays.getSize();
    for (ArrayId id = marked ? m_firstFree : ArrayId::invalid(); id.isValid();)
    {
        const int i = int(id.valueUnchecked());
        const bool inRange = i < m_arrays.getSize();
        ZV_ASSERT(0x2C61E0A2, inRange, "m_storage.isBitInRange(index)");
        // A bit already set means the slot was met before, so the links form a cycle.
        if (!inRange || onList.get(i))
        {
            break;
        }
        onList.set(i);
        id = ArrayId(m_arrays[i].m_offset);
    }
    m_arrays.clear();
    m_firstFree = ArrayId::invalid();
}

// Takes the head of a free list threaded through m_offset of the unused slots. In a slot that is
// in use the same field is the block address, with 0 for an empty list, so it is zeroed before the
// id goes out.
zvcdPlanarSolid::ArrayId zvcdPlanarSolid::ArrayMgr::allocArray()
{
    if (!m_firstFree.isValid())
    {
        const int c = m_arrays.getSize();
        // At least doubles the table, or adds SLOT_GROWTH when that gives more: were it 32, 10
        // slots would become 42 and 100 would become 200.
        const int n = zvMax2(c ? 2 * c : 1, c + int(SLOT_GROWTH));
        m_arrays.setSize(n);
        if (m_arrays.getSize() != n)
        {
            return ArrayId::invalid();
        }
        for (int i = c; i < n; i++)
        {
            // New slots are chained in ascending order and the last takes the old head, which is
            // invalid here and so ends the list. Growing from 4 to 8 links 4 to 5, 5 to 6 and 6 to
            // 7.
            m_arrays[i].m_offset = i + 1 < n ? zvUint32(i + 1) : m_firstFree.valueUnchecked();
            m_arrays[i].m_size = 0;
        }
        m_firstFree = ArrayId(zvUint32(c));
    }
    const ArrayId id = m_firstFree;
    ArraySlot* slot = accessSlot(id);
    if (slot == ZV_NULL)
    {
        m_firstFree = ArrayId::invalid();
        return ArrayId::invalid();
    }
    m_firstFree = ArrayId(slot->m_offset);
    slot->m_offset = 0;
    slot->m_size = 0;
    return id;
}

// Replaces the slot's list by a copy of ids. The old block is freed first, so a refused allocation
// leaves the slot empty, not with its old list.
bool zvcdPlanarSolid::ArrayMgr::setArray(ArrayId id, const PolygonId* ids, int numIds)
{
    ZV_ASSERT(0x2C61E0A3, numIds > 0, "srcPolyIds.getSize()");
    ArraySlot* slot = accessSlot(id);
    if (slot == ZV_NULL || numIds <= 0)
    {
        return slot != ZV_NULL;
    }
    if (slot->m_offset)
    {
        freeBlock(slot->m_offset, int(slot->m_size));
        slot->m_offset = 0;
        slot->m_size = 0;
    }
    int blockSize = numIds;
    const zvUint32 addr = allocBlock(blockSize);
    if (addr == INVALID_BLOCK_ADDR)
    {
        return false;
    }
    // The store may have moved its words, not the slot table.
    for (int k = 0; k < numIds; k++)
    {
        // A word carries block flags beside its payload: the flags are kept, a stale end mark is
        // cleared and the id is masked to the payload bits. For three ids the words at addr, addr
        // + 1 and addr + 2 are written, and just the last then gets END_PAYLOAD_FLAG.
        zvUint32& w = word(addr + zvUint32(k));
        w = (w & (BLOCK_FLAGS_MASK & ~END_PAYLOAD_FLAG)) | (ids[k] & PAYLOAD_MASK);
    }
    word(addr + zvUint32(numIds) - 1) |= END_PAYLOAD_FLAG;
    slot->m_offset = addr;
    slot->m_size = zvUint32(numIds);
    return true;
}

// Gives back the block, if any, and puts the slot at the head of the free list, so the next
// allocArray hands out the same id. An id must be freed once: a second call would take the
// free-list link in m_offset for a block address.
void zvcdPlanarSolid::ArrayMgr::freeArray(ArrayId id)
{
    ArraySlot* slot = accessSlot(id);
    if (slot == ZV_NULL)
    {
        return;
    }
    if (slot->m_offset)
    {
        freeBlock(slot->m_offset, int(slot->m_size));
    }
    slot->m_offset = m_firstFree.valueUnchecked();
    slot->m_size = 0;
    m_firstFree = id;
}

// Adds the slot's ids after those already in idsInOut, which lets a merge gather three lists in
// three calls. An empty slot adds nothing and counts as success; false means a bad id or a refused
// growth.
bool zvcdPlanarSolid::ArrayMgr::appendArray(ArrayId id, zvArray<PolygonId>& idsInOut) const
{
    const ArraySlot* slot = getSlot(id);
    if (slot == ZV_NULL || slot->m_offset == 0)
    {
        return slot != ZV_NULL;
    }
    PolygonId* out = idsInOut.expandBy(int(slot->m_size));
    if (out == ZV_NULL)
    {
        return false;
    }
    for (zvUint32 k = 0; k < slot->m_size; k++)
    {
        out[k] = word(slot->m_offset + k) & PAYLOAD_MASK;
    }
    return true;
}

// Hands the block over without copying ids. The source stays allocated but empty, so it still has
// to be freed. Moving a slot onto itself returns early, since it would free the block and then
// lose the list.
void zvcdPlanarSolid::ArrayMgr::moveArray(ArrayId from, ArrayId to)
{
    ArraySlot* src = accessSlot(from);
    ArraySlot* dst = accessSlot(to);
    if (src == ZV_NULL || dst == ZV_NULL || src == dst)
    {
        return;
    }
    if (dst->m_offset)
    {
        freeBlock(dst->m_offset, int(dst->m_size));
    }
    *dst = *src;
    src->m_offset = 0;
    src->m_size = 0;
}

// Classification.

zvResult zvcdPlanarSolid::classifyPolygons(zvcdPlanarGeometry* geometry, const zvArray<PolygonId>& polygonIds,
                                           zvArray<PolygonId>& insideIds, zvArray<PolygonId>& boundaryIds,
                                           zvArray<PolygonId>& outsideIds, ArrayMgr* arrayMgr) const
{
    // A manager passed in can be reused from call to call; without one, a temporary manager serves
    // this call alone.
    if (arrayMgr)
    {
        return classifyPolygons(geometry, m_rootNodeId, polygonIds, insideIds, boundaryIds, outsideIds, *arrayMgr);
    }
    ArrayMgr* local = new ArrayMgr();
    if (local == ZV_NULL)
    {
        insideIds.clear();
        boundaryIds.clear();
        outsideIds.clear();
        ZV_WARN(0x5A17E0E0, "Out of memory classifying polygons against a solid: none is classified.");
        return ZV_FAILURE;
    }
    const zvResult result =
        classifyPolygons(geometry, m_rootNodeId, polygonIds, insideIds, boundaryIds, outsideIds, *local);
    local->removeReference();
    return result;
}

// Pushes the list down the tree from startNodeId and gathers the three classes. Crossing polygons
// are cut, so a class may hold new ids. The outputs are cleared before polygonIds is read for the
// last time, so none of them may be the input array.
zvResult zvcdPlanarSolid::classifyPolygons(zvcdPlanarGeometry* geometry, NodeId startNodeId,
                                           const zvArray<PolygonId>& polygonIds, zvArray<PolygonId>& insideIds,
                                           zvArray<PolygonId>& boundaryIds, zvArray<PolygonId>& outsideIds,
                                           ArrayMgr& mgr) const
{
    if (polygonIds.isEmpty())
    {
        insideIds.clear();
        boundaryIds.clear();
        outsideIds.clear();
        return ZV_SUCCESS;
    }
    ZV_ASSERT(0x2C61E0A4, geometry && m_nodes, "geometry && m_nodes");
    if (geometry == ZV_NULL || m_nodes == ZV_NULL)
    {
        return ZV_FAILURE;
    }

    // A slot, a list or an entry refused would drop the polygons it carries from every class.
    bool refused = false;
    const auto refuse = [&]()
    {
        // Slots of abandoned entries are still out, so the whole manager is reset. That also drops
        // any arrays the caller kept in a manager of its own.
        mgr.reset();
        insideIds.clear();
        boundaryIds.clear();
        outsideIds.clear();
        ZV_WARN(0x5A17E0E0, "Out of memory classifying polygons against a solid: none is classified.");
        return ZV_FAILURE;
    };
    ZV_TIMER_BEGIN("TtInits");
    zvArray<Entry> stack;
    stack.reserve(64);
    const ArrayId inside0 = mgr.allocArray();
    const ArrayId boundary0 = mgr.allocArray();
    const ArrayId outside0 = mgr.allocArray();
    const ArrayId empty = mgr.allocArray();
    const ArrayId source0 = mgr.allocArray();
    refused = !inside0.isValid() || !boundary0.isValid() || !outside0.isValid() || !empty.isValid() ||
              !source0.isValid() || !mgr.setArray(source0, polygonIds) ||
              !put(stack, Entry{startNodeId, source0, inside0, boundary0, outside0});
    ZV_TIMER_END();

    zvArray<PolygonId> polys, front, back, on;
    while (!stack.isEmpty() && !refused)
    {
        const Entry e = stack.back();
        stack.popBack();

        if (e.m_node == kNoNode)
        {
            // A merge is popped after the entries pushed above it are done, so its three inputs
            // are final.
            polys.clear();
            const ArrayId parts[3] = {e.m_a, e.m_b, e.m_c};
            for (ArrayId part : parts)
            {
                refused |= !mgr.appendArray(part, polys);
                if (part != empty)
                {
                    mgr.freeArray(part);
                }
            }
            // A target that receives nothing just stays empty, as setArray expects at least one
            // id.
            if (!polys.isEmpty())
            {
                refused |= !mgr.setArray(e.m_d, polys);
            }
            continue;
        }

        const Node* node = getNode(e.m_node);
        if (node == ZV_NULL)
        {
            // Reported by the lookup; the polygons of a broken tree go nowhere.
            mgr.freeArray(e.m_a);
            continue;
        }
        if (node->m_typeAndFlags == NODE_TYPE_IN || node->m_typeAndFlags == NODE_TYPE_OUT)
        {
            // A leaf decides for its whole list, which moves uncopied to the inside or the outside
            // slot. No leaf writes to boundary; that class arises from the merges for on-plane
            // polygons.
            mgr.moveArray(e.m_a, node->m_typeAndFlags == NODE_TYPE_IN ? e.m_b : e.m_d);
            mgr.freeArray(e.m_a);
            continue;
        }

        const PlaneId planeId = node->m_planeId;
        ZV_TIMER_BEGIN("TtPredicates");
        polys.clear();
        front.clear();
        back.clear();
        on.clear();
        refused |= !mgr.appendArray(e.m_a, polys);
        for (int i = polys.getSize() - 1; i >= 0 && !refused; i--)
        {
            const PolygonId polyId = polys[i];
            // Behind goes to the left child and in front to the right child. A crossing polygon is
            // replaced by its two pieces, one on each list. A polygon on the plane stays whole and
            // visits both children in turn.
            switch (checkedOrientation(geometry->classify(polyId, planeId)))
            {
            case Predicates::IN_FRONT_OF:
                refused = !put(front, polyId);
                break;
            case Predicates::BEHIND:
                refused = !put(back, polyId);
                break;
            case Predicates::INTERSECT:
            {
                PolygonId splitInside, splitOutside;
                splitCrossing(geometry, polyId, planeId, splitInside, splitOutside);
                // A crossing polygon has both pieces unless the heap refused one.
                refused = !splitInside || !splitOutside || !put(back, splitInside) || !put(front, splitOutside);
                break;
            }
            default:
                refused = !put(on, polyId);
                break;
            }
        }
        ZV_TIMER_END();
        mgr.freeArray(e.m_a);

        // Fifteen of these are the inputs of the five merges below, and oI and oO are the inputs
        // of two on-plane entries, so each slot is freed by the entry that reads it.
        ArrayId s[17];
        for (ArrayId& id : s)
        {
            id = mgr.allocArray();
            refused |= !id.isValid();
        }
        // A node pushes at most ten entries: five joins, its two sides and the on-plane three.
        if (refused || stack.reserve(stack.getSize() + 10).isFailure())
        {
            refused = true;
            break;
        }
        // The second letter is the class: inside, boundary or outside. The first is the pass that
        // fills the slot: b for the back list in the left child, f for the front list in the right
        // child, o for the on-plane list in the left child, then i and u for the right child's
        // passes over what oI and oO hold.
        const ArrayId bI = s[0], bB = s[1], bO = s[2], fI = s[3], fB = s[4], fO = s[5];
        const ArrayId oI = s[6], oB = s[7], oO = s[8], iI = s[9], iB = s[10], iO = s[11];
        const ArrayId uI = s[12], uB = s[13], uO = s[14], x = s[15], y = s[16];

        // The stack is last in, first out, so merges go in before the children that fill them, and
        // the boundary merge before the two that fill x and y. An on-plane polygon that is inside
        // on both sides is inside, outside on both sides is outside, and inside on one side alone
        // (iO or uI) is boundary.
        stack.pushBackUnchecked({kNoNode, bI, fI, iI, e.m_b});
        stack.pushBackUnchecked({kNoNode, bO, fO, uO, e.m_d});
        // The on-plane polygons that end on the left subtree's boundary are
        // boundary too: a plane met twice on one path puts them there.
        stack.pushBackUnchecked({kNoNode, x, y, oB, e.m_c});
        stack.pushBackUnchecked({kNoNode, bB, fB, iO, x});
        stack.pushBackUnchecked({kNoNode, iB, uB, uI, y});

        const auto pushChild = [&](NodeId child, const zvArray<PolygonId>& list, ArrayId in, ArrayId bnd, ArrayId out)
        {
            ZV_ASSERT(0x2C61E0A6, child != kNoNode, "nodeId.isValid()");
            if (child == kNoNode)
            {
                return;
            }
            // The list gets a slot of its own, which the child's entry frees. The push needs no
            // check because room for ten entries was reserved.
            const ArrayId listId = mgr.allocArray();
            refused |= !listId.isValid() || !mgr.setArray(listId, list);
            stack.pushBackUnchecked({child, listId, in, bnd, out});
        };
        if (!back.isEmpty())
        {
            pushChild(node->m_left, back, bI, bB, bO);
        }
        if (!front.isEmpty())
        {
            pushChild(node->m_right, front, fI, fB, fO);
        }
        bool onPlaneSent = false;
        if (!on.isEmpty())
        {
            ZV_ASSERT(0x2C61E0A6, node->m_left != kNoNode && node->m_right != kNoNode, "nodeId.isValid()");
            if (node->m_left != kNoNode && node->m_right != kNoNode)
            {
                // Pushed in reverse: the left child runs first and fills oI and oO, which the
                // right child then reads as separate lists. A polygon that the left child puts in
                // oI and the right child in iO reaches boundary by way of x.
                stack.pushBackUnchecked({node->m_right, oI, iI, iB, iO});
                stack.pushBackUnchecked({node->m_right, oO, uI, uB, uO});
                pushChild(node->m_left, on, oI, oB, oO);
                onPlaneSent = true;
            }
        }
        if (!onPlaneSent)
        {
            // Only the on-plane entries take these back: without them a reused manager would keep
            // two slots per node visited.
            mgr.freeArray(oI);
            mgr.freeArray(oO);
        }
    }

    insideIds.clear();
    boundaryIds.clear();
    outsideIds.clear();
    if (refused || !mgr.appendArray(inside0, insideIds) || !mgr.appendArray(outside0, outsideIds) ||
        !mgr.appendArray(boundary0, boundaryIds))
    {
        return refuse();
    }

    // A material whose pieces all went into one class gets its source
    // polygons back there, so that uncut polygons keep their ids.
    ZV_TIMER_BEGIN("TtPolysRestore");
    zvcdPlanarGeometryPolygonCollection& store = *geometry->getPolygons();
    zvArray<KeyedId> source, results[3];
    // The index r means the same class in outputs, results and cursor: 0 boundary, 1 inside, 2
    // outside.
    zvArray<PolygonId>* outputs[3] = {&boundaryIds, &insideIds, &outsideIds};
    if (!makeKeyedIds(store, polygonIds, source))
    {
        ZV_TIMER_END();
        return refuse();
    }
    for (int r = 0; r < 3; r++)
    {
        if (!makeKeyedIds(store, *outputs[r], results[r]))
        {
            ZV_TIMER_END();
            return refuse();
        }
        outputs[r]->clear();
    }
    int cursor[3] = {0, 0, 0};
    int sourceCursor = 0;
    // Three-way merge by material: each round takes the smallest key left and moves the cursors
    // past it. Say sources 5 and 9 share material 1 and 5 was cut into 20 and 21. If 20, 21 and 9
    // are all inside, inside gets 5 and 9 back; if 21 is outside, inside keeps 20 and 9 and
    // outside keeps 21.
    for (;;)
    {
        int first = -1;
        for (int r = 0; r < 3; r++)
        {
            if (cursor[r] < results[r].getSize() &&
                (first < 0 || results[r][cursor[r]].m_key < results[first][cursor[first]].m_key))
            {
                first = r;
            }
        }
        if (first < 0)
        {
            break;
        }
        const zvUint32 key = results[first][cursor[first]].m_key;
        // Steps over source materials that have no piece in any class.
        while (sourceCursor < source.getSize() && source[sourceCursor].m_key < key)
        {
            sourceCursor++;
        }
        int numWithKey = 0;
        for (int r = 0; r < 3; r++)
        {
            // Counts classes that hold the key, not pieces: each comparison adds 0 or 1.
            numWithKey += cursor[r] < results[r].getSize() && results[r][cursor[r]].m_key == key;
        }
        // A piece of a material no source polygon has keeps its pieces.
        const bool restore = numWithKey == 1 && sourceCursor < source.getSize() && source[sourceCursor].m_key == key;
        if (restore)
        {
            while (sourceCursor < source.getSize() && source[sourceCursor].m_key == key)
            {
                refused |= !put(*outputs[first], source[sourceCursor++].m_id);
            }
        }
        // Runs after a restore too, to step past the pieces that were replaced.
        for (int r = 0; r < 3; r++)
        {
            while (cursor[r] < results[r].getSize() && results[r][cursor[r]].m_key == key)
            {
                if (!restore)
                {
                    refused |= !put(*outputs[r], results[r][cursor[r]].m_id);
                }
                cursor[r]++;
            }
        }
    }
    ZV_TIMER_END();
    if (refused)
    {
        return refuse();
    }

    // Given back so that a reused manager does not fill up from call to call. source0 is absent
    // because the start node's entry has freed it.
    mgr.freeArray(inside0);
    mgr.freeArray(boundary0);
    mgr.freeArray(outside0);
    mgr.freeArray(empty);
    return ZV_SUCCESS;
}

// Cuts the polygons by the planes of each solid cell in turn and collects what is left, so a
// polygon reaching into two cells yields a piece for each.
zvResult zvcdPlanarSolid::clipPolygonsToInside(zvcdPlanarGeometry* geometry, const zvArray<PolygonId>& polygonIds,
                                               zvArray<PolygonId>& polygonIdsOut) const
{
    ZV_ASSERT(0x2C61E0A7, geometry && m_nodes, "geometry && m_nodes");
    if (geometry == ZV_NULL || m_nodes == ZV_NULL)
    {
        return ZV_SUCCESS;
    }
    const auto refuse = []
    {
        ZV_WARN(0x5A17E0E5, "Out of memory clipping polygons to a solid's inside: none is clipped.");
        return ZV_FAILURE;
    };
    // Each IN cell as the planes it lies behind, leaf end first; leaves the
    // root does not reach (the storage may be shared) are not this solid's.
    zvArray<zvArray<PlaneId>> lists;
    int longest = -1;
    for (int i = m_nodes->getSize() - 1; i >= 0; i--)
    {
        if ((*m_nodes)[i].m_typeAndFlags != NODE_TYPE_IN)
        {
            continue;
        }
        zvArray<PlaneId> planes;
        NodeId child = NodeId(i);
        bool reachesRoot = child == m_rootNodeId;
        // The node count bounds the climb, which ends it even if the parent links form a cycle.
        for (int depth = 0; !reachesRoot && depth < m_nodes->getSize(); depth++)
        {
            const NodeId parentId = (*m_nodes)[int(child)].m_parent;
            if (parentId == kNoNode || int(parentId) >= m_nodes->getSize())
            {
                break;
            }
            const Node& parent = (*m_nodes)[int(parentId)];
            // A left child lies behind its parent's plane and a right child in front, so flipping
            // the plane for a right child puts the cell behind each plane listed. A leaf that is
            // the right child of a node with plane 6, itself the left child of a root with plane
            // 4, gives {6 ^ kFlip, 4}.
            if (!put(planes, parent.m_left == child ? parent.m_planeId : parent.m_planeId ^ kFlip))
            {
                return refuse();
            }
            child = parentId;
            reachesRoot = child == m_rootNodeId;
        }
        if (!reachesRoot)
        {
            continue;
        }
        if (longest < 0 || planes.getSize() > lists[longest].getSize())
        {
            longest = lists.getSize();
        }
        lists.pushBack(planes);
        if (lists.getSize() == 0 || lists.back().getSize() != planes.getSize())
        {
            return refuse();
        }
    }
    if (lists.isEmpty())
    {
        return ZV_SUCCESS;
    }

    // The planes every cell lies behind clip the polygons once.
    int numCommon = 0;
    const int numCells = lists.getSize();
    if (numCells > 1)
    {
        const zvArray<PlaneId>& l = lists[longest];
        numCommon = l.getSize();
        for (int c = 0; c < numCells; c++)
        {
            const zvArray<PlaneId>& o = lists[c];
            int k = 0;
            // Lists end at the root, so shared planes are found by comparing from the back. With
            // {8, 6, 4} and {9, 4} the 4s match, 6 and 9 do not, and numCommon falls to 1.
            while (k < numCommon && k < o.getSize() && o[o.getSize() - 1 - k] == l[l.getSize() - 1 - k])
            {
                k++;
            }
            numCommon = k;
        }
        // Filled before the push, since l refers into lists and the push may move its storage. The
        // common list lands at index numCells, after the cells.
        zvArray<PlaneId> common;
        common.append(l.begin() + l.getSize() - numCommon, numCommon);
        lists.pushBack(common);
        if (common.getSize() != numCommon || lists.getSize() != numCells + 1 || lists.back().getSize() != numCommon)
        {
            return refuse();
        }
    }

    // Built aside, so that a refusal leaves the output as it was.
    zvArray<PolygonId> clipped, work, next, preClipped;
    bool refused = clipped.reserve(2 * polygonIds.getSize()).isFailure() ||
                   work.reserve(2 * polygonIds.getSize()).isFailure();
    const auto clipBy = [&](PlaneId planeId)
    {
        next.clear();
        for (int i = work.getSize() - 1; i >= 0 && !refused; i--)
        {
            const PolygonId polyId = work[i];
            switch (checkedOrientation(geometry->classify(polyId, planeId)))
            {
            case Predicates::IN_FRONT_OF:
                break;
            case Predicates::INTERSECT:
            {
                PolygonId splitInside = 0, splitOutside = 0;
                geometry->split(polyId, planeId, splitInside, splitOutside);
                // A crossing polygon has both pieces unless the heap refused one (the split says so).
                refused = !splitInside || !splitOutside || !put(next, splitInside);
                break;
            }
            // Behind and on the plane both stay, so a polygon lying on a cell's face is kept for
            // that cell.
            default:
                refused = !put(next, polyId);
                break;
            }
        }
        work.swap(next);
    };

    // Runs downwards so that the common list, at the last index, fills preClipped before a cell
    // reads it. A lone cell has no common list and starts from polygonIds.
    for (int c = lists.getSize() - 1; c >= 0 && !refused; c--)
    {
        const bool isCommon = numCells > 1 && c == numCells;
        const zvArray<PlaneId>& planes = lists[c];
        const zvArray<PolygonId>& from = isCommon || numCells == 1 ? polygonIds : preClipped;
        work = from;
        refused = work.getSize() != from.getSize();
        // A cell's own list starts below the common planes, which have cut already.
        const int skip = isCommon ? 0 : numCommon;
        // Cuts from the root end towards the leaf and stops once nothing is left. For {8, 6, 4}
        // with one common plane, k starts at 1 and cuts by 6, then by 8.
        for (int k = planes.getSize() - 1 - skip; k >= 0 && !work.isEmpty() && !refused; k--)
        {
            clipBy(planes[k]);
        }
        if (isCommon)
        {
            preClipped = work;
            refused = refused || preClipped.getSize() != work.getSize();
        }
        else if (!refused)
        {
            const int before = clipped.getSize();
            clipped.append(work.begin(), work.getSize());
            refused = clipped.getSize() != before + work.getSize();
        }
    }
    if (refused)
    {
        return refuse();
    }
    polygonIdsOut.swap(clipped);
    return ZV_SUCCESS;
}

zvResult zvcdPlanarSolid::extractBoundary(const zvcdConvexCellsTree3D& cells, zvcdPlanarGeometry* geometryOut) const
{
    ZV_ASSERT(0x2C61E0A8, geometryOut && cells.getGeometry(), "geometryOut && cells.getGeometry()");
    if (geometryOut == ZV_NULL || cells.getGeometry() == ZV_NULL)
    {
        return ZV_SUCCESS;
    }
    // Set first, so that the plane ids of the polygons added below and those in this solid's nodes
    // refer to the same planes.
    geometryOut->setPlanesCollection(m_planes);
    zvArray<zvcdConvexCellsCollection::CellId> solidCells;
    zvArray<PolygonId> polys;
    bool whole = cells.collectSolidLeafCells(solidCells).isSuccess();
    if (whole && cells.hasConnectivity())
    {
        whole = cells.extractBoundaryPolygons(solidCells, geometryOut, polys).isSuccess();
    }
    else if (whole)
    {
        // Each cell owns its faces, so a face between two solid cells is there
        // twice; it classifies as inside, and only the boundary is kept.
        zvArray<PolygonId> copies, inside, boundary, outside;
        // Each step runs only if the one before it succeeded. The copies are classified, not the
        // cells' own polygons, so any cutting happens in geometryOut.
        whole = cells.collectUniquePolygons(solidCells, polys).isSuccess() &&
                geometryOut->appendPolygonsFrom(*cells.getGeometry(), polys, false, copies, 0).isSuccess() &&
                classifyPolygons(geometryOut, copies, inside, boundary, outside, ZV_NULL).isSuccess();
        if (whole)
        {
            // Classification leaves the ids ordered by material, so they are put in ascending
            // order before keepPolygons gets them.
            zvAlgorithm::quickSortRecords(boundary.begin(), 0, boundary.getSize() - 1,
                                          [](PolygonId a, PolygonId b) { return a < b; });
            geometryOut->keepPolygons(boundary);
        }
    }
    if (!whole)
    {
        ZV_WARN(0x5A17E1A2, "Out of memory extracting a solid's boundary: it is part extracted.");
        return ZV_FAILURE;
    }
    return ZV_SUCCESS;
}

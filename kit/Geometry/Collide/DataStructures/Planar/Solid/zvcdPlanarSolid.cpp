/*
 * Builds, edits and checks a binary tree of split planes whose leaves say inside, outside or
 * unknown. Nodes live in one array and name each other by index, so growth may move them and only
 * ids last; freed slots form a list threaded through the nodes. The polygon builder pops planes
 * and polygons from an explicit stack, draws a split plane, sorts the polygons to its sides, adds
 * the node, then pushes each side or closes it with a leaf, the left child being the one behind
 * the plane. Balls and carried scores only save classifications. Clean-up passes rewrite links in
 * place, compaction renumbers the nodes, and a loaded tree is checked storage first, then from its
 * root.
 */
#include <Geometry/Collide/DataStructures/Planar/Solid/zvcdPlanarSolid.h>

#include <Common/Base/Algorithm/PseudoRandom/zvPseudoRandomGenerator.h>
#include <Common/Base/Types/zvHandle.h>
#include <Geometry/Collide/DataStructures/Planar/Geometry/zvcdPlanarGeometryCorners.h>

#include <cstdio>
#include <new>

using namespace zvcdPlanarGeometryPrimitives;

namespace
{
    typedef zvcdPlanarSolid::Node Node;
    typedef zvcdPlanarSolid::NodeId NodeId;
    typedef zvcdPlanarGeometryPredicates Predicates;

    const NodeId kNoNode = NodeId(zvcdPlanarSolid::INVALID_NODE_ID);
    const zvUint32 kFlip = zvUint32(FLIPPED_PLANE_FLAG);
    // The invalid id has the index bits all set, so one value serves as the mask that strips the
    // flags from an id and as the plane id of a node that has no plane.
    const zvUint32 kIndexMask = zvUint32(INVALID_PLANE_ID);
    // The top bit of a count word in the build stack. Counts are non-negative ints, so the bit is
    // free: on the polygon count it means inside, on the plane count that scores follow.
    const zvUint32 kInsideBit = 0x80000000u;

    // Only the index bits are tested, so an invalid id that carries the flip flag is still
    // invalid.
    ZV_FORCE_INLINE bool isValidPlaneId(zvUint32 id)
    {
        return (id & kIndexMask) != kIndexMask;
    }

    using zvcdPlanarRefs::referenced;
    using zvcdPlanarRefs::release;

    /// The builders' pending work: entries of plane ids, polygon ids, a tag
    /// per polygon, perhaps a split score per plane, and a five-word trailer (plane count with the
    /// scores bit, polygon count with the inside bit, parent, the split count
    /// the scores were taken at, the run of steps that kept nearly every
    /// polygon), popped from the end so that no builder recurses.
    class BuildStack
    {
    public:
        /// False, nothing pushed, when the heap refused the entry its room.
        bool push(const zvUint32* planes, int numPlanes, const zvUint32* polys, const zvUint32* tags, int numPolys,
                  bool inside, NodeId parent, const int* scores = ZV_NULL, zvUint32 stamp = 0, zvUint32 run = 0)
        {
            const int numScores = scores ? numPlanes : 0;
            // The room is taken in one step before anything is written, so a refusal leaves the
            // stack as it was. 3 planes, 2 polygons and scores need 3 + 2 * 2 + 3 + 5 = 15 words.
            // The lists passed in must not lie in m_words itself, which may move here.
            zvUint32* w = m_words.expandBy(numPlanes + 2 * numPolys + numScores + 5);
            if (w == ZV_NULL)
            {
                return false;
            }
            for (int i = 0; i < numPlanes; i++)
            {
                w[i] = planes[i];
            }
            w += numPlanes;
            for (int i = 0; i < numPolys; i++)
            {
                w[i] = polys[i];
                w[numPolys + i] = tags[i];
            }
            w += 2 * numPolys;
            for (int i = 0; i < numScores; i++)
            {
                w[i] = zvUint32(scores[i]);
            }
            w += numScores;
            w[0] = zvUint32(numPlanes) | (scores ? kInsideBit : 0u);
            w[1] = zvUint32(numPolys) | (inside ? kInsideBit : 0u);
            w[2] = parent;
            w[3] = stamp;
            w[4] = run;
            return true;
        }

        /// hasScores says whether scores holds one per plane, taken at split
        /// count stamp. An entry whose lists the heap refuses is dropped and
        /// comes back empty.
        bool pop(zvArray<zvUint32>& planes, zvArray<zvUint32>& polys, zvArray<zvUint32>& tags, bool& inside,
                 NodeId& parent, zvArray<int>& scores, bool& hasScores, zvUint32& stamp, zvUint32& run)
        {
            const int size = m_words.getSize();
            if (size < 5)
            {
                return false;
            }
            // The entry is read from its end, as only the trailer has a known place. Its counts
            // then give the start: for the 15 words of 3 planes, 2 polygons and scores, 15 - 5 - 3
            // - 2 * 2 - 3 = 0.
            const zvUint32* t = m_words.begin() + size - 5;
            const int numPlanes = int(t[0] & ~kInsideBit);
            const int numPolys = int(t[1] & ~kInsideBit);
            const int numScores = (t[0] & kInsideBit) ? numPlanes : 0;
            inside = (t[1] & kInsideBit) != 0;
            parent = t[2];
            stamp = t[3];
            run = t[4];
            const int first = size - 5 - numPlanes - 2 * numPolys - numScores;
            planes.setSize(numPlanes);
            polys.setSize(numPolys);
            tags.setSize(numPolys);
            scores.setSize(numScores);
            // An entry is useless without its planes, polygons or tags, so it is taken off and
            // marked. The result stays true, because false means an empty stack and would end the
            // build as a success. Missing room for the scores alone only clears hasScores, and the
            // split is then chosen by a pass over the polygons.
            if (planes.getSize() != numPlanes || polys.getSize() != numPolys || tags.getSize() != numPolys)
            {
                planes.setSize(0);
                polys.setSize(0);
                hasScores = false;
                m_words.setSize(first);
                m_dropped = true;
                return true;
            }
            m_dropped = false;
            hasScores = numScores > 0 && scores.getSize() == numScores;
            const zvUint32* w = m_words.begin() + first;
            for (int i = 0; i < numPlanes; i++)
            {
                planes[i] = w[i];
            }
            for (int i = 0; i < numPolys; i++)
            {
                polys[i] = w[numPlanes + i];
                tags[i] = w[numPlanes + numPolys + i];
            }
            for (int i = 0; hasScores && i < numScores; i++)
            {
                scores[i] = int(w[numPlanes + 2 * numPolys + i]);
            }
            m_words.setSize(first);
            return true;
        }

        /// Whether the last entry popped was dropped (the array reported the refusal).
        bool dropped() const { return m_dropped; }

    private:
        zvArray<zvUint32> m_words;
        bool m_dropped = false;
    };

    /// A polygon's part of a split plane's score: one in front, minus eight cut.
    ZV_FORCE_INLINE int sideScore(Predicates::Orientation o)
    {
        return o == Predicates::IN_FRONT_OF ? 1 : o == Predicates::INTERSECT ? -8 : 0;
    }

    typedef zvcdPlanarGeometryCorners::CornerBall CornerBall;

    /// The approximate sides of polygons against planes, most decided by the
    /// polygons' balls: a ball past the filter margin of a plane has every
    /// stored corner's double distance on that side, which is the side the
    /// approximate classification gives. The rest are classified.
    class Scorer
    {
    public:
        Scorer(const zvcdPlanarGeometry* geometry, const zvArray<CornerBall>& balls)
            : m_geometry(geometry), m_balls(balls)
        {
        }

        /// The ball of a tag; ball 0 (or an unknown tag) decides nothing.
        const CornerBall& ball(zvUint32 tag) const
        {
            return tag < zvUint32(m_balls.getSize()) ? m_balls[int(tag)] : m_none;
        }

        /// Prepares the planes; false when a buffer is refused.
        bool setPlanes(const zvUint32* planes, int numPlanes)
        {
            // The list is kept by pointer and read again in classify, so it has to stay in place
            // and unchanged until the last addScores that uses it.
            m_planes = planes;
            m_numPlanes = numPlanes;
            m_tests.setSize(numPlanes);
            m_sides.setSize(numPlanes);
            m_undecidedIds.setSize(numPlanes);
            m_undecided.setSize(numPlanes);
            if (m_tests.getSize() != numPlanes || m_sides.getSize() != numPlanes ||
                m_undecidedIds.getSize() != numPlanes || m_undecided.getSize() != numPlanes)
            {
                return false;
            }
            const zvcdPlanarGeometryPlanesCollection* collection = m_geometry->getPlanesCollection();
            // The cache gets its size once, since m_tests points into it and a later resize could
            // move the entries. A plane has two slots: index 7 uses slot 14 as stored and slot 15
            // when flipped.
            if (m_cache.isEmpty() && collection != ZV_NULL)
            {
                // Each plane's test, either way round, once per build.
                m_cache.setSize(2 * collection->getNumPlanes());
                for (int i = 0; i < m_cache.getSize(); i++)
                {
                    // Only valid ids are looked up and none of them equals this mark, so the first
                    // use of a slot misses and fills it.
                    m_cache[i].m_id = kIndexMask;
                }
            }
            for (int j = 0; j < numPlanes; j++)
            {
                const zvUint32 id = planes[j];
                const int index = int(id & ~kFlip & zvUint32(PLANE_ID_MASK));
                m_tests[j] = ZV_NULL;
                // Any other id is left to the classification, which reports it.
                if (collection != ZV_NULL && isValidPlaneId(id) && index < collection->getNumPlanes() &&
                    2 * index + 1 < m_cache.getSize())
                {
                    CornerBall::TestPlane& t = m_cache[2 * index + ((id & kFlip) ? 1 : 0)];
                    if (t.m_id != id)
                    {
                        Plane plane;
                        collection->getPlane(id, plane);
                        t = CornerBall::TestPlane(plane.m_dEqn, id);
                    }
                    m_tests[j] = &t;
                }
            }
            return true;
        }

        /// The sides of the polygon against the prepared planes.
        void classify(zvUint32 polygonId, zvUint32 tag, Predicates::Orientation* sidesOut)
        {
            const CornerBall& b = ball(tag);
            int numUndecided = 0;
            for (int j = 0; j < m_numPlanes; j++)
            {
                // ON_PLANE from a ball means undecided, not coplanar, and a plane without a
                // prepared test is entered the same way. These planes are packed into a shorter
                // list, classified in one call and written back through m_undecided: when planes 1
                // and 4 are open, results 0 and 1 go to sidesOut[1] and sidesOut[4].
                const Predicates::Orientation o = m_tests[j] ? b.side(*m_tests[j]) : Predicates::ON_PLANE;
                sidesOut[j] = o;
                if (o == Predicates::ON_PLANE)
                {
                    m_undecidedIds[numUndecided] = m_planes[j];
                    m_undecided[numUndecided++] = j;
                }
            }
            if (numUndecided)
            {
                m_geometry->approxClassify(polygonId, m_undecidedIds.begin(), numUndecided, m_sides.begin());
                for (int u = 0; u < numUndecided; u++)
                {
                    sidesOut[m_undecided[u]] = m_sides[u];
                }
            }
        }

        /// Adds sign times each polygon's part to the score of each prepared plane.
        void addScores(const zvArray<zvUint32>& polys, const zvArray<zvUint32>& tags, int sign, int* scores,
                       zvArray<Predicates::Orientation>& sides)
        {
            // The sums are integers, so a part added with sign 1 comes off without a remainder
            // with sign -1, provided the polygon still gets the same side. That is why the build
            // drops scores taken before a cut. sides must have room for one entry per prepared
            // plane.
            for (int i = 0; i < polys.getSize(); i++)
            {
                classify(polys[i], tags[i], sides.begin());
                for (int j = 0; j < m_numPlanes; j++)
                {
                    scores[j] += sign * sideScore(sides[j]);
                }
            }
        }

    private:
        const zvcdPlanarGeometry* m_geometry;
        // A reference and not a copy: the build appends balls for the pieces of cut polygons while
        // this object lives, and their tags must be found here.
        const zvArray<CornerBall>& m_balls;
        const CornerBall m_none = CornerBall();
        const zvUint32* m_planes = ZV_NULL;
        int m_numPlanes = 0;
        zvArray<CornerBall::TestPlane> m_cache;
        zvArray<const CornerBall::TestPlane*> m_tests;
        zvArray<Predicates::Orientation> m_sides;
        zvArray<zvUint32> m_undecidedIds;
        zvArray<int> m_undecided;
    };

    /// The ids of sortedA that sortedB also holds (both ascending as unsigned),
    /// and when asked each one's position in sortedB.
    /// False when the heap refused out its room: a side split by part of its planes would take
    /// a leaf too early. A refused position only leaves the side unscored.
    bool intersectSorted(const zvArray<int>& sortedA, const zvArray<zvUint32>& sortedB, zvArray<zvUint32>& out,
                         zvArray<int>* positionsOut = ZV_NULL)
    {
        out.setSize(0);
        if (positionsOut)
        {
            positionsOut->setSize(0);
        }
        // The result cannot outgrow the shorter list, so this single reservation covers the
        // unchecked appends below.
        const int most = sortedA.getSize() < sortedB.getSize() ? sortedA.getSize() : sortedB.getSize();
        if (out.reserve(most).isFailure())
        {
            return false;
        }
        // A merge of two ascending lists: {2, 5, 9} and {5, 7, 9} give {5, 9} with positions {0,
        // 2}. A list out of order would silently lose common ids.
        int i = 0, j = 0;
        while (i < sortedA.getSize() && j < sortedB.getSize())
        {
            const zvUint32 a = zvUint32(sortedA[i]);
            const zvUint32 b = sortedB[j];
            if (a < b)
            {
                i++;
            }
            else if (b < a)
            {
                j++;
            }
            else
            {
                out.pushBackUnchecked(a);
                if (positionsOut)
                {
                    // This append may be refused. The positions then come out fewer than the ids,
                    // which the caller tests before it uses them to look up scores.
                    positionsOut->pushBack(j);
                }
                i++;
                j++;
            }
        }
        return true;
    }
} // namespace

// Node storage.

zvcdPlanarSolid::NodeStorage::NodeStorage(const NodeStorage& other)
    : zvReferencedObject(), m_storage(other.m_storage), m_firstFreeNodeId(other.m_firstFreeNodeId)
{
}

// Takes the head of the free list, else grows the array. Growth may move the nodes, so a Node
// reference or pointer fetched before this call must be fetched again after it. A reused slot
// comes back with its former contents apart from the free link, so the caller has to write the
// fields it relies on.
zvcdPlanarSolid::NodeId zvcdPlanarSolid::NodeStorage::allocateNode()
{
    if (m_firstFreeNodeId != kNoNode)
    {
        Node* node = accessNode(m_firstFreeNodeId);
        if (node == ZV_NULL)
        {
            // A broken free list: drop it rather than hand out a bad slot.
            m_firstFreeNodeId = kNoNode;
        }
        else
        {
            const NodeId id = m_firstFreeNodeId;
            m_firstFreeNodeId = node->m_nextFreeNodeId;
            node->m_nextFreeNodeId = kNoNode;
            return id;
        }
    }
    Node* node = m_storage.expandBy(1);
    if (node == ZV_NULL)
    {
        return kNoNode;
    }
    new (node) Node();
    node->m_nextFreeNodeId = kNoNode;
    return NodeId(m_storage.getSize() - 1);
}

// The slot becomes the head of the free list, so the last node freed is the first reused. Children
// are not freed and links from other nodes stay, so the caller has to unhook the node itself. A
// node may be freed only once: a second time would close the list into a loop.
void zvcdPlanarSolid::NodeStorage::freeNode(NodeId nodeId)
{
    Node* node = accessNode(nodeId);
    if (node == ZV_NULL)
    {
        return;
    }
    node->m_nextFreeNodeId = m_firstFreeNodeId;
    node->m_typeAndFlags = NODE_TYPE_FREE;
    m_firstFreeNodeId = nodeId;
}

// Makes a leaf that knows its parent but is not yet known by it. Hooking it into the parent's left
// or right link is the caller's part, as in addNode and buildConvex.
zvcdPlanarSolid::NodeId zvcdPlanarSolid::NodeStorage::createNode(zvUint32 leafType, NodeId parent)
{
    const NodeId id = allocateNode();
    if (id == kNoNode)
    {
        return kNoNode;
    }
    Node& node = (*this)[int(id)];
    node.m_parent = parent;
    node.m_left = kNoNode;
    node.m_right = kNoNode;
    node.m_planeId = kIndexMask;
    node.m_data = 0;
    node.m_typeAndFlags = leafType;
    return id;
}

// True only for two inside leaves or two outside leaves. A pair of unknown leaves does not count,
// so collapsing leaves it alone and removeUnknownLeaves deals with it. Missing ids are tested
// before getNode is called, because getNode reports them as errors.
bool zvcdPlanarSolid::NodeStorage::haveEqualLeafChildren(NodeId nodeId) const
{
    if (nodeId == kNoNode)
    {
        return false;
    }
    const Node* node = getNode(nodeId);
    if (node == ZV_NULL || node->m_left == kNoNode || node->m_right == kNoNode)
    {
        return false;
    }
    const Node* left = getNode(node->m_left);
    const Node* right = getNode(node->m_right);
    if (left == ZV_NULL || right == ZV_NULL)
    {
        return false;
    }
    const zvUint32 t = left->m_typeAndFlags;
    return t == right->m_typeAndFlags && (t == NODE_TYPE_IN || t == NODE_TYPE_OUT);
}

// Gives null for a bad id after reporting it, so callers have to test the result. The missing id
// is tested apart from the range, so that it is reported as an invalid handle and not as a bad
// index. The pointer lasts only until the array grows.
const zvcdPlanarSolid::Node* zvcdPlanarSolid::NodeStorage::getNode(NodeId nodeId) const
{
    if (nodeId == kNoNode)
    {
        zvHandleUtil::reportInvalid();
        return ZV_NULL;
    }
    if (nodeId >= zvUint32(m_storage.getSize()))
    {
        ZV_ASSERT(0x394E9C6C, false, "i >= 0 && i < m_size");
        return ZV_NULL;
    }
    return m_storage.begin() + nodeId;
}

zvcdPlanarSolid::Node* zvcdPlanarSolid::NodeStorage::accessNode(NodeId nodeId)
{
    return const_cast<Node*>(static_cast<const NodeStorage*>(this)->getNode(nodeId));
}

// Solid.

zvcdPlanarSolid::zvcdPlanarSolid(zvcdPlanarGeometryPlanesCollection* planes, zvcdPlanarEntityDebugger* debugger)
    : zvcdPlanarEntity(debugger), m_nodes(new NodeStorage()), m_planes(referenced(planes)), m_rootNodeId(kNoNode)
{
}

// The storage is shared, not copied: a change made through this solid shows in any other solid
// that holds the same storage.
zvcdPlanarSolid::zvcdPlanarSolid(NodeStorage* nodes, NodeId rootNodeId, zvcdPlanarGeometryPlanesCollection* planes,
                                 zvcdPlanarEntityDebugger* debugger)
    : zvcdPlanarEntity(debugger), m_nodes(referenced(nodes)), m_planes(referenced(planes)), m_rootNodeId(rootNodeId)
{
    // The building and editing methods follow m_nodes without a null test, so missing storage is
    // replaced by an empty one. The root goes too, since its id would name nothing there.
    if (m_nodes == ZV_NULL)
    {
        ZV_ASSERT(0x1B6D0C21, false, "nodes");
        m_nodes = new NodeStorage();
        m_rootNodeId = kNoNode;
    }
}

// Copies the nodes but shares the planes collection. Node ids are array indices, so the copied
// root id is good only when the whole array came across; a refused copy shows as a different size.
zvcdPlanarSolid::zvcdPlanarSolid(const zvcdPlanarSolid& other)
    : zvcdPlanarEntity(other.m_debugger), m_nodes(new NodeStorage(*other.m_nodes)),
      m_planes(referenced(other.m_planes)), m_rootNodeId(other.m_rootNodeId)
{
    if (m_nodes == ZV_NULL || m_nodes->m_storage.getSize() != other.m_nodes->m_storage.getSize())
    {
        // Refused its nodes, the copy has no root rather than part of the tree.
        m_rootNodeId = kNoNode;
        if (m_nodes == ZV_NULL)
        {
            m_nodes = new NodeStorage();
        }
    }
}

// Gives a full copy or null, where the copy constructor alone may leave a solid without a root. A
// root that differs from the source's betrays the refusal, except when the source had no root
// either, and so the node counts are compared as well.
zvcdPlanarSolid* zvcdPlanarSolid::createCopy(const zvcdPlanarSolid& other)
{
    zvcdPlanarSolid* copy = new zvcdPlanarSolid(other);
    if (copy != ZV_NULL && (copy->m_nodes == ZV_NULL || copy->m_rootNodeId != other.m_rootNodeId ||
                            copy->m_nodes->getSize() != other.m_nodes->getSize()))
    {
        copy->removeReference();
        copy = ZV_NULL;
    }
    return copy;
}

zvcdPlanarSolid::~zvcdPlanarSolid()
{
    release(m_planes);
    release(m_nodes);
}

// The head of the free list has to go together with the array, or the next allocateNode would
// follow it to a slot that no longer exists. The planes collection is kept.
void zvcdPlanarSolid::clear()
{
    m_nodes->m_storage.setSize(0);
    m_nodes->m_firstFreeNodeId = kNoNode;
    m_rootNodeId = kNoNode;
}

// Only a tree whose root is itself an outside leaf is empty. A solid without a root gives false,
// and so does a split with two outside leaves until collapseEqualLeaves has merged them.
bool zvcdPlanarSolid::isEmpty() const
{
    if (m_rootNodeId == kNoNode)
    {
        return false;
    }
    const Node* root = getNode(m_rootNodeId);
    return root != ZV_NULL && root->m_typeAndFlags == NODE_TYPE_OUT;
}

// Neither the parent link of the new node nor those of left and right are written here. The caller
// has to set them before anything climbs the tree, such as collapseEqualLeaves or computeMaxDepth.
// On a refusal no node is made and the two children stay as they are.
zvcdPlanarSolid::NodeId zvcdPlanarSolid::createInternalNode(PlaneId planeId, NodeId left, NodeId right)
{
    const NodeId id = m_nodes->allocateNode();
    if (id != kNoNode)
    {
        Node& node = (*m_nodes)[int(id)];
        node.m_planeId = planeId;
        node.m_left = left;
        node.m_right = right;
        node.m_data = 0;
        node.m_typeAndFlags = NODE_TYPE_INTERNAL;
    }
    return id;
}

// Chains the planes: in front of each lies an outside leaf, behind it the node of the next plane,
// and behind the last one the only inside leaf. 3 planes give 3 internal nodes, 3 outside leaves
// and 1 inside leaf, 7 nodes in all. Without planes the solid stays as it was and the call
// succeeds. When a leaf is refused, the chain built so far stays under the new root.
zvResult zvcdPlanarSolid::buildConvex(const PlaneId* planeIds, int numPlanes)
{
    if (numPlanes <= 0)
    {
        return ZV_SUCCESS;
    }
    NodeId a = m_nodes->allocateNode();
    if (a == kNoNode)
    {
        return ZV_FAILURE;
    }
    (*m_nodes)[int(a)].m_parent = kNoNode;
    m_rootNodeId = a;
    for (int i = 0; i < numPlanes; i++)
    {
        {
            // From the second step on this turns the inside leaf of the previous step into the
            // node of this plane; its parent link is already right.
            Node& node = (*m_nodes)[int(a)];
            node.m_planeId = planeIds[i];
            node.m_data = 0;
            node.m_typeAndFlags = NODE_TYPE_INTERNAL;
        }
        const NodeId j = m_nodes->createNode(NODE_TYPE_IN, a);
        const NodeId k = m_nodes->createNode(NODE_TYPE_OUT, a);
        // Fetched again only after both leaves exist, because creating them may move the array.
        Node& node = (*m_nodes)[int(a)];
        node.m_left = j;
        node.m_right = k;
        if (j == kNoNode || k == kNoNode)
        {
            return ZV_FAILURE;
        }
        a = j;
    }
    return ZV_SUCCESS;
}

namespace
{
    /// The split choice, from a score per plane over the polygons when the
    /// caller carries them, else from one pass over the polygons.
    int pickPlane(const zvcdPlanarGeometry* geometry, zvPseudoRandomGenerator& rng, const zvUint32* planeIds,
                  int numPlanes, const zvUint32* polygonIds, int numPolygons, const int* planeScores)
    {
        ZV_ASSERT(0x5B0E2F10, numPlanes > 0, "numPlanes > 0");
        if (numPlanes <= 0 || geometry == ZV_NULL)
        {
            return -1;
        }
        // The five candidates drawn first, then each polygon classified against
        // all of them while its corners are at hand; the scores and the choice
        // are those of five separate passes.
        const int numAttempts = 5;
        int candidates[numAttempts];
        zvUint32 candidatePlanes[numAttempts];
        int scores[numAttempts] = {}, numFront[numAttempts] = {}, numSplit[numAttempts] = {};
        for (int attempt = 0; attempt < numAttempts; attempt++)
        {
            // Candidates are drawn with replacement, so one plane may come up twice. Five numbers
            // are drawn whether or not scores are carried, which keeps the generator in step, so
            // that the scores do not change which planes later nodes draw.
            candidates[attempt] = int(rng.getRand32() % zvUint32(numPlanes));
            candidatePlanes[attempt] = planeIds[candidates[attempt]];
        }
        if (planeScores)
        {
            // A candidate skips the polygon at its own index: its part comes off the sum.
            for (int attempt = 0; attempt < numAttempts; attempt++)
            {
                const int c = candidates[attempt];
                scores[attempt] = planeScores[c];
                // A plane index beyond the polygon list skips no polygon in the other branch, so
                // here there is nothing to take off.
                if (c < numPolygons)
                {
                    scores[attempt] -= sideScore(geometry->approxClassify(polygonIds[c], candidatePlanes[attempt]));
                }
            }
        }
        else
        {
            for (int i = 0; i < numPolygons; i++)
            {
                // A candidate skips the polygon at its own index.
                int slots[numAttempts];
                zvUint32 tested[numAttempts];
                int numTested = 0;
                for (int attempt = 0; attempt < numAttempts; attempt++)
                {
                    if (candidates[attempt] != i)
                    {
                        // slots leads from a packed result back to its candidate: when candidate 2
                        // is the one skipped, result 2 belongs to candidate 3.
                        slots[numTested] = attempt;
                        tested[numTested++] = candidatePlanes[attempt];
                    }
                }
                Predicates::Orientation o[numAttempts];
                geometry->approxClassify(polygonIds[i], tested, numTested, o);
                for (int t = 0; t < numTested; t++)
                {
                    numFront[slots[t]] += o[t] == Predicates::IN_FRONT_OF;
                    numSplit[slots[t]] += o[t] == Predicates::INTERSECT;
                }
            }
            for (int attempt = 0; attempt < numAttempts; attempt++)
            {
                // One cut outweighs eight polygons in front: 30 in front with 3 cut score 30 - 24
                // = 6 and lose to 12 in front with no cut. Polygons behind or on the plane count
                // nothing.
                scores[attempt] = numFront[attempt] - 8 * numSplit[attempt];
            }
        }
        // Starts one above the lowest int, below the scores that ordinary polygon counts give. The
        // strict comparison lets the first drawn of equal candidates win, so the choice depends
        // only on the input and the generator.
        int bestScore = int(0x80000001u);
        int bestIdx = -1;
        for (int attempt = 0; attempt < numAttempts; attempt++)
        {
            if (scores[attempt] > bestScore)
            {
                bestScore = scores[attempt];
                bestIdx = candidates[attempt];
            }
        }
        ZV_ASSERT(0x5B0E2F11, bestIdx >= 0, "bestPlaneIdx >= 0");
        return bestIdx;
    }
} // namespace

int zvcdPlanarSolid::pickSplitPlane(const zvcdPlanarGeometry* geometry, zvPseudoRandomGenerator& rng,
                                    const PlaneId* planeIds, int numPlanes, const PolygonId* polygonIds,
                                    int numPolygons)
{
    return pickPlane(geometry, rng, planeIds, numPlanes, polygonIds, numPolygons, ZV_NULL);
}

// Creates a node and hooks it in at once: without a parent it becomes the root, otherwise the left
// child when inside is set and the right child when not. The parent is looked up only after
// createNode, which may have moved it.
zvcdPlanarSolid::NodeId zvcdPlanarSolid::addNode(zvUint32 type, PlaneId planeId, NodeId parent, bool inside)
{
    const NodeId id = m_nodes->createNode(type, parent);
    if (id == kNoNode)
    {
        return kNoNode;
    }
    (*m_nodes)[int(id)].m_planeId = planeId;
    if (parent == kNoNode)
    {
        m_rootNodeId = id;
    }
    else if (Node* p = m_nodes->accessNode(parent))
    {
        (inside ? p->m_left : p->m_right) = id;
    }
    return id;
}

zvResult zvcdPlanarSolid::buildFromBoundaryPolygons(zvcdPlanarGeometry* geometry, zvPseudoRandomGenerator& rng,
                                                    const zvArray<PlaneId>& planeIds,
                                                    const zvArray<PolygonId>& polygonIds, bool useBoundaryPlanes)
{
    return buildFromPolygons(geometry, rng, planeIds, polygonIds, useBoundaryPlanes, false);
}

// The candidate planes come from the polygons themselves. Both calls pass the same false, so the
// planes collected later for a side are gathered in the same way as this first list. The fixed
// seed makes equal input give an equal tree.
zvResult zvcdPlanarSolid::buildFromSupportPlanes(zvcdPlanarGeometry* geometry, const zvArray<PolygonId>& polygonIds)
{
    zvArray<int> indices;
    zvArray<PlaneId> planeIds;
    if (geometry->collectPolygonPlanes(polygonIds, indices, false).isFailure() ||
        planeIds.reserveExactly(indices.getSize()).isFailure())
    {
        return ZV_FAILURE;
    }
    for (int i = 0; i < indices.getSize(); i++)
    {
        planeIds.pushBackUnchecked(zvUint32(indices[i]));
    }
    zvPseudoRandomGenerator rng(13);
    return buildFromBoundaryPolygons(geometry, rng, planeIds, polygonIds, false);
}

// Selects the builder's other leaf rule, which goes by what a side holds and not by polygons on
// the split plane. With a single plane, a polygon cut by it leaves two inside leaves, while one
// wholly behind it leaves an inside leaf behind and an outside leaf in front.
zvResult zvcdPlanarSolid::buildFromCoplanarPolygons(zvcdPlanarGeometry* geometry, zvPseudoRandomGenerator& rng,
                                                    const zvArray<PlaneId>& planeIds,
                                                    const zvArray<PolygonId>& polygonIds)
{
    return buildFromPolygons(geometry, rng, planeIds, polygonIds, false, true);
}

namespace
{
    /// Whether a side's planes get their scores over its polygons, and which.
    /// A side whose node split nothing inherits the node's scores less the
    /// parts of the polygons it does not keep (those of the other side and
    /// those on the plane), when that is no
    /// dearer than two drawn passes over its polygons. A side that keeps
    /// nearly all of a node's polygons without a cut, after a step that did
    /// the same (a chain, as every face of a convex body has all the others
    /// behind it), is scored in full, so that its own sides can inherit. Each
    /// score is the sum that a drawn pass would take, so the choices are
    /// those without scores. run is the node's run of such steps, runOut the side's.
    /// A list of polygon ids with the tags of their balls.
    struct Tagged
    {
        const zvArray<zvUint32>& m_ids;
        const zvArray<zvUint32>& m_tags;
        int getSize() const { return m_ids.getSize(); }
    };

    // Example: 1 polygon leaves a node, 100 stay on the side and 150 planes remain. 150 <= 2 * 100
    // makes it a chain, but with run 0 the side goes unscored and runOut is 1. On the next step,
    // 99 polygons and 149 planes, run is 1 and the side is scored in full. The step after that has
    // nodeScores and inherits, paying only for the polygon that leaves. A false result is no
    // error: the side's split is then chosen by a pass over its polygons.
    bool scoreSide(Scorer& scorer, const zvArray<zvUint32>& planes, const int* positions, Tagged polys,
                   Tagged otherSide, Tagged onPlane, const int* nodeScores, zvUint32 run,
                   zvArray<Predicates::Orientation>& sides, zvArray<int>& scoresOut, zvUint32& runOut)
    {
        // Held in 64 bits because the products below can pass the int range: 50000 leaving
        // polygons times 50000 planes is 2.5e9.
        const zvInt64 numPlanes = planes.getSize(), numPolys = polys.getSize();
        const zvInt64 numLeaving = otherSide.getSize() + onPlane.getSize();
        const bool chain = numLeaving * numPlanes <= 2 * numPolys;
        runOut = chain ? run + 1 : 0;
        // Inheriting classifies each leaving polygon against each plane. A drawn pass classifies
        // each kept polygon against 5 candidates, so two passes cost 10 per polygon, which is the
        // limit here.
        const bool inherit = nodeScores != ZV_NULL && numLeaving * numPlanes <= 10 * numPolys;
        if (!inherit && !(chain && run > 0))
        {
            return false;
        }
        scoresOut.setSize(int(numPlanes));
        sides.setSize(int(numPlanes));
        if (scoresOut.getSize() != int(numPlanes) || sides.getSize() != int(numPlanes) ||
            !scorer.setPlanes(planes.begin(), int(numPlanes)))
        {
            return false;
        }
        for (int j = 0; j < int(numPlanes); j++)
        {
            // The side's plane list may be a selection from the node's, and positions leads back
            // to the node's score. Without positions the two lists are the same and share their
            // indices.
            scoresOut[j] = inherit ? nodeScores[positions ? positions[j] : j] : 0;
        }
        if (inherit)
        {
            scorer.addScores(otherSide.m_ids, otherSide.m_tags, -1, scoresOut.begin(), sides);
            scorer.addScores(onPlane.m_ids, onPlane.m_tags, -1, scoresOut.begin(), sides);
        }
        else
        {
            scorer.addScores(polys.m_ids, polys.m_tags, 1, scoresOut.begin(), sides);
        }
        return true;
    }
} // namespace

namespace
{
    /// The build stops part built when the heap refuses it a node, an entry or a polygon's place on a side.
    zvResult refuseBuild()
    {
        ZV_WARN(0x5A17E0DF, "Out of memory building a solid from polygons: it is left part built.");
        return ZV_FAILURE;
    }

    /// Appends a polygon and its tag to one side; false, the side as it was, when refused.
    bool putOnSide(zvArray<zvUint32>& side, zvArray<zvUint32>& tags, zvUint32 polygon, zvUint32 tag)
    {
        // Room in both lists is secured before either is touched. The lists are read by the same
        // index, so a polygon without its tag would shift the tags of those after it.
        if (side.reserve(side.getSize() + 1).isFailure() || tags.reserve(tags.getSize() + 1).isFailure())
        {
            return false;
        }
        side.pushBackUnchecked(polygon);
        tags.pushBackUnchecked(tag);
        return true;
    }
} // namespace

// Works depth first. The plane list of an entry is shorter than its parent's by at least the split
// plane, so the loop ends even though cuts add polygons. Unless coplanar is set, planeIds must be
// ascending as unsigned values, because intersectSorted merges against it. After a failure the
// nodes made so far stay in the solid, some of them without children, so the caller must not use
// the tree as a finished one.
zvResult zvcdPlanarSolid::buildFromPolygons(zvcdPlanarGeometry* geometry, zvPseudoRandomGenerator& rng,
                                            const zvArray<PlaneId>& planeIds, const zvArray<PolygonId>& polygonIds,
                                            bool useBoundaryPlanes, bool coplanar)
{
    ZV_ASSERT(0x5B0E2F12, geometry != ZV_NULL, "geometry");
    if (geometry == ZV_NULL)
    {
        return ZV_FAILURE;
    }
    zvArray<zvUint32> planes, polys, back, front, backPlanes, frontPlanes, onPlane, tags, backTags, frontTags,
        onPlaneTags;
    zvArray<int> collected, scores, backScores, frontScores, backPositions, frontPositions;
    zvArray<Predicates::Orientation> sides;
    // Each polygon's tag names the ball of its corners, which decides most
    // polygons' sides without reading them; ball 0 decides none (a refused one).
    zvArray<zvcdPlanarGeometryCorners::CornerBall> balls;
    balls.setSize(1);
    const auto addBall = [&](PolygonId q) -> zvUint32
    {
        const int b = balls.getSize();
        // Without ball 0 every side is read exactly: a ball grown into its
        // place would decide the sides of every polygon tagged 0.
        if (b == 0)
        {
            return 0;
        }
        balls.setSize(b + 1);
        // A refused ball costs time but not the result: with tag 0 the polygon's sides are left to
        // the classification.
        if (balls.getSize() != b + 1)
        {
            return 0;
        }
        balls[b].set(*geometry, q);
        return zvUint32(b);
    };
    tags.setSize(polygonIds.getSize());
    if (tags.getSize() != polygonIds.getSize())
    {
        return refuseBuild();
    }
    for (int i = 0; i < polygonIds.getSize(); i++)
    {
        tags[i] = addBall(polygonIds[i]);
    }
    const zvcdPlanarGeometryPlanesCollection* planesCollection = geometry->getPlanesCollection();
    Scorer scorer(geometry, balls);
    BuildStack stack;
    // The first entry has no parent, so its node becomes the root and the inside flag is not
    // looked at.
    if (!stack.push(planeIds.begin(), planeIds.getSize(), polygonIds.begin(), tags.begin(), polygonIds.getSize(), false,
                    kNoNode))
    {
        return refuseBuild();
    }
    bool inside, hasScores;
    NodeId parent;
    zvUint32 run = 0, childRun = 0;
    // Splits may move stored corners, which the approximate sides read: scores
    // taken before the latest split are not used.
    zvUint32 numSplits = 0, stamp = 0;
    zvcdPlanarGeometryPolygonCollection* store = geometry->getPolygons();
    while (stack.pop(planes, polys, tags, inside, parent, scores, hasScores, stamp, run))
    {
        // Has to come before the empty lists are looked at: a dropped entry taken for an empty one
        // would be skipped, its parent would be left with a missing child and the build would
        // still report success.
        if (stack.dropped())
        {
            return refuseBuild();
        }
        const int numPolys = polys.getSize();
        int numPlanes = planes.getSize();
        ZV_ASSERT(0x5B0E2F13, numPolys && numPlanes, "entry.m_numPolygonIds && entry.m_numPlaneIds");
        // The back side is pushed before the front side, so the whole front subtree is built
        // before the back entry is popped. One cut anywhere in that subtree raises numSplits, and
        // the scores waiting in the back entry no longer match it.
        hasScores = hasScores && stamp == numSplits;
        // Only the caller's entry can be empty: no entry without either is pushed.
        const int k = numPolys ? pickPlane(geometry, rng, planes.begin(), numPlanes, polys.begin(), numPolys,
                                           hasScores ? scores.begin() : ZV_NULL)
                               : -1;
        // Without polygons or planes from the caller no node is added: the root stays as it was
        // and the build succeeds.
        if (k < 0)
        {
            continue;
        }
        const PlaneId split = planes[k];
        // The gap is closed by shifting and not by moving the last plane into it. The list has to
        // stay ascending for intersectSorted, and the scores below are shifted alike so that both
        // keep the same index.
        for (int i = k + 1; i < numPlanes; i++)
        {
            planes[i - 1] = planes[i];
        }
        planes.setSize(--numPlanes);
        if (hasScores)
        {
            for (int i = k + 1; i <= numPlanes; i++)
            {
                scores[i - 1] = scores[i];
            }
        }
        ZV_ASSERT(0x5B0E2F14, isValidPlaneId(split), "splitPlaneId.isValid()");

        back.setSize(0);
        front.setSize(0);
        backTags.setSize(0);
        frontTags.setSize(0);
        onPlane.setSize(0);
        onPlaneTags.setSize(0);
        const zvUint32 splitsBefore = numSplits;
        int numSameFacing = 0;
        Plane splitPlane;
        const bool withBalls = planesCollection != ZV_NULL && balls.getSize() > 0;
        if (withBalls)
        {
            planesCollection->getPlane(split, splitPlane);
        }
        for (int i = 0; i < numPolys; i++)
        {
            const PolygonId q = polys[i];
            const zvUint32 t = tags[i] < zvUint32(balls.getSize()) ? tags[i] : 0;
            Predicates::Orientation o = withBalls ? balls[int(t)].side(splitPlane.m_dEqn, split) : Predicates::ON_PLANE;
            // A ball that cannot decide answers ON_PLANE, so polygons truly on the plane and close
            // calls both come here, and the answer of classify stands.
            if (o == Predicates::ON_PLANE)
            {
                o = geometry->classify(q, split);
            }
            bool kept = true;
            switch (o)
            {
            case Predicates::IN_FRONT_OF:
                kept = putOnSide(front, frontTags, q, t);
                break;
            case Predicates::BEHIND:
                kept = putOnSide(back, backTags, q, t);
                break;
            case Predicates::INTERSECT:
            {
                PolygonId in = 0, out = 0;
                // An id of 0 means that there is no piece. The cut polygon goes to neither side;
                // its pieces take its place, with balls of their own because their corners differ
                // from the polygon's.
                geometry->split(q, split, in, out);
                numSplits++;
                ZV_ASSERT(0x5B0E2F15, in && out, "splitInside.isValid() && splitOutside.isValid()");
                // A crossing polygon has both pieces unless the heap refused one.
                kept = in && out && putOnSide(back, backTags, in, addBall(in)) &&
                       putOnSide(front, frontTags, out, addBall(out));
                break;
            }
            default:
                // Polygons on the plane end here, since neither side receives them. Apart from
                // coming off inherited scores, they matter below only through the same-facing
                // count, which picks the type of the leaves.
                kept = putOnSide(onPlane, onPlaneTags, q, t);
                numSameFacing += (store->getPolygon(q).getSupportPlaneId() & zvUint32(PLANE_ID_MASK)) == split;
                break;
            }
            if (!kept)
            {
                return refuseBuild();
            }
        }
        // Without a cut, each side's polygons are the node's less those of the
        // other side and those on the plane.
        const bool uncut = numSplits == splitsBefore;
        const int* nodeScores = hasScores && uncut ? scores.begin() : ZV_NULL;

        // The node has to exist before its sides are pushed, since they carry its id as their
        // parent. The id is kept and not a reference, because later nodes may move the array.
        const NodeId node = addNode(NODE_TYPE_INTERNAL, split, parent, inside);
        if (node == kNoNode)
        {
            return refuseBuild();
        }
        if (coplanar)
        {
            // Both sides split by every plane left; a side without one is covered where it holds polygons.
            if (back.getSize() && numPlanes)
            {
                // scoreSide is not called after a cut, so the run is reset here and a cut ends a
                // chain.
                childRun = 0;
                // Both sides keep the node's whole remaining plane list in this mode, so the
                // scores match by index and no positions are passed.
                const bool scored =
                    uncut && scoreSide(scorer, planes, ZV_NULL, {back, backTags}, {front, frontTags},
                                       {onPlane, onPlaneTags}, nodeScores, run, sides, backScores, childRun);
                if (!stack.push(planes.begin(), numPlanes, back.begin(), backTags.begin(), back.getSize(), true, node,
                                scored ? backScores.begin() : ZV_NULL, numSplits, childRun))
                {
                    return refuseBuild();
                }
            }
            else
            {
                if (addNode(back.getSize() ? NODE_TYPE_IN : NODE_TYPE_OUT, kIndexMask, node, true) == kNoNode)
                {
                    return refuseBuild();
                }
            }
            if (front.getSize() && numPlanes)
            {
                childRun = 0;
                const bool scored =
                    uncut && scoreSide(scorer, planes, ZV_NULL, {front, frontTags}, {back, backTags},
                                       {onPlane, onPlaneTags}, nodeScores, run, sides, frontScores, childRun);
                if (!stack.push(planes.begin(), numPlanes, front.begin(), frontTags.begin(), front.getSize(), false,
                                node, scored ? frontScores.begin() : ZV_NULL, numSplits, childRun))
                {
                    return refuseBuild();
                }
            }
            else
            {
                if (addNode(front.getSize() ? NODE_TYPE_IN : NODE_TYPE_OUT, kIndexMask, node, false) == kNoNode)
                {
                    return refuseBuild();
                }
            }
            continue;
        }
        // A side whose polygons share no remaining plane cannot be split
        // further (the draw would be taken modulo 0): it gets the leaf an
        // empty side gets.
        backPlanes.setSize(0);
        frontPlanes.setSize(0);
        if (back.getSize())
        {
            // A side may be split only by planes that its own polygons bring and that no node
            // above it has used: the first list is collected afresh from the polygons, the second
            // is what is left of this entry.
            if (geometry->collectPolygonPlanes(back, collected, useBoundaryPlanes).isFailure() ||
                !intersectSorted(collected, planes, backPlanes, &backPositions))
            {
                return refuseBuild();
            }
            ZV_ASSERT(0x5B0E2F16, backPlanes.getSize(), "backPlaneIds.getSize()");
        }
        if (front.getSize())
        {
            if (geometry->collectPolygonPlanes(front, collected, useBoundaryPlanes).isFailure() ||
                !intersectSorted(collected, planes, frontPlanes, &frontPositions))
            {
                return refuseBuild();
            }
            ZV_ASSERT(0x5B0E2F17, frontPlanes.getSize(), "frontPlaneIds.getSize()");
        }
        if (back.getSize() && backPlanes.getSize())
        {
            childRun = 0;
            // Positions that came out fewer than the planes would pair scores with the wrong
            // planes, so such a side is pushed without scores.
            const bool scored =
                uncut && backPositions.getSize() == backPlanes.getSize() &&
                scoreSide(scorer, backPlanes, backPositions.begin(), {back, backTags}, {front, frontTags},
                          {onPlane, onPlaneTags}, nodeScores, run, sides, backScores, childRun);
            if (!stack.push(backPlanes.begin(), backPlanes.getSize(), back.begin(), backTags.begin(), back.getSize(),
                            true, node, scored ? backScores.begin() : ZV_NULL, numSplits, childRun))
            {
                return refuseBuild();
            }
        }
        else
        {
            // The space behind the plane is inside when some polygon on the plane faces the same
            // way as the plane. Take a box with outward faces, built from its six support planes:
            // at each split one face lies on the plane and none in front, so the front closes as
            // outside, and after the sixth the back closes as inside. That makes 6 + 6 + 1 = 13
            // nodes, the shape buildConvex gives.
            if (addNode(numSameFacing ? NODE_TYPE_IN : NODE_TYPE_OUT, kIndexMask, node, true) == kNoNode)
            {
                return refuseBuild();
            }
        }
        if (front.getSize() && frontPlanes.getSize())
        {
            childRun = 0;
            const bool scored =
                uncut && frontPositions.getSize() == frontPlanes.getSize() &&
                scoreSide(scorer, frontPlanes, frontPositions.begin(), {front, frontTags}, {back, backTags},
                          {onPlane, onPlaneTags}, nodeScores, run, sides, frontScores, childRun);
            if (!stack.push(frontPlanes.begin(), frontPlanes.getSize(), front.begin(), frontTags.begin(),
                            front.getSize(), false, node, scored ? frontScores.begin() : ZV_NULL, numSplits, childRun))
            {
                return refuseBuild();
            }
        }
        else
        {
            // The mirror of the back leaf: outside when a polygon on the plane faces the same way,
            // inside when none does. Swapping only one of the two rules would make both leaves of
            // a closing split alike.
            if (addNode(numSameFacing ? NODE_TYPE_OUT : NODE_TYPE_IN, kIndexMask, node, false) == kNoNode)
            {
                return refuseBuild();
            }
        }
    }
    return ZV_SUCCESS;
}

// Merges pairs of equal leaves into their parent until a whole pass changes nothing. The count
// starts at -1, so the last, idle pass is not counted: a tree without such pairs gives 0, one
// settled by a single pass gives 1.
int zvcdPlanarSolid::collapseEqualLeaves()
{
    int numPasses = -1;
    bool changed;
    do
    {
        numPasses++;
        changed = false;
        for (int i = m_nodes->getSize() - 1; i >= 0; i--)
        {
            if (!(*m_nodes)[i].isInternal())
            {
                continue;
            }
            NodeId c = NodeId(i);
            // A bounded climb: a parent cycle in a damaged tree cannot hang it.
            for (int steps = m_nodes->getSize(); steps > 0 && m_nodes->haveEqualLeafChildren(c); steps--)
            {
                Node& node = (*m_nodes)[int(c)];
                const NodeId left = node.m_left, right = node.m_right;
                // The type has to be taken over before the children are freed, because freeNode
                // overwrites it.
                node.m_typeAndFlags = (*m_nodes)[int(left)].m_typeAndFlags;
                node.m_left = kNoNode;
                node.m_right = kNoNode;
                m_nodes->freeNode(left);
                m_nodes->freeNode(right);
                changed = true;
                // The merged node is a leaf now and may equal its sibling, so its parent is tried
                // at once. A split with two outside leaves on either side shrinks in this way to a
                // single outside leaf.
                c = (*m_nodes)[int(c)].m_parent;
                if (c == kNoNode)
                {
                    break;
                }
            }
        }
    } while (changed);
    return numPasses;
}

// Replaces a split that has an unknown child by its other child, which moves up to the split's
// parent or becomes the root. When both are unknown the right one moves up, and its new parent
// then has an unknown child and is handled in turn. A root that ends as a lone unknown leaf stays.
// Returns the number of splits removed.
int zvcdPlanarSolid::removeUnknownLeaves()
{
    int numRemoved = 0;
    bool changed = true;
    while (changed && m_nodes->getSize())
    {
        changed = false;
        for (int i = m_nodes->getSize() - 1; i >= 0; i--)
        {
            // The reference stays good through this step, since nodes are freed here but none is
            // allocated.
            const Node& node = (*m_nodes)[i];
            if (!node.isInternal())
            {
                continue;
            }
            const Node* left = m_nodes->getNode(node.m_left);
            const Node* right = m_nodes->getNode(node.m_right);
            if (left == ZV_NULL || right == ZV_NULL)
            {
                continue;
            }
            const bool leftUnknown = left->m_typeAndFlags == NODE_TYPE_UNKNOWN;
            if (!leftUnknown && right->m_typeAndFlags != NODE_TYPE_UNKNOWN)
            {
                continue;
            }
            const NodeId nodeId = NodeId(i);
            const NodeId kept = leftUnknown ? node.m_right : node.m_left;
            const NodeId unknown = leftUnknown ? node.m_left : node.m_right;
            const NodeId parent = node.m_parent;
            // The root is told apart first, as it has no parent whose child link could be
            // redirected.
            if (nodeId == m_rootNodeId)
            {
                m_rootNodeId = kept;
            }
            else if (Node* parentNode = m_nodes->accessNode(parent))
            {
                if (parentNode->m_left == nodeId)
                {
                    parentNode->m_left = kept;
                }
                else
                {
                    ZV_ASSERT(0x5B0E2F18, parentNode->m_right == nodeId, "parentNode.m_right == nodeId");
                    parentNode->m_right = kept;
                }
            }
            Node& knownChild = (*m_nodes)[int(kept)];
            if (knownChild.isAllocated())
            {
                ZV_ASSERT(0x5B0E2F19, knownChild.m_parent == nodeId, "knownChild.m_parent == nodeId");
                knownChild.m_parent = parent;
            }
            m_nodes->freeNode(unknown);
            m_nodes->freeNode(nodeId);
            numRemoved++;
            changed = true;
        }
    }
    return numRemoved;
}

// Closes the gaps that freed nodes leave and so renumbers the others: with slot 1 free, node 2
// becomes node 1. Node ids kept elsewhere, also the root of another solid on the same storage, are
// out of date afterwards. Order is preserved, and only this solid's root is translated.
void zvcdPlanarSolid::compactNodes()
{
    const int n = m_nodes->getSize();
    zvArray<Node> fresh;
    zvArray<NodeId> remap;
    // Both buffers are secured before anything changes. When one is refused the tree stays with
    // its gaps, which is still a valid tree.
    if (fresh.reserve(n) != ZV_SUCCESS || remap.reserve(n) != ZV_SUCCESS)
    {
        return;
    }
    remap.setSize(n);
    for (int i = 0; i < n; i++)
    {
        const Node& node = (*m_nodes)[i];
        // Links to a free slot translate to no node, since this entry stays for slots that are not
        // copied.
        remap[i] = kNoNode;
        if (node.isAllocated())
        {
            remap[i] = NodeId(fresh.getSize());
            fresh.pushBack(node);
        }
    }
    const auto map = [&remap, n](NodeId& id)
    {
        if (id != kNoNode)
        {
            ZV_ASSERT(0x394E9C6C, id < zvUint32(n), "i >= 0 && i < m_size");
            id = id < zvUint32(n) ? remap[int(id)] : kNoNode;
        }
    };
    // Links may point to nodes later in the array, so they can be translated only once the table
    // is complete.
    for (int i = 0; i < fresh.getSize(); i++)
    {
        map(fresh[i].m_left);
        map(fresh[i].m_right);
        map(fresh[i].m_parent);
    }
    map(m_rootNodeId);
    m_nodes->m_storage.swap(fresh);
    // No free slot was copied, so the list is empty; the old head would now name a live node or
    // none.
    m_nodes->m_firstFreeNodeId = kNoNode;
    if (m_nodes->m_storage.getCapacity() > m_nodes->m_storage.getSize())
    {
        m_nodes->m_storage.optimizeCapacity(0, true);
    }
}

// With a remap the nodes are rewritten to the new collection's ids. Without one, or when either
// collection is missing, only the pointer changes, and the caller must know that the ids mean the
// same planes in both. The remap is written as well as read: an appended plane is entered in it.
void zvcdPlanarSolid::setPlanesCollection(zvcdPlanarGeometryPlanesCollection* newPlanes, zvArray<int>* planeRemap,
                                          bool addMissingPlanes)
{
    if (planeRemap && m_planes && newPlanes && m_planes != newPlanes)
    {
        zvArray<int>& remap = *planeRemap;
        for (int i = m_nodes->getSize() - 1; i >= 0; i--)
        {
            Node& node = (*m_nodes)[i];
            const PlaneId p = node.m_planeId;
            if (!node.isAllocated() || !isValidPlaneId(p))
            {
                continue;
            }
            const int index = int(p & kIndexMask);
            if (index >= m_planes->getNumPlanes() || index >= remap.getSize())
            {
                ZV_ASSERT(0x394E9C6C, false, "i >= 0 && i < m_size");
                continue;
            }
            Plane oldPlane;
            m_planes->getPlane(p & zvUint32(PLANE_ID_MASK), oldPlane);
            // A flip flag in the table is dropped, because the facing is worked out below by
            // comparing the two planes themselves.
            zvUint32 d = zvUint32(remap[index]) & ~kFlip;
            const bool missing = remap[index] < 0 || d >= zvUint32(newPlanes->getNumPlanes());
            if (missing)
            {
                if (!addMissingPlanes)
                {
                    // Without a counterpart the node keeps its id rather than
                    // naming a plane the new collection does not hold.
                    ZV_ASSERT(0x5B0E2F1A, false, "newPlaneId.isValid()");
                    continue;
                }
                newPlanes->appendPlane(oldPlane);
                d = zvUint32(newPlanes->getNumPlanes() - 1);
                // Entered in the table so that further nodes on this old plane reuse the appended
                // one and do not append it again.
                remap[index] = int(d);
            }
            const bool agree = zvcdPlanarGeometryCorners::orientationsAgree(newPlanes->getPlane(int(d)), oldPlane);
            // When the counterpart is stored facing the other way the id gets the flip flag;
            // otherwise the two sides of the split would change places while the children stayed
            // where they are.
            node.m_planeId = d | (agree ? 0u : kFlip);
        }
    }
    // The new collection is referenced before the old one is released. When both are the same
    // object, the other order could destroy it in between.
    referenced(newPlanes);
    release(m_planes);
    m_planes = newPlanes;
}

// Moves the plane ids of the nodes by delta but leaves the first six planes where they are. With
// delta 4, index 6 becomes 10 and index 5 stays 5, and a flipped id keeps its flag. The caller has
// to make sure that the shifted ids exist in the collection.
void zvcdPlanarSolid::offsetPlaneIds(int delta)
{
    for (int i = m_nodes->getSize() - 1; i >= 0; i--)
    {
        Node& node = (*m_nodes)[i];
        const PlaneId p = node.m_planeId;
        if (node.isAllocated() && isValidPlaneId(p) && (p & kIndexMask) > 5)
        {
            node.m_planeId = (p & ~zvUint32(PLANE_ID_MASK)) | ((p + zvUint32(delta)) & zvUint32(PLANE_ID_MASK));
        }
    }
}

void zvcdPlanarSolid::markUsedPlanes(zvBitField& usedPlanes) const
{
    for (int i = m_nodes->getSize() - 1; i >= 0; i--)
    {
        const Node& node = (*m_nodes)[i];
        if (node.isAllocated() && isValidPlaneId(node.m_planeId))
        {
            usedPlanes.set(int(node.m_planeId & kIndexMask));
        }
    }
    // The first six planes count as used whether or not a node names them, in keeping with
    // offsetPlaneIds, which leaves their ids alone. The bit field must therefore hold at least six
    // bits, and one for every plane that a node names.
    for (int b = 5; b >= 0; b--)
    {
        usedPlanes.set(b);
    }
}

// Counts internal nodes along the longest path: a lone leaf gives 0, one split with two leaves
// gives 1. Only splits without an internal child are climbed from, which is enough because the
// deepest split is one of them.
int zvcdPlanarSolid::computeMaxDepth() const
{
    const int n = m_nodes->getSize();
    int maxDepth = 0;
    for (int i = 0; i < n; i++)
    {
        const Node& node = (*m_nodes)[i];
        if (!node.isInternal() || node.m_left >= zvUint32(n) || node.m_right >= zvUint32(n) ||
            (*m_nodes)[int(node.m_left)].isInternal() || (*m_nodes)[int(node.m_right)].isInternal())
        {
            continue;
        }
        int depth = 0;
        // The depth limit ends the climb when damaged parent links form a loop; a missing parent
        // ends it by falling outside the array.
        for (NodeId c = NodeId(i); c < zvUint32(n) && depth <= n; c = (*m_nodes)[int(c)].m_parent)
        {
            depth++;
        }
        maxDepth = depth > maxDepth ? depth : maxDepth;
    }
    return maxDepth;
}

// Counts everything allocated that is not internal, unknown leaves included. Nodes that the root
// does not reach are counted too, since the array is scanned and not the tree.
int zvcdPlanarSolid::countLeaves() const
{
    int count = 0;
    for (int i = m_nodes->getSize() - 1; i >= 0; i--)
    {
        const Node& node = (*m_nodes)[i];
        count += node.isAllocated() && !node.isInternal();
    }
    return count;
}

int zvcdPlanarSolid::countNodesOfType(zvUint32 type) const
{
    int count = 0;
    for (int i = m_nodes->getSize() - 1; i >= 0; i--)
    {
        const Node& node = (*m_nodes)[i];
        count += node.isAllocated() && node.m_typeAndFlags == type;
    }
    return count;
}

void zvcdPlanarSolid::printNodes() const
{
    for (int i = 0; i < m_nodes->getSize(); i++)
    {
        const Node& node = (*m_nodes)[i];
        zvUint32 planeId = kIndexMask, planeIndex = kIndexMask;
        if (isValidPlaneId(node.m_planeId))
        {
            // Plane numbers are printed relative to the seventh plane: index 6 prints as 0, and
            // the first six come out negative, index 2 as -4. A node without a plane prints the
            // invalid id.
            planeIndex = (node.m_planeId & kIndexMask) - 6;
            planeId = planeIndex | (node.m_planeId & kFlip);
        }
        char line[256];
        std::snprintf(line, sizeof(line),
                      "Node %d. Parent %d, Left %d, Right %d, PlaneId = %d (%d), Data = %d, Type = 0x%08X", i,
                      int(node.m_parent), int(node.m_left), int(node.m_right), int(planeId), int(planeIndex),
                      int(node.m_data), node.m_typeAndFlags);
        ZV_REPORT(0xFFFFFFFF, line);
    }
}

// Loaded trees. Every id a file holds is checked before any operation may
// follow it: the operations index the node array without bounds tests.

zvResult zvcdPlanarSolid::NodeStorage::validate() const
{
    const char* fault = ZV_NULL;
    NodeId where = 0;
    const zvUint32 n = zvUint32(m_storage.getSize());
    for (NodeId i = 0; i < n && !fault; i++)
    {
        where = i;
        const Node& node = m_storage[int(i)];
        // freeNode leaves the old links in place, so those of a free node may point anywhere and
        // must not be judged. Its free link is checked further down.
        if (node.m_typeAndFlags == NODE_TYPE_FREE)
        {
            continue;
        }
        if (node.m_typeAndFlags > NODE_TYPE_INVALID)
        {
            fault = "a node of no known type";
        }
        else if (node.m_parent != kNoNode && node.m_parent >= n)
        {
            fault = "a parent outside the nodes";
        }
        else if (node.m_parent != kNoNode &&
                 (m_storage[int(node.m_parent)].m_typeAndFlags != NODE_TYPE_INTERNAL ||
                  (m_storage[int(node.m_parent)].m_left != i && m_storage[int(node.m_parent)].m_right != i)))
        {
            // Upward walks from a leaf trust this link, also from nodes the
            // root does not reach.
            fault = "a parent that does not hold the node as a child";
        }
        else if (node.m_typeAndFlags == NODE_TYPE_INTERNAL)
        {
            // Equal children, or a node that is its own child, would pass a plain range test and
            // yet give a graph that is not a tree. The range is tested first because the next two
            // tests index the array with these ids.
            if (node.m_left >= n || node.m_right >= n || node.m_left == node.m_right || node.m_left == i ||
                node.m_right == i)
            {
                fault = "an internal node's children outside the nodes";
            }
            else if (!m_storage[int(node.m_left)].isAllocated() || !m_storage[int(node.m_right)].isAllocated())
            {
                fault = "an internal node with a free child";
            }
            else if (m_storage[int(node.m_left)].m_parent != i || m_storage[int(node.m_right)].m_parent != i)
            {
                fault = "a child whose parent link names another node";
            }
        }
    }
    // The free list: inside the array, only free nodes, no loop. A link is
    // followed only once its node passed.
    zvUint32 steps = 0;
    // At most n slots can be free, so a walk that takes step n + 1 has met one of them twice.
    NodeId f = m_firstFreeNodeId;
    while (!fault && f != kNoNode)
    {
        where = f;
        if (f >= n || m_storage[int(f)].isAllocated())
        {
            fault = "the free list leaves the free nodes";
        }
        else if (++steps > n)
        {
            fault = "the free list loops";
        }
        else
        {
            f = m_storage[int(f)].m_nextFreeNodeId;
        }
    }
    ZV_ASSERT(0x2E7B40C1, fault == ZV_NULL, "the loaded node storage is damaged: " << fault << " at node " << where);
    return fault ? ZV_FAILURE : ZV_SUCCESS;
}

// Damaged storage is emptied rather than repaired. A solid over it then finds its root outside
// zero nodes and gives it up in its own finishLoaded.
void zvcdPlanarSolid::NodeStorage::finishLoaded(int finishFlag)
{
    if (finishFlag && validate() != ZV_SUCCESS)
    {
        m_storage.clear();
        m_firstFreeNodeId = kNoNode;
    }
}

// Checks what the storage cannot know: the root and the plane ids of the splits the root reaches.
// Child links are followed without a range test, so the storage must have passed its own check
// first. A solid without a root passes, and so does a lone leaf, whatever numPlanes is.
zvResult zvcdPlanarSolid::validate(int numPlanes) const
{
    if (m_rootNodeId == kNoNode)
    {
        return ZV_SUCCESS;
    }
    const char* fault = ZV_NULL;
    NodeId where = m_rootNodeId;
    const zvUint32 n = m_nodes ? zvUint32(m_nodes->getSize()) : 0;
    if (m_rootNodeId >= n || !(*m_nodes)[int(m_rootNodeId)].isAllocated())
    {
        fault = "a root outside the allocated nodes";
    }
    // Parent links hold where the storage check passed, so a node is reached
    // twice only through a loop; the count stops one anyway.
    zvArray<NodeId> pending;
    if (!fault)
    {
        pending.pushBack(m_rootNodeId);
    }
    zvUint32 visited = 0;
    while (!fault && !pending.isEmpty())
    {
        const NodeId id = pending.back();
        pending.popBack();
        where = id;
        if (++visited > n)
        {
            fault = "the tree reaches a node twice";
            break;
        }
        const Node& node = (*m_nodes)[int(id)];
        if (node.m_typeAndFlags != NODE_TYPE_INTERNAL)
        {
            continue;
        }
        const zvUint32 index = node.m_planeId & kIndexMask;
        // Bits besides the index and the flip flag are refused as well. With 20 planes, index 19
        // passes with or without the flag and index 20 fails.
        if ((node.m_planeId & ~(kIndexMask | kFlip)) || index == kIndexMask || index >= zvUint32(numPlanes))
        {
            fault = "a split plane outside the planes collection";
            break;
        }
        pending.pushBack(node.m_left);
        pending.pushBack(node.m_right);
    }
    ZV_ASSERT(0x2E7B40C2, fault == ZV_NULL, "the loaded planar solid is damaged: " << fault << " at node " << where);
    return fault ? ZV_FAILURE : ZV_SUCCESS;
}

// Turns a loaded solid into one that the other methods can work on. The order matters: storage is
// supplied first, then checked, and only then is the tree followed from the root. What fails a
// check costs the solid its root, so a damaged tree ends as a solid without one and not as part of
// a tree.
void zvcdPlanarSolid::finishLoaded(int finishFlag)
{
    m_debugger = ZV_NULL;
    if (!finishFlag)
    {
        return;
    }
    if (m_nodes == ZV_NULL)
    {
        m_nodes = new NodeStorage();
        if (m_nodes == ZV_NULL)
        {
            // Good only for its destruction: the loaders watching the heap fail the load, and an operand
            // finished over it gives up its members.
            ZV_WARN(0x2E7B40C3, "Out of memory finishing a loaded planar solid without node storage: it is left "
                                "without storage and without a root.");
            m_rootNodeId = kNoNode;
            return;
        }
    }
    // The storage's own hook makes the same check, so the outcome does not
    // depend on which of the two the loader finishes first.
    if (m_nodes->validate() != ZV_SUCCESS)
    {
        m_nodes->m_storage.clear();
        m_nodes->m_firstFreeNodeId = kNoNode;
        m_rootNodeId = kNoNode;
        return;
    }
    // Without a planes collection the count is 0, so a tree with any split below its root id is
    // refused and only a lone leaf keeps its root.
    const int numPlanes = m_planes ? m_planes->getNumLoadedPlanes() : 0;
    if (validate(numPlanes) != ZV_SUCCESS)
    {
        // Only the root is given up. The nodes stay, as their storage passed its own check and may
        // serve another solid.
        m_rootNodeId = kNoNode;
    }
}

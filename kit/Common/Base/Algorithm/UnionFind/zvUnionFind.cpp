/*
 * Groups nodes linked by edges into connected components, using one int per node in the caller's
 * buffer for links, sizes and finally group numbers. Edges go through findRoot and join, or
 * through an atomic path that skips the size bookkeeping until a closing pass rebuilds it.
 * collapseTree then flattens the links, and assignGroups overwrites them with group numbers. The
 * relabelling and sorting methods read those numbers, so they belong after assignGroups, while
 * findRoot and the edge methods need links again, which clear provides.
 */
#include <Common/Base/Algorithm/UnionFind/zvUnionFind.h>

#include <atomic>

// The buffer is held by reference, so it must outlive this object and must not be shared with
// another set in use.
zvUnionFind::zvUnionFind(zvLocalBuffer<int>& parents, int numNodes) : m_parents(parents), m_numNodes(numNodes)
{
    // A buffer shorter than the node count would be written past its end.
    ZV_ASSERT(0x394E9C6C, numNodes >= 0 && numNodes <= parents.getSize(), "numNodes <= parents.getSize()");
    if (m_numNodes < 0 || m_numNodes > parents.getSize())
    {
        m_numNodes = zvClamp(m_numNodes, 0, parents.getSize());
    }
    clear();
}

void zvUnionFind::clear()
{
    int* p = m_parents.begin();
    for (int i = 0; i < m_numNodes; ++i)
    {
        // -1 is a root of size one. With no links at all the forest already counts as collapsed,
        // so collapseTree can return at once.
        p[i] = -1;
    }
    m_isCollapsed = true;
    m_numRoots = m_numNodes;
    m_isAddingEdges = false;
}

void zvUnionFind::beginAddEdges()
{
    m_isAddingEdges = true;
    // Cleared here for the whole stretch, because addEdge does not touch it. Existing links stay,
    // so new edges add to the groups already built.
    m_isCollapsed = false;
}

void zvUnionFind::endAddEdges()
{
    m_isAddingEdges = false;
}

// i must be in range, as nothing is checked here. With p[5] = 3, p[3] = 1 and p[1] = -3,
// findRoot(5) returns 1 and leaves p[5] = p[3] = 1. The writes are plain, so this must not run
// beside addEdgeConcurrently.
int zvUnionFind::findRoot(int i)
{
    int* p = m_parents.begin();
    int root = i;
    while (p[root] >= 0)
    {
        root = p[root];
    }
    while (p[i] >= 0)
    {
        const int next = p[i];
        p[i] = root;
        i = next;
    }
    return root;
}

void zvUnionFind::join(int r1, int r2)
{
    int* p = m_parents.begin();
    // The smaller index has to survive as root: assignGroups relies on meeting a root before its
    // members.
    if (r2 < r1)
    {
        const int t = r1;
        r1 = r2;
        r2 = t;
    }
    // Sizes are negative, so adding merges them: -2 and -3 give -5. This must come before the next
    // line, which overwrites r2's size with its link.
    p[r1] += p[r2];
    p[r2] = r1;
}

void zvUnionFind::addEdge(int i, int j)
{
    ZV_ASSERT(0x2A09EA54, m_isAddingEdges, "beginAddEdges must be called before addEdge.");
    ZV_ASSERT(0x394E9C6C, inRange(i) && inRange(j), "i >= 0 && i < m_size");
    if (!inRange(i) || !inRange(j))
    {
        return;
    }
    const int r1 = findRoot(i);
    const int r2 = findRoot(j);
    ZV_ASSERT(0x2A09EA55, m_parents.begin()[r1] < 0 && m_parents.begin()[r2] < 0, "m_parents[r1]<0 && m_parents[r2]<0");
    // Nodes already in one group must be skipped: joining a root to itself would make it its own
    // parent, and findRoot would never end.
    if (r1 != r2)
    {
        join(r1, r2);
    }
}

void zvUnionFind::beginAddEdgesConcurrently()
{
    beginAddEdges();
}

void zvUnionFind::addEdgeConcurrently(int i, int j)
{
    // A link only ever points at a smaller node, so the nodes stay a forest whose roots are their groups'
    // smallest nodes, whatever the threads' interleaving. A root's entry is negative; its size is counted
    // again at the end.
    if (!inRange(i) || !inRange(j))
    {
        return;
    }
    int* p = m_parents.begin();
    // The buffer holds plain ints, so every access made while threads are adding edges has to go
    // through atomic_ref.
    auto parentOf = [p](int x) { return std::atomic_ref<int>(p[x]).load(std::memory_order_acquire); };
    auto rootOf = [&](int x)
    {
        for (int parent = parentOf(x); parent >= 0; parent = parentOf(x))
        {
            // Halving the path: any ancestor is a valid parent, so a lost race only loses the shortcut.
            const int grandparent = parentOf(parent);
            if (grandparent >= 0)
            {
                int expected = parent;
                std::atomic_ref<int>(p[x]).compare_exchange_weak(expected, grandparent, std::memory_order_acq_rel,
                                                                 std::memory_order_relaxed);
            }
            x = parent;
        }
        return x;
    };
    for (;;)
    {
        int r1 = rootOf(i);
        int r2 = rootOf(j);
        if (r1 == r2)
        {
            return;
        }
        if (r2 < r1)
        {
            const int t = r1;
            r1 = r2;
            r2 = t;
        }
        // r1 may stop being a root before the exchange below. The link is still right, since r1
        // stays in the same group and is smaller than r2. The strong exchange fails only if r2's
        // entry has changed, so a retry means another thread made progress.
        int expected = parentOf(r2);
        // Another thread may have linked r2 meanwhile: then look again from the new roots.
        if (expected < 0 && std::atomic_ref<int>(p[r2]).compare_exchange_strong(expected, r1, std::memory_order_acq_rel,
                                                                                std::memory_order_relaxed))
        {
            return;
        }
    }
}

void zvUnionFind::endAddEdgesConcurrently()
{
    // Parents are smaller than their children, so one pass upwards points every node at its root.
    int* p = m_parents.begin();
    for (int i = 0; i < m_numNodes; ++i)
    {
        // The parent's entry was finished earlier in this pass, so it is either negative or
        // already a root. For {-1, 0, 1}, node 1 keeps 0 and node 2 takes p[1] = 0. Roots restart
        // at -1 because their old sizes are stale.
        p[i] = p[i] < 0 ? -1 : (p[p[i]] < 0 ? p[i] : p[p[i]]);
    }
    int numRoots = m_numNodes;
    for (int i = 0; i < m_numNodes; ++i)
    {
        if (p[i] >= 0)
        {
            // Each child adds one to its root's size: {-1, 0, 0} becomes {-3, 0, 0}, leaving one
            // root of three nodes.
            p[p[i]]--;
            numRoots--;
        }
    }
    // Edges may still follow one at a time, before endAddEdges.
    m_numRoots = numRoots;
}

void zvUnionFind::unionRoots(int r1, int r2)
{
    // The range tests come first so that the reads stay inside the buffer. Both entries must be
    // negative, as join would otherwise add a link to a size.
    const bool ok = r1 != r2 && inRange(r1) && inRange(r2) && m_parents.begin()[r1] < 0 && m_parents.begin()[r2] < 0;
    ZV_ASSERT(0xF0234345, ok, "Your two input values are not valid");
    if (ok)
    {
        join(r1, r2);
        m_isCollapsed = false;
    }
}

int zvUnionFind::collapseTree()
{
    ZV_ASSERT(0x2A09EA54, !m_isAddingEdges, "forgot to call endAddEdges?.");
    if (m_isCollapsed)
    {
        return m_numRoots;
    }
    int* p = m_parents.begin();
    int numNonRoots = 0;
    for (int i = 0; i < m_numNodes; ++i)
    {
        if (p[i] >= 0)
        {
            // Afterwards each link leads to its root in one step, which assignGroups needs for its
            // single lookup.
            p[i] = findRoot(i);
            numNonRoots++;
        }
    }
    m_numRoots = m_numNodes - numNonRoots;
    m_isCollapsed = true;
    return m_numRoots;
}

void zvUnionFind::merge(const zvUnionFind& other)
{
    m_isCollapsed = false;
    // addEdge asserts this flag, so it is raised for the loop and dropped at the end. other must
    // still hold parent links, not group numbers; its roots add no edge.
    m_isAddingEdges = true;
    ZV_ASSERT(0xAD873711, m_numNodes == other.m_numNodes, "Size of zvUnionFinds doesn't match.");
    const int n = zvMin2(m_numNodes, other.m_numNodes);
    const int* op = other.m_parents.begin();
    for (int i = 0; i < n; ++i)
    {
        const int parent = op[i];
        if (parent >= 0)
        {
            ZV_ASSERT(0xAD374111, parent != i, "Internal check.");
            addEdge(i, parent);
        }
    }
    m_isAddingEdges = false;
}

zvResult zvUnionFind::assignGroups(zvArray<int>& elementsPerGroup)
{
    const int numGroups = collapseTree();
    elementsPerGroup.clear();
    if (elementsPerGroup.reserve(numGroups).isFailure())
    {
        return ZV_FAILURE;
    }
    int* p = m_parents.begin();
    int groupIndex = 0;
    for (int i = 0; i < m_numNodes; ++i)
    {
        if (p[i] < 0)
        {
            // The size has to be read before the entry becomes a group number. For {-2, -1, 0, -1}
            // the sizes come out as 2, 1, 1 and the entries as {0, 1, 0, 2}.
            elementsPerGroup.pushBackUnchecked(-p[i]);
            p[i] = groupIndex++;
        }
        else
        {
            // The root has the smaller index, so its entry is already a group.
            const int group = p[p[i]];
            ZV_ASSERT(0x27FC55E0, group >= 0 && group < groupIndex, "group >=0 && group < groupIndex");
            p[i] = group;
        }
    }
    return ZV_SUCCESS;
}

int zvUnionFind::moveBiggestGroupFirst(zvArray<int>& elementsPerGroup)
{
    const int numGroups = elementsPerGroup.getSize();
    int biggest = 0;
    for (int g = 1; g < numGroups; ++g)
    {
        // The strict comparison lets the lowest index win a tie, so a group 0 that is already
        // among the largest is not moved.
        if (elementsPerGroup[g] > elementsPerGroup[biggest])
        {
            biggest = g;
        }
    }
    if (biggest == 0)
    {
        return 0;
    }
    const int t = elementsPerGroup[0];
    elementsPerGroup[0] = elementsPerGroup[biggest];
    elementsPerGroup[biggest] = t;

    int* p = m_parents.begin();
    // Node entries must follow the swapped counts. Sizes {2, 5, 3} become {5, 2, 3}, and nodes of
    // groups 0 and 1 trade numbers; the else keeps a node from being swapped back.
    for (int i = 0; i < m_numNodes; ++i)
    {
        if (p[i] == biggest)
        {
            p[i] = 0;
        }
        else if (p[i] == 0)
        {
            p[i] = biggest;
        }
    }
    return biggest;
}

void zvUnionFind::reindexGroups(const zvArrayBase<int>& rindex, zvArray<int>& elementsPerGroup)
{
    const int numOld = elementsPerGroup.getSize();
    ZV_ASSERT(0xF0322345, rindex.getSize() == numOld, "rindex.getSizeDebug() == elementsPerGroup.getSize()");
    int numNew = 0;
    bool valid = rindex.getSize() == numOld;
    for (int g = 0; valid && g < numOld; ++g)
    {
        valid = rindex[g] >= 0;
        // The new table reaches up to the highest target, so a number no old group maps to gets a
        // count of 0.
        numNew = zvMax2(numNew, rindex[g] + 1);
    }
    // A short or negative map would index outside the tables.
    if (!valid)
    {
        return;
    }

    int* p = m_parents.begin();
    for (int i = 0; i < m_numNodes; ++i)
    {
        if (p[i] >= 0 && p[i] < numOld)
        {
            p[i] = rindex[p[i]];
        }
    }

    zvLocalBuffer<int> counts(numNew);
    if (counts.getSize() < numNew)
    {
        ZV_ERROR(0x3A90C5E3, "Out of stack memory while reindexing " << numNew << " groups");
        return;
    }
    for (int g = 0; g < numNew; ++g)
    {
        counts.begin()[g] = 0;
    }
    for (int g = 0; g < numOld; ++g)
    {
        // Groups sharing a target add up: sizes {2, 1, 4} with rindex {0, 1, 0} give {6, 1}.
        counts.begin()[rindex[g]] += elementsPerGroup[g];
    }
    elementsPerGroup.setSize(numNew);
    if (elementsPerGroup.getSize() == numNew)
    {
        for (int g = 0; g < numNew; ++g)
        {
            elementsPerGroup[g] = counts.begin()[g];
        }
    }
}

zvResult zvUnionFind::sortByGroupId(const zvArrayBase<int>& elementsPerGroup, zvArray<int>& sortedOut) const
{
    sortedOut.setSize(m_numNodes);
    if (sortedOut.getSize() != m_numNodes)
    {
        return ZV_FAILURE;
    }
    const int numGroups = elementsPerGroup.getSize();
    zvLocalBuffer<int> next(numGroups);
    if (next.getSize() < numGroups)
    {
        return ZV_FAILURE;
    }
    int start = 0;
    for (int g = 0; g < numGroups; ++g)
    {
        // Running sums give each group's first output slot: sizes {2, 1, 3} start at 0, 2 and 3.
        // Each slot then advances as nodes are placed, and visiting nodes in rising order keeps
        // every group sorted.
        next.begin()[g] = start;
        start += elementsPerGroup[g];
    }
    const int* p = m_parents.begin();
    for (int i = 0; i < m_numNodes; ++i)
    {
        const int g = p[i];
        // Group ids out of range or counts too small would write past the output.
        if (g < 0 || g >= numGroups || next.begin()[g] >= m_numNodes || next.begin()[g] < 0)
        {
            ZV_ASSERT(0x27FC55E0, false, "group >=0 && group < groupIndex");
            return ZV_FAILURE;
        }
        sortedOut[next.begin()[g]++] = i;
    }
    return ZV_SUCCESS;
}

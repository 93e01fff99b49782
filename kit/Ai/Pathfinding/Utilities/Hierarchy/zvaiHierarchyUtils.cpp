/*
 * Groups the faces of a nav mesh into clusters and builds a coarser graph with one node per
 * cluster. The entry point, clusterNavMesh, binds the mesh as a temporary section, has
 * generateClusters split each connected region by a k-means-like loop, lets generateGraph price
 * the links between touching clusters, and finally writes cluster indices into the faces.
 * Distances come from bounded searches whose results live in a sparse cost table, one row per
 * start face; that table must be filled for a region before its faces are assigned. Work on the
 * mesh's faces comes last, after the graph has been built successfully.
 */
#include <Ai/Pathfinding/Utilities/Hierarchy/zvaiHierarchyUtils.h>

#include <Ai/Pathfinding/Astar/OpenSet/zvaiHeapOpenSet.h>
#include <Ai/Pathfinding/Astar/SearchState/zvaiHashSearchState.h>
#include <Ai/Pathfinding/Graph/zvaiGraphBuilder.h>
#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingCollection.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>
#include <Common/Base/Algorithm/PseudoRandom/zvPseudoRandomGenerator.h>
#include <Common/Base/Algorithm/Sort/zvSort.h>
#include <Common/Base/Container/PointerMap/zvMap.h>

namespace
{
    typedef zvaiHierarchyUtils Utils;
    typedef Utils::SemiSparse2dArraySorted Table;

    // Ties the heap's byte budget to the node limit; the next assertion does the same for the
    // search state, so both structures are sized for the same number of nodes.
    static_assert(Utils::NEIGHBOR_OPEN_SET_BYTES / int(sizeof(zvaiHeapOpenSet::IndexCostPair)) ==
                  Utils::NEIGHBOR_SEARCH_MAX_NODES);
    static_assert(int(zvaiSearchParameters::SEARCH_STATE_OVERHEAD) +
                      Utils::NEIGHBOR_SEARCH_MAX_NODES * int(zvaiSearchParameters::SEARCH_STATE_ELEMENT_SIZE) ==
                  Utils::NEIGHBOR_SEARCH_STATE_BYTES);

    void reportRefusal(zvUint32 id, const char* what)
    {
        ZV_WARN(id, what);
    }

    // Ascending order by representative face is what findClosest needs for its merge walk over a
    // table row.
    struct RepLess
    {
        bool operator()(const Utils::RepGroupPair& a, const Utils::RepGroupPair& b) const { return a.m_rep < b.m_rep; }
    };

    /// Adds the ticks since start to a stage's accumulator.
    struct StageTimer
    {
        explicit StageTimer(zvMonitorStream::MultiTimerCommand& acc) : m_acc(acc), m_start(zvMonitorStream::readTicks())
        {
        }
        ~StageTimer() { m_acc.addCall(m_start); }
        // A reference, so the accumulator must outlive the timer; the ticks are added when the
        // scope closes.
        zvMonitorStream::MultiTimerCommand& m_acc;
        zvUint32 m_start;
    };

    /// One bounded uniform-cost search from face s, its costs in row s.
    void searchFromFace(const zvaiNavMeshFaceGraph& graph, Table& table, int s, zvaiHashSearchState& state,
                        zvaiHeapOpenSet& open, void* openBuffer, void* stateBuffer, zvArray<zvaiPackedKey>& edges)
    {
        typedef zvaiSearchStateNode Node;
        // The state, the heap and both buffers are shared by successive searches, so each search
        // rebinds them and starts with no nodes from the one before.
        state.reset();
        state.init(stateBuffer, Utils::NEIGHBOR_SEARCH_STATE_BYTES);
        open.bind(openBuffer, Utils::NEIGHBOR_OPEN_SET_BYTES);
        state.setHeuristicWeight(0.0f);
        // Path costs are read and written in the table row, not kept only in the search nodes, so
        // they remain after the state is reused.
        const Utils::CostAdaptor adaptor{&table, s};
        const zvaiPackedKey start = zvaiGetPackedKey(0, s);
        Node* startNode = state.getOrCreateNode(start);
        if (!startNode)
        {
            // Leaving here is harmless for the graph, as its search state pointer has not been set
            // yet.
            return;
        }
        startNode->m_gCost = 0.0f;
        startNode->m_flags |= Node::NODE_OPEN | Node::NODE_START;
        // The graph needs the state to find the node behind a neighbour. The state belongs to the
        // caller and is reused, so the pointer is cleared again at the end; no return lies in
        // between.
        const_cast<zvaiNavMeshFaceGraph&>(graph).m_searchState = &state;
        // Reads the 0 that nearestNeighbors stored on the diagonal; without it the start would
        // enter the heap with the table's default cost.
        open.insert(start, adaptor.getCost(start));
        // A full heap or a full state ends the search, so faces beyond the node budget keep the
        // table's default cost in this row.
        while (!open.isEmpty() && !open.isFull() && !state.isFull())
        {
            const zvaiPackedKey k = open.popMinimum();
            state.nextNode(k);
            const zvReal g = adaptor.getCost(k);
            edges.clear();
            graph.getNeighbors(k, edges);
            for (int i = 0; i < edges.getSize() && !state.isFull(); ++i)
            {
                const zvaiPackedKey e = edges[i];
                // Must come before the traversal test and the node lookup, since
                // getCurrentNodeState takes no argument and answers for the neighbour selected
                // here.
                graph.setCurrentNeighbor(e);
                if (!graph.isEdgeTraversable(k, e))
                {
                    continue;
                }
                Node* n = state.getCurrentNodeState();
                if (!n)
                {
                    continue;
                }
                const zvaiPackedKey nKey = n->m_index;
                const zvReal gNew = graph.getCost(k, nKey, e, g);
                const bool wasOpen = n->hasFlag(Node::NODE_OPEN);
                const bool seen = wasOpen || n->hasFlag(Node::NODE_CLOSED);
                // A node with neither flag is new to this search and takes the cost without
                // consulting the table; a known one takes it only if strictly cheaper.
                if (!seen || gNew < adaptor.getCost(nKey))
                {
                    adaptor.setCost(nKey, gNew);
                    // A closed node that became cheaper is opened again so that its own neighbours
                    // are revisited. Other flags, such as the start mark, are kept.
                    n->m_flags = zvUint16((n->m_flags & ~Node::NODE_CLOSED) | Node::NODE_OPEN);
                    if (!wasOpen)
                    {
                        // The new cost is already in the table, so this face stays reachable in
                        // the row although it is not expanded. The full heap then ends the outer
                        // loop too.
                        if (open.isFull())
                        {
                            break;
                        }
                        open.insert(nKey, gNew);
                    }
                    else
                    {
                        open.adjustValue(nKey, gNew);
                    }
                }
            }
            state.closeNode(k);
        }
        // Reached however the loops end, since the inner break leaves only the neighbour loop.
        const_cast<zvaiNavMeshFaceGraph&>(graph).m_searchState = ZV_NULL;
    }

    /// The temporary section clustering works on: the mesh bound without copies.
    struct TempSection
    {
        // The instance refers to the caller's mesh, which must therefore outlive this object.
        // Callers have to test m_loaded, because a constructor cannot return the failure.
        explicit TempSection(zvaiNavMesh& mesh)
            : m_instance(zvNewOrNull<zvaiNavMeshInstance>()), m_collection(zvNewOrNull<zvaiStreamingCollection>()),
              m_loaded(false)
        {
            if (m_instance == ZV_NULL || m_collection == ZV_NULL)
            {
                return;
            }
            m_instance->tempInit(&mesh, true);
            m_instance->setRuntimeId(ZVAI_INVALID_RUNTIME_INDEX);
            m_loaded = m_collection->addInstance(m_instance, ZV_NULL).isSuccess();
        }
        ~TempSection()
        {
            // The instance is taken out of the collection while both still exist; only then are
            // the references held since construction dropped. The null tests cover a constructor
            // that got only one of the two objects.
            if (m_loaded)
            {
                m_collection->removeInstance(m_instance);
            }
            if (m_collection != ZV_NULL)
            {
                m_collection->removeReference();
            }
            if (m_instance != ZV_NULL)
            {
                m_instance->removeReference();
            }
        }
        // Both pointers are released in the destructor, so a copy would release them twice.
        TempSection(const TempSection&) = delete;
        TempSection& operator=(const TempSection&) = delete;

        zvaiNavMeshInstance* m_instance;
        zvaiStreamingCollection* m_collection;
        bool m_loaded;
    };
} // namespace

// Leaves every row empty, so each cell answers defaultValue until it is set. Rows are freed first,
// so nothing from an earlier use shows through.
void Table::init(int n, zvReal defaultValue)
{
    for (int i = 0; i < m_costs.getSize(); ++i)
    {
        m_costs[i].clearAndDeallocate();
    }
    m_costs.setSize(n);
    m_defaultValue = defaultValue;
    m_numColumns = m_costs.getSize();
}

// Row must be a valid index; it is not checked here. A column without an entry is an ordinary case
// and gives the default.
zvReal Table::get(int row, int column) const
{
    if (m_costs[row].isEmpty())
    {
        return m_defaultValue;
    }
    int insertAt;
    const int i = findColumn(row, column, insertAt);
    return i >= 0 ? m_costs[row][i].m_cost : m_defaultValue;
}

// Keeps each row strictly ascending by column with at most one entry per column; findColumn's
// bisection and findClosest's merge both rely on that.
void Table::set(int row, int column, zvReal cost)
{
    zvArray<Cost>& r = m_costs[row];
    if (r.isEmpty())
    {
        r.pushBack(Cost{column, cost});
        return;
    }
    int insertAt;
    const int i = findColumn(row, column, insertAt);
    if (i >= 0)
    {
        r[i].m_cost = cost;
        return;
    }
    // On a miss insertAt is the position of the first larger column, so inserting there keeps the
    // order.
    r.insertAt(insertAt, Cost{column, cost});
    ZV_ASSERT(0x1D4C7A10, insertAt == 0 || r[insertAt - 1].m_t < r[insertAt].m_t, "costs_i[j].t < costs_i[j+1].t");
    ZV_ASSERT(0x1D4C7A10, insertAt + 1 == r.getSize() || r[insertAt].m_t < r[insertAt + 1].m_t,
              "costs_i[j].t < costs_i[j+1].t");
}

// Returns the entry's index, or -1 with the place where the column belongs. insertAtOut means
// something only when the answer is -1.
int Table::findColumn(int row, int column, int& insertAtOut) const
{
    const zvArray<Cost>& r = m_costs[row];
    const int n = r.getSize();
    insertAtOut = 0;
    if (n == 0)
    {
        return -1;
    }
    // Both ends are settled before bisecting. Past these four tests the row has at least two
    // entries and the column lies strictly between the first and the last.
    if (column == r[0].m_t)
    {
        return 0;
    }
    if (column == r[n - 1].m_t)
    {
        return n - 1;
    }
    if (r[n - 1].m_t < column)
    {
        insertAtOut = n;
        return -1;
    }
    if (column < r[0].m_t)
    {
        insertAtOut = 0;
        return -1;
    }
    // The names run against the values: lo is the upper index and hi the lower one, with r[hi]
    // below the column and r[lo] above it throughout. For columns 2, 5, 9 and a search for 7, lo
    // is 2 and hi is 0; the middle entry 5 is smaller, hi becomes 1, and the loop ends with
    // insertion place 2.
    int lo = n - 1;
    int hi = 0;
    while (lo - hi > 1)
    {
        const int mid = (lo + hi) / 2;
        if (column == r[mid].m_t)
        {
            return mid;
        }
        if (column < r[mid].m_t)
        {
            lo = mid;
        }
        else
        {
            hi = mid;
        }
    }
    insertAtOut = lo;
    return -1;
}

// Walks the row and the pairs together, so pairs must be sorted by representative. Returns -1 with
// the default cost if no representative has an entry below that default. For row entries (2, cost
// 4), (5, cost 1), (9, cost 3) and representatives 5 and 9, entry 2 is passed over, 5 wins with
// cost 1, and 9 does not beat it.
int Table::findClosest(int row, const zvArray<RepGroupPair>& pairs, zvReal& costOut) const
{
    int group = -1;
    costOut = m_defaultValue;
    const zvArray<Cost>& r = m_costs[row];
    int i = 0;
    int j = 0;
    while (i < r.getSize() && j < pairs.getSize())
    {
        if (r[i].m_t == pairs[j].m_rep)
        {
            // The strict comparison gives a tie to the representative with the lower face index.
            if (r[i].m_cost < costOut)
            {
                costOut = r[i].m_cost;
                group = pairs[j].m_group;
            }
            ++i;
            ++j;
        }
        else if (r[i].m_t < pairs[j].m_rep)
        {
            ++i;
        }
        else
        {
            ++j;
        }
    }
    return group;
}

// Gives the memory back and leaves no rows, so init has to run again before get or set.
void Table::clear()
{
    for (int i = 0; i < m_costs.getSize(); ++i)
    {
        m_costs[i].clearAndDeallocate();
    }
    m_costs.clearAndDeallocate();
    m_numColumns = 0;
}

zvReal Utils::CostAdaptor::getCost(zvaiPackedKey key) const
{
    ZV_ASSERT(0x1D4C7A11, key != ZVAI_INVALID_PACKED_KEY, "key != ZVAI_INVALID_PACKED_KEY");
    // Only the index part of the key selects the column. That is unambiguous here because the
    // clustering works on a single section, number 0.
    return m_table->get(m_row, int(zvaiGetIndexFromPacked(key)));
}

void Utils::CostAdaptor::setCost(zvaiPackedKey key, zvReal cost) const
{
    ZV_ASSERT(0x1D4C7A11, key != ZVAI_INVALID_PACKED_KEY, "key != ZVAI_INVALID_PACKED_KEY");
    m_table->set(m_row, int(zvaiGetIndexFromPacked(key)), cost);
}

// Fills row s with the costs from face s to the faces its search reached, for each s in the
// region.
void Utils::nearestNeighbors(const zvaiNavMeshFaceGraph& graph, const zvArray<int>& regionFaces, Table& table)
{
    // There is a row for every face of the graph, so face indices can be used directly; rows of
    // faces outside the region stay empty.
    table.init(graph.getNumNodes(), FAR_DISTANCE);
    for (int c : regionFaces)
    {
        // A cost of 0 from each face to itself, which searchFromFace reads back as its start cost.
        table.set(c, c, 0.0f);
    }
    // One pair of stack buffers serves all the searches in turn, so no search allocates its own.
    alignas(16) char openBuffer[NEIGHBOR_OPEN_SET_BYTES];
    alignas(16) char stateBuffer[NEIGHBOR_SEARCH_STATE_BYTES];
    zvaiHashSearchState state;
    zvaiHeapOpenSet open;
    // The searches expand faces beyond their start: room for the largest face's edges serves every one.
    const zvaiNavMeshInstance* instance = graph.getInstance();
    int maxEdges = 0;
    for (int f = 0; f < instance->getNumFaces(); ++f)
    {
        maxEdges = zvMax2(maxEdges, int(instance->getFace(f).m_numEdges));
    }
    zvArray<zvaiPackedKey> edges;
    edges.reserve(maxEdges);
    for (int s : regionFaces)
    {
        searchFromFace(graph, table, s, state, open, openBuffer, stateBuffer, edges);
    }
    edges.clearAndDeallocate();
}

// Shuffles from the back: each step swaps the last unsettled entry with one at a random position
// from 0 to count - 1, possibly itself. With three faces the draws are made from 3 and then from 2
// positions.
void Utils::shuffleFaces(zvArray<int>& faces, zvPseudoRandomGenerator& random)
{
    for (int count = faces.getSize(); count >= 2; --count)
    {
        zvUint32 j;
        // Counts above 65535 take a full 32-bit draw reduced by the remainder; the others go to
        // getRandShort.
        if (count > 65535)
        {
            j = random.getRand32() % zvUint32(count);
        }
        else
        {
            j = random.getRandShort(count);
        }
        const int t = faces[int(j)];
        faces[int(j)] = faces[count - 1];
        faces[count - 1] = t;
    }
}

// Takes the first k of a shuffled copy, so the seeds are k different faces of the region and the
// region's own list keeps its order. k must not exceed the number of faces, which regionClusters
// ensures.
void Utils::initSeeding(const zvArray<int>& nodesForRegion, int k, zvPseudoRandomGenerator& random,
                        zvArray<int>& groupRepsOut)
{
    groupRepsOut = nodesForRegion;
    shuffleFaces(groupRepsOut, random);
    groupRepsOut.setSize(k);
}

// Picks a face's group in three steps: itself if it is a representative, then the cheapest
// searched path, then the shortest straight line.
int Utils::closestRep(const zvaiNavMeshFaceGraph& graph, const Table& table, const zvArray<RepGroupPair>& pairs,
                      const zvArray<int>& groupReps, int face)
{
    ZV_ASSERT(0x1D4C7A12, graph.getCollection()->getNumInstanceInfos() == 1,
              "graph.getCollection()->getNumInstances() == 1");
    // Keeping each representative in its own group means no group is empty after an assignment
    // round, which updateRep needs for its averages.
    for (const RepGroupPair& p : pairs)
    {
        if (p.m_rep == face)
        {
            return p.m_group;
        }
    }
    zvReal cost;
    const int group = table.findClosest(face, pairs, cost);
    if (group >= 0)
    {
        return group;
    }
    // No representative within reach of the face's search: the nearest centroid. Unbounded, so
    // a face far from every representative still gets a usable group.
    const zvVector4f& c = graph.getPosition(zvUint32(face));
    int best = -1;
    zvReal bestDistance = ZV_REAL_MAX;
    // groupReps is indexed by group, unlike the sorted pairs, so g is already the answer. Equal
    // distances go to the lower group.
    for (int g = 0; g < groupReps.getSize(); ++g)
    {
        const zvReal d = graph.getPosition(zvUint32(groupReps[g])).distanceTo(c).getReal();
        if (d < bestDistance)
        {
            bestDistance = d;
            best = g;
        }
    }
    // Group 0 is the fallback if no distance compared below ZV_REAL_MAX, so the caller does not
    // get -1.
    return best >= 0 ? best : 0;
}

// Moves each group's representative to the member face nearest the mean of the group's face
// positions, and returns whether any of them changed. groups runs parallel to nodesForRegion.
bool Utils::updateRep(const zvaiNavMeshFaceGraph& graph, const zvArray<int>& nodesForRegion, const zvArray<int>& groups,
                      zvArray<int>& groupReps)
{
    const int k = groupReps.getSize();
    zvArray<zvVector4f> means;
    zvArray<int> groupSizes;
    zvArray<zvReal> best;
    zvArray<int> previous;
    means.setSize(k);
    groupSizes.setSize(k);
    for (int gi = 0; gi < k; ++gi)
    {
        means[gi].setZero();
        groupSizes[gi] = 0;
    }
    for (int i = 0; i < nodesForRegion.getSize(); ++i)
    {
        const int p = groups[i];
        ZV_ASSERT(0x1D4C7A13, p != -1, "p != -1");
        if (p < 0)
        {
            continue;
        }
        means[p].add(graph.getPosition(zvUint32(nodesForRegion[i])));
        groupSizes[p]++;
    }
    for (int gi = 0; gi < k; ++gi)
    {
        ZV_ASSERT(0x1D4C7A14, groupSizes[gi] > 0, "groupSizes[gi] > 0");
        // An empty group is not averaged, which avoids dividing by zero; having no member, it also
        // keeps its representative in the second pass.
        if (groupSizes[gi] > 0)
        {
            means[gi].mul(zvSimdReal(1.0f / zvReal(groupSizes[gi])));
        }
    }
    best.setSize(k);
    for (int gi = 0; gi < k; ++gi)
    {
        best[gi] = ZV_REAL_MAX;
    }
    // Saved before the second pass overwrites groupReps, since the return value compares old and
    // new.
    previous = groupReps;
    for (int i = 0; i < nodesForRegion.getSize(); ++i)
    {
        const int g = groups[i];
        if (g < 0)
        {
            continue;
        }
        const zvReal d = means[g].distanceTo(graph.getPosition(zvUint32(nodesForRegion[i]))).getReal();
        // The first of equally near faces wins. For positions 0, 1 and 5 on a line the mean is 2
        // and the distances are 2, 1 and 3, so the second face is chosen. Groups share no faces,
        // so chosen representatives stay distinct.
        if (best[g] > d)
        {
            groupReps[g] = nodesForRegion[i];
            best[g] = d;
        }
    }
    bool changed = false;
    for (int gi = 0; gi < k; ++gi)
    {
        changed = changed || groupReps[gi] != previous[gi];
    }
    means.clearAndDeallocate();
    groupSizes.clearAndDeallocate();
    best.clearAndDeallocate();
    previous.clearAndDeallocate();
    return changed;
}

// Labels outside 0 to numRegions - 1 are not counted, so the counts can add up to less than the
// number of faces.
void Utils::countFacesPerRegion(const zvArray<int>& regions, int numRegions, zvArray<int>& countsOut)
{
    countsOut.setSize(numRegions);
    for (int r = 0; r < countsOut.getSize(); ++r)
    {
        countsOut[r] = 0;
    }
    for (int r : regions)
    {
        if (r >= 0 && r < countsOut.getSize())
        {
            countsOut[r]++;
        }
    }
}

namespace
{
    /// k of the next region, and the counts left for the ones after it.
    int regionClusters(int faces, int& remainingFaces, int& remainingClusters)
    {
        // The region's share of the clusters left, in proportion to its share of the faces left,
        // rounded to nearest. For 60 of 100 faces and 10 clusters that is 6.5 cut to 6, leaving 40
        // faces and 4 clusters for the next region. remainingFaces must be above zero.
        int k = int(zvReal(faces) * zvReal(remainingClusters) / zvReal(remainingFaces) + 0.5f);
        // Even a tiny region gets one cluster, since clusters do not span regions. With many small
        // regions the total can therefore exceed the number asked for.
        k = zvMax2(k, 1);
        // Each cluster needs a representative face of its own, so there can be no more clusters
        // than faces.
        k = zvMin2(k, faces);
        remainingFaces -= faces;
        // The floor of 1 keeps the count from falling to zero or below when small regions have
        // used more than their share.
        remainingClusters = zvMax2(remainingClusters - k, 1);
        return k;
    }
} // namespace

// Runs the same arithmetic as generateClusters, over the same regions in the same order and also
// skipping empty ones, so the total is known before any clustering starts.
int Utils::countClusters(const zvArray<int>& facesPerRegion, int numFaces, int numClusters)
{
    int remainingFaces = numFaces;
    int remainingClusters = numClusters;
    int total = 0;
    for (int faces : facesPerRegion)
    {
        if (faces > 0)
        {
            total += regionClusters(faces, remainingFaces, remainingClusters);
        }
    }
    return total;
}

// Gives each face a cluster index and each cluster a representative face; representativesOut[c]
// belongs to cluster c. The numbering continues across regions. On failure faceToClusterOut comes
// back empty.
zvResult Utils::generateClusters(const zvaiNavMeshFaceGraph& graph, int numClusters, zvArray<int>& faceToClusterOut,
                                 zvArray<int>& representativesOut, zvUint32 seed)
{
    ZV_ASSERT(0x1D4C7A15, graph.getCollection()->getNumInstanceInfos() == 1,
              "graph.getCollection()->getNumInstanceInfos() == 1");
    const int numFaces = graph.getNumNodes();
    faceToClusterOut.setSize(numFaces);
    for (int f = 0; f < faceToClusterOut.getSize(); ++f)
    {
        faceToClusterOut[f] = -1;
    }
    representativesOut.clear();
    representativesOut.reserve(numClusters);

    ZV_TIMER_BEGIN_LIST("LtgenerateClusters", "StregionCount");
    zvArray<int> regions;
    zvArray<int> facesPerRegion;
    regions.setSize(numFaces);
    // A label array that could not be sized is treated like failed labelling. Sorting is
    // requested, so the largest regions receive their share of clusters first.
    const int numRegions = regions.getSize() != numFaces
                               ? -1
                               : zvaiNavMeshUtils::computeRegionCount(*graph.getInstance(), true, regions, ZV_NULL);
    if (numRegions >= 0)
    {
        countFacesPerRegion(regions, numRegions, facesPerRegion);
    }
    if (numRegions < 0 || regions.getSize() != numFaces)
    {
        reportRefusal(0x1D4C7A20, "Face clustering refused: the mesh's regions could not be labelled.");
        ZV_TIMER_END_LIST();
        faceToClusterOut.clear();
        return ZV_FAILURE;
    }
    // Checked before the expensive part. Cluster indices later have to fit a 16-bit face field and
    // half of a 32-bit pair key.
    if (countClusters(facesPerRegion, numFaces, numClusters) > MAX_CLUSTERS)
    {
        reportRefusal(0x1D4C7A21, "Face clustering refused: the mesh would need more than 32767 clusters.");
        ZV_TIMER_END_LIST();
        regions.clearAndDeallocate();
        facesPerRegion.clearAndDeallocate();
        faceToClusterOut.clear();
        return ZV_FAILURE;
    }

    ZV_TIMER_SPLIT_LIST("Stregions");
    int remainingFaces = numFaces;
    int remainingClusters = numClusters;
    // One generator runs through all regions, so a region's seeds depend on the draws made for
    // earlier ones, and the same seed and mesh repeat the same sequence.
    zvPseudoRandomGenerator random(seed);
    Table table;
    KMeansTimers timers;
    zvArray<int> nodesForRegion;
    zvArray<int> groupReps;
    zvArray<int> groups;
    zvArray<int> repCopy;
    zvArray<RepGroupPair> pairs;
    for (int r = 0; r < numRegions; ++r)
    {
        timers.clear();
        const int numNodesForRegion = facesPerRegion[r];
        if (numNodesForRegion == 0)
        {
            continue;
        }
        // Also advances the two remaining counts, so it must run exactly once for each non-empty
        // region, in this order.
        const int k = regionClusters(numNodesForRegion, remainingFaces, remainingClusters);
        nodesForRegion.clear();
        for (int f = 0; f < numFaces; ++f)
        {
            if (regions[f] == r)
            {
                nodesForRegion.pushBack(f);
            }
        }
        ZV_ASSERT(0x1D4C7A16, nodesForRegion.getSize() == numNodesForRegion,
                  "nodesForRegion.getSize() == numNodesForRegion");
        {
            StageTimer t(timers.m_nearestNeighbors);
            // The costs depend on the mesh alone, not on the representatives, so they are computed
            // once and only read by the iterations below.
            nearestNeighbors(graph, nodesForRegion, table);
        }
        {
            StageTimer t(timers.m_initSeeding);
            initSeeding(nodesForRegion, k, random, groupReps);
        }
        groups.setSize(nodesForRegion.getSize());
        for (int i = 0; i < groups.getSize(); ++i)
        {
            groups[i] = -1;
        }
        {
            // This stage encloses the closestRep and updateRep timers, so its time includes
            // theirs.
            StageTimer kMeans(timers.m_kMeans);
            // Alternates assignment and update until no representative moves, or for ten rounds at
            // most. If the tenth still moves one, the groups date from before that move, but each
            // representative is a member of its own group.
            for (int iteration = 0; iteration < 10; ++iteration)
            {
                pairs.setSize(k);
                for (int g = 0; g < k; ++g)
                {
                    pairs[g] = RepGroupPair{groupReps[g], g};
                }
                // The representatives have moved since the last round, so the pairs are rebuilt
                // and sorted again before findClosest merges over them.
                zvAlgorithm::sort(pairs.begin(), k, RepLess());
                {
                    StageTimer t(timers.m_closestRep);
                    for (int i = 0; i < nodesForRegion.getSize(); ++i)
                    {
                        const int group = closestRep(graph, table, pairs, groupReps, nodesForRegion[i]);
                        ZV_ASSERT(0x1D4C7A17, group != -1, "group != -1");
                        groups[i] = group;
                    }
                }
                bool changed;
                {
                    StageTimer t(timers.m_updateRep);
                    changed = updateRep(graph, nodesForRegion, groups, groupReps);
                }
                repCopy = groupReps;
                // Sorting a copy puts duplicates side by side for the check below, while groupReps
                // keeps its order by group. Face indices are not negative, so comparing them as
                // unsigned gives the same order.
                zvAlgorithm::sortUint32(reinterpret_cast<zvUint32*>(repCopy.begin()), repCopy.getSize());
                for (int i = 0; i + 1 < repCopy.getSize(); ++i)
                {
                    ZV_ASSERT(0x1D4C7A18, repCopy[i] != repCopy[i + 1], "groupRepCopy[i] != groupRepCopy[i+1]");
                }
                if (!changed)
                {
                    break;
                }
            }
        }
        // Groups count from 0 within a region, and base turns them into mesh-wide indices: if
        // earlier regions made 3 clusters, local group 1 becomes cluster 4.
        const int base = representativesOut.getSize();
        for (int g = 0; g < k; ++g)
        {
            representativesOut.pushBack(groupReps[g]);
        }
        for (int i = 0; i < nodesForRegion.getSize(); ++i)
        {
            faceToClusterOut[nodesForRegion[i]] = base + groups[i];
        }
        table.clear();
        ZV_MONITOR_ADD_MULTI_TIMER("YtnearestNeighbors", timers.m_nearestNeighbors);
        ZV_MONITOR_ADD_MULTI_TIMER("YtinitSeeding", timers.m_initSeeding);
        ZV_MONITOR_ADD_MULTI_TIMER("YtkMeans", timers.m_kMeans);
        ZV_MONITOR_ADD_MULTI_TIMER("YtclosestRep", timers.m_closestRep);
        ZV_MONITOR_ADD_MULTI_TIMER("YtupdateRep", timers.m_updateRep);
    }
    ZV_TIMER_END_LIST();
    regions.clearAndDeallocate();
    facesPerRegion.clearAndDeallocate();
    nodesForRegion.clearAndDeallocate();
    groupReps.clearAndDeallocate();
    groups.clearAndDeallocate();
    repCopy.clearAndDeallocate();
    pairs.clearAndDeallocate();
    return ZV_SUCCESS;
}

namespace
{
    /// The cluster edge cost, failing when the search's objects or buffers cannot be had or the search
    /// answers invalid: a cost of 3.40282e38 would otherwise stand for a path the heap refused, not one
    /// the mesh lacks.
    zvResult clusterEdgeCost(zvaiSearchMemoryStorage& memory, int a, const zvaiNavMeshFaceGraph& graph, int b,
                             const zvaiNavMeshPathSearchParameters& searchParameters,
                             const zvaiAgentTraversalInfo& agentInfo, zvReal& costOut)
    {
        // Set before anything can fail, so the caller has a defined cost on every path.
        costOut = ZV_REAL_MAX;
        zvaiPathfindingUtil::FindPathOutput* output = zvNewOrNull<zvaiPathfindingUtil::FindPathOutput>();
        zvaiPathfindingUtil::FindPathInput* input = zvNewOrNull<zvaiPathfindingUtil::FindPathInput>(1);
        zvResult result = ZV_FAILURE;
        // The two goal arrays are checked for their single entry, because the writes to element 0
        // below depend on it.
        if (input != ZV_NULL && output != ZV_NULL && input->m_goalFaceKeys.getSize() == 1 &&
            input->m_goalPoints.getSize() == 1)
        {
            const zvaiPackedKey keyA = zvaiGetPackedKey(0, a);
            const zvaiPackedKey keyB = zvaiGetPackedKey(0, b);
            input->m_startFaceKey = keyA;
            input->m_startPoint = graph.getPosition(keyA);
            input->m_goalFaceKeys[0] = keyB;
            input->m_goalPoints[0] = graph.getPosition(keyB);
            input->m_agentInfo = agentInfo;
            input->m_searchParameters = searchParameters;
            const zvReal upLength = input->m_searchParameters.m_up.length<3>().getReal();
            // An up vector shorter than 0.5 counts as not given and is replaced by the direction
            // of the two faces' summed normals. The negated test also catches a length that is not
            // a number.
            if (!(upLength >= 0.5f))
            {
                zvVector4f up;
                up.setAdd(graph.getNormal(keyA), graph.getNormal(keyB));
                // A zero sum stays zero.
                up.normalize<3>();
                input->m_searchParameters.m_up = up;
            }
            // The straight line's walk writes the edges it crosses, at most one per face: with their room
            // taken first it is never refused, which would have the search find a longer way round.
            if (output->m_visitedEdges.reserve(graph.getInstance()->getNumFaces()).isSuccess() &&
                input->setupSearchBuffers(memory).isSuccess())
            {
                zvaiPathfindingUtil::findPath(*graph.getCollection(), *input, *output);
                costOut = output->m_outputParameters.m_pathLength;
                // An invalid search (a route it could not write, a request it refused) measured nothing;
                // an unreachable pair keeps the cost 3.40282e38.
                if (output->m_outputParameters.m_status != zvaiAstarOutputParameters::SEARCH_INVALID)
                    result = ZV_SUCCESS;
            }
            // Done while input still exists; the storage itself belongs to the caller and is used
            // again for the next pair.
            input->clearSearchBuffers();
        }
        if (output != ZV_NULL)
        {
            output->removeReference();
        }
        if (input != ZV_NULL)
        {
            input->removeReference();
        }
        return result;
    }
} // namespace

zvReal Utils::calcClusterEdgeCost(zvaiSearchMemoryStorage& memory, int a, const zvaiNavMeshFaceGraph& graph, int b,
                                  const zvaiNavMeshPathSearchParameters& searchParameters,
                                  const zvaiAgentTraversalInfo& agentInfo)
{
    zvReal cost;
    // The result is dropped, so a return of ZV_REAL_MAX does not tell an unreachable pair from a
    // search that could not run.
    clusterEdgeCost(memory, a, graph, b, searchParameters, agentInfo, cost);
    return cost;
}

// Creates one node per cluster and a pair of opposite edges for each two clusters that share a
// traversable face edge. representatives and clusterPositions are both indexed by cluster, and
// cluster indices must fit in 16 bits. graphOut is handed to the builder only at the very end.
zvResult Utils::generateGraph(const zvaiNavMeshFaceGraph& graph, zvaiDirectedGraphExplicitCost& graphOut,
                              const zvArray<int>& faceToCluster, const zvArray<int>& representatives,
                              const zvArray<zvVector4f>& clusterPositions,
                              const zvaiNavMeshPathSearchParameters& searchParameters,
                              const zvaiAgentTraversalInfo& agentInfo)
{
    zvaiDirectedGraphExplicitCostBuilder builder;
    for (int gi = 0; gi < clusterPositions.getSize(); ++gi)
    {
        const int x = builder.addPosition(clusterPositions[gi]);
        ZV_ASSERT(0x1D4C7A19, x == gi, "x==gi");
    }
    // A position the builder could not store shows as a shorter list, and edges would then name
    // nodes that do not exist.
    if (builder.m_positions.getSize() != clusterPositions.getSize())
    {
        return ZV_FAILURE;
    }
    // Holds the ordered cluster pairs already linked, so that clusters touching along many edges
    // are searched and linked once.
    zvMap<zvUint32> joined;
    zvaiSearchMemoryStorage memory;
    const zvaiNavMeshInstance& instance = *graph.getInstance();
    zvArray<zvaiPackedKey> edges;
    bool complete = true;
    int numLinks = 0;
    // The inner breaks leave only the edge loop; testing complete here stops the faces as well.
    for (int f = 0; complete && f < instance.getNumFaces(); ++f)
    {
        const zvaiPackedKey faceKey = zvaiGetPackedKey(0, f);
        edges.clear();
        // Room for all of the face's edges is taken first, so a neighbour list cut short by a
        // failed growth cannot silently lose a link.
        if (edges.reserve(instance.getFace(f).m_numEdges).isFailure())
        {
            complete = false;
            break;
        }
        graph.getNeighbors(faceKey, edges);
        for (zvaiPackedKey e : edges)
        {
            if (!graph.isEdgeTraversable(faceKey, e))
            {
                continue;
            }
            const int opposite = instance.getEdge(int(zvaiGetIndexFromPacked(e))).getOppositeFaceIndex();
            const int a = faceToCluster[f];
            // An opposite index past the end of the list counts as a face without a cluster, and
            // the edge is skipped below.
            const int b = opposite < faceToCluster.getSize() ? faceToCluster[opposite] : -1;
            if (a == b || a == -1 || b == -1)
            {
                continue;
            }
            // The first cluster fills the upper 16 bits and the second the lower. Clusters 1 and 2
            // give 65538, and the reverse pair gives 131073.
            const zvUint32 key = (zvUint32(a) << 16) | zvUint32(b);
            if (joined.hasKey(key))
            {
                continue;
            }
            // Both directions are entered at once, so meeting the same border from the other side
            // starts no second search.
            if (joined.insert(key, 1) != 1 || joined.insert((zvUint32(b) << 16) | zvUint32(a), 1) != 1)
            {
                complete = false;
                break;
            }
            zvReal cost;
            // The path is searched from a to b only, and its length serves as the cost of both
            // directed edges.
            if (clusterEdgeCost(memory, representatives[a], graph, representatives[b], searchParameters, agentInfo,
                                cost)
                    .isFailure())
            {
                complete = false;
                break;
            }
            builder.addEdge(a, b, cost);
            builder.addEdge(b, a, cost);
            // Counts the edges requested, to be compared with those the builder actually holds.
            numLinks += 2;
        }
    }
    edges.clearAndDeallocate();
    joined.clearAndDeallocate();
    memory.m_openSetStorage.clearAndDeallocate();
    memory.m_searchStateStorage.clearAndDeallocate();
    // Every refused growth on the way (a face's edges, the joined pairs, the builder's lists) shows as
    // something missing: the graph is then left as it was.
    complete = complete && builder.m_links.getSize() == numLinks;
    // The short circuit keeps build from touching graphOut when anything before it was incomplete.
    return complete && builder.build(&graphOut) ? ZV_SUCCESS : ZV_FAILURE;
}

// settings may be null, in which case a default ClusterSettings is used. On success the graph is
// replaced and each face carries its cluster index; on failure the faces keep the indices they
// had.
zvResult Utils::clusterNavMesh(zvaiNavMesh& mesh, zvaiDirectedGraphExplicitCost& graph, const ClusterSettings* settings)
{
    const ClusterSettings defaults;
    const ClusterSettings& s = settings ? *settings : defaults;
    // Also protects the division that derives the cluster count.
    if (s.m_desiredFacesPerCluster < 1)
    {
        reportRefusal(0x1D4C7A22, "Face clustering refused: desiredFacesPerCluster must be at least 1.");
        return ZV_FAILURE;
    }
    const int numFaces = mesh.getNumFaces();
    if (numFaces == 0)
    {
        // A mesh without faces is a success with an emptied graph, so nodes from an earlier run do
        // not remain.
        graph.m_positions.clear();
        graph.m_nodes.clear();
        graph.m_edges.clear();
        return ZV_SUCCESS;
    }
    // Integer division with a floor of 1: at 64 faces per cluster, 1000 faces ask for 15 clusters
    // and 10 faces for one.
    const int numClusters = zvMax2(numFaces / s.m_desiredFacesPerCluster, 1);

    // Declared before faceGraph, so it is destroyed after it and the collection outlives the graph
    // that uses it.
    TempSection section(mesh);
    if (!section.m_loaded)
    {
        reportRefusal(0x1D4C7A23, "Face clustering refused: the mesh could not be bound as a section.");
        return ZV_FAILURE;
    }
    zvaiNavMeshFaceGraph faceGraph;
    faceGraph.setCollection(section.m_collection);

    ZV_TIMER_BEGIN_LIST("LtclusterNavMesh", "StgenerateClusters");
    zvArray<int> faceToCluster;
    zvArray<int> representatives;
    // generateClusters reports its own refusals, so a failure here is passed on without a second
    // warning.
    zvResult result = generateClusters(faceGraph, numClusters, faceToCluster, representatives, CLUSTER_SEED);
    if (result.isSuccess())
    {
        ZV_TIMER_SPLIT_LIST("StgenerateGraph");
        zvArray<zvVector4f> positions;
        // Room for every position is taken first, because the pushes in the loop are unchecked.
        result = positions.reserve(representatives.getSize());
        for (int c = 0; result.isSuccess() && c < representatives.getSize(); ++c)
        {
            // A cluster's node sits at its representative face's position, not at the mean of its
            // faces.
            positions.pushBackUnchecked(faceGraph.getPosition(zvUint32(representatives[c])));
        }
        // The graph's arrays are replaced whole by a finished build only, and the mesh's indices follow it.
        if (result.isSuccess())
        {
            result = generateGraph(faceGraph, graph, faceToCluster, representatives, positions, s.m_searchParameters,
                                   s.m_agentInfo);
        }
        positions.clearAndDeallocate();
        // The result is tested in the loop condition, so no face is changed unless the graph was
        // built.
        for (int f = 0; result.isSuccess() && f < numFaces; ++f)
        {
            mesh.m_faces[f].m_clusterIndex = zvInt16(faceToCluster[f] & 0xFFFF);
        }
        if (result.isFailure())
        {
            reportRefusal(0x1D4C7A24, "Face clustering failed: memory for the cluster graph was refused.");
        }
    }
    ZV_TIMER_END_LIST();
    faceToCluster.clearAndDeallocate();
    representatives.clearAndDeallocate();
    return result;
}

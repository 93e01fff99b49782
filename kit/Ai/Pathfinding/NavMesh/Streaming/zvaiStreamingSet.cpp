/*
 * Copies, swaps and looks up the records that join one section to a neighbour. A copy that can
 * fail is built in a temporary and swapped in only once complete, so the destination keeps its old
 * contents on failure. UID pairs are matched in order, which is why findConnection looks for {A,
 * B} on one side and {B, A} on the other. Its caller must write the UIDs into a newly appended
 * set, because later lookups go by them.
 */
#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingSet.h>

// A constructor has no result to return, so if the copy fails the new set stays empty with both
// UIDs 0.
zvaiStreamingSet::zvaiStreamingSet(const zvaiStreamingSet& other) : m_thisUid(0), m_oppositeUid(0)
{
    copyFrom(other);
}

zvaiStreamingSet::~zvaiStreamingSet()
{
    m_volumeConnections.clearAndDeallocate();
    m_graphConnections.clearAndDeallocate();
    m_meshConnections.clearAndDeallocate();
}

zvResult zvaiStreamingSet::copyFrom(const zvaiStreamingSet& other)
{
    if (&other == this)
    {
        return ZV_SUCCESS;
    }
    zvaiStreamingSet tmp;
    if (zvaiCopyArray(tmp.m_meshConnections, other.m_meshConnections).isFailure() ||
        zvaiCopyArray(tmp.m_graphConnections, other.m_graphConnections).isFailure() ||
        zvaiCopyArray(tmp.m_volumeConnections, other.m_volumeConnections).isFailure())
    {
        return ZV_FAILURE;
    }
    tmp.m_thisUid = other.m_thisUid;
    tmp.m_oppositeUid = other.m_oppositeUid;
    // The old contents move into tmp and are freed when it goes out of scope.
    swap(tmp);
    return ZV_SUCCESS;
}

void zvaiStreamingSet::swap(zvaiStreamingSet& other)
{
    std::swap(m_thisUid, other.m_thisUid);
    std::swap(m_oppositeUid, other.m_oppositeUid);
    m_meshConnections.swap(other.m_meshConnections);
    m_graphConnections.swap(other.m_graphConnections);
    m_volumeConnections.swap(other.m_volumeConnections);
}

zvResult zvaiStreamingSet::copySets(zvArray<zvaiStreamingSet>& dst, const zvArray<zvaiStreamingSet>& src)
{
    zvArray<zvaiStreamingSet> tmp;
    if (tmp.reserveExactly(src.getSize()).isFailure())
    {
        return ZV_FAILURE;
    }
    tmp.setSize(src.getSize());
    zvResult result = ZV_SUCCESS;
    for (int i = 0; i < src.getSize() && result.isSuccess(); ++i)
    {
        result = tmp[i].copyFrom(src[i]);
    }
    if (result.isSuccess())
    {
        // From here tmp holds the old sets of dst, which the clear below destroys; after a failure
        // it holds the partial copy instead.
        dst.swap(tmp);
    }
    tmp.clearAndDeallocate();
    return result;
}

int zvaiStreamingSet::indexOfSetByUids(const zvArray<zvaiStreamingSet>& sets, zvUint32 thisUid, zvUint32 oppositeUid)
{
    for (int i = 0; i < sets.getSize(); ++i)
    {
        if (sets[i].m_thisUid == thisUid && sets[i].m_oppositeUid == oppositeUid)
        {
            return i;
        }
    }
    return -1;
}

int zvaiStreamingSet::indexOfGraphConnection(int nodeIndex, int oppositeNodeIndex) const
{
    const int n = m_graphConnections.getSize();
    for (int i = 0; i < n; ++i)
    {
        if (m_graphConnections[i].m_nodeIndex == nodeIndex &&
            m_graphConnections[i].m_oppositeNodeIndex == oppositeNodeIndex)
        {
            return i;
        }
    }
    return -1;
}

void zvaiStreamingSet::findConnection(zvArray<zvaiStreamingSet>& setsA, zvArray<zvaiStreamingSet>& setsB, zvUint32 uidA,
                                      zvUint32 uidB, zvaiStreamingSet*& setAOut, zvaiStreamingSet*& setBOut)
{
    int a = findSetIndex(setsA, uidA, uidB);
    int b = findSetIndex(setsB, uidB, uidA);
    // Pointers only after both appends: when both are one array, the second append may move the first set.
    const bool appendedA = a < 0;
    if (appendedA)
    {
        a = setsA.getSize();
        if (setsA.reserve(a + 1).isFailure())
        {
            setAOut = setBOut = ZV_NULL;
            return;
        }
        new (setsA.expandBy(1)) zvaiStreamingSet();
    }
    if (b < 0)
    {
        // Read after the first append, so a shared array gives two different indices: with 4 sets
        // and neither side present, a is 4 and b is 5.
        b = setsB.getSize();
        if (setsB.reserve(b + 1).isFailure())
        {
            // No set left behind that names no sections.
            if (appendedA)
            {
                setsA.popBack();
            }
            setAOut = setBOut = ZV_NULL;
            return;
        }
        new (setsB.expandBy(1)) zvaiStreamingSet();
    }
    setAOut = &setsA[a];
    setBOut = &setsB[b];
    ZV_ASSERT(0x5F82C145, setAOut != setBOut, "setAOut != setBOut");
}

/*
 * Turns a dynamic tree into a quantised static one in a single forward pass over a compact copy.
 * Each node is coded against its parent's decoded box rather than the exact one, because a later
 * walk has only decoded boxes to start from. Those boxes sit in a scratch array during the build,
 * and only the root's is kept, as the domain.
 */
#include <Geometry/Internal/DataStructures/StaticTree/zvcdStaticTreeStorages.h>

#include <Geometry/Internal/DataStructures/DynamicTree/zvcdDynamicTreeStorages.h>

using namespace zvcdStaticTree;

template <typename STORAGE>
zvResult Tree<STORAGE>::convertFromDynamicTree(const zvcdDynamicTree::DefaultTree48Storage& source)
{
    clear();
    if (source.m_numLeaves == 0 || source.m_root == 0)
    {
        return ZV_SUCCESS;
    }
    // Pre-order copy numbered from 1: node k + 1 of the copy becomes node k here.
    zvcdDynamicTree::DefaultTree48Storage copy;
    if (source.copyCompactInto(copy).isFailure())
    {
        return ZV_FAILURE;
    }
    const int numLeaves = int(copy.m_numLeaves);
    // Each internal node has two children, so 3 leaves give 5 nodes. The boxes take 6 slots, as
    // slot 0 holds the source's root box.
    const int numNodes = 2 * numLeaves - 1;
    zvArray<zvAabb> boxes;
    if (boxes.reserveExactly(2 * numLeaves).isFailure() || this->m_nodes.reserve(numNodes).isFailure())
    {
        return ZV_FAILURE;
    }
    boxes.setSizeUnchecked(2 * numLeaves);
    this->m_nodes.setSizeUnchecked(numNodes);
    zvAabb* decoded = boxes.begin();
    decoded[0] = copy.getNode(1).m_aabb;

    for (int k = 0; k < numNodes; ++k)
    {
        const zvcdDynamicTree::CodecRawUint& s = copy.getNode(zvUint32(k + 1));
        // Copy numbers index the decoded boxes directly. Pre-order puts a parent before its
        // children, so its box is ready; the root's link has to be 0 to read slot 0.
        const zvUint32 p = s.m_parent;
        typename STORAGE::Node& node = this->m_nodes.m_data[k];
        node.packAabb(decoded[p], s.m_aabb);
        node.unpackAabb(decoded[p], decoded[k + 1]);
        // The setters report a value that does not fit; the build then stops
        // rather than keep a tree with truncated links or data.
        const bool stored =
            s.isInternal() ? node.setChildOffset(int(s.m_children[1]) - (k + 1)) : node.setLeafData(s.m_children[1]);
        // Example of a link that fits: a root (k = 0) whose second child is number 5 stores 5 - 1
        // = 4, and that child is node 4 here.
        if (!stored)
        {
            clear();
            return ZV_FAILURE;
        }
    }
    m_domain = decoded[0];
    return ZV_SUCCESS;
}

// The template's body is visible only in this unit, so a further node type needs its own line
// here.
template zvResult Tree<DynamicStorage4>::convertFromDynamicTree(const zvcdDynamicTree::DefaultTree48Storage&);
template zvResult Tree<DynamicStorage5>::convertFromDynamicTree(const zvcdDynamicTree::DefaultTree48Storage&);
template zvResult Tree<DynamicStorage6>::convertFromDynamicTree(const zvcdDynamicTree::DefaultTree48Storage&);

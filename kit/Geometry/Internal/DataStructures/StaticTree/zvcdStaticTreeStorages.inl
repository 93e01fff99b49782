#include <Common/Base/System/Error/zvError.h>

template <typename NODE>
void zvcdStaticTree::getChildren(const NodeView& parent, NodeView& firstOut, NodeView& secondOut)
{
    ZV_ASSERT(0xf9acfca1, &parent.m_aabb != &firstOut.m_aabb && &parent.m_aabb != &secondOut.m_aabb,
              "Aliasing detected.");
    // Read all of the parent first: an output may be the parent view itself.
    const zvAabb box = parent.m_aabb;
    const zvUint32 index = parent.m_index;
    const NODE* node = parent.template getNode<NODE>();
    const int offset = node->getChildOffset();
    const NODE* first = node + 1;
    const NODE* second = node + offset;
    const __m128 e = Codec3Axis::getStepSize(box);
    Codec3Axis::decode(box, e, first->m_xyz, firstOut.m_aabb);
    Codec3Axis::decode(box, e, second->m_xyz, secondOut.m_aabb);
    firstOut.m_node = first;
    firstOut.m_index = index + 1;
    secondOut.m_node = second;
    secondOut.m_index = index + zvUint32(offset);
}

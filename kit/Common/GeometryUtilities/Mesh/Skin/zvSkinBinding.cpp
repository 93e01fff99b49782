/*
 * Keeps a counted reference to the skin beside parallel arrays of bone transforms and names, and
 * looks bones up by name.
 */
#include <Common/GeometryUtilities/Mesh/Skin/zvSkinBinding.h>

#include <Common/Base/Container/String/zvString.h>

// Both input arrays must hold numBones entries, since index i describes the same bone in each. A
// null skin is accepted.
zvSkinBinding::zvSkinBinding(zvMeshShape* skin, const zvMatrix4f* worldFromBoneTransforms, const zvStringPtr* boneNames,
                             int numBones)
    : m_skin(skin)
{
    if (m_skin)
        m_skin->addReference();
    m_worldFromBoneTransforms.append(worldFromBoneTransforms, numBones);
    m_boneNames.setSize(numBones);
    for (int i = 0; i < numBones; ++i)
        m_boneNames[i] = boneNames[i].cString();
}

zvSkinBinding::~zvSkinBinding()
{
    m_boneNames.clearAndDeallocate();
    m_worldFromBoneTransforms.clearAndDeallocate();
    if (m_skin)
        m_skin->removeReference();
}

int zvSkinBinding::findBoneIndex(const char* name) const
{
    if (name == ZV_NULL)
        return -1;
    // Searching from the end makes the last duplicate win: in "a", "b", "a" the name "a" gives 2.
    for (int i = m_boneNames.getSize() - 1; i >= 0; --i)
    {
        const char* bone = m_boneNames[i].cString();
        if (bone != ZV_NULL && zvString::strCmp(bone, name) == 0)
            return i;
    }
    return -1;
}

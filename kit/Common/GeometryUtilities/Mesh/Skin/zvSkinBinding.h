#pragma once

// Binds a skin mesh shape to a skeleton: world-from-bone transforms and bone
// names, one of each per bone; every mesh-shape operation is the skin's.

#include <Common/Base/Container/String/zvStringPtr.h>
#include <Common/Base/Math/Matrix/zvMatrix4f.h>
#include <Common/GeometryUtilities/Mesh/zvMeshShape.h>

class zvSkinBinding : public zvMeshShape
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvSkinBinding)

    zvSkinBinding(zvMeshShape* skin, const zvMatrix4f* worldFromBoneTransforms, const zvStringPtr* boneNames,
                  int numBones);
    ~zvSkinBinding() override;
    /// Over loaded bytes: the loader keeps every member.
    explicit zvSkinBinding(zvFinishFlag f) : zvMeshShape(f) {}
    const zvClass* getReflectedClass() const override;
    zvSkinBinding(const zvSkinBinding&) = delete;
    zvSkinBinding& operator=(const zvSkinBinding&) = delete;

    // A binding without a skin (a damaged file) has no sections and no name.
    int getNumSections() const override { return m_skin ? m_skin->getNumSections() : 0; }
    void lockSection(int sectionIndex, int accessFlags, zvMeshSection& sectionOut) const override
    {
        if (m_skin)
            m_skin->lockSection(sectionIndex, accessFlags, sectionOut);
        else
            sectionOut = zvMeshSection();
    }
    void unlockSection(const zvMeshSection& section) override
    {
        if (m_skin)
            m_skin->unlockSection(section);
    }
    const char* getName() const override { return m_skin ? m_skin->getName() : ZV_NULL; }
    void setName(const char* name) override
    {
        if (m_skin)
            m_skin->setName(name);
    }

    /// The highest index whose name equals name byte for byte; -1 for null or no match.
    int findBoneIndex(const char* name) const;

    /// Holds a reference.
    zvMeshShape* m_skin;
    zvArray<zvMatrix4f> m_worldFromBoneTransforms;
    zvArray<zvStringPtr> m_boneNames;
};

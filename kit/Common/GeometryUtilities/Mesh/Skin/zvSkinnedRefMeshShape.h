#pragma once

// A mesh shape that refers to a skinned mesh shape with the bones it uses and
// each bone's local-from-root transform; several that share one skinned mesh
// shape combine into one.

#include <Common/Base/Math/QTransform/zvQTransformf.h>
#include <Common/GeometryUtilities/Mesh/Skin/zvSkinnedMeshShape.h>

class zvSkinnedRefMeshShape : public zvMeshShape
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvSkinnedRefMeshShape)

    explicit zvSkinnedRefMeshShape(zvSkinnedMeshShape* skinnedMeshShape);
    zvSkinnedRefMeshShape(zvSkinnedMeshShape* skinnedMeshShape, const zvInt16* bones,
                          const zvQTransformf* localFromRootTransforms, int numBones);
    ~zvSkinnedRefMeshShape() override;
    /// Over loaded bytes: the loader keeps every member.
    explicit zvSkinnedRefMeshShape(zvFinishFlag f) : zvMeshShape(f) {}
    const zvClass* getReflectedClass() const override;
    zvSkinnedRefMeshShape(const zvSkinnedRefMeshShape&) = delete;
    zvSkinnedRefMeshShape& operator=(const zvSkinnedRefMeshShape&) = delete;

    /// The sections live in the skinned mesh shape: none here, and locking them is reported.
    int getNumSections() const override { return 0; }
    void lockSection(int sectionIndex, int accessFlags, zvMeshSection& sectionOut) const override;
    void unlockSection(const zvMeshSection& section) override;
    const char* getName() const override { return m_name; }
    void setName(const char* name) override { m_name = name; }

    int getNumBones() const { return m_bones.getSize(); }
    zvQTransformf getLocalFromRootTransform(int bone) const;

    /// One shape holding every shape's bones, each transform prefixed by its shape's; null (reported) when
    /// the shapes do not all refer to one skinned mesh shape.
    static zvSkinnedRefMeshShape* createCombined(const zvSkinnedRefMeshShape* const* shapes,
                                                 const zvQTransformf* transforms, int numShapes);

    /// Finishes a loaded shape: bones past the stored transforms (two per bone) are dropped, with one report.
    static void finishLoaded(zvSkinnedRefMeshShape& shape, int finishFlag);

    /// Holds a reference.
    zvSkinnedMeshShape* m_skinnedMeshShape;
    zvArray<zvInt16> m_bones;
    /// Two per bone: rotation, then translation.
    zvArray<zvVector4f> m_localFromRootTransforms;
    zvStringPtr m_name;
};

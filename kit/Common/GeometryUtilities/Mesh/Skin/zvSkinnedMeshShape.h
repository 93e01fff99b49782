#pragma once

// Skinned meshes split into bone sections: each bone section has a mesh
// shape and a range of bone sets (the bones one draw may use); a part is a
// run of vertices and indices of one mesh section drawn with one bone set.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Container/String/zvStringPtr.h>
#include <Common/Base/Math/Vector/zvVector4f.h>
#include <Common/Base/Types/zvHandle.h>
#include <Common/GeometryUtilities/Mesh/zvMeshShape.h>

class zvSkinnedMeshShape : public zvReferencedObject
{
public:
    struct BoneSetIdDiscriminant;
    typedef zvHandle<zvUint16, 0xFFFF, BoneSetIdDiscriminant> BoneSetId;

    struct BoneSet
    {
        /// First entry in the bone buffer.
        zvUint16 m_boneBufferOffset = 0;
        zvUint16 m_numBones = 0;
    };

    struct BoneSection
    {
        BoneSection() {}
        BoneSection(const BoneSection& other);
        BoneSection& operator=(const BoneSection& other);
        ~BoneSection();

        /// Holds a reference.
        zvMeshShape* m_meshBuffer = ZV_NULL;
        zvUint16 m_startBoneSetId = 0xFFFF;
        zvInt16 m_numBoneSets = 0;

        bool ownsBoneSet(int id) const { return id >= m_startBoneSetId && id < m_startBoneSetId + m_numBoneSets; }
    };

    struct Part
    {
        zvInt32 m_startVertex = 0;
        zvInt32 m_numVertices = 0;
        zvInt32 m_startIndex = 0;
        /// A multiple of 3 (triangle list).
        zvInt32 m_numIndices = 0;
        zvUint16 m_boneSetId = 0xFFFF;
        zvUint16 m_meshSectionIndex = 0;
        /// Centre in x, y, z, radius in w.
        zvVector4f m_boundingSphere;
    };

    zvSkinnedMeshShape() {}
    explicit zvSkinnedMeshShape(zvFinishFlag) {}

    virtual int getNumBoneSections() const = 0;
    virtual void getBoneSection(int index, BoneSection& sectionOut) const = 0;
    virtual void getBoneSet(BoneSetId id, BoneSet& boneSetOut) const = 0;
    /// Clears bonesOut, then appends the set's bones.
    virtual void getBoneSetBones(BoneSetId id, zvArray<zvInt16>& bonesOut) const = 0;
    virtual int getNumParts() const = 0;
    virtual void getPart(int index, Part& partOut) const = 0;
    /// Writes the sections, parts, positions and triangles as reports.
    virtual void debugPrint() const;
    virtual const char* getName() const { return ZV_NULL; }
    virtual void setName(const char* /*name*/) {}
    virtual void addBoneSection(zvMeshShape* /*meshBuffer*/, int /*startBoneSetId*/, int /*numBoneSets*/) {}
    virtual void addPart(const Part& /*part*/) {}
    virtual void sortParts() {}
    /// The invalid identifier unless the shape stores bone sets.
    virtual BoneSetId addBoneSet(const zvInt16* /*bones*/, int /*numBones*/) { return BoneSetId::invalid(); }

    /// Appends every bone of the bone section's sets once, ascending.
    void calcBoneSectionBones(int boneSectionIndex, zvArray<zvInt16>& bonesOut) const;
    /// The bones of each bone section, and for every (bone section base + mesh section) the bone section
    /// that draws it (-1 where none); bone sections sharing a mesh shape share a base.
    void calcBoneSectionMappings(zvArray<zvArray<zvInt16>>& bonesPerSectionOut,
                                 zvArray<zvInt16>& meshSectionToBoneSectionOut) const;
};

/// The stored form: all bone sets' bones in one buffer, set after set.
class zvStorageSkinnedMeshShape : public zvSkinnedMeshShape
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvStorageSkinnedMeshShape)

    zvStorageSkinnedMeshShape() {}
    /// Over loaded bytes: the loader keeps every member.
    explicit zvStorageSkinnedMeshShape(zvFinishFlag f) : zvSkinnedMeshShape(f) {}
    const zvClass* getReflectedClass() const override;
    zvStorageSkinnedMeshShape(const zvStorageSkinnedMeshShape&) = delete;
    zvStorageSkinnedMeshShape& operator=(const zvStorageSkinnedMeshShape&) = delete;

    int getNumBoneSections() const override { return m_boneSections.getSize(); }
    void getBoneSection(int index, BoneSection& sectionOut) const override { sectionOut = m_boneSections[index]; }
    void getBoneSet(BoneSetId id, BoneSet& boneSetOut) const override;
    void getBoneSetBones(BoneSetId id, zvArray<zvInt16>& bonesOut) const override;
    int getNumParts() const override { return m_parts.getSize(); }
    void getPart(int index, Part& partOut) const override { partOut = m_parts[index]; }
    const char* getName() const override { return m_name; }
    void setName(const char* name) override { m_name = name; }
    void addBoneSection(zvMeshShape* meshBuffer, int startBoneSetId, int numBoneSets) override;
    void addPart(const Part& part) override { m_parts.pushBack(part); }
    /// By bone set, ascending; equal identifiers keep no particular order.
    void sortParts() override;
    BoneSetId addBoneSet(const zvInt16* bones, int numBones) override;

    /// Every bone set lies inside the bone buffer, every bone section's and part's bone sets exist.
    bool isValid() const;
    /// Finishes a loaded shape: one that is not valid is reported once and then shows no bone sets or parts.
    static void finishLoaded(zvStorageSkinnedMeshShape& shape, int finishFlag);

    zvArray<zvInt16> m_bonesBuffer;
    zvArray<BoneSet> m_boneSets;
    zvArray<BoneSection> m_boneSections;
    zvArray<Part> m_parts;
    zvStringPtr m_name;
};

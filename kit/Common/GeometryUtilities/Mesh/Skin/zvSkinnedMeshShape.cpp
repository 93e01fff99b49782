/*
 * Derives bone lists and mesh-section mappings from a skinned shape, prints its contents, and
 * implements the storage variant on flat arrays. A part names a bone set, a bone set is a range of
 * the shared bone buffer, and a bone section pairs a mesh with a run of consecutive bone set ids.
 * The base class methods reach this data only through the getters, so they depend on those ranges
 * being sound. For loaded storage, finishLoaded checks them with isValid and empties the shape if
 * they are not.
 */
#include <Common/GeometryUtilities/Mesh/Skin/zvSkinnedMeshShape.h>

#include <Common/Base/Algorithm/Sort/zvSort.h>
#include <Common/Base/System/Error/zvError.h>

#include <cstdio>

// Each copy owns its own reference, so sections can be filled into locals and arrays and simply go
// out of scope.
zvSkinnedMeshShape::BoneSection::BoneSection(const BoneSection& other)
    : m_meshBuffer(other.m_meshBuffer), m_startBoneSetId(other.m_startBoneSetId), m_numBoneSets(other.m_numBoneSets)
{
    if (m_meshBuffer != ZV_NULL)
        m_meshBuffer->addReference();
}

zvSkinnedMeshShape::BoneSection& zvSkinnedMeshShape::BoneSection::operator=(const BoneSection& other)
{
    // The new mesh is referenced before the old one is released. On self-assignment the reverse
    // order could destroy the mesh while it is still needed.
    if (other.m_meshBuffer != ZV_NULL)
        other.m_meshBuffer->addReference();
    if (m_meshBuffer != ZV_NULL)
        m_meshBuffer->removeReference();
    m_meshBuffer = other.m_meshBuffer;
    m_startBoneSetId = other.m_startBoneSetId;
    m_numBoneSets = other.m_numBoneSets;
    return *this;
}

zvSkinnedMeshShape::BoneSection::~BoneSection()
{
    if (m_meshBuffer != ZV_NULL)
        m_meshBuffer->removeReference();
}

// Appends the union of the section's bones to bonesOut in ascending order without duplicates; what
// bonesOut already holds is kept. Sets {7, 3} and {3, 5} give 3, 5, 7.
void zvSkinnedMeshShape::calcBoneSectionBones(int boneSectionIndex, zvArray<zvInt16>& bonesOut) const
{
    BoneSection section;
    getBoneSection(boneSectionIndex, section);
    zvArray<zvInt16> all;
    zvArray<zvInt16> bones;
    for (int s = 0; s < section.m_numBoneSets; ++s)
    {
        getBoneSetBones(BoneSetId(zvUint16(section.m_startBoneSetId + s)), bones);
        all.append(bones.begin(), bones.getSize());
    }
    // The range search below reads the first entry, so a section without bones has to leave here.
    if (all.isEmpty())
        return;
    int lo = all[0];
    int hi = all[0];
    for (const zvInt16 b : all)
    {
        lo = zvMin2(lo, int(b));
        hi = zvMax2(hi, int(b));
    }
    // One flag per value between the lowest and highest bone. For bones 3 to 7 that is five flags,
    // with bone 5 at index 2. Its size follows the spread of the indices, not their number.
    zvArray<zvUint8> used;
    used.setSize(hi - lo + 1);
    for (zvUint8& u : used)
        u = 0;
    for (const zvInt16 b : all)
        used[b - lo] = 1;
    for (int i = 0; i < used.getSize(); ++i)
    {
        if (used[i])
            bonesOut.pushBack(zvInt16(lo + i));
    }
}

// Numbers the sections of all distinct meshes in one sequence and records which bone section uses
// each. The bone lists are replaced, one per bone section.
void zvSkinnedMeshShape::calcBoneSectionMappings(zvArray<zvArray<zvInt16>>& bonesPerSectionOut,
                                                 zvArray<zvInt16>& meshSectionToBoneSectionOut) const
{
    const int numSections = getNumBoneSections();
    bonesPerSectionOut.setSize(numSections);
    zvArray<BoneSection> sections;
    sections.setSize(numSections);
    zvArray<int> bases;
    bases.setSize(numSections);
    int total = 0;
    for (int i = 0; i < numSections; ++i)
    {
        bonesPerSectionOut[i].clear();
        calcBoneSectionBones(i, bonesPerSectionOut[i]);
        getBoneSection(i, sections[i]);
        // Looks back for an earlier bone section with the same mesh, whose base is then reused.
        // With meshes A, B, A of 3, 2 and 3 sections the bases are 0, 3, 0 and the total is 5.
        int j = i - 1;
        for (; j >= 0 && sections[j].m_meshBuffer != sections[i].m_meshBuffer; --j)
        {
        }
        if (j >= 0)
        {
            bases[i] = bases[j];
        }
        else
        {
            bases[i] = total;
            total += sections[i].m_meshBuffer != ZV_NULL ? sections[i].m_meshBuffer->getNumSections() : 0;
        }
    }
    const int before = meshSectionToBoneSectionOut.getSize();
    meshSectionToBoneSectionOut.setSize(total);
    // Only entries added by the resize start as -1; those the caller passed in keep their value
    // unless a part maps them. Pass an empty array for a fresh mapping.
    for (int i = before; i < total; ++i)
        meshSectionToBoneSectionOut[i] = -1;

    // Going from the last part to the first lets the lowest-numbered part win when several name
    // the same mesh section.
    for (int p = getNumParts() - 1; p >= 0; --p)
    {
        Part part;
        getPart(p, part);
        // If bone sections overlap, the one with the highest index is taken as the owner.
        int bi = numSections - 1;
        for (; bi >= 0 && !sections[bi].ownsBoneSet(part.m_boneSetId); --bi)
        {
        }
        ZV_ASSERT(0x6AF6B60, bi >= 0, "bi >= 0");
        // A part naming a section its own mesh lacks (a loaded part may) stays unmapped: its entry
        // would be another mesh's section, or past the mapping.
        const zvMeshShape* mesh = bi >= 0 ? sections[bi].m_meshBuffer : ZV_NULL;
        if (mesh != ZV_NULL && int(part.m_meshSectionIndex) < mesh->getNumSections())
            meshSectionToBoneSectionOut[bases[bi] + part.m_meshSectionIndex] = zvInt16(bi);
    }
}

// Prints each bone section followed by the parts whose bone set it owns. A section without a mesh
// gets only its summary line, as the parts are read through the mesh.
void zvSkinnedMeshShape::debugPrint() const
{
    const int numSections = getNumBoneSections();
    const int numParts = getNumParts();
    ZV_REPORT(0xFFFFFFFF, "---------------------------------------------------");
    char line[512];
    std::snprintf(line, sizeof(line), "Num bone sections: %d. Num parts: %d.", numSections, numParts);
    ZV_REPORT(0xFFFFFFFF, line);
    for (int s = 0; s < numSections; ++s)
    {
        BoneSection section;
        getBoneSection(s, section);
        zvMeshShape* shape = section.m_meshBuffer;
        std::snprintf(line, sizeof(line), "Bone section %d. Start boneSet %d, numBoneSets %d. Num sections %d", s,
                      int(section.m_startBoneSetId), int(section.m_numBoneSets),
                      shape != ZV_NULL ? shape->getNumSections() : 0);
        ZV_REPORT(0xFFFFFFFF, line);
        for (int p = 0; p < numParts && shape != ZV_NULL; ++p)
        {
            Part part;
            getPart(p, part);
            if (!section.ownsBoneSet(part.m_boneSetId))
                continue;
            zvMeshSection ms;
            // The mesh section stays locked until both vertices and indices are printed, because
            // the pointers in ms are used in between.
            shape->lockSection(part.m_meshSectionIndex, zvMeshShape::ACCESS_INDICES | zvMeshShape::ACCESS_VERTEX_BUFFER,
                               ms);
            std::snprintf(line, sizeof(line),
                          "Part %d. BoneSet %d. Sub-mesh %d. Start vertex %d. NumVerts %d. Start Index %d. "
                          "NumIndices %d.",
                          p, int(part.m_boneSetId), int(part.m_meshSectionIndex), part.m_startVertex,
                          part.m_numVertices, part.m_startIndex, part.m_numIndices);
            ZV_REPORT(0xFFFFFFFF, line);
            if (ms.m_vertexBuffer != ZV_NULL && part.m_numVertices > 0)
            {
                zvVertexFormat format;
                ms.m_vertexBuffer->getVertexFormat(format);
                zvMeshVertexBuffer::LockInput input;
                // Only the part's own range is locked, so printed vertex numbers count from the
                // part's start: "Vtx 0" is vertex m_startVertex of the buffer.
                input.m_startVertex = part.m_startVertex;
                input.m_numVertices = part.m_numVertices;
                input.m_lockFlags = zvMeshVertexBuffer::ACCESS_READ;
                zvMeshVertexBuffer::LockedVertices locked;
                if (ms.m_vertexBuffer->lock(input, locked) == zvMeshVertexBuffer::RESULT_SUCCESS)
                {
                    const int b = locked.findBufferIndex(zvVertexFormat::USAGE_POSITION, 0);
                    if (b >= 0)
                    {
                        zvArray<zvVector4f> positions;
                        positions.setSize(locked.m_numVertices);
                        ms.m_vertexBuffer->getElementVectorArray(locked, b,
                                                                 reinterpret_cast<zvFloat32*>(positions.begin()));
                        for (int v = 0; v < positions.getSize(); ++v)
                        {
                            std::snprintf(
                                line, sizeof(line), "Vtx %d.\t(%f, %f, %f)", v, double(positions[v].getComponent<0>()),
                                double(positions[v].getComponent<1>()), double(positions[v].getComponent<2>()));
                            ZV_REPORT(0xFFFFFFFF, line);
                        }
                    }
                    // Reached only after a successful lock, and also when the format has no
                    // position element.
                    ms.m_vertexBuffer->unlock(locked);
                }
            }
            ZV_ASSERT(0x3E2CC0F0, (part.m_numIndices % 3) == 0, "(part.m_numIndices % 3) == 0");
            const bool indices16 = ms.m_indexType == zvMeshSection::INDEX_TYPE_UINT16;
            const bool indices32 = ms.m_indexType == zvMeshSection::INDEX_TYPE_UINT32;
            // Only the triangles that lie inside the section's indices are printed.
            const int last = zvMin2(part.m_startIndex + part.m_numIndices, ms.m_numIndices);
            // A start of 6 with 9 indices in a section of 12 gives last = 12, so the triangles at
            // 6 and 9 are printed and the loop stops at 12. Indices of another type, or none,
            // print nothing.
            for (int i = part.m_startIndex; ms.m_indices != ZV_NULL && (indices16 || indices32) && i + 2 < last; i += 3)
            {
                int t[3];
                for (int k = 0; k < 3; ++k)
                    t[k] = indices16 ? int(static_cast<const zvUint16*>(ms.m_indices)[i + k])
                                     : int(static_cast<const zvUint32*>(ms.m_indices)[i + k]);
                std::snprintf(line, sizeof(line), "Tri (%d, %d, %d).", t[0], t[1], t[2]);
                ZV_REPORT(0xFFFFFFFF, line);
            }
            shape->unlockSection(ms);
        }
    }
}

bool zvStorageSkinnedMeshShape::isValid() const
{
    for (const BoneSet& set : m_boneSets)
    {
        // The 16-bit fields are widened before adding, so an offset of 65000 with 1000 bones
        // compares as 66000 instead of wrapping to a small number.
        if (int(set.m_boneBufferOffset) + int(set.m_numBones) > m_bonesBuffer.getSize())
            return false;
    }
    for (const BoneSection& section : m_boneSections)
    {
        // A section without bone sets may have any start id, which is what lets the emptied
        // sections left by finishLoaded count as valid.
        if (section.m_numBoneSets < 0 ||
            (section.m_numBoneSets > 0 &&
             int(section.m_startBoneSetId) + int(section.m_numBoneSets) > m_boneSets.getSize()))
            return false;
    }
    for (const Part& part : m_parts)
    {
        // Only the bone set and the signs of the ranges are checked; whether the mesh section
        // exists is tested in calcBoneSectionMappings.
        if (part.m_boneSetId >= m_boneSets.getSize() || part.m_startVertex < 0 || part.m_numVertices < 0 ||
            part.m_startIndex < 0 || part.m_numIndices < 0)
            return false;
    }
    return true;
}

void zvStorageSkinnedMeshShape::finishLoaded(zvStorageSkinnedMeshShape& shape, int finishFlag)
{
    if (finishFlag == 0 || shape.isValid())
        return;
    ZV_WARN(0x6AF6B62, "Loaded zvStorageSkinnedMeshShape points outside its bone sets or bones; it shows no parts");
    // The plain arrays are emptied; the bone sections keep their shapes (and references) but own no bone sets.
    shape.m_parts.clear();
    shape.m_boneSets.clear();
    shape.m_bonesBuffer.clear();
    for (BoneSection& section : shape.m_boneSections)
    {
        section.m_startBoneSetId = 0xFFFF;
        section.m_numBoneSets = 0;
    }
}

void zvStorageSkinnedMeshShape::getBoneSet(BoneSetId id, BoneSet& boneSetOut) const
{
    const int i = id.value();
    ZV_ASSERT(0x6AF6B61, i < m_boneSets.getSize(), "boneSetId < m_boneSets.getSize()");
    // An id out of range gives a default-constructed set instead of a read past the array.
    boneSetOut = i < m_boneSets.getSize() ? m_boneSets[i] : BoneSet();
}

void zvStorageSkinnedMeshShape::getBoneSetBones(BoneSetId id, zvArray<zvInt16>& bonesOut) const
{
    // The result replaces the old contents; calcBoneSectionBones relies on this when it reuses one
    // array for all its sets.
    bonesOut.clear();
    BoneSet set;
    getBoneSet(id, set);
    // A set reaching past the bone buffer gives only the bones it has.
    const int end = zvMin2(int(set.m_boneBufferOffset) + int(set.m_numBones), m_bonesBuffer.getSize());
    for (int i = set.m_boneBufferOffset; i < end; ++i)
        bonesOut.pushBack(m_bonesBuffer[i]);
}

void zvStorageSkinnedMeshShape::addBoneSection(zvMeshShape* meshBuffer, int startBoneSetId, int numBoneSets)
{
    BoneSection section;
    section.m_meshBuffer = meshBuffer;
    // This reference belongs to the local section, whose destructor drops it. The stored copy
    // takes its own, so the shape keeps exactly one for this entry.
    if (meshBuffer != ZV_NULL)
        meshBuffer->addReference();
    section.m_startBoneSetId = zvUint16(startBoneSetId);
    section.m_numBoneSets = zvInt16(numBoneSets);
    m_boneSections.pushBack(section);
}

// Brings parts with the same bone set together, and so also the parts of a bone section, whose set
// ids are consecutive. Part indices obtained before the call may no longer name the same part.
void zvStorageSkinnedMeshShape::sortParts()
{
    zvAlgorithm::sort(m_parts.begin(), m_parts.getSize(),
                      [](const Part& a, const Part& b) { return a.m_boneSetId < b.m_boneSetId; });
}

// Id and offset are both taken before anything is added. With two sets and five bones stored,
// adding three bones returns id 2 for a set with offset 5 and count 3. All three values are kept
// in 16 bits, so the bone buffer must stay within that range.
zvSkinnedMeshShape::BoneSetId zvStorageSkinnedMeshShape::addBoneSet(const zvInt16* bones, int numBones)
{
    const BoneSetId id(zvUint16(m_boneSets.getSize()));
    BoneSet set;
    set.m_boneBufferOffset = zvUint16(m_bonesBuffer.getSize());
    set.m_numBones = zvUint16(numBones);
    m_boneSets.pushBack(set);
    m_bonesBuffer.append(bones, numBones);
    return id;
}

// Decoders and the load check of zvcdStaticMeshTree (included by its header).

#include <Common/Base/System/Error/zvError.h>

#include <cstring>
#include <new>

#define ZV_STATIC_MESH_TREE_T template <typename CONFIG, typename DATA_RUN>
#define ZV_STATIC_MESH_TREE zvcdStaticMeshTree<CONFIG, DATA_RUN>

namespace zvcdStaticMeshTreeDetail
{
    constexpr zvUint32 ID_SECTION_RANGE = 0x27D161E5;
    constexpr zvUint32 ID_PRIMITIVE_RANGE = 0x27D161E6;
    constexpr zvUint32 ID_NOT_TRIANGLE = 0x201EE617;
    constexpr zvUint32 ID_MUST_BE_TRIANGLE = 0xEB8E802F;
    constexpr zvUint32 ID_MUST_BE_CUSTOM = 0xEB8E813F;

    inline bool isTriangleOrQuad(zvcdStaticMeshTreeBase::Primitive::Type t)
    {
        return t == zvcdStaticMeshTreeBase::Primitive::TRIANGLE || t == zvcdStaticMeshTreeBase::Primitive::QUAD;
    }

    /// Words of a custom vertex block of n vertices in a compression mode; 0 for an unknown mode.
    inline zvUint32 customBlockWords(int mode, zvUint32 n)
    {
        switch (mode)
        {
        case zvcdStaticMeshTreeBase::CM_GLOBAL:
            return n;
        case zvcdStaticMeshTreeBase::CM_LOCAL_4:
            return (n + 1) / 2;
        case zvcdStaticMeshTreeBase::CM_LOCAL_2:
            return (n + 3) / 4;
        default:
            return 0;
        }
    }

    /// A loaded array header: no negative size, and data behind a non-zero size.
    template <typename T> bool isSoundArray(const zvArray<T>& a)
    {
        return a.getSize() >= 0 && (a.getSize() == 0 || a.begin() != ZV_NULL);
    }

    /// Replaces an unsound header by an empty one without touching what it names.
    template <typename T> void forgetIfUnsound(zvArray<T>& a)
    {
        if (!isSoundArray(a))
        {
            new (&a) zvArray<T>();
        }
    }

    /// Both children of every internal node lie after it and inside the array; every leaf's data is
    /// below maxLeafData.
    template <typename NODE> bool checkNodes(const zvArray<NODE>& nodes, zvUint32 maxLeafData)
    {
        const zvUint64 n = zvUint64(nodes.getSize());
        for (int i = 0; i < nodes.getSize(); ++i)
        {
            const NODE& node = nodes[i];
            if (node.isInternal())
            {
                const int offset = node.getChildOffset();
                if (offset < 2 || zvUint64(i) + zvUint64(offset) >= n)
                {
                    return false;
                }
            }
            else if (node.getLeafData() >= maxLeafData)
            {
                return false;
            }
        }
        return true;
    }
} // namespace zvcdStaticMeshTreeDetail

ZV_STATIC_MESH_TREE_T void ZV_STATIC_MESH_TREE::clear()
{
    using namespace zvcdStaticMeshTreeDetail;
    // A refused file may leave headers that name no data: those are dropped, never followed.
    forgetIfUnsound(m_nodes);
    m_nodes.clear();
    m_domain.setEmpty();
    m_numPrimitiveKeys = 0;
    m_bitsPerKey = 0;
    m_maxKeyValue = 0;
    forgetIfUnsound(m_sections);
    for (int i = m_sections.getSize() - 1; i >= 0; --i)
    {
        forgetIfUnsound(m_sections[i].m_nodes);
        m_sections[i].m_nodes.clearAndDeallocate();
    }
    m_sections.clearAndDeallocate();
    forgetIfUnsound(m_primitives);
    m_primitives.clearAndDeallocate();
    forgetIfUnsound(m_packedVertices);
    m_packedVertices.clearAndDeallocate();
    forgetIfUnsound(m_sharedVertices);
    m_sharedVertices.clearAndDeallocate();
    forgetIfUnsound(m_sharedVerticesIndex);
    m_sharedVerticesIndex.clearAndDeallocate();
    forgetIfUnsound(m_primitiveDataRuns);
    m_primitiveDataRuns.clearAndDeallocate();
}

ZV_STATIC_MESH_TREE_T const zvcdStaticMeshTreeBase::Section* ZV_STATIC_MESH_TREE::getSection(int index) const
{
    if (index < 0 || index >= m_sections.getSize())
    {
        ZV_ASSERT(zvcdStaticMeshTreeDetail::ID_SECTION_RANGE, false, "Section index out-of-range");
        return ZV_NULL;
    }
    return &m_sections[index];
}

ZV_STATIC_MESH_TREE_T const zvcdStaticMeshTreeBase::Section*
ZV_STATIC_MESH_TREE::getSectionOfLeaf(const zvcdStaticTree::Codec3Axis5& leaf) const
{
    if (leaf.isInternal())
    {
        ZV_ASSERT(0x49273727, false, "Node is not a leaf");
        return ZV_NULL;
    }
    return getSection(int(leaf.getLeafData()));
}

ZV_STATIC_MESH_TREE_T const zvcdStaticMeshTreeBase::Section*
ZV_STATIC_MESH_TREE::getSectionAndPrimitive(int section, int primitive) const
{
    const Section* s = getSection(section);
    if (s && (primitive < 0 || primitive >= s->m_primitives.getCount()))
    {
        ZV_ASSERT(zvcdStaticMeshTreeDetail::ID_PRIMITIVE_RANGE, false, "Primitive index out-of-range");
        return ZV_NULL;
    }
    return s;
}

ZV_STATIC_MESH_TREE_T const zvcdStaticMeshTreeBase::Section*
ZV_STATIC_MESH_TREE::resolveKey(zvUint32 key, const Primitive*& primitiveOut) const
{
    const int p = int((key >> 1) & 0x7F);
    const Section* s = getSectionAndPrimitive(int(key >> 8 & 0xFFFFFF), p);
    primitiveOut = s ? &m_primitives[s->m_primitives.getFirst() + p] : ZV_NULL;
    return s;
}

ZV_STATIC_MESH_TREE_T zvcdStaticMeshTreeBase::Primitive::Type ZV_STATIC_MESH_TREE::getPrimitiveType(zvUint32 key) const
{
    const Primitive* p = ZV_NULL;
    return resolveKey(key, p) ? p->getType() : Primitive::INVALID;
}

ZV_STATIC_MESH_TREE_T zvcdStaticMeshTreeBase::CodecParameters ZV_STATIC_MESH_TREE::getPackedParameters(const Section& s)
{
    ZV_ASSERT(0x64211C2F, (reinterpret_cast<zvUlong>(s.m_codecParms) & 3) == 0,
              "pointer must be aligned to native size of zvFloat32.");
    CodecParameters p;
    p.m_offset.set(s.m_codecParms[0], s.m_codecParms[1], s.m_codecParms[2], 0.0f);
    p.m_scale.set(s.m_codecParms[3], s.m_codecParms[4], s.m_codecParms[5], 0.0f);
    return p;
}

ZV_STATIC_MESH_TREE_T zvVector4f ZV_STATIC_MESH_TREE::decodeSharedVertex(SharedVertex word) const
{
    const CodecParameters p = getSharedParameters();
    return Codec::decode(Codec::unpack64(word), p.m_offset, p.m_scale);
}

ZV_STATIC_MESH_TREE_T zvVector4f ZV_STATIC_MESH_TREE::decodePackedVertex(const Section& s, PackedVertex word)
{
    const CodecParameters p = getPackedParameters(s);
    return Codec::decode(Codec::unpack32(word), p.m_offset, p.m_scale);
}

ZV_STATIC_MESH_TREE_T zvVector4f ZV_STATIC_MESH_TREE::decodeSlot(const Section& s, int slot,
                                                                 const CodecParameters& packed,
                                                                 const CodecParameters& shared) const
{
    const int numPacked = s.m_sharedVertices.getCount();
    if (slot < numPacked)
    {
        return Codec::dequantizeVertex32(packed, m_packedVertices.begin() + s.m_firstPackedVertex + slot);
    }
    const zvUint32 r = m_sharedVerticesIndex[s.m_sharedVertices.getFirst() + slot - numPacked];
    return Codec::dequantizeVertex64(shared, m_sharedVertices.begin() + zvUlong(s.m_page) * SHARED_PAGE_SIZE + r);
}

ZV_STATIC_MESH_TREE_T int ZV_STATIC_MESH_TREE::getPrimitiveVertices(zvUint32 key, zvVector4f* verticesOut) const
{
    const Primitive* p = ZV_NULL;
    const Section* s = resolveKey(key, p);
    if (!s)
    {
        return 0;
    }
    if (!zvcdStaticMeshTreeDetail::isTriangleOrQuad(p->getType()))
    {
        ZV_ASSERT(zvcdStaticMeshTreeDetail::ID_NOT_TRIANGLE, false, "The primitive is not a triangle or a quad");
        ZV_ASSERT(zvcdStaticMeshTreeDetail::ID_MUST_BE_TRIANGLE, false, "The primitive must be a triangle or a quad");
        return 0;
    }
    const CodecParameters packed = getPackedParameters(*s);
    const CodecParameters shared = getSharedParameters();
    for (int i = 0; i < 4; ++i)
    {
        verticesOut[i] = decodeSlot(*s, p->m_indices[i], packed, shared);
    }
    return p->m_indices[2] == p->m_indices[3] ? 1 : 2;
}

ZV_STATIC_MESH_TREE_T int ZV_STATIC_MESH_TREE::getTriangleVertices(zvUint32 key, zvVector4f* verticesOut) const
{
    zvVector4f v[4];
    if (getPrimitiveVertices(key, v) == 0)
    {
        return 0;
    }
    const int t = int(key & 1);
    verticesOut[0] = v[0];
    verticesOut[1] = v[1 + t];
    verticesOut[2] = v[2 + t];
    return 1;
}

ZV_STATIC_MESH_TREE_T zvUint32 ZV_STATIC_MESH_TREE::getNextKey(zvUint32 key) const
{
    if (key == 0xFFFFFFFFu)
    {
        ZV_ASSERT(0x5A51ED2E, false, "Invalid key");
        return 0xFFFFFFFFu;
    }
    const Primitive* prim = ZV_NULL;
    const Section* section = resolveKey(key, prim);
    if (!section)
    {
        return 0xFFFFFFFFu;
    }
    int s = int(key >> 8);
    int p = int((key >> 1) & 0x7F);
    const int t = int(key & 1);
    if (t < Primitive::getNumTriangles(prim->getType()) - 1)
    {
        return key | 1;
    }
    if (++p >= section->m_primitives.getCount())
    {
        p = 0;
        if (++s >= m_sections.getSize())
        {
            return 0xFFFFFFFFu;
        }
    }
    return getPrimitiveKey(s, p);
}

ZV_STATIC_MESH_TREE_T const DATA_RUN* ZV_STATIC_MESH_TREE::findDataRun(const Section& s, int primitive) const
{
    const DataRun* runs = m_primitiveDataRuns.begin() + s.m_dataRuns.getFirst();
    int lo = 0;
    int hi = s.m_dataRuns.getCount() - 1;
    int n = s.m_dataRuns.getCount();
    // Bisection while more than four runs remain, then a scan in order.
    while (n > 4)
    {
        const int mid = (lo + hi) >> 1;
        const int d = primitive - runs[mid].getIndex();
        if (d < 0)
        {
            hi = mid;
        }
        else if (d < runs[mid].getCount())
        {
            return runs + mid;
        }
        else
        {
            lo = mid + 1;
        }
        n = hi - lo + 1;
    }
    for (int i = lo; i < lo + n; ++i)
    {
        const int d = primitive - runs[i].getIndex();
        if (d >= 0 && d < runs[i].getCount())
        {
            return runs + i;
        }
    }
    ZV_ASSERT(0xB4544B72, false, "data");
    return ZV_NULL;
}

ZV_STATIC_MESH_TREE_T zvUint32 ZV_STATIC_MESH_TREE::getPrimitiveDataValue(int section, int primitive) const
{
    const Section* s = getSectionAndPrimitive(section, primitive);
    const DataRun* run = s ? findDataRun(*s, primitive) : ZV_NULL;
    return run ? zvUint32(run->m_value) : 0;
}

ZV_STATIC_MESH_TREE_T zvUint32 ZV_STATIC_MESH_TREE::getPrimitiveDataValue(zvUint32 key) const
{
    return getPrimitiveDataValue(int(key >> 8), int((key >> 1) & 0x7F));
}

ZV_STATIC_MESH_TREE_T const zvUint16* ZV_STATIC_MESH_TREE::getCustomRecord(const Section& s, int primitive) const
{
    const Primitive& p = m_primitives[s.m_primitives.getFirst() + primitive];
    const int numPacked = s.m_sharedVertices.getCount();
    if (p.getType() != Primitive::CUSTOM || p.m_indices[0] < numPacked)
    {
        ZV_ASSERT(zvcdStaticMeshTreeDetail::ID_MUST_BE_CUSTOM, false, "The primitive must be custom");
        return ZV_NULL;
    }
    return m_sharedVerticesIndex.begin() + s.m_sharedVertices.getFirst() + (p.m_indices[0] - numPacked);
}

ZV_STATIC_MESH_TREE_T const zvUint16* ZV_STATIC_MESH_TREE::findCustomRecord(int section, int primitive) const
{
    const Section* s = getSectionAndPrimitive(section, primitive);
    return s ? getCustomRecord(*s, primitive) : ZV_NULL;
}

ZV_STATIC_MESH_TREE_T int ZV_STATIC_MESH_TREE::getCustomPrimitiveType(int section, int primitive) const
{
    const zvUint16* r = findCustomRecord(section, primitive);
    return r ? (r[0] & 0xF) : 0;
}

ZV_STATIC_MESH_TREE_T int ZV_STATIC_MESH_TREE::getCustomPrimitiveCompression(int section, int primitive) const
{
    const zvUint16* r = findCustomRecord(section, primitive);
    return r ? ((r[0] >> 4) & 3) : 0;
}

ZV_STATIC_MESH_TREE_T int ZV_STATIC_MESH_TREE::getCustomPrimitiveNumTags(int section, int primitive) const
{
    const zvUint16* r = findCustomRecord(section, primitive);
    return r ? ((r[0] >> 6) & 3) : 0;
}

ZV_STATIC_MESH_TREE_T int ZV_STATIC_MESH_TREE::getCustomPrimitiveNumVertices(int section, int primitive) const
{
    const zvUint16* r = findCustomRecord(section, primitive);
    return r ? (r[0] >> 8) : 0;
}

ZV_STATIC_MESH_TREE_T zvReal ZV_STATIC_MESH_TREE::getCustomPrimitiveTag(int section, int primitive, int tag) const
{
    const zvUint16* r = findCustomRecord(section, primitive);
    if (!r)
    {
        return 0.0f;
    }
    if (tag < 0 || tag >= ((r[0] >> 6) & 3))
    {
        ZV_ASSERT(0x48F9BB47, false, "Invalid tag index");
        return 0.0f;
    }
    // The upper half of a real; the lower half is zero.
    const zvUint32 bits = zvUint32(r[2 + tag]) << 16;
    zvReal value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

ZV_STATIC_MESH_TREE_T bool ZV_STATIC_MESH_TREE::computeSectionNodeAabb(const Section& s, int node, zvAabb& aabbOut)
{
    const int numNodes = s.m_nodes.getSize();
    zvAabb box = s.m_domain;
    if (node == 0)
    {
        aabbOut = box;
        return true;
    }
    int d = 0;
    while (node > 0 && node < numNodes)
    {
        const zvcdStaticTree::Codec3Axis4& n = s.m_nodes[d];
        if (!n.isInternal())
        {
            break;
        }
        const int right = d + (n.m_data & 0xFE);
        // A zero offset would name the node itself: refused like a missing node.
        if (right == d)
        {
            break;
        }
        const int child = node >= right ? right : d + 1;
        if (child >= numNodes)
        {
            break;
        }
        zvAabb childBox;
        s.m_nodes[child].unpackAabb(box, childBox);
        box = childBox;
        d = child;
        if (d == node)
        {
            aabbOut = box;
            return true;
        }
    }
    ZV_ASSERT(0x27412AC3, false, "The requested node do not exist");
    ZV_ASSERT(0x49273727, false, "Node is not internal");
    return false;
}

ZV_STATIC_MESH_TREE_T int ZV_STATIC_MESH_TREE::findSectionLeafOfPrimitive(const Section& s, int primitive)
{
    for (int i = 0; i < s.m_nodes.getSize(); ++i)
    {
        const zvUint8 data = s.m_nodes[i].m_data;
        if ((data & 1) == 0 && (data >> 1) == primitive)
        {
            return i;
        }
    }
    return -1;
}

ZV_STATIC_MESH_TREE_T bool ZV_STATIC_MESH_TREE::getCustomPrimitiveAabb(int section, int primitive,
                                                                       zvAabb& aabbOut) const
{
    const Section* s = getSectionAndPrimitive(section, primitive);
    if (!s)
    {
        return false;
    }
    const Primitive& p = m_primitives[s->m_primitives.getFirst() + primitive];
    int leaf = p.m_indices[1];
    if (p.m_indices[1] != p.m_indices[2] || p.m_indices[2] != p.m_indices[3])
    {
        leaf = findSectionLeafOfPrimitive(*s, primitive);
    }
    if (leaf < 0)
    {
        ZV_ASSERT(0x27412AC3, false, "The requested node do not exist");
        return false;
    }
    return computeSectionNodeAabb(*s, leaf, aabbOut);
}

ZV_STATIC_MESH_TREE_T int ZV_STATIC_MESH_TREE::decodeCustomRecordVertices(const zvUint16* record,
                                                                          const SharedVertex* page,
                                                                          const CodecParameters& shared,
                                                                          const zvAabb& box, zvVector4f* verticesOut,
                                                                          int maxCount)
{
    const int method = (record[0] >> 4) & 3;
    const int stored = record[0] >> 8;
    const int n = stored < maxCount ? stored : maxCount;
    const SharedVertex* block = page + record[1];
    if (method == CM_GLOBAL)
    {
        Codec::decodeVertices64(shared.m_offset, shared.m_scale, n, block, verticesOut);
    }
    else if (method == CM_LOCAL_4)
    {
        const CodecParameters local = Codec::codecParameters32(box);
        Codec::decodeVertices32(local.m_offset, local.m_scale, n, reinterpret_cast<const zvUint32*>(block),
                                verticesOut);
    }
    else if (method == CM_LOCAL_2)
    {
        const CodecParameters local = Codec::codecParameters16(box);
        Codec::decodeVertices16(local.m_offset, local.m_scale, n, reinterpret_cast<const zvUint16*>(block),
                                verticesOut);
    }
    else
    {
        ZV_ERROR(0x902F09ED, "Compression method #" << method << " not implemented");
        return 0;
    }
    return n;
}

ZV_STATIC_MESH_TREE_T void ZV_STATIC_MESH_TREE::expandBoxCorners(zvVector4f* c)
{
    const __m128 c0 = c[0].m_quad;
    const __m128 e2 = _mm_sub_ps(c[2].m_quad, c0);
    const __m128 e3 = _mm_sub_ps(c[3].m_quad, c0);
    c[4].m_quad = _mm_add_ps(c[1].m_quad, e2);
    c[5].m_quad = _mm_add_ps(c[2].m_quad, e3);
    c[6].m_quad = _mm_add_ps(c[1].m_quad, e3);
    c[7].m_quad = _mm_add_ps(_mm_add_ps(e2, c[1].m_quad), e3);
}

ZV_STATIC_MESH_TREE_T int ZV_STATIC_MESH_TREE::decodeCustomPrimitiveVertices(int section, int primitive,
                                                                             zvVector4f* verticesOut) const
{
    const Section* s = getSectionAndPrimitive(section, primitive);
    const zvUint16* record = s ? getCustomRecord(*s, primitive) : ZV_NULL;
    if (!record)
    {
        return 0;
    }
    const int kind = record[0] & 0xF;
    const int method = (record[0] >> 4) & 3;
    zvAabb box = s->m_domain;
    if ((method == CM_LOCAL_4 || method == CM_LOCAL_2) && !getCustomPrimitiveAabb(section, primitive, box))
    {
        return 0;
    }
    const int n = decodeCustomRecordVertices(record, m_sharedVertices.begin() + zvUlong(s->m_page) * SHARED_PAGE_SIZE,
                                             getSharedParameters(), box, verticesOut, MAX_CUSTOM_VERTICES);
    // PRIMITIVE_TYPE_BOX: a corner and its three neighbours give the other four corners.
    if (kind == 0 && n == 4)
    {
        expandBoxCorners(verticesOut);
        return 8;
    }
    return n;
}

ZV_STATIC_MESH_TREE_T void ZV_STATIC_MESH_TREE::getMemoryStatistics(MemoryStatistics& statsOut) const
{
    // Sizes of the stored records, as files count them.
    constexpr int TREE_BYTES = 144;
    constexpr int SECTION_BYTES = 96;
    int sectionNodes = 0;
    for (const Section& s : m_sections)
    {
        sectionNodes += s.m_nodes.getSize();
    }
    statsOut.m_collision = int(sizeof(zvcdStaticTree::Codec3Axis5)) * m_nodes.getSize() +
                           int(sizeof(zvcdStaticTree::Codec3Axis4)) * sectionNodes;
    statsOut.m_geometry = TREE_BYTES + SECTION_BYTES * m_sections.getSize() +
                          int(sizeof(Primitive)) * m_primitives.getSize() +
                          int(sizeof(PackedVertex)) * m_packedVertices.getSize() +
                          int(sizeof(SharedVertex)) * m_sharedVertices.getSize() +
                          int(sizeof(zvUint16)) * m_sharedVerticesIndex.getSize();
    statsOut.m_data = int(sizeof(DataRun)) * m_primitiveDataRuns.getSize();
    statsOut.m_total = statsOut.m_collision + statsOut.m_geometry + statsOut.m_data;
}

ZV_STATIC_MESH_TREE_T bool ZV_STATIC_MESH_TREE::checkSection(int index, LoadFault& faultOut) const
{
    using namespace zvcdStaticMeshTreeDetail;
    const Section& s = m_sections[index];
    faultOut.m_section = index;
    if (!isSoundArray(s.m_nodes))
    {
        faultOut.m_what = "section tree nodes without data";
        return false;
    }
    const zvUint32 numPrimitives = zvUint32(s.m_primitives.getCount());
    if (numPrimitives == 0 || numPrimitives > zvUint32(MAX_PRIMITIVES_PER_SECTION))
    {
        faultOut.m_what = "primitive count not in 1..128";
        return false;
    }
    if (zvUint64(s.m_primitives.getFirst()) + numPrimitives > zvUint64(m_primitives.getSize()))
    {
        faultOut.m_what = "primitive range outside the primitives";
        return false;
    }
    const zvUint32 numPacked = zvUint32(s.m_sharedVertices.getCount());
    if (zvUint64(s.m_firstPackedVertex) + numPacked > zvUint64(m_packedVertices.getSize()))
    {
        faultOut.m_what = "packed vertex range outside the packed vertices";
        return false;
    }
    const zvUint32 firstShared = s.m_sharedVertices.getFirst();
    const zvUint32 numShared = s.m_numSharedIndices;
    if (zvUint64(firstShared) + numShared > zvUint64(m_sharedVerticesIndex.getSize()))
    {
        faultOut.m_what = "shared index range outside the shared indices";
        return false;
    }
    if (!checkNodes(s.m_nodes, numPrimitives))
    {
        faultOut.m_what = "section tree node offset or leaf data out of range";
        return false;
    }
    const zvUint64 pageStart = zvUint64(s.m_page) * SHARED_PAGE_SIZE;
    const zvUint64 numSharedWords = zvUint64(m_sharedVertices.getSize());
    const zvUint16* entries = m_sharedVerticesIndex.begin() + firstShared;
    for (zvUint32 i = 0; i < numPrimitives; ++i)
    {
        const Primitive& p = m_primitives[int(s.m_primitives.getFirst() + i)];
        const Primitive::Type type = p.getType();
        if (isTriangleOrQuad(type))
        {
            for (int k = 0; k < 4; ++k)
            {
                const zvUint32 slot = p.m_indices[k];
                if (slot < numPacked)
                {
                    continue;
                }
                if (slot - numPacked >= numShared)
                {
                    faultOut.m_what = "vertex slot past the section's entries";
                    return false;
                }
                if (pageStart + entries[slot - numPacked] >= numSharedWords)
                {
                    faultOut.m_what = "shared vertex outside the shared vertices";
                    return false;
                }
            }
        }
        else if (type == Primitive::CUSTOM)
        {
            const zvUint32 slot = p.m_indices[0];
            if (slot < numPacked || slot - numPacked + 2 > numShared)
            {
                faultOut.m_what = "custom record past the section's entries";
                return false;
            }
            const zvUint16* record = entries + (slot - numPacked);
            const zvUint32 numTags = (record[0] >> 6) & 3;
            const zvUint32 numVertices = record[0] >> 8;
            if (slot - numPacked + 2 + numTags > numShared)
            {
                faultOut.m_what = "custom record tags past the section's entries";
                return false;
            }
            if (numVertices >= zvUint32(MAX_CUSTOM_VERTICES))
            {
                faultOut.m_what = "custom primitive of 255 or more vertices";
                return false;
            }
            const zvUint32 words = customBlockWords((record[0] >> 4) & 3, numVertices);
            if (zvUint32(record[1]) + words > zvUint32(SHARED_PAGE_SIZE) ||
                pageStart + record[1] + words > numSharedWords)
            {
                faultOut.m_what = "custom vertex block outside its page";
                return false;
            }
        }
    }
    const zvUint32 firstRun = s.m_dataRuns.getFirst();
    const int numRuns = s.m_dataRuns.getCount();
    if (zvUint64(firstRun) + zvUint32(numRuns) > zvUint64(m_primitiveDataRuns.getSize()))
    {
        faultOut.m_what = "data run range outside the data runs";
        return false;
    }
    // The runs, in order, cover primitives 0 .. count - 1 without gaps.
    zvUint32 covered = 0;
    for (int r = 0; r < numRuns && covered < numPrimitives; ++r)
    {
        const DataRun& run = m_primitiveDataRuns[int(firstRun) + r];
        if (zvUint32(run.getIndex()) != covered || run.getCount() == 0)
        {
            break;
        }
        covered += zvUint32(run.getCount());
    }
    if (covered < numPrimitives)
    {
        faultOut.m_what = "data runs do not cover the section";
        return false;
    }
    return true;
}

ZV_STATIC_MESH_TREE_T bool ZV_STATIC_MESH_TREE::checkLoadedTree(LoadFault& faultOut) const
{
    using namespace zvcdStaticMeshTreeDetail;
    faultOut.m_section = -1;
    if (!isSoundArray(m_nodes) || !isSoundArray(m_sections) || !isSoundArray(m_primitives) ||
        !isSoundArray(m_sharedVerticesIndex) || !isSoundArray(m_packedVertices) || !isSoundArray(m_sharedVertices) ||
        !isSoundArray(m_primitiveDataRuns))
    {
        faultOut.m_what = "array of negative size or without data";
        return false;
    }
    if (m_bitsPerKey < 0 || m_bitsPerKey > 32)
    {
        faultOut.m_what = "bits per key not in 0..32";
        return false;
    }
    if (!checkNodes(m_nodes, zvUint32(m_sections.getSize())))
    {
        faultOut.m_what = "top tree node offset or leaf data out of range";
        return false;
    }
    for (int i = 0; i < m_sections.getSize(); ++i)
    {
        if (!checkSection(i, faultOut))
        {
            return false;
        }
    }
    return true;
}

// Primitive iterator

ZV_STATIC_MESH_TREE_T ZV_STATIC_MESH_TREE::PrimitiveIterator::PrimitiveIterator(const zvcdStaticMeshTree& tree)
{
    reset(tree);
    m_sectionIndex = m_primitiveIndex = m_triangleIndex = 0;
    m_valid = tree.m_sections.getSize() > 0;
    if (m_valid)
    {
        load(0);
    }
}

ZV_STATIC_MESH_TREE_T void ZV_STATIC_MESH_TREE::PrimitiveIterator::reset(const zvcdStaticMeshTree& tree)
{
    m_tree = &tree;
    m_section = ZV_NULL;
    m_primitives = ZV_NULL;
    m_packedVertices = ZV_NULL;
    m_pageVertices = ZV_NULL;
    m_sharedIndices = ZV_NULL;
    m_dataRuns = ZV_NULL;
    m_numPackedSlots = 0;
    m_loadedSection = m_loadedSectionCheck = -1;
    m_sectionIndex = -1;
    m_primitiveIndex = m_triangleIndex = 0;
    m_valid = false;
    m_sharedParameters = tree.getSharedParameters();
    m_packedParameters.m_offset.setZero();
    m_packedParameters.m_scale.setZero();
}

ZV_STATIC_MESH_TREE_T void ZV_STATIC_MESH_TREE::PrimitiveIterator::load(int section)
{
    const zvcdStaticMeshTree& t = *m_tree;
    const Section& s = t.m_sections[section];
    m_loadedSection = m_loadedSectionCheck = section;
    m_section = &s;
    m_primitives = t.m_primitives.begin() + s.m_primitives.getFirst();
    m_packedVertices = t.m_packedVertices.begin() + s.m_firstPackedVertex;
    // A section without shared references may name a page past the array; nothing reads it then.
    const zvUint64 pageStart = zvUint64(s.m_page) * SHARED_PAGE_SIZE;
    m_pageVertices =
        t.m_sharedVertices.begin() + (pageStart <= zvUint64(t.m_sharedVertices.getSize()) ? zvUlong(pageStart) : 0);
    m_sharedIndices = t.m_sharedVerticesIndex.begin() + s.m_sharedVertices.getFirst();
    m_dataRuns = t.m_primitiveDataRuns.begin() + s.m_dataRuns.getFirst();
    m_numPackedSlots = s.m_sharedVertices.getCount();
    m_packedParameters = getPackedParameters(s);
}

ZV_STATIC_MESH_TREE_T zvUint32 ZV_STATIC_MESH_TREE::PrimitiveIterator::getKey() const
{
    ZV_ASSERT(0xB1FC1A9F, m_valid, "Invalid iterator");
    return ExpandedPrimitiveKey(m_loadedSection, m_primitiveIndex, m_triangleIndex).getKey();
}

ZV_STATIC_MESH_TREE_T zvcdStaticMeshTreeBase::Primitive::Type
ZV_STATIC_MESH_TREE::PrimitiveIterator::getPrimitiveType(int i) const
{
    if (!m_section || i < 0 || i >= m_section->m_primitives.getCount())
    {
        ZV_ASSERT(zvcdStaticMeshTreeDetail::ID_PRIMITIVE_RANGE, false, "Primitive index out-of-range");
        return Primitive::INVALID;
    }
    return m_primitives[i].getType();
}

ZV_STATIC_MESH_TREE_T bool ZV_STATIC_MESH_TREE::PrimitiveIterator::isTriangleOrQuad(int i) const
{
    return zvcdStaticMeshTreeDetail::isTriangleOrQuad(getPrimitiveType(i));
}

ZV_STATIC_MESH_TREE_T void ZV_STATIC_MESH_TREE::PrimitiveIterator::selectSection(int i, int flag)
{
    if (i < 0 || i >= m_tree->m_sections.getSize())
    {
        ZV_ASSERT(zvcdStaticMeshTreeDetail::ID_SECTION_RANGE, false, "Section index out-of-range");
        return;
    }
    if (i == m_loadedSection && ((flag & 0xFF) == 0 || i == m_loadedSectionCheck))
    {
        return;
    }
    load(i);
}

ZV_STATIC_MESH_TREE_T int ZV_STATIC_MESH_TREE::PrimitiveIterator::next()
{
    if (!m_valid)
    {
        ZV_ASSERT(0xB1FC1A9F, false, "Invalid iterator");
        return 0;
    }
    if (++m_triangleIndex < Primitive::getNumTriangles(m_primitives[m_primitiveIndex].getType()))
    {
        return 1;
    }
    return advancePrimitive();
}

ZV_STATIC_MESH_TREE_T int ZV_STATIC_MESH_TREE::PrimitiveIterator::advancePrimitive()
{
    m_triangleIndex = 0;
    if (++m_primitiveIndex < m_section->m_primitives.getCount())
    {
        return 2;
    }
    m_primitiveIndex = 0;
    if (++m_sectionIndex >= m_tree->m_sections.getSize())
    {
        m_sectionIndex = -1;
        m_valid = false;
        return 0;
    }
    if (m_sectionIndex != m_loadedSection || m_sectionIndex != m_loadedSectionCheck)
    {
        load(m_sectionIndex);
    }
    return 3;
}

ZV_STATIC_MESH_TREE_T bool ZV_STATIC_MESH_TREE::PrimitiveIterator::nextPrimitive()
{
    if (!m_valid)
    {
        ZV_ASSERT(0xB1FC1A9F, false, "Invalid iterator");
        return false;
    }
    advancePrimitive();
    return true;
}

ZV_STATIC_MESH_TREE_T void ZV_STATIC_MESH_TREE::PrimitiveIterator::getVertex(int slot, zvVector4f& vertexOut) const
{
    if (slot < m_numPackedSlots)
    {
        vertexOut = Codec::dequantizeVertex32(m_packedParameters, m_packedVertices + slot);
        return;
    }
    vertexOut =
        Codec::dequantizeVertex64(m_sharedParameters, m_pageVertices + m_sharedIndices[slot - m_numPackedSlots]);
}

ZV_STATIC_MESH_TREE_T int ZV_STATIC_MESH_TREE::PrimitiveIterator::getPrimitiveVertices(int i,
                                                                                       zvVector4f* verticesOut) const
{
    if (!isTriangleOrQuad(i))
    {
        ZV_ASSERT(zvcdStaticMeshTreeDetail::ID_MUST_BE_TRIANGLE, false, "The primitive must be a triangle or a quad");
        return 0;
    }
    const Primitive& p = m_primitives[i];
    for (int k = 0; k < 4; ++k)
    {
        getVertex(p.m_indices[k], verticesOut[k]);
    }
    return 1 + (p.m_indices[2] != p.m_indices[3] ? 1 : 0);
}

#undef ZV_STATIC_MESH_TREE_T
#undef ZV_STATIC_MESH_TREE

/*
 * Turns 32-bit primitive keys into stored primitives, keeps a bit mask of which ones are switched
 * on, and steps from an edge to its neighbour. The mask methods that take a key use the
 * primitive's type, found through getPrimitive, to pick its bits. buildPrimitiveMask works bottom
 * up: primitive bits first, then the leaf nodes of the base tree, then their ancestors, each stage
 * reading what the one before wrote. Connectivity answers from its own three arrays and does not
 * consult the mesh's primitives.
 */
#include <Geometry/Internal/DataStructures/StaticMeshTree/zvcdStaticMeshTreeBase.h>

#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/System/Error/zvError.h>

#include <cstring>

typedef zvcdStaticMeshTreeBase Base;

namespace
{
    // 128 primitives at two bits each fill 8 words. A key carries its section from bit 8 up, so
    // key >> 5 lands directly in that section's 8 words.
    constexpr int WORDS_PER_SECTION = 8;
    constexpr zvUint32 NO_LINK = 0xFFFFFFFFu;
    constexpr zvUint8 TRIANGLE_MARK = 0xFF;
    constexpr int LOCAL_RECORD_BYTES = 5;

    template <typename T> void freeOwned(zvArray<T>& a)
    {
        a.clearAndDeallocate();
    }
} // namespace

// The type is encoded by repeated indices: (5,6,7,7) is a triangle, (5,6,6,6) a custom primitive
// and (5,6,7,8) a quad. The invalid pattern DE AD DE AD has c != d, so it must be tested before
// falling through to QUAD.
Base::Primitive::Type Base::Primitive::getType(zvUint8 a, zvUint8 b, zvUint8 c, zvUint8 d)
{
    if (c == d)
    {
        return b == c ? CUSTOM : TRIANGLE;
    }
    if (a == 0xDE && b == 0xAD && c == 0xDE && d == 0xAD)
    {
        return INVALID;
    }
    return QUAD;
}

Base::zvcdStaticMeshTreeBase() : m_numPrimitiveKeys(0), m_bitsPerKey(0), m_maxKeyValue(0) {}

Base::~zvcdStaticMeshTreeBase()
{
    freeOwned(m_sharedVerticesIndex);
    freeOwned(m_primitives);
    // Node arrays are released while the sections holding them still exist; once m_sections is
    // gone they can't be reached.
    for (int i = m_sections.getSize() - 1; i >= 0; --i)
    {
        freeOwned(m_sections[i].m_nodes);
    }
    freeOwned(m_sections);
    freeOwned(m_nodes);
}

// The stored count is 8 bits wide and can reach 255. The limit keeps setSectionMask from running
// into the next section's words.
int Base::getNumPrimitivesInSection(const Section& s)
{
    const int n = s.m_primitives.getCount();
    if (n > MAX_PRIMITIVES_PER_SECTION)
    {
        ZV_WARN(0x3C51A8E0, "Section holds " << n << " primitives, only 128 are addressable");
        return MAX_PRIMITIVES_PER_SECTION;
    }
    return n;
}

const Base::Primitive* Base::getPrimitive(zvUint32 key) const
{
    const ExpandedPrimitiveKey k(key);
    if (k.m_section >= zvUint32(m_sections.getSize()))
    {
        return ZV_NULL;
    }
    // A key's primitive index has 7 bits, so an oversized count needs no clamp here.
    const Section& s = m_sections[int(k.m_section)];
    if (int(k.m_primitive) >= s.m_primitives.getCount())
    {
        return ZV_NULL;
    }
    const zvUint64 index = zvUint64(s.m_primitives.getFirst()) + k.m_primitive;
    if (index >= zvUint64(m_primitives.getSize()))
    {
        return ZV_NULL;
    }
    return &m_primitives[int(index)];
}

// A quad or custom primitive owns both bits of its pair whichever triangle the key names, while a
// triangle uses just the bit of its own key. Key 0x107 (section 1, primitive 3, triangle 1) gives
// 0xC0 for a quad and 0x80 for a triangle, both in word 8.
zvUint32 Base::getKeyBits(zvUint32 key) const
{
    const Primitive* p = getPrimitive(key);
    if (!p)
    {
        return 0;
    }
    const zvUint32 pairShift = key & 0x1E;
    switch (p->getType())
    {
    case Primitive::TRIANGLE:
        return zvUint32(1) << (key & 0x1F);
    case Primitive::QUAD:
    case Primitive::CUSTOM:
        return zvUint32(3) << pairShift;
    default:
        return 0;
    }
}

// Changes primitive bits only. The node bits stored after the sections keep their previous values.
void Base::setPrimitiveMaskBit(zvArray<zvUint32>& mask, zvUint32 key, bool on) const
{
    const zvUint32 bits = getKeyBits(key);
    const zvUint32 word = key >> 5;
    if (bits == 0 || word >= zvUint32(mask.getSize()))
    {
        return;
    }
    if (on)
    {
        mask[int(word)] |= bits;
    }
    else
    {
        mask[int(word)] &= ~bits;
    }
}

bool Base::isPrimitiveMaskBitSet(const zvArray<zvUint32>& mask, zvUint32 key) const
{
    const zvUint32 word = key >> 5;
    if (word >= zvUint32(mask.getSize()))
    {
        return false;
    }
    return (mask[int(word)] & getKeyBits(key)) != 0;
}

void Base::setSectionMask(zvArray<zvUint32>& mask, int section, bool on) const
{
    if (section < 0 || section >= m_sections.getSize() || (section + 1) * WORDS_PER_SECTION > mask.getSize())
    {
        return;
    }
    const int n = getNumPrimitivesInSection(m_sections[section]);
    zvUint32* words = mask.begin() + section * WORDS_PER_SECTION;
    for (int p = 0; p < n; ++p)
    {
        // Sixteen primitives share a word: primitive 20 has bits 8 and 9 of word 1.
        const zvUint32 bits = zvUint32(3) << ((2 * p) & 0x1F);
        if (on)
        {
            words[p >> 4] |= bits;
        }
        else
        {
            words[p >> 4] &= ~bits;
        }
    }
}

bool Base::sectionHasAnyMaskBit(const zvArray<zvUint32>& mask, int section)
{
    if (section < 0 || (section + 1) * WORDS_PER_SECTION > mask.getSize())
    {
        return false;
    }
    const zvUint32* words = mask.begin() + section * WORDS_PER_SECTION;
    for (int i = 0; i < WORDS_PER_SECTION; ++i)
    {
        if (words[i])
        {
            return true;
        }
    }
    return false;
}

namespace
{
    // Does no range check, so callers must pass a node below the node count the mask was sized
    // for.
    void setNodeBit(zvArray<zvUint32>& mask, int nodeBase, zvUint32 node, bool on)
    {
        const int word = nodeBase + int(node >> 5);
        const zvUint32 bit = zvUint32(1) << (node & 31);
        if (on)
        {
            mask[word] |= bit;
        }
        else
        {
            mask[word] &= ~bit;
        }
    }
} // namespace

// Visits children before setting the parent's bit to the OR of their results. Leaf bits must
// already be in the mask, because a leaf just returns its stored bit.
zvUint32 Base::propagateNodeBits(zvArray<zvUint32>& mask, const zvcdStaticTree::NodeView& view) const
{
    const int nodeBase = WORDS_PER_SECTION * m_sections.getSize();
    const zvcdStaticTree::Codec3Axis5* node = view.getNode<zvcdStaticTree::Codec3Axis5>();
    const zvUint32 index = view.m_index;
    if (node->isInternal())
    {
        // Stored offsets are not trusted: both children must lie after their
        // parent and inside the node array, which also bounds the recursion.
        const int offset = node->getChildOffset();
        const zvUint64 second = zvUint64(index) + zvUint64(offset > 0 ? offset : 0);
        if (offset >= 2 && second < zvUint64(getNumNodes()))
        {
            zvcdStaticTree::NodeView a, b;
            zvcdStaticTree::getChildren<zvcdStaticTree::Codec3Axis5>(view, a, b);
            const zvUint32 bits = propagateNodeBits(mask, a) | propagateNodeBits(mask, b);
            setNodeBit(mask, nodeBase, index, bits != 0);
            return bits;
        }
        ZV_WARN(0x3C51A8E1, "Base tree node " << int(index) << " has an invalid child offset " << offset);
        // The subtree then counts as switched off for its ancestors, and nothing below this node
        // is visited.
        setNodeBit(mask, nodeBase, index, false);
        return 0;
    }
    return (mask[nodeBase + int(index >> 5)] >> (index & 31)) & 1;
}

zvUint32 Base::buildPrimitiveMask(zvArray<zvUint32>& mask) const
{
    const int numSections = m_sections.getSize();
    const int numNodes = getNumNodes();
    // Node bits are rounded up to whole words: 3 sections and 5 nodes need 24 + 1 = 25 words.
    const int numWords = WORDS_PER_SECTION * numSections + (numNodes + 31) / 32;
    mask.clear();
    mask.setSize(numWords);
    // Stops before any write if the array did not reach the requested size.
    if (mask.getSize() != numWords)
    {
        return 0;
    }
    for (int i = 0; i < numWords; ++i)
    {
        mask[i] = 0;
    }
    for (int s = 0; s < numSections; ++s)
    {
        setSectionMask(mask, s, true);
    }
    const int nodeBase = WORDS_PER_SECTION * numSections;
    for (int s = 0; s < numSections; ++s)
    {
        const zvUint32 leaf = m_sections[s].m_leafIndex;
        // A section whose leaf lies outside the tree is skipped, as its bit would fall outside the
        // node range.
        if (int(leaf) < numNodes)
        {
            setNodeBit(mask, nodeBase, leaf, sectionHasAnyMaskBit(mask, s));
        }
    }
    if (numNodes == 0)
    {
        return 0;
    }
    zvcdStaticTree::NodeView root;
    getRoot(root);
    return propagateNodeBits(mask, root);
}

const zvUint8* Base::Connectivity::getLocalRecord(zvUint32 section, zvUint32 primitive) const
{
    if (section >= zvUint32(m_headers.getSize()))
    {
        return ZV_NULL;
    }
    // The sum is done in 64 bits so that a large base offset can't wrap and pass the range check.
    const zvUint64 at = zvUint64(m_headers[int(section)].m_baseLocal) + LOCAL_RECORD_BYTES * zvUint64(primitive);
    if (at + LOCAL_RECORD_BYTES > zvUint64(m_localLinks.getSize()))
    {
        return ZV_NULL;
    }
    return m_localLinks.begin() + at;
}

bool Base::Connectivity::readGlobal(zvUint32 index, zvUint32& out) const
{
    if (index >= zvUint32(m_globalLinks.getSize()))
    {
        return false;
    }
    out = m_globalLinks[int(index)];
    return true;
}

int Base::Connectivity::getNumTriangles(zvUint32 key) const
{
    const ExpandedPrimitiveKey k(key);
    const zvUint8* rec = getLocalRecord(k.m_section, k.m_primitive);
    if (!rec)
    {
        return 0;
    }
    // Byte 3 doubles as the link of a quad's fourth edge, so a quad must not store 0xFF there.
    return rec[3] == TRIANGLE_MARK ? 1 : 2;
}

Base::Edge Base::Connectivity::getNeighbour(Edge e) const
{
    if (!e.isValid())
    {
        return Edge();
    }
    const zvUint32 key = e.getKey();
    const ExpandedPrimitiveKey k(key);
    const int i = e.getIndex();
    const int numTriangles = getNumTriangles(key);
    if (numTriangles == 0)
    {
        return Edge();
    }
    const bool isQuad = numTriangles == 2;
    // The two triangles of a quad meet at edge 2 of the first and edge 0 of the second. That
    // diagonal has no stored link and is resolved from the key alone.
    if (isQuad)
    {
        if (k.m_triangle == 0 && i == 2)
        {
            return Edge(key | 1, 0);
        }
        if (k.m_triangle == 1 && i == 0)
        {
            return Edge(key & ~zvUint32(1), 2);
        }
    }
    // Outer quad edges 0 to 3 are, in order, triangle 0 edges 0 and 1, then triangle 1 edges 1 and
    // 2.
    const int quadEdge = isQuad ? i + int(k.m_triangle) : i;
    if (quadEdge > 3)
    {
        return Edge();
    }
    const SectionHeader& h = m_headers[int(k.m_section)];
    const zvUint32 globalBase = h.m_baseGlobal >> 1;

    if (h.m_baseGlobal & 1)
    {
        zvUint32 w;
        if (!readGlobal(globalBase + 4 * k.m_primitive + zvUint32(quadEdge), w) || w == NO_LINK)
        {
            return Edge();
        }
        // Global words keep the edge index in the low two bits and Edge keeps it in the top two,
        // hence the rotation. Word 0x41D becomes 0x40000107: key 0x107, edge 1.
        return Edge((w >> 2) | (w << 30));
    }

    // Can't be null here, since getNumTriangles already found this record.
    const zvUint8* rec = getLocalRecord(k.m_section, k.m_primitive);
    const zvUint8 link = rec[quadEdge];
    zvUint32 neighbourKey;
    // With the high bit set, the low 7 bits index the section's global words, which here hold a
    // plain key. Otherwise the byte is a primitive of the same section, so a border edge has to go
    // through a global word equal to NO_LINK.
    if (link & 0x80)
    {
        if (!readGlobal(globalBase + (link & 0x7F), neighbourKey) || neighbourKey == NO_LINK)
        {
            return Edge();
        }
    }
    else
    {
        neighbourKey = makeKey(k.m_section, link, 0);
    }
    const int m = (rec[4] >> (2 * quadEdge)) & 3;
    const int neighbourTriangles = getNumTriangles(neighbourKey);
    if (neighbourTriangles == 1)
    {
        if (m > 2)
        {
            return Edge();
        }
        return Edge(neighbourKey, m);
    }
    if (neighbourTriangles == 2)
    {
        // Reverses the quadEdge mapping: m = 2 gives triangle 1 edge 1, and m = 3 gives triangle 1
        // edge 2.
        const zvUint32 t = zvUint32(m >> 1);
        return Edge((neighbourKey & ~zvUint32(1)) | t, int(t) + (m & 1));
    }
    return Edge();
}

int Base::Connectivity::getFootprint() const
{
    return int(sizeof(Connectivity)) + int(sizeof(SectionHeader)) * m_headers.getSize() + m_localLinks.getSize() +
           int(sizeof(zvUint32)) * m_globalLinks.getSize();
}

void Base::Connectivity::clear()
{
    m_headers.clearAndDeallocate();
    m_localLinks.clearAndDeallocate();
    m_globalLinks.clearAndDeallocate();
}

// Build records

zvcdStaticMeshTreeBase::BuildConfig::BuildConfig()
    : m_rebuildBestOf(0), m_shareDataRuns(1), m_checkQuadPlanarity(0), m_keepTriangleOrder(0),
      m_useVertexSharingFlags(0), m_maxBalanceDelta(0), m_vertexSharing(0), m_degenerateHandling(0), m_flags(0),
      m_weldVertices(1), m_weldTolerance(0.0f), m_convexRadius(0.0f), m_degenerateTolerance(0.0f),
      m_maxCompressionError(ZV_REAL_MAX)
{
}

zvcdStaticMeshTreeBase::BuildCustomInfos::BuildCustomInfos()
    : m_numVertices(0), m_type(0), m_key(0), m_maxCompressionError(ZV_REAL_MAX), m_compression(CM_LOCAL_4)
{
    m_aabb.setEmpty();
}

zvUint16 zvcdStaticMeshTreeBase::packRadiusTag(zvReal radius)
{
    // The factor is 1 + 1/256, half a step of a 7-bit mantissa at 1.0, and makes up for the low
    // bits cut off below. A radius of 1.0 becomes 0x3F808000 and packs to 0x3F80, which is exactly
    // 1.0 again; 1.005 packs to 0x3F81 instead of dropping to 0x3F80.
    const float scaled = radius * 1.00390625f;
    zvInt32 bits;
    std::memcpy(&bits, &scaled, sizeof(bits));
    return zvUint16(bits >> 16);
}

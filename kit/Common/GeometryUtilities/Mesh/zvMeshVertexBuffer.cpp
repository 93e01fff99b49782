/*
 * Copies and clears strided vertex data, and keeps the books of vertex formats: element sizes,
 * lookup, ordering and comparison. A format is a fixed array whose first getNumElements() entries
 * are in use, and usage plus sub-usage is the key by which elements and locked buffers are found.
 * The addElement overloads append without sorting, so makeCanonicalOrder has to run before formats
 * are compared with ==.
 */
#include <Common/GeometryUtilities/Mesh/zvMeshVertexBuffer.h>

#include <Common/Base/Algorithm/Sort/zvSort.h>
#include <Common/Base/Container/String/zvStringBuf.h>
#include <Common/Base/System/Error/zvError.h>

#include <cstring>

namespace
{
    // Bytes per component, indexed by component type, so entries here and in the text table must
    // stay in enum order. A type added to the enum but not here would still compile and get size
    // 0.
    constexpr int s_componentSizes[zvVertexFormat::TYPE_LAST] = {0, 1, 1, 2, 2, 4, 4, 1, 4, 2, 4, 16};
    constexpr const char* s_componentTypeTexts[zvVertexFormat::TYPE_LAST] = {
        "NONE",   "INT8",        "UINT8",  "INT16",   "UINT16",  "INT32",
        "UINT32", "UINT8_DWORD", "ARGB32", "FLOAT16", "FLOAT32", "VECTOR4"};
    constexpr const char* s_componentUsageTexts[zvVertexFormat::USAGE_LAST] = {"NONE",
                                                                               "POSITION",
                                                                               "NORMAL",
                                                                               "COLOR",
                                                                               "TANGENT",
                                                                               "BINORMAL",
                                                                               "BLEND_MATRIX_INDEX",
                                                                               "BLEND_WEIGHTS",
                                                                               "BLEND_WEIGHTS_LAST_IMPLIED",
                                                                               "TEX_COORD",
                                                                               "POINT_SIZE",
                                                                               "USER"};

    /// Moves one block of 4, 8, 12 or 16 bytes as 32-bit words.
    template <int WORDS> void copyWords(const char* src, int srcStride, char* dst, int dstStride, int count)
    {
        for (int i = 0; i < count; ++i, src += srcStride, dst += dstStride)
        {
            // Passing through a local array with memcpy allows addresses that are not 4-byte
            // aligned, and the constant size lets the compiler emit plain loads and stores.
            zvUint32 w[WORDS];
            std::memcpy(w, src, sizeof(w));
            std::memcpy(dst, w, sizeof(w));
        }
    }

    template <int WORDS> void zeroWords(char* dst, int dstStride, int count)
    {
        const zvUint32 w[WORDS] = {};
        for (int i = 0; i < count; ++i, dst += dstStride)
        {
            std::memcpy(dst, w, sizeof(w));
        }
    }
} // namespace

// Steps each side by its own stride and leaves destination bytes between the items untouched.
// Source and destination must not overlap, since memcpy does the moving.
void stridedCopy(const void* srcIn, int srcStride, void* dstIn, int dstStride, int size, int count)
{
    if (count <= 0 || size <= 0)
    {
        return;
    }
    const char* src = static_cast<const char*>(srcIn);
    char* dst = static_cast<char*>(dstIn);
    // Without gaps on either side one block copy is enough: size 12 and count 100 move 1200 bytes.
    // If either stride were larger, as in interleaved vertices, this would take the neighbouring
    // elements along. Widening to size_t first keeps the product from overflowing int.
    if (srcStride == size && dstStride == size)
    {
        std::memcpy(dst, src, size_t(size) * size_t(count));
        return;
    }
    switch (size)
    {
    case 4:
        copyWords<1>(src, srcStride, dst, dstStride, count);
        return;
    case 8:
        copyWords<2>(src, srcStride, dst, dstStride, count);
        return;
    case 12:
        copyWords<3>(src, srcStride, dst, dstStride, count);
        return;
    case 16:
        copyWords<4>(src, srcStride, dst, dstStride, count);
        return;
    default:
        for (int i = 0; i < count; ++i, src += srcStride, dst += dstStride)
        {
            std::memcpy(dst, src, size_t(size));
        }
    }
}

void stridedZero(void* dstIn, int dstStride, int size, int count)
{
    if (count <= 0 || size <= 0)
    {
        return;
    }
    char* dst = static_cast<char*>(dstIn);
    // A single memset is valid only for a packed view; with a larger stride it would wipe other
    // elements of the same vertices.
    if (dstStride == size)
    {
        std::memset(dst, 0, size_t(size) * size_t(count));
        return;
    }
    switch (size)
    {
    case 4:
        zeroWords<1>(dst, dstStride, count);
        return;
    case 8:
        zeroWords<2>(dst, dstStride, count);
        return;
    case 12:
        zeroWords<3>(dst, dstStride, count);
        return;
    case 16:
        zeroWords<4>(dst, dstStride, count);
        return;
    default:
        for (int i = 0; i < count; ++i, dst += dstStride)
        {
            std::memset(dst, 0, size_t(size));
        }
    }
}

// Arguments are narrowed to 8 bits, so each has to lie in 0 to 255 to be stored unchanged.
void zvVertexFormat::Element::set(ComponentUsage usage, ComponentType dataType, int numValues, int subUsage, int flags)
{
    m_dataType = zvUint8(dataType);
    m_numValues = zvUint8(numValues);
    m_usage = zvUint8(usage);
    m_subUsage = zvUint8(subUsage);
    m_flags = zvUint8(flags);
    m_pad[0] = m_pad[1] = m_pad[2] = 0;
}

bool zvVertexFormat::Element::operator==(const Element& rhs) const
{
    // Flags take part, so elements that differ only in sharing are unequal; the pad bytes do not.
    return m_dataType == rhs.m_dataType && m_numValues == rhs.m_numValues && m_usage == rhs.m_usage &&
           m_subUsage == rhs.m_subUsage && m_flags == rhs.m_flags;
}

int zvVertexFormat::Element::calculateSize() const
{
    // The packed colour is 4 bytes whatever its value count says. Other types multiply: three
    // FLOAT32 values give 4 * 3 = 12.
    if (m_dataType == TYPE_ARGB32)
    {
        return 4;
    }
    return getComponentSize(m_dataType) * int(m_numValues);
}

void zvVertexFormat::Element::getText(zvStringBuf& buf) const
{
    buf.printf("%s(%i) %s(%i)", getComponentUsageText(m_usage), int(m_subUsage), getComponentTypeText(m_dataType),
               int(m_numValues));
}

int zvVertexFormat::getComponentSize(int dataType)
{
    return (dataType >= 0 && dataType < TYPE_LAST) ? s_componentSizes[dataType] : 0;
}

const char* zvVertexFormat::getComponentTypeText(int dataType)
{
    return (dataType >= 0 && dataType < TYPE_LAST) ? s_componentTypeTexts[dataType] : "UNKNOWN";
}

const char* zvVertexFormat::getComponentUsageText(int usage)
{
    return (usage >= 0 && usage < USAGE_LAST) ? s_componentUsageTexts[usage] : "UNKNOWN";
}

zvVertexFormat::zvVertexFormat(const zvVertexFormat& rhs)
{
    *this = rhs;
}

zvVertexFormat& zvVertexFormat::operator=(const zvVertexFormat& rhs)
{
    if (this != &rhs)
    {
        // Clamping the count keeps memcpy inside both arrays. Entries past n keep their old bytes,
        // which lie outside the range the lookups and comparisons walk.
        const int n = zvClamp(int(rhs.m_numElements), 0, MAX_ELEMENTS);
        std::memcpy(m_elements, rhs.m_elements, sizeof(Element) * size_t(n));
        m_numElements = n;
    }
    return *this;
}

void zvVertexFormat::addElement(ComponentUsage usage, ComponentType dataType, int numValues, int flags)
{
    const int n = getNumElements();
    if (n >= MAX_ELEMENTS)
    {
        ZV_ASSERT(0x7BBA5469, false, "All element entries are used");
        return;
    }
    // The sub-usage is chosen here, so a second TEX_COORD added after sub-usage 0 becomes 1 and
    // cannot collide.
    m_elements[n].set(usage, dataType, numValues, calculateNextSubUsage(usage), flags);
    m_numElements = n + 1;
}

void zvVertexFormat::addElement(const Element& element)
{
    const int n = getNumElements();
    if (n >= MAX_ELEMENTS)
    {
        ZV_ASSERT(0x7BBA5468, false, "All element entries are used");
        return;
    }
    // This overload keeps the caller's sub-usage, so a pair already present is refused;
    // findElementIndex would only ever reach the first of two. The format stays unchanged and no
    // result tells the caller.
    if (findElementIndex(ComponentUsage(element.m_usage), element.m_subUsage) >= 0)
    {
        ZV_ASSERT(0x424324, false, "Element with same usage/subUsage already in format");
        return;
    }
    m_elements[n] = element;
    m_numElements = n + 1;
}

int zvVertexFormat::calculateNextSubUsage(ComponentUsage usage) const
{
    int next = 0;
    for (int i = 0; i < getNumElements(); ++i)
    {
        if (m_elements[i].m_usage == usage)
        {
            // One past the highest in use, not the number of matches: sub-usages 0 and 2 give 3,
            // leaving the gap at 1.
            next = zvMax2(next, int(m_elements[i].m_subUsage) + 1);
        }
    }
    return next;
}

int zvVertexFormat::findElementIndex(ComponentUsage usage, int subUsage) const
{
    for (int i = 0; i < getNumElements(); ++i)
    {
        if (m_elements[i].m_usage == usage && m_elements[i].m_subUsage == subUsage)
        {
            return i;
        }
    }
    return -1;
}

bool zvVertexFormat::isCanonicalOrder() const
{
    for (int i = 1; i < getNumElements(); ++i)
    {
        // Neighbours of which neither precedes the other also fail, so the order has to be strict.
        // Formats with no or one element pass.
        if (!m_elements[i - 1].precedes(m_elements[i]))
        {
            return false;
        }
    }
    return true;
}

void zvVertexFormat::makeCanonicalOrder()
{
    if (isCanonicalOrder())
    {
        return;
    }
    zvAlgorithm::sort(m_elements, getNumElements(), [](const Element& a, const Element& b) { return a.precedes(b); });
    ZV_ASSERT(0x277ABD2B, isCanonicalOrder(), "isCanonicalOrder()");
}

zvVertexFormat::SharingType zvVertexFormat::getSharingType() const
{
    int notShared = 0;
    for (int i = 0; i < getNumElements(); ++i)
    {
        notShared += (m_elements[i].m_flags & FLAG_NOT_SHARED) != 0 ? 1 : 0;
    }
    // Tested first, so an empty format counts as all shared. One flagged element out of three
    // gives a mixture.
    if (notShared == 0)
    {
        return SHARING_ALL_SHARED;
    }
    return notShared == getNumElements() ? SHARING_ALL_NOT_SHARED : SHARING_MIXTURE;
}

bool zvVertexFormat::operator==(const zvVertexFormat& rhs) const
{
    // Elements are compared position by position, so the same elements in a different order would
    // come out unequal.
    ZV_ASSERT(0x277ABD2C, isCanonicalOrder() && rhs.isCanonicalOrder(), "isCanonicalOrder() && rhs.isCanonicalOrder()");
    if (getNumElements() != rhs.getNumElements())
    {
        return false;
    }
    for (int i = 0; i < getNumElements(); ++i)
    {
        if (m_elements[i] != rhs.m_elements[i])
        {
            return false;
        }
    }
    return true;
}

// Returns the first match, or -1, which callers must rule out before indexing m_buffers.
int zvMeshVertexBuffer::LockedVertices::findBufferIndex(zvVertexFormat::ComponentUsage usage, int subUsage) const
{
    for (int i = 0; i < m_numBuffers; ++i)
    {
        if (m_buffers[i].m_element.m_usage == usage && m_buffers[i].m_element.m_subUsage == subUsage)
        {
            return i;
        }
    }
    return -1;
}

/*
 * Builds a mesh shape by packing the indices of its sections into two shared arrays and giving
 * each section an offset into the array of its index type. The constructor totals the indices in a
 * first pass and copies them in a second. Loaded shapes skip that work, so isValid checks their
 * ranges and getNumSections reports zero when the check fails, which makes every lock and unlock
 * refuse. A lock fills a record with pointers into the shape; an unlock uses the record's section
 * index and takes back only the material.
 */
#include <Common/GeometryUtilities/Mesh/Memory/zvMemoryMeshShape.h>

#include <Common/GeometryUtilities/Mesh/Utils/PrimitiveUtil/zvMeshPrimitiveUtil.h>
#include <Common/GeometryUtilities/Mesh/zvMeshMaterial.h>
#include <Common/Base/System/Error/zvError.h>

#include <cstring>

namespace
{
    typedef zvMeshSection S;

    /// Indices of a primitive count without reporting; -1 for a type no section can have.
    zvInt64 indexCountOf(int primitiveType, int numPrimitives)
    {
        // Widened before multiplying so that a large count cannot wrap: 1,000,000,000 listed
        // triangles give 3,000,000,000 indices, more than a 32-bit int holds.
        const zvInt64 n = numPrimitives;
        switch (primitiveType)
        {
        case S::PRIMITIVE_TYPE_UNKNOWN:
            return 0;
        case S::PRIMITIVE_TYPE_POINT_LIST:
            return n;
        case S::PRIMITIVE_TYPE_LINE_LIST:
            return 2 * n;
        case S::PRIMITIVE_TYPE_TRIANGLE_LIST:
            return 3 * n;
        case S::PRIMITIVE_TYPE_TRIANGLE_STRIP:
            // Each triangle after the first adds one index, so 5 triangles need 7. A count of 0
            // still gives 2.
            return n + 2;
        default:
            return -1;
        }
    }

    template <typename T> void appendIndices(zvArray<T>& indices, const void* src, int count)
    {
        T* dst = indices.expandBy(count);
        if (dst == ZV_NULL)
        {
            return;
        }
        if (src != ZV_NULL)
        {
            std::memcpy(dst, src, sizeof(T) * size_t(count));
        }
        else
        {
            // A section without source indices still gets its full range, zeroed, so its offset
            // and count stay inside the array and pass isValid.
            std::memset(dst, 0, sizeof(T) * size_t(count));
        }
    }

    // A section may lack a vertex buffer or a material, so null is accepted here and in removeRef.
    template <typename T> void addRef(T* object)
    {
        if (object != ZV_NULL)
        {
            object->addReference();
        }
    }
    template <typename T> void removeRef(T* object)
    {
        if (object != ZV_NULL)
        {
            object->removeReference();
        }
    }
} // namespace

void zvMemoryMeshShape_finishCtor(void* object, int finishFlag)
{
    zvFinishObject<zvMemoryMeshShape>(object, finishFlag, &zvMemoryMeshShape::finishLoaded);
}

void zvMemoryMeshShape_cleanup(void* object)
{
    zvCleanupInPlace<zvMemoryMeshShape>(object);
}

const void* zvMemoryMeshShape_getVtable()
{
    return zvVtableOf<zvMemoryMeshShape>();
}

// The index offset is copied unchanged, so a copy makes sense only together with the index arrays
// of the same shape.
zvMemoryMeshShape::Section::Section(const Section& other)
    : m_vertexBuffer(other.m_vertexBuffer), m_material(other.m_material), m_boneMatrixMap(other.m_boneMatrixMap),
      m_primitiveType(other.m_primitiveType), m_numPrimitives(other.m_numPrimitives), m_indexType(other.m_indexType),
      m_vertexStartIndex(other.m_vertexStartIndex), m_transformIndex(other.m_transformIndex),
      m_indexBufferOffset(other.m_indexBufferOffset)
{
    addRef(m_vertexBuffer);
    addRef(m_material);
}

zvMemoryMeshShape::Section::~Section()
{
    removeRef(m_material);
    removeRef(m_vertexBuffer);
}

// Vertex buffers and materials are shared by reference, while indices are copied, so the caller's
// index memory is no longer needed once this returns.
zvMemoryMeshShape::zvMemoryMeshShape(const zvMeshSectionCinfo* sections, int numSections)
{
    // A negative count is treated as an empty shape, and sections is then never read.
    numSections = numSections > 0 ? numSections : 0;
    int total16 = 0;
    int total32 = 0;
    for (int i = 0; i < numSections; ++i)
    {
        const zvMeshSectionCinfo& c = sections[i];
        const int count = zvMeshPrimitiveUtil::calculateNumIndices(c.m_primitiveType, c.m_numPrimitives);
        switch (c.m_indexType)
        {
        case S::INDEX_TYPE_NONE:
            break;
        case S::INDEX_TYPE_UINT16:
            // A count that is not positive adds nothing, so one bad section cannot reduce the room
            // reserved for the others.
            total16 += count > 0 ? count : 0;
            break;
        case S::INDEX_TYPE_UINT32:
            total32 += count > 0 ? count : 0;
            break;
        default:
            ZV_ASSERT(0x1312312, false, "Unknown type");
            break;
        }
    }
    // Reserving the totals up front spares the appends below from growing the arrays section by
    // section.
    m_indices16.reserveExactly(total16);
    m_indices32.reserveExactly(total32);
    m_sections.reserveExactly(numSections);
    for (int i = 0; i < numSections; ++i)
    {
        const zvMeshSectionCinfo& c = sections[i];
        Section* slot = m_sections.expandBy(1);
        if (slot == ZV_NULL)
        {
            // Without a slot the loop stops: the shape keeps the sections built so far and drops
            // the rest.
            break;
        }
        // Constructing in place gives the slot its defaults, null pointers included, before the
        // fields are filled in.
        Section& s = *::new (static_cast<void*>(slot)) Section();
        s.m_vertexBuffer = c.m_vertexBuffer;
        addRef(s.m_vertexBuffer);
        s.m_material = c.m_material;
        addRef(s.m_material);
        s.m_boneMatrixMap = c.m_boneMatrixMap;
        s.m_primitiveType = c.m_primitiveType;
        s.m_numPrimitives = c.m_numPrimitives;
        s.m_indexType = c.m_indexType;
        s.m_vertexStartIndex = c.m_vertexStartIndex;
        s.m_transformIndex = c.m_transformIndex;
        const zvInt64 count = indexCountOf(c.m_primitiveType, c.m_numPrimitives);
        const int n = count > 0 ? int(count) : 0;
        if (c.m_indexType == S::INDEX_TYPE_UINT16)
        {
            // The size before appending is the section's first index: after one 16-bit section of
            // 10 listed triangles, the next 16-bit section starts at 30.
            s.m_indexBufferOffset = m_indices16.getSize();
            appendIndices(m_indices16, c.m_indices, n);
        }
        else if (c.m_indexType == S::INDEX_TYPE_UINT32)
        {
            s.m_indexBufferOffset = m_indices32.getSize();
            appendIndices(m_indices32, c.m_indices, n);
        }
    }
}

zvMemoryMeshShape::~zvMemoryMeshShape()
{
    m_name = static_cast<const char*>(ZV_NULL);
    m_indices32.clearAndDeallocate();
    m_indices16.clearAndDeallocate();
    m_sections.clearAndDeallocate();
}

bool zvMemoryMeshShape::isValid() const
{
    for (const Section& s : m_sections)
    {
        const zvInt64 count = indexCountOf(s.m_primitiveType, s.m_numPrimitives);
        // Counts past 32 bits would overflow every user of the section's index count.
        if (count < 0 || count > ZV_INT32_MAX || s.m_numPrimitives < 0)
        {
            return false;
        }
        // In 64 bits the sum of offset and count cannot wrap and slip past the comparisons below.
        const zvInt64 offset = s.m_indexBufferOffset;
        // The end is exclusive: offset 30 with 12 indices needs an array of at least 42. Sections
        // with INDEX_TYPE_NONE skip both range checks because their offset is never used.
        if (s.m_indexType == S::INDEX_TYPE_UINT16 && (offset < 0 || offset + count > m_indices16.getSize()))
        {
            return false;
        }
        if (s.m_indexType == S::INDEX_TYPE_UINT32 && (offset < 0 || offset + count > m_indices32.getSize()))
        {
            return false;
        }
    }
    return true;
}

void zvMemoryMeshShape::finishLoaded(zvMemoryMeshShape& shape, int finishFlag)
{
    // Nothing in the shape is changed here. getNumSections repeats the check itself, which is what
    // keeps a bad shape hidden afterwards.
    if (finishFlag != 0 && !shape.isValid())
    {
        ZV_WARN(0xD8279A0E, "Loaded zvMemoryMeshShape indexes outside its index arrays; it shows no sections");
    }
}

int zvMemoryMeshShape::getNumSections() const
{
    // The check is repeated on each call and not cached, so the cost grows with the number of
    // sections. Locking 100 sections in turn makes about 10,000 section checks.
    return isValid() ? m_sections.getSize() : 0;
}

void zvMemoryMeshShape::lockSection(int sectionIndex, int accessFlags, zvMeshSection& sectionOut) const
{
    const bool inRange = sectionIndex >= 0 && sectionIndex < getNumSections();
    ZV_ASSERT(0x394E9C6D, inRange, "i >= 0 && i < m_size");
    if (!inRange)
    {
        // The record stays as the caller passed it, and no return value tells of the refusal.
        return;
    }
    const Section& s = m_sections[sectionIndex];
    sectionOut.m_primitiveType = s.m_primitiveType;
    sectionOut.m_numPrimitives = s.m_numPrimitives;
    sectionOut.m_numIndices = zvMeshPrimitiveUtil::calculateNumIndices(s.m_primitiveType, s.m_numPrimitives);
    sectionOut.m_vertexStartIndex = s.m_vertexStartIndex;
    sectionOut.m_transformIndex = s.m_transformIndex;
    sectionOut.m_indexType = s.m_indexType;
    // Pointers in the record are lent without adding references, so they are good only while the
    // shape keeps them.
    sectionOut.m_material = s.m_material;
    sectionOut.m_boneMatrixMap = &s.m_boneMatrixMap;
    sectionOut.m_vertexBuffer = (accessFlags & ACCESS_VERTEX_BUFFER) != 0 ? s.m_vertexBuffer : ZV_NULL;
    sectionOut.m_indices = ZV_NULL;
    if ((accessFlags & ACCESS_INDICES) != 0)
    {
        if (s.m_indexType == S::INDEX_TYPE_UINT16)
        {
            // The offset counts indices, not bytes: offset 30 lies 60 bytes into the 16-bit array.
            sectionOut.m_indices = m_indices16.begin() + s.m_indexBufferOffset;
        }
        else if (s.m_indexType == S::INDEX_TYPE_UINT32)
        {
            sectionOut.m_indices = m_indices32.begin() + s.m_indexBufferOffset;
        }
    }
    // unlockSection finds the section again by this index, so the caller must leave it unchanged.
    sectionOut.m_sectionIndex = sectionIndex;
}

void zvMemoryMeshShape::unlockSection(const zvMeshSection& section)
{
    const int i = section.m_sectionIndex;
    const bool inRange = i >= 0 && i < getNumSections();
    ZV_ASSERT(0x394E9C6E, inRange, "i >= 0 && i < m_size");
    if (!inRange)
    {
        return;
    }
    Section& s = m_sections[i];
    if (section.m_material != s.m_material)
    {
        // The new material gains its reference before the old one loses its own, in case the old
        // one was keeping the new one alive. A null material in the record clears the section's
        // material.
        addRef(section.m_material);
        removeRef(s.m_material);
        s.m_material = section.m_material;
    }
}

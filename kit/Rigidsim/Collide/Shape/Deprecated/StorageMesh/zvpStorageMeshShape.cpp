/*
 * Gives a mesh shape its own packed copies of caller buffers, so that its subparts point into
 * memory the shape holds. addSubpart is the one way in: it copies a subpart into a SubpartStorage,
 * builds a second Subpart record aimed at the copy and hands that to the base class. m_subparts[i]
 * and m_storage[i] therefore belong together by index. A shape loaded in place must go through
 * finishLoadedData before any query, because that re-aims the records at their storage and then
 * checks them against the array sizes.
 */
#include <Rigidsim/Collide/Shape/Deprecated/StorageMesh/zvpStorageMeshShape.h>

#include <Rigidsim/Collide/Shape/Convex/Triangle/zvpTriangleShape.h>
#include <Common/Base/System/Error/zvError.h>

#include <cstring>

namespace
{
    // Goes through memcpy, so a caller's striding may leave the value at an address not aligned
    // for T.
    template <typename T> ZV_FORCE_INLINE T readAt(const void* base, zvInt64 byteOffset)
    {
        T v;
        std::memcpy(&v, static_cast<const char*>(base) + byteOffset, sizeof(T));
        return v;
    }

    // An empty array answers null, which for material indices is how a subpart says it has no
    // materials.
    template <typename T> ZV_FORCE_INLINE const T* startOf(const zvArray<T>& a)
    {
        return a.isEmpty() ? ZV_NULL : a.begin();
    }

    /// Index elements stored for n triangles at a striding of k elements.
    ZV_FORCE_INLINE zvInt64 elementsForTriangles(int k, int n)
    {
        // Equals (n - 1) * k + 3, since the last triangle still needs three elements. Four
        // triangles take 6 elements at k = 1, 9 at k = 2 and 12 at k = 3.
        return k == 1 ? zvInt64(n) + 2 : k == 2 ? 2 * zvInt64(n) + 1 : 3 * zvInt64(n);
    }

    // Keeps the sharing of corners between neighbouring triangles but drops padding. With 16-bit
    // indices a striding of 2 bytes gives k = 1, a strip in which each further triangle adds one
    // index; a striding of 8 gives k = 3, and the 2 spare bytes per triangle are not stored. For k
    // below 3 the loop writes shared elements more than once.
    template <typename T> void copyIndices(const zvpMeshShape::Subpart& src, zvArray<T>& target, int& newStrideElements)
    {
        const int e = int(sizeof(T));
        const int s = src.m_indexStriding;
        int k = s < 3 * e ? s / e : 3;
        // A striding below one element would store every triangle at one place.
        if (k == 0)
            k = 3;
        newStrideElements = k;
        const int n = src.m_numTriangles;
        target.setSize(int(elementsForTriangles(k, n)));
        for (int i = 0; i < n; ++i)
        {
            for (int c = 0; c < 3; ++c)
                target[i * k + c] = readAt<T>(src.m_indexBase, zvInt64(i) * s + c * e);
        }
    }

    template <typename T>
    void copyMaterialIndices(const zvpMeshShape::Subpart& src, zvArray<T>& target, zvInt32& newStriding)
    {
        // Striding 0 means one index serves every triangle, so a single element is stored and the
        // striding stays 0. Otherwise the result is one tightly packed element per triangle.
        if (src.m_materialIndexStriding != 0)
        {
            target.setSize(src.m_numTriangles);
            for (int i = 0; i < src.m_numTriangles; ++i)
                target[i] = readAt<T>(src.m_materialIndexBase, zvInt64(i) * src.m_materialIndexStriding);
            newStriding = zvInt32(sizeof(T));
        }
        else
        {
            target.setSize(1);
            target[0] = readAt<T>(src.m_materialIndexBase, 0);
            newStriding = 0;
        }
    }
} // namespace

zvpStorageMeshShape::zvpStorageMeshShape(zvReal radius, int numBitsForSubpartIndex)
    : zvpMeshShape(radius, numBitsForSubpartIndex)
{
}

// Takes the source's key bit count, so both shapes compose the same keys. The addSubpart call
// inside a constructor resolves to this class's version, which is the copying one. A subpart it
// refuses would shift the later ones down by one index, and so change their keys.
zvpStorageMeshShape::zvpStorageMeshShape(const zvpMeshShape& source)
    : zvpMeshShape(source.m_radius, source.m_numBitsForSubpartIndex)
{
    m_scaling = source.m_scaling;
    m_userData = source.m_userData;
    m_disableWelding = source.m_disableWelding;
    for (int i = 0; i < source.getNumSubparts(); ++i)
        addSubpart(source.getSubpartAt(i));
    m_weldingInfo = source.m_weldingInfo;
    m_weldingType = source.m_weldingType;

    // Walks both shapes in step and compares keys and corner positions exactly. Each shape has its
    // own buffer because both children are in use at the same time. The walk ends at the first
    // differing key, as later pairs would no longer correspond.
    zvpShapeBufferStorage bufOrig, bufThis;
    zvpShapeKey kthis = getFirstKey();
    for (zvpShapeKey korig = source.getFirstKey(); korig != ZV_INVALID_SHAPE_KEY;
         korig = source.getNextKey(korig), kthis = getNextKey(kthis))
    {
        ZV_ASSERT(0x5B1C7A01, korig == kthis, "korig == kthis");
        if (korig != kthis)
            break;
        const zvpShape* co = source.getChildShape(korig, bufOrig);
        const zvpShape* ct = getChildShape(kthis, bufThis);
        if (!co || !ct || co->getType() != zvcdShapeType::TRIANGLE || ct->getType() != zvcdShapeType::TRIANGLE)
            continue;
        const zvpTriangleShape* torig = static_cast<const zvpTriangleShape*>(co);
        const zvpTriangleShape* tthis = static_cast<const zvpTriangleShape*>(ct);
        for (int j = 0; j < 3; ++j)
        {
            ZV_ASSERT(0x5B1C7A02, torig->getVertex(j).allExactlyEqual<3>(tthis->getVertex(j)),
                      "torig->getVertex(j).allExactlyEqual<3>( tthis->getVertex(j) )");
        }
    }
}

zvpStorageMeshShape::~zvpStorageMeshShape()
{
    releaseStorage();
}

void zvpStorageMeshShape::releaseStorage()
{
    // Drops the reference addSubpart kept for each subpart. The pointers in m_subparts may dangle
    // afterwards, so no query may follow.
    for (SubpartStorage* s : m_storage)
    {
        if (s)
            s->removeReference();
    }
    m_storage.clearAndDeallocate();
}

void zvpStorageMeshShape::addSubpart(const Subpart& src)
{
    // Must come before the copying, which trusts the counts, stridings and base pointers of the
    // record.
    if (!validateSubpart(src))
        return;

    SubpartStorage* storage = new SubpartStorage;
    Subpart part;

    storage->m_vertices.setSize(3 * src.m_numVertices);
    for (int v = 0; v < src.m_numVertices; ++v)
    {
        for (int c = 0; c < 3; ++c)
            storage->m_vertices[3 * v + c] =
                readAt<zvFloat32>(src.m_vertexBase, zvInt64(v) * src.m_vertexStriding + c * 4);
    }
    // The address is taken only after the array has its final size, because resizing can move the
    // elements.
    part.m_vertexBase = startOf(storage->m_vertices);
    part.m_vertexStriding = 12;
    part.m_numVertices = src.m_numVertices;

    int strideElements;
    if (src.m_stridingType == INDICES_INT16)
    {
        copyIndices(src, storage->m_indices16, strideElements);
        part.m_indexBase = startOf(storage->m_indices16);
        part.m_indexStriding = strideElements * 2;
    }
    else
    {
        copyIndices(src, storage->m_indices32, strideElements);
        part.m_indexBase = startOf(storage->m_indices32);
        part.m_indexStriding = strideElements * 4;
    }
    part.m_stridingType = src.m_stridingType;
    part.m_numTriangles = src.m_numTriangles;
    part.m_flipAlternateTriangles = src.m_flipAlternateTriangles;
    part.m_materialIndexStridingType = src.m_materialIndexStridingType;

    if (src.m_materialIndexBase)
    {
        ZV_ASSERT(0x5B1C7A03, src.m_materialBase != ZV_NULL, "Materials not defined for a zvpMeshShape::SubPart.");
        // Indices without records would name materials that cannot be read.
        if (src.m_materialBase)
        {
            if (src.m_materialIndexStridingType == MATERIAL_INDICES_INT8)
            {
                copyMaterialIndices(src, storage->m_materialIndices, part.m_materialIndexStriding);
                part.m_materialIndexBase = startOf(storage->m_materialIndices);
            }
            else
            {
                if (src.m_materialIndexStridingType != MATERIAL_INDICES_INT16)
                    ZV_ASSERT(0x5B1C7A04, false, "zvpMeshShape::m_materialIndexType not properly specified.");
                copyMaterialIndices(src, storage->m_materialIndices16, part.m_materialIndexStriding);
                part.m_materialIndexBase = startOf(storage->m_materialIndices16);
            }

            // Only the first 4 bytes of each record are kept. Three records 16 bytes apart are
            // read at offsets 0, 16 and 32 and stored at 0, 4 and 8. Striding 0 means one record
            // shared by all indices, so one word is stored whatever m_numMaterials says.
            if (src.m_materialStriding != 0)
            {
                const int n = zvMax2(src.m_numMaterials, 0);
                storage->m_materials.setSize(n);
                for (int m = 0; m < n; ++m)
                    storage->m_materials[m] = readAt<zvUint32>(src.m_materialBase, zvInt64(m) * src.m_materialStriding);
                part.m_materialStriding = 4;
                part.m_numMaterials = src.m_numMaterials;
            }
            else
            {
                storage->m_materials.setSize(1);
                storage->m_materials[0] = readAt<zvUint32>(src.m_materialBase, 0);
                part.m_materialStriding = 0;
                part.m_numMaterials = 1;
            }
            part.m_materialBase = reinterpret_cast<const zvpMeshMaterial*>(startOf(storage->m_materials));
        }
    }
    part.m_triangleOffset = src.m_triangleOffset;

    if (src.m_materialStriding != 0 && src.m_materialStriding != 4)
        ZV_ASSERT(0x5B1C7A05, false, "Only the m_filterInfo member is copied from the mesh material.");

    // The base version returns nothing, so a refusal shows only as an unchanged subpart count. The
    // storage is then released; pushing it anyway would break the index pairing of m_storage and
    // m_subparts.
    const int before = m_subparts.getSize();
    zvpMeshShape::addSubpart(part);
    if (m_subparts.getSize() == before)
    {
        storage->removeReference();
        return;
    }
    m_storage.pushBack(storage);
}

// Compares the record with the sizes of the arrays it will be read from. Products are formed in 64
// bits, so that a large loaded count cannot overflow and pass.
bool zvpStorageMeshShape::validateLoadedSubpart(int i) const
{
    if (i >= m_storage.getSize() || !m_storage[i])
        return false;
    const Subpart& part = m_subparts[i];
    const SubpartStorage& s = *m_storage[i];
    if (part.m_numVertices <= 0 || zvInt64(part.m_numVertices) * 3 > s.m_vertices.getSize() ||
        part.m_vertexStriding != 12 || part.m_numTriangles <= 0)
        return false;
    const bool is16 = part.m_stridingType == INDICES_INT16;
    if (!is16 && part.m_stridingType != INDICES_INT32)
        return false;
    const int e = is16 ? 2 : 4;
    if (part.m_indexStriding <= 0 || part.m_indexStriding % e != 0)
        return false;
    const int k = part.m_indexStriding / e;
    if (k > 3 || part.m_flipAlternateTriangles < 0 || part.m_flipAlternateTriangles > 1)
        return false;
    const zvInt64 stored = is16 ? s.m_indices16.getSize() : s.m_indices32.getSize();
    // The last triangle starts at element (m_numTriangles - 1) * k and reads three. Four triangles
    // at k = 1 need 6 stored elements.
    if (zvInt64(part.m_numTriangles - 1) * k + 3 > stored)
        return false;
    for (zvInt64 j = 0; j < zvInt64(part.m_numTriangles - 1) * k + 3; ++j)
    {
        const zvUint32 idx = is16 ? zvUint32(s.m_indices16[int(j)]) : s.m_indices32[int(j)];
        if (idx >= zvUint32(part.m_numVertices))
            return false;
    }
    if (part.m_materialIndexBase)
    {
        const zvInt64 indices = part.m_materialIndexStridingType == MATERIAL_INDICES_INT8
                                    ? s.m_materialIndices.getSize()
                                    : s.m_materialIndices16.getSize();
        const int width = part.m_materialIndexStridingType == MATERIAL_INDICES_INT8 ? 1 : 2;
        // A shared index or record needs one element, otherwise one per triangle or per material.
        // The index values are not compared with m_numMaterials here; getMeshMaterial answers null
        // for one past it.
        const zvInt64 needed = part.m_materialIndexStriding == 0 ? 1 : part.m_numTriangles;
        if (indices < needed || (part.m_materialIndexStriding != 0 && part.m_materialIndexStriding != width))
            return false;
        const zvInt64 records = part.m_materialStriding == 0 ? 1 : part.m_numMaterials;
        if (part.m_materialStriding != 0 && part.m_materialStriding != 4)
            return false;
        if (records > s.m_materials.getSize())
            return false;
    }
    return true;
}

bool zvpStorageMeshShape::finishLoadedData()
{
    // Has to run first: it fixes up the material index types, by which the loop below picks the
    // 8-bit or the 16-bit array.
    zvpMeshShape::finishLoadedData();
    for (int i = 0; i < m_subparts.getSize() && i < m_storage.getSize(); ++i)
    {
        Subpart& part = m_subparts[i];
        SubpartStorage* s = m_storage[i];
        if (!s)
            continue;
        part.m_vertexBase = startOf(s->m_vertices);
        part.m_indexBase = part.m_stridingType == INDICES_INT16 ? static_cast<const void*>(startOf(s->m_indices16))
                                                                : static_cast<const void*>(startOf(s->m_indices32));
        part.m_materialIndexBase = part.m_materialIndexStridingType == MATERIAL_INDICES_INT8
                                       ? static_cast<const void*>(startOf(s->m_materialIndices))
                                       : static_cast<const void*>(startOf(s->m_materialIndices16));
        part.m_materialBase = reinterpret_cast<const zvpMeshMaterial*>(startOf(s->m_materials));
    }

    // The key bit check stands first so that it runs for every loaded shape, as it also clamps the
    // bit count. The size comparison comes before the per-subpart checks because those pair the
    // two arrays by index.
    bool ok = checkLoadedKeyBits() && m_subparts.getSize() == m_storage.getSize();
    for (int i = 0; ok && i < m_subparts.getSize(); ++i)
        ok = validateLoadedSubpart(i);
    if (ok && !m_weldingInfo.isEmpty())
    {
        for (int i = 0; ok && i < m_subparts.getSize(); ++i)
        {
            const Subpart& part = m_subparts[i];
            // The subpart's words must lie wholly inside the table: offset 10 with 6 triangles
            // needs at least 16 words. An empty table is accepted, meaning no welding was built.
            ok = part.m_triangleOffset >= 0 &&
                 zvInt64(part.m_triangleOffset) + part.m_numTriangles <= m_weldingInfo.getSize();
        }
    }
    if (!ok)
    {
        ZV_ASSERT(0x5B1C7A06, false, "A loaded zvpStorageMeshShape does not match its storage; the shape is emptied.");
        // m_storage keeps its entries; the destructor releases them.
        m_subparts.clearAndDeallocate();
        m_weldingInfo.clearAndDeallocate();
        return false;
    }
    return true;
}

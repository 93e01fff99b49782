/*
 * Presents application-owned vertex and index buffers as a collection of triangle shapes. A shape
 * key combines a subpart index with a triangle index, and children are built on request in the
 * caller's buffer, so the shape itself stores only subpart descriptions and welding words.
 * Subparts are checked when added or after loading, which is why later lookups can be brief. Add
 * all subparts first, then call initWeldingInfo, which gives each subpart its range in the shared
 * welding array, and only then setWeldingInfo. The buffers must outlive the shape.
 */
#include <Rigidsim/Collide/Shape/Deprecated/Mesh/zvpMeshShape.h>

#include <Rigidsim/Collide/Shape/Compound/Collection/ExtendedMeshShape/zvpExtendedMeshShape.h>
#include <Rigidsim/Collide/Shape/Compound/Collection/ExtendedMeshShape/zvpTriangleDegeneracy.h>
#include <Rigidsim/Collide/Shape/Convex/Triangle/zvpTriangleShape.h>
#include <Common/Base/Math/Aabb/zvAabb.h>
#include <Common/Base/Math/Matrix/zvTransformf.h>
#include <Common/Base/System/Error/zvError.h>
#include <Rigidsim/Collide/Agent/Util/zvpWarnOnce.h>

#include <cstring>
#include <new>

static_assert(sizeof(zvpTriangleShape) <= sizeof(zvpShapeBufferStorage), "a triangle child must fit the buffer");

namespace
{
    const zvUint32 MESH_DEPRECATED_ID = 0x1791C2C5;

    // Material index and material record of every subpart added without
    // material indices: index 0, filter word 0.
    alignas(16) const zvUint32 s_zeroMaterialBlock[4] = {0, 0, 0, 0};

    // Copying the bytes lets an index lie at any address, since the index striding need not be a
    // multiple of the index size. 16-bit values are widened without sign, so 0xFFFF reads as
    // 65535.
    ZV_FORCE_INLINE zvUint32 readIndex(const char* p, bool is16)
    {
        if (is16)
        {
            zvUint16 v;
            std::memcpy(&v, p, sizeof(v));
            return v;
        }
        zvUint32 v;
        std::memcpy(&v, p, sizeof(v));
        return v;
    }

    const zvpMeshShape::Subpart& defaultSubpart()
    {
        static const zvpMeshShape::Subpart s_default;
        return s_default;
    }
} // namespace

// The null pointers, the -1 values and INDICES_INVALID are all rejected by validateSubpart, so a
// geometry field the caller forgot to fill in is caught. The material fields start out acceptable
// because materials are optional. m_triangleOffset stays -1 until initWeldingInfo assigns it.
zvpMeshShape::Subpart::Subpart()
    : m_vertexBase(ZV_NULL), m_vertexStriding(-1), m_numVertices(-1), m_indexBase(ZV_NULL),
      m_stridingType(INDICES_INVALID), m_materialIndexStridingType(MATERIAL_INDICES_INT8), m_indexStriding(-1),
      m_flipAlternateTriangles(0), m_numTriangles(-1), m_materialIndexBase(ZV_NULL), m_materialIndexStriding(0),
      m_materialBase(ZV_NULL), m_materialStriding(0), m_numMaterials(1), m_triangleOffset(-1)
{
}

zvpMeshShape::zvpMeshShape(zvReal radius, int numBitsForSubpartIndex)
    : zvpShapeCollection(zvcdShapeType::TRIANGLE_COLLECTION, COLLECTION_MESH_SHAPE),
      m_numBitsForSubpartIndex(numBitsForSubpartIndex), m_weldingType(zvUint8(zvpWeldingUtility::WELDING_TYPE_NONE)),
      m_radius(radius)
{
    ZV_WARN(MESH_DEPRECATED_ID, "Use of zvpMeshShape is deprecated. Please use zvpExtendedMeshShape.");
    m_scaling.set(1.0f, 1.0f, 1.0f, 0.0f);
    ZV_ASSERT(0x1791C2C6, numBitsForSubpartIndex > 0 && numBitsForSubpartIndex < 32,
              "cinfo.m_numBitsForSubpartIndex must be greater than zero and less than 32.See comment in construction "
              "info for details on how this parameter is used.");
    // Clamped even after a failed assert, so the key always has at least one bit for the subpart
    // and one for the triangle: 0 becomes 1 and 40 becomes 31.
    m_numBitsForSubpartIndex = zvClamp(numBitsForSubpartIndex, 1, 31);
}

zvpMeshShape::~zvpMeshShape()
{
    m_weldingInfo.clearAndDeallocate();
    m_subparts.clearAndDeallocate();
}

bool zvpMeshShape::validateSubpart(const Subpart& part) const
{
    const int n = m_numBitsForSubpartIndex;
    bool ok = true;
    // Records a failure and carries on, so one call reports every bad field instead of just the
    // first.
    auto check = [&ok](bool cond, int id, const char* text)
    {
        if (!cond)
        {
            ZV_ASSERT(id, false, text);
            ok = false;
        }
    };
    // The highest subpart index is left unused: 12 bits allow 4095 subparts, not 4096, and a
    // single bit allows just one.
    check(zvInt64(m_subparts.getSize()) < (zvInt64(1) << n) - 1, 0x1791C2D0,
          "You are adding too many subparts for the mesh shape. You can change the number of bits usable for the "
          "subpart index by changing the m_numBitsForSubpartIndex in the mesh construction info.");
    check(part.m_vertexBase != ZV_NULL, 0x1791C2D1, "Subpart vertex base pointer is not set or null.");
    check(part.m_vertexStriding >= 4, 0x1791C2D2,
          "Subpart vertex striding is not set or invalid (less than 4 bytes stride).");
    check(part.m_numVertices > 0, 0x1791C2D3, "Subpart num vertices is not set or negative.");
    check(part.m_indexBase != ZV_NULL, 0x1791C2D4, "Subpart index base pointer is not set or null.");
    check(part.m_stridingType == INDICES_INT16 || part.m_stridingType == INDICES_INT32, 0x1791C2D5,
          "Subpart index type is not set or out of range (16 or 32 bit only).");
    check(part.m_indexStriding >= 2, 0x1791C2D6,
          "Subpart index striding pointer is not set or invalid (less than 2 bytes stride).");
    check(part.m_numTriangles > 0, 0x1791C2D7, "Subpart num triangles is not set or negative.");
    check(!part.m_materialIndexBase || part.m_materialIndexStridingType == MATERIAL_INDICES_INT8 ||
              part.m_materialIndexStridingType == MATERIAL_INDICES_INT16,
          0x1791C2D8, "Subpart materialIndexStridingType is not set or out of range (8 or 16 bit only).");
    // The triangle index gets the bits the subpart index leaves over. With 12 subpart bits that is
    // 20, so a subpart may have up to 1048576 triangles.
    check(zvInt64(part.m_numTriangles) <= (zvInt64(1) << (32 - n)), 0x1791C2D9,
          "There are only 32 bits available to index the sub-part and triangle in a zvpMeshShape. This subpart has "
          "too many triangles, attempts to index a triangle could overflow the available bits. Try decreasing the "
          "number of bits reserved for the sub-part index.");
    check(part.m_flipAlternateTriangles == 0 || part.m_flipAlternateTriangles == 1, 0x1791C2DA,
          "m_flipAlternateTriangles must equal 0 or 1");
    // The scan below reads through the index pointer using the type, striding and count, so it may
    // run only once these have passed.
    if (!ok)
        return false;
    const int bad = firstTriangleOutside(part);
    if (bad >= 0)
        ZV_ASSERT(0x1791C2DB, false, "Subpart triangle " << bad << " references a vertex past m_numVertices.");
    return bad < 0;
}

// Reads the indices of every triangle, so the cost grows with the subpart. Triangle 0 can be the
// bad one, hence -1 rather than 0 for a subpart with none.
int zvpMeshShape::firstTriangleOutside(const Subpart& part) const
{
    for (int t = 0; t < part.m_numTriangles; ++t)
    {
        zvUint32 idx[3];
        if (!readTriangleIndices(part, t, idx))
            return t;
    }
    return -1;
}

// Copies the description but not the buffers it points to. A subpart that fails validation is
// dropped without a return value; the caller can tell only from the unchanged subpart count.
void zvpMeshShape::addSubpart(const Subpart& partIn)
{
    if (!validateSubpart(partIn))
        return;
    ZV_ASSERT(0x1791C2DC, m_weldingInfo.isEmpty(), "You must add all subparts prior to building welding information");
    // Reserving first means a failed allocation leaves the shape as it was.
    if (m_subparts.reserve(m_subparts.getSize() + 1).isFailure())
        return;
    m_subparts.pushBack(partIn);
    Subpart& part = m_subparts.back();
    // With both stridings 0, every triangle reads material index 0 and that index leads to the
    // same zero record, so lookups need no special case for a subpart without materials. The block
    // is static and therefore outlives any shape pointing to it.
    if (!part.m_materialIndexBase)
    {
        part.m_numMaterials = 1;
        part.m_materialIndexBase = s_zeroMaterialBlock;
        part.m_materialIndexStriding = 0;
        part.m_materialIndexStridingType = MATERIAL_INDICES_INT8;
        part.m_materialBase = reinterpret_cast<const zvpMeshMaterial*>(s_zeroMaterialBlock);
        part.m_materialStriding = 0;
    }
}

// The reference is valid for any i, but for an index outside the array it refers to a shared
// default, not to a subpart of this shape.
const zvpMeshShape::Subpart& zvpMeshShape::getSubpartAt(int i) const
{
    const bool inside = i >= 0 && i < m_subparts.getSize();
    ZV_ASSERT(0x1791C2E0, inside, "You are trying to access a subpart which is not in the subpart array");
    return inside ? m_subparts[i] : defaultSubpart();
}

// Checks only the subpart half of the key. Callers still have to compare the triangle index with
// m_numTriangles.
const zvpMeshShape::Subpart* zvpMeshShape::subpartOfKey(zvpShapeKey key) const
{
    const int i = getSubpartIndex(key);
    if (i >= m_subparts.getSize())
    {
        ZV_ASSERT(0x1791C2E1, false, "i >= 0 && i < m_size");
        return ZV_NULL;
    }
    return &m_subparts[i];
}

// Fetches a triangle's three vertex indices and returns whether all of them are below
// m_numVertices. The array is filled in either case, which getAabb uses to keep the good corners
// of a bad triangle.
bool zvpMeshShape::readTriangleIndices(const Subpart& part, int triangle, zvUint32 indices[3]) const
{
    const bool is16 = part.m_stridingType == INDICES_INT16;
    const int size = is16 ? 2 : 4;
    // Is 1 only for odd triangles of a subpart with the flag set, and then swaps the second and
    // third index. In a strip, where each triangle starts one index after the last, this keeps the
    // winding the same: triangle 2 reads offsets 0, 1, 2 and triangle 3 reads 0, 2, 1.
    const int flip = triangle & part.m_flipAlternateTriangles & 1;
    const char* p = static_cast<const char*>(part.m_indexBase) + zvInt64(triangle) * part.m_indexStriding;
    indices[0] = readIndex(p, is16);
    indices[1] = readIndex(p + size * (1 + flip), is16);
    indices[2] = readIndex(p + size * (2 - flip), is16);
    // A count of -1 must become 0 here, since cast directly it would let every index but the
    // largest through.
    const zvUint32 n = zvUint32(zvMax2(part.m_numVertices, 0));
    return indices[0] < n && indices[1] < n && indices[2] < n;
}

// Returns -1 when the key, the index type or the material data gives no index, so callers must
// test the sign before using the result.
int zvpMeshShape::getMeshMaterialIndex(zvpShapeKey key) const
{
    const Subpart* part = subpartOfKey(key);
    if (!part || !part->m_materialIndexBase)
        return -1;
    const int type = part->m_materialIndexStridingType;
    if (type != MATERIAL_INDICES_INT8 && type != MATERIAL_INDICES_INT16)
    {
        ZV_ASSERT(0x1791C2E2, false, "Invalid zvpMeshShape::SubPart::m_materialIndexStridingType.");
        return -1;
    }
    const int triangle = getTriangleIndex(key);
    if (triangle >= part->m_numTriangles)
    {
        // The index would be read from past the subpart's material indices.
        ZV_ASSERT(0x1791C2E8, false, "The shape key names no triangle of its subpart.");
        return -1;
    }
    const char* p =
        static_cast<const char*>(part->m_materialIndexBase) + zvInt64(triangle) * part->m_materialIndexStriding;
    if (type == MATERIAL_INDICES_INT8)
        return *reinterpret_cast<const zvUint8*>(p);
    zvUint16 v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

const zvpMeshMaterial* zvpMeshShape::getMeshMaterial(zvpShapeKey key) const
{
    const int index = getMeshMaterialIndex(key);
    if (index < 0)
        return ZV_NULL;
    // A non-negative index proves that the key named an existing subpart, so no second range check
    // is needed.
    const Subpart& part = m_subparts[getSubpartIndex(key)];
    // Material indices come from the application's buffer and are not checked when a subpart is
    // added, so each lookup compares them with the material count.
    if (index >= part.m_numMaterials)
    {
        ZV_ASSERT(0x1791C2E3, false, "Your mesh references a material which does not exist");
        return ZV_NULL;
    }
    if (!part.m_materialBase)
        return ZV_NULL;
    // The step is in bytes, which lets an application keep larger records that merely begin with
    // the mesh material.
    return reinterpret_cast<const zvpMeshMaterial*>(reinterpret_cast<const char*>(part.m_materialBase) +
                                                    zvInt64(index) * part.m_materialStriding);
}

zvUint32 zvpMeshShape::getCollisionFilterInfo(zvpShapeKey key) const
{
    const zvpMeshMaterial* material = getMeshMaterial(key);
    if (!material)
        return 0;
    // The filter word is read from the first four bytes of the material record, so it must stay
    // the first field there. Triangles without a material get 0.
    zvUint32 filter;
    std::memcpy(&filter, material, sizeof(filter));
    return filter;
}

// Finds the word at the subpart's offset plus the triangle. With subparts of 10 and 5 triangles
// the offsets are 0 and 10, so triangle 2 of the second uses word 12. Without welding data the
// result is 0, and the offset, which may still be -1, is not used.
zvUint16 zvpMeshShape::weldingWord(const Subpart& part, int triangle) const
{
    if (m_weldingInfo.isEmpty())
        return 0;
    const zvInt64 w = zvInt64(part.m_triangleOffset) + triangle;
    const bool inside = w >= 0 && w < m_weldingInfo.getSize();
    ZV_ASSERT(0x1791C2E4, inside, "i >= 0 && i < m_size");
    return inside ? m_weldingInfo[int(w)] : zvUint16(0);
}

// Decodes the key, checks it and constructs the triangle in the caller's buffer. The returned
// shape is not allocated and lasts only until that buffer is reused or goes away. Null means that
// the key names no triangle, a buffer is not set or an index is out of range.
const zvpShape* zvpMeshShape::buildTriangle(zvpShapeKey key, zvpShapeBufferStorage& buffer) const
{
    const Subpart* partPtr = subpartOfKey(key);
    if (!partPtr)
        return ZV_NULL;
    const Subpart& part = *partPtr;
    ZV_ASSERT(0x1791C2E5, part.m_indexBase != ZV_NULL, "Invalid mesh shape. First subpart has no elements/triangles.");
    ZV_ASSERT(0x1791C2E6, part.m_flipAlternateTriangles == 0 || part.m_flipAlternateTriangles == 1,
              "m_flipAlternateTriangles must equal 0 or 1");
    const int triangle = getTriangleIndex(key);
    if (!part.m_indexBase || !part.m_vertexBase || triangle >= part.m_numTriangles)
        return ZV_NULL;

    zvUint32 idx[3];
    if (!readTriangleIndices(part, triangle, idx))
    {
        ZV_ASSERT(0x1791C2DB, false, "Subpart triangle " << triangle << " references a vertex past m_numVertices.");
        return ZV_NULL;
    }
    zvpTriangleShape* tri = new (buffer.m_data)
        zvpTriangleShape(m_radius, weldingWord(part, triangle), zvpWeldingUtility::WeldingType(m_weldingType));
    for (int k = 0; k < 3; ++k)
    {
        const char* p = reinterpret_cast<const char*>(part.m_vertexBase) + zvInt64(idx[k]) * part.m_vertexStriding;
        ZV_ASSERT(0x1791C2E7, (reinterpret_cast<zvUlong>(p) & 3) == 0,
                  "pointer must be aligned to native size of zvFloat32.");
        zvFloat32 f[3];
        // Copies just the three coordinates, so tightly packed 12-byte vertices work and nothing
        // is read behind the last one.
        std::memcpy(f, p, sizeof(f));
        zvVector4f v;
        v.set(f[0], f[1], f[2], 0.0f);
        v.mul(m_scaling);
        tri->setVertex(k, v);
    }
    return tri;
}

const zvpShape* zvpMeshShape::getChildShape(zvpShapeKey key, zvpShapeBufferStorage& buffer) const
{
    return buildTriangle(key, buffer);
}

// Returns the first key at or after the given position whose child can be built and is not
// degenerate. A position past a subpart's end moves on: with 2 triangles in subpart 0, a start at
// (0, 2) continues at (1, 0). Each candidate is built in full to be tested, so a step over many
// degenerate triangles is slow.
zvpShapeKey zvpMeshShape::firstUsableFrom(int subpart, int triangle) const
{
    zvpShapeBufferStorage buffer;
    while (subpart < m_subparts.getSize())
    {
        if (triangle >= m_subparts[subpart].m_numTriangles)
        {
            ++subpart;
            triangle = 0;
            continue;
        }
        const zvpShapeKey key = composeKey(subpart, triangle);
        // A virtual call, so a derived shape's own way of building children decides what counts as
        // usable.
        const zvpShape* child = getChildShape(key, buffer);
        if (child && child->getType() == zvcdShapeType::TRIANGLE)
        {
            const zvpTriangleShape* tri = static_cast<const zvpTriangleShape*>(child);
            if (!zvpTriangleDegeneracy::isDegenerate(tri->getVertex(0), tri->getVertex(1), tri->getVertex(2)))
                return key;
        }
        ++triangle;
    }
    return ZV_INVALID_SHAPE_KEY;
}

zvpShapeKey zvpMeshShape::getFirstKey() const
{
    return firstUsableFrom(0, 0);
}

zvpShapeKey zvpMeshShape::getNextKey(zvpShapeKey oldKey) const
{
    // Decoding the end marker as if it were a position would give an unrelated subpart and
    // triangle.
    if (oldKey == ZV_INVALID_SHAPE_KEY)
        return ZV_INVALID_SHAPE_KEY;
    const int subpart = getSubpartIndex(oldKey);
    const int triangle = getTriangleIndex(oldKey);
    // With one subpart bit the triangle index can reach the largest int.
    if (triangle == 0x7FFFFFFF)
        return firstUsableFrom(subpart + 1, 0);
    return firstUsableFrom(subpart, triangle + 1);
}

// Bounds the vertices that triangles refer to, so unused ones in the buffer do not enlarge the
// box. A vertex shared by several triangles is transformed once for each use. Without any vertex
// the box stays inverted.
void zvpMeshShape::getAabb(const zvTransformf& localToWorld, zvReal tolerance, zvAabb& out) const
{
    ZVP_WARN_ONCE(MESH_DEPRECATED_ID, "Use of zvpMeshShape is deprecated. Please use zvpExtendedMeshShape.");
    out.m_min = zvVector4f::getConstant<ZV_QUADREAL_MAX>();
    out.m_max = zvVector4f::getConstant<ZV_QUADREAL_MINUS_MAX>();
    for (const Subpart& part : m_subparts)
    {
        ZV_ASSERT(0x1791C2F0, part.m_indexBase != ZV_NULL, "No indices provided in a subpart of a zvpMeshShape.");
        ZV_ASSERT(0x1791C2F1, part.m_vertexBase != ZV_NULL, "No vertices provided in a subpart of a zvpMeshShape.");
        if (!part.m_indexBase || !part.m_vertexBase)
            continue;
        for (int t = 0; t < part.m_numTriangles; ++t)
        {
            zvUint32 idx[3];
            // The result is ignored because each index is tested on its own below, so one bad
            // corner does not discard the other two.
            readTriangleIndices(part, t, idx);
            for (int k = 0; k < 3; ++k)
            {
                if (idx[k] >= zvUint32(part.m_numVertices))
                    continue;
                zvFloat32 f[3];
                std::memcpy(f,
                            reinterpret_cast<const char*>(part.m_vertexBase) + zvInt64(idx[k]) * part.m_vertexStriding,
                            sizeof(f));
                zvVector4f v, w;
                v.set(f[0], f[1], f[2], 0.0f);
                v.mul(m_scaling);
                w.setTransformedPos(localToWorld, v);
                out.includePoint(w);
            }
        }
    }
    const zvSimdReal grow(m_radius + tolerance);
    out.m_min.sub(grow);
    out.m_max.add(grow);
}

// Sizes the welding array to one word per triangle and gives each subpart its start in it.
// WELDING_TYPE_NONE frees the array instead. The words themselves are filled in afterwards through
// setWeldingInfo.
void zvpMeshShape::initWeldingInfo(zvpWeldingUtility::WeldingType weldingType)
{
    ZV_ASSERT(0x1791C300, !m_subparts.isEmpty(), "You must add subparts before calling computeWeldingInfo.");
    m_weldingType = zvUint8(weldingType);
    if (weldingType == zvpWeldingUtility::WELDING_TYPE_NONE)
    {
        m_weldingInfo.clearAndDeallocate();
        return;
    }
    if (!m_weldingInfo.isEmpty())
        ZV_WARN(0x798D7651, "You are calling computeWeldingInfo more than once on a mesh.");
    int total = 0;
    for (Subpart& part : m_subparts)
    {
        part.m_triangleOffset = total;
        total += zvMax2(part.m_numTriangles, 0);
    }
    const int old = m_weldingInfo.getSize();
    m_weldingInfo.setSize(total);
    // Only entries beyond the old size are cleared, so words set before a repeated call keep their
    // values.
    for (int i = old; i < m_weldingInfo.getSize(); ++i)
        m_weldingInfo[i] = 0;
}

zvResult zvpMeshShape::setWeldingInfo(zvpShapeKey key, zvInt16 weldingInfo)
{
    const Subpart* part = subpartOfKey(key);
    if (!part)
        return ZV_FAILURE;
    ZV_ASSERT(0x1791C301, part->m_indexBase != ZV_NULL, "Invalid mesh shape. First subpart has no elements/triangles.");
    const int triangle = getTriangleIndex(key);
    const zvInt64 index = zvInt64(part->m_triangleOffset) + triangle;
    // The triangle is compared with its own subpart too, because a sum inside the array may belong
    // to a neighbour: with 10 triangles at offset 0, triangle 12 would overwrite word 2 of the
    // next subpart.
    if (index < 0 || index >= m_weldingInfo.getSize() || triangle >= part->m_numTriangles)
    {
        ZV_ASSERT(0x1791C302, false,
                  "index >= 0 && index < m_weldingInfo.getSize()\nzvpMeshShape does not have a triangle at index"
                      << index);
        return ZV_FAILURE;
    }
    m_weldingInfo[int(index)] = zvUint16(weldingInfo);
    return ZV_SUCCESS;
}

// Has to run before validateLoadedData, since checkLoadedSubpart rejects a subpart whose material
// index type is still MATERIAL_INDICES_INVALID.
void zvpMeshShape::finishLoadedData()
{
    for (Subpart& part : m_subparts)
    {
        if (part.m_materialIndexStridingType == MATERIAL_INDICES_INVALID)
            part.m_materialIndexStridingType = MATERIAL_INDICES_INT8;
    }
    m_type = zvUint8(zvcdShapeType::TRIANGLE_COLLECTION);
    m_collectionType = COLLECTION_MESH_SHAPE;
}

// Counterpart of validateSubpart for loaded data: it returns the result without asserting and
// accepts null buffers, which the application may set later. The key bits must already be clamped,
// as they are used in a shift here.
bool zvpMeshShape::checkLoadedSubpart(const Subpart& part) const
{
    const int n = m_numBitsForSubpartIndex;
    bool ok = (part.m_stridingType == INDICES_INT16 || part.m_stridingType == INDICES_INT32) &&
              (part.m_materialIndexStridingType == MATERIAL_INDICES_INT8 ||
               part.m_materialIndexStridingType == MATERIAL_INDICES_INT16) &&
              (part.m_flipAlternateTriangles == 0 || part.m_flipAlternateTriangles == 1) &&
              part.m_numVertices > 0 && part.m_vertexStriding >= 4 && part.m_indexStriding >= 2 &&
              part.m_materialIndexStriding >= 0 && part.m_materialStriding >= 0 && part.m_numTriangles > 0 &&
              zvInt64(part.m_numTriangles) <= (zvInt64(1) << (32 - n));
    // The subpart's whole range must lie inside the welding array: offset 10 with 5 triangles
    // needs at least 15 words.
    if (ok && !m_weldingInfo.isEmpty())
        ok = part.m_triangleOffset >= 0 &&
             zvInt64(part.m_triangleOffset) + part.m_numTriangles <= m_weldingInfo.getSize();
    // The buffers are the application's; only once they are set can the indices be read.
    if (ok && part.m_vertexBase && part.m_indexBase)
        ok = firstTriangleOutside(part) < 0;
    return ok;
}

bool zvpMeshShape::checkLoadedKeyBits()
{
    const bool ok = m_numBitsForSubpartIndex >= 1 && m_numBitsForSubpartIndex <= 31;
    // The loaded value is judged first and then clamped, so the shape has a usable bit count even
    // when this reports failure.
    m_numBitsForSubpartIndex = zvClamp(int(m_numBitsForSubpartIndex), 1, 31);
    return ok && zvInt64(m_subparts.getSize()) <= (zvInt64(1) << m_numBitsForSubpartIndex) - 1;
}

// Accepts or rejects the shape as a whole. The first bad subpart ends the loop, and then all
// subparts and welding words are dropped, leaving an empty collection without any keys.
bool zvpMeshShape::validateLoadedData()
{
    bool ok = checkLoadedKeyBits();
    for (int i = 0; ok && i < m_subparts.getSize(); ++i)
        ok = checkLoadedSubpart(m_subparts[i]);
    if (!ok)
    {
        ZV_REPORT(0x3A7C1E20, "Loaded mesh shape failed validation; it is left without subparts.");
        // Loaded arrays are not owned: this forgets them and frees only what the shape owns.
        m_subparts.clearAndDeallocate();
        m_weldingInfo.clearAndDeallocate();
    }
    return ok;
}

// Returns a new shape that the caller is responsible for releasing. It refers to the same vertex,
// index and material buffers, so these must outlive it as well.
zvpExtendedMeshShape* zvpMeshShape::createExtendedMeshShape() const
{
    zvpExtendedMeshShape* ext = new zvpExtendedMeshShape(m_radius, m_numBitsForSubpartIndex);
    ext->m_weldingType = m_weldingType;
    for (const Subpart& src : m_subparts)
    {
        // The extended subpart keeps these values in narrower fields: a vertex striding of 65536
        // would turn into 0 in 16 bits and make every vertex the first one.
        const bool narrowOk = src.m_vertexStriding <= 0xFFFF && src.m_indexStriding <= 0xFFFF &&
                              src.m_materialIndexStriding >= 0 && src.m_materialIndexStriding <= 0xFFFF &&
                              src.m_materialStriding >= -0x8000 && src.m_materialStriding <= 0x7FFF &&
                              src.m_numMaterials <= 8191;
        if (!narrowOk)
        {
            // Narrowing would point the extended mesh at other data.
            ZV_ASSERT(0x1791C310, false,
                      "A zvpMeshShape subpart striding or material count does not fit a "
                      "zvpExtendedMeshShape subpart.");
            continue;
        }
        zvpExtendedMeshShape::TrianglesSubpart t;
        t.m_numTriangleShapes = src.m_numTriangles;
        t.m_vertexBase = src.m_vertexBase;
        t.m_vertexStriding = zvUint16(src.m_vertexStriding);
        t.m_numVertices = src.m_numVertices;
        t.m_indexBase = src.m_indexBase;
        t.m_indexStriding = zvUint16(src.m_indexStriding);
        // Translated value by value because the two classes each have their own enumeration.
        t.m_stridingType = zvInt8(src.m_stridingType == INDICES_INT16   ? zvpExtendedMeshShape::INDICES_INT16
                                  : src.m_stridingType == INDICES_INT32 ? zvpExtendedMeshShape::INDICES_INT32
                                                                        : zvpExtendedMeshShape::INDICES_INVALID);
        t.m_flipAlternateTriangles = zvInt8(src.m_flipAlternateTriangles);
        t.m_triangleOffset = src.m_triangleOffset;
        t.setMaterialIndexStridingType(
            zvpExtendedMeshShape::MaterialIndexStridingType(src.m_materialIndexStridingType & 3));
        t.setNumMaterials(src.m_numMaterials);
        t.m_materialIndexBase = src.m_materialIndexBase;
        t.m_materialIndexStriding = zvUint16(src.m_materialIndexStriding);
        t.m_materialBase = src.m_materialBase;
        t.m_materialStriding = zvInt16(src.m_materialStriding);
        t.m_extrusion.setZero();
        t.m_transform.setIdentity();
        // The uniform scaling becomes each subpart's scale, so the triangles stay the same.
        t.m_transform.m_scale = m_scaling;
        t.m_transform.m_scale.zeroComponent3();
        ext->addTrianglesSubpart(t);
    }
    // The triangle offsets taken over above index into this array, so it is copied whole and in
    // the same order.
    ext->m_weldingInfo = m_weldingInfo;
    ext->m_defaultCollisionFilterInfo = 0;
    // The extents and the child count are taken after the last subpart has been added, so that
    // they cover all of them.
    ext->recalcAabbExtents();
    ext->m_cachedNumChildShapes = -1;
    ext->m_cachedNumChildShapes = ext->getNumChildShapes();
    return ext;
}

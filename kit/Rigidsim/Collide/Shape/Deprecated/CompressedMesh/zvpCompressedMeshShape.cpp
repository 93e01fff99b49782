/*
 * Stores a mesh as big triangles, chunks of quantised triangles and convex pieces, and builds a
 * temporary child shape from a shape key on demand. A key splits into section, winding bit and
 * index: section 0 holds the big triangles, section s is chunk s - 1, and a separate section holds
 * the pieces. getNextKey walks them in that order, and the material and welding queries decode
 * keys the same way. Chunks and pieces may borrow another entry's geometry under their own
 * transform. For loaded data, validateLoadedData checks the indices that queries follow and
 * empties the shape on failure.
 */
#include <Rigidsim/Collide/Shape/Deprecated/CompressedMesh/zvpCompressedMeshShape.h>
#include <Rigidsim/Collide/Shape/Convex/Triangle/zvpTriangleShape.h>
#include <Rigidsim/Collide/Shape/Convex/ConvexVertices/zvpConvexVerticesShape.h>
#include <Rigidsim/Collide/Shape/Compound/Collection/ExtendedMeshShape/zvpTriangleDegeneracy.h>
#include <Common/Base/Math/Vector/zvFourTransposedPoints.h>
#include <Common/Base/System/Error/zvError.h>

#include <new>

namespace
{
    constexpr zvReal MAX_REAL = 3.40282e38f;

    /// Scratch of the convex-piece children: eight blocks per thread, so that
    /// children of different threads never share storage.
    struct alignas(16) zvpConvexPieceScratch
    {
        zvFourTransposedPoints m_blocks[zvpCompressedMeshShape::MAX_CONVEX_PIECE_VERTICES / 4];
    };
    static_assert(sizeof(zvpConvexPieceScratch) == 8 * 48, "eight transposed blocks of four points");
    static_assert(sizeof(zvpConvexVerticesShape) <= sizeof(zvpShapeBufferStorage),
                  "the convex piece child must fit the caller's buffer");
    static_assert(sizeof(zvpTriangleShape) <= sizeof(zvpShapeBufferStorage));

    // A convex child points into this storage instead of owning its vertices, so the next convex
    // child built on the same thread overwrites them. Use one such child up before asking for
    // another.
    thread_local zvpConvexPieceScratch t_convexPieceScratch;

    // Computes offset + error * q per axis: offset 10, error 0.01 and q 250 give 12.5. The w
    // component is taken from the offset. The result is built in a local first, so out may be the
    // same object as offset.
    ZV_FORCE_INLINE void dequantise(const zvVector4f& offset, zvReal error, const zvUint16* q, zvVector4f& out)
    {
        const zvVector4f v{zvReal(q[0]), zvReal(q[1]), zvReal(q[2]), 0.0f};
        zvVector4f p;
        p.setAddMul(offset, v, zvSimdReal(error));
        p.setW(offset);
        out = p;
    }

    // The box is inverted, min above max, so the first included point becomes both corners.
    // getAabb recognises an empty mesh by that inversion.
    void emptyBox(zvAabb& box)
    {
        box.m_min.setAll(MAX_REAL);
        box.m_max.setAll(-MAX_REAL);
    }

    void includePoint(zvAabb& box, const zvVector4f& p)
    {
        box.m_min.setMin(box.m_min, p);
        box.m_max.setMax(box.m_max, p);
    }
} // namespace

// Chunk

int zvpCompressedMeshShape::Chunk::getNextIndex(int previous, int& winding) const
{
    // The index list holds all strips first and then loose triangles of three entries each; a
    // position is the entry where a triangle starts. With one strip of 5 and 11 indices the walk
    // gives 0, 1, 2, 5, 8 and then -1.
    winding = 0;
    const int numIndices = m_indices.getSize();
    if (numIndices == 0)
    {
        ZV_ASSERT(0x4582d4f3, previous >= 0, "empty chunk found");
        // Nothing can be read from an empty chunk.
        return -1;
    }
    // Any negative previous starts at the front; otherwise the search resumes one entry further
    // on.
    int p = previous < 0 ? 0 : previous + 1;
    const int numStrips = m_stripLengths.getSize();
    // Strips of fewer than three entries start no triangle: keep walking.
    for (;;)
    {
        int start = 0;
        int s = 0;
        for (; s < numStrips; ++s)
        {
            const int end = start + m_stripLengths[s];
            if (p < end)
                break;
            start = end;
        }
        if (s < numStrips)
        {
            const int end = start + m_stripLengths[s];
            // The last two entries of a strip only complete earlier triangles, so a position there
            // jumps to the strip's end and the search runs again.
            if (p < end - 2)
            {
                // Parity counts from the strip's own start: the second triangle of a strip is odd
                // even when the strip begins at an odd entry.
                winding = (p - start) & 1;
                break;
            }
            p = end;
            continue;
        }
        // Loose triangles start at multiples of three after the last strip, so a position in
        // between is rounded up to the next start.
        const int rem = (p - start) % 3;
        if (rem != 0)
            p += 3 - rem;
        break;
    }
    // A triangle needs three entries; a broken count must not read past the list.
    return (p + 2 < numIndices) ? p : -1;
}

int zvpCompressedMeshShape::Chunk::getNumTriangles() const
{
    int n = 0;
    int sum = 0;
    for (int s = 0; s < m_stripLengths.getSize(); ++s)
    {
        // A strip of n entries has n - 2 triangles, and the clamp keeps short strips from counting
        // below zero. One strip of 5 in 11 indices gives 3 + 6 / 3 = 5, as many as getNextIndex
        // visits when no strip runs past the list.
        n += zvMax2(int(m_stripLengths[s]) - 2, 0);
        sum += m_stripLengths[s];
    }
    return n + zvMax2(m_indices.getSize() - sum, 0) / 3;
}

void zvpCompressedMeshShape::Chunk::getTriangle(int position, zvReal error, zvVector4f* verticesOut) const
{
    const int numVertices = getNumVertices();
    for (int k = 0; k < 3; ++k)
    {
        // All three outputs are written even for a bad position or vertex index, which yields the
        // chunk's offset. The corners come in stored order; reversing odd strip triangles is left
        // to getChunkTriangle.
        const int e = position + k;
        const int v = (e >= 0 && e < m_indices.getSize()) ? int(m_indices[e]) : -1;
        if (v < 0 || v >= numVertices)
        {
            ZV_ASSERT(0x593f7a2f, false, "zvpShapeKey invalid");
            verticesOut[k] = m_offset;
            continue;
        }
        // Each vertex takes three consecutive quantised values, so vertex v begins at 3 * v.
        dequantise(m_offset, error, &m_vertices[3 * v], verticesOut[k]);
    }
}

void zvpCompressedMeshShape::Chunk::getVertices(zvReal error, const zvQsTransformf& transform,
                                                zvArray<zvVector4f>& verticesOut) const
{
    // Call this on the entry that holds the geometry. The transform is a parameter because a
    // borrowing chunk places the same vertices with its own.
    ZV_ASSERT(0x34f627c3, m_reference == ZV_CMS_NULL_REF, "m_reference == ZV_CMS_NULL_REF");
    const int n = getNumVertices();
    verticesOut.setSize(n);
    // The bound is the array's real size and not n, so nothing is written beyond what setSize
    // provided.
    for (int v = 0; v < verticesOut.getSize(); ++v)
    {
        zvVector4f p;
        dequantise(m_offset, error, &m_vertices[3 * v], p);
        verticesOut[v].setTransformedPosQs(transform, p);
    }
}

void zvpCompressedMeshShape::ConvexPiece::getVertices(zvReal error, const zvQsTransformf& transform,
                                                      zvArray<zvVector4f>& verticesOut) const
{
    // The same contract as for chunks: resolve the reference first and pass the transform of the
    // borrowing piece.
    ZV_ASSERT(0x34f627c3, m_reference == ZV_CMS_NULL_REF, "m_reference == ZV_CMS_NULL_REF");
    const int n = getNumVertices();
    verticesOut.setSize(n);
    for (int v = 0; v < verticesOut.getSize(); ++v)
    {
        zvVector4f p;
        dequantise(m_offset, error, &m_vertices[3 * v], p);
        verticesOut[v].setTransformedPosQs(transform, p);
    }
}

// Shape

zvpCompressedMeshShape::zvpCompressedMeshShape(int bitsPerIndex, zvReal radius)
    : zvpShapeCollection(zvcdShapeType::COMPRESSED_MESH, COLLECTION_COMPRESSED_MESH), m_bitsPerIndex(bitsPerIndex),
      m_bitsPerWIndex(bitsPerIndex + 1), m_wIndexMask(int((1u << (bitsPerIndex + 1)) - 1u)),
      m_indexMask(int((1u << bitsPerIndex) - 1u)), m_radius(radius),
      m_weldingType(zvUint8(zvpWeldingUtility::WELDING_TYPE_NONE)), m_materialType(MATERIAL_NONE), m_error(1.0f),
      m_defaultCollisionFilterInfo(0), m_meshMaterials(ZV_NULL), m_materialStriding(4), m_numMaterials(0)
{
    // Until bounds are set, the inverted box makes getAabb answer with an empty box.
    emptyBox(m_bounds);
}

void zvpCompressedMeshShape::setShapeKeyBitsPerIndex(int bitsPerIndex)
{
    // The index, one winding bit and the section share a 32-bit key. At 29 index bits, two bits
    // remain for the section.
    if (bitsPerIndex < 1 || bitsPerIndex > 29)
    {
        ZV_ASSERT(0x34f6a7c0, false, "Invalid value for bits per index");
        return;
    }
    if (bitsPerIndex == m_bitsPerIndex)
        return;
    if (!m_bigTriangles.isEmpty() || !m_chunks.isEmpty() || !m_convexPieces.isEmpty())
    {
        // Existing keys would change meaning: keep the old structure.
        ZV_ASSERT(0x34f6a7c1, false,
                  "The compressed mesh shape already contains data. You cannot change the shape key structure now.");
        return;
    }
    setKeyFields(bitsPerIndex);
}

void zvpCompressedMeshShape::setKeyFields(int bitsPerIndex)
{
    // The four fields describe one key layout and must change together. For 17 bits the index mask
    // is 0x1FFFF, the mask with the winding bit is 0x3FFFF, and the section starts at bit 18.
    m_bitsPerIndex = bitsPerIndex;
    m_bitsPerWIndex = bitsPerIndex + 1;
    m_wIndexMask = int((1u << m_bitsPerWIndex) - 1u);
    m_indexMask = int((1u << m_bitsPerIndex) - 1u);
}

void zvpCompressedMeshShape::getTransform(zvUint16 transformIndex, zvQsTransformf& out) const
{
    // The null reference means no transform. An index out of range asserts and gives the identity
    // too, so out is set on every path.
    if (transformIndex != ZV_CMS_NULL_REF && int(transformIndex) < m_transforms.getSize())
    {
        out = m_transforms[transformIndex];
        return;
    }
    ZV_ASSERT(0x593f7a2f, transformIndex == ZV_CMS_NULL_REF, "zvpShapeKey invalid");
    out.setIdentity();
}

const zvpCompressedMeshShape::Chunk* zvpCompressedMeshShape::getGeometryChunk(int c) const
{
    if (c < 0 || c >= m_chunks.getSize())
        return ZV_NULL;
    const Chunk* chunk = &m_chunks[c];
    if (chunk->m_reference == ZV_CMS_NULL_REF)
        return chunk;
    // References are followed one level only. A chunk that names itself, or one that borrows in
    // turn, gives null, so no cycle can be walked. Callers still take the transform from the chunk
    // they asked for, not from the one returned here.
    if (int(chunk->m_reference) >= m_chunks.getSize() || m_chunks[chunk->m_reference].m_reference != ZV_CMS_NULL_REF)
        return ZV_NULL;
    return &m_chunks[chunk->m_reference];
}

const zvpCompressedMeshShape::ConvexPiece* zvpCompressedMeshShape::getGeometryPiece(int p) const
{
    if (p < 0 || p >= m_convexPieces.getSize())
        return ZV_NULL;
    const ConvexPiece* piece = &m_convexPieces[p];
    if (piece->m_reference == ZV_CMS_NULL_REF)
        return piece;
    // The same one-level rule as for chunks, with the piece's own transform again left to the
    // caller.
    if (int(piece->m_reference) >= m_convexPieces.getSize() ||
        m_convexPieces[piece->m_reference].m_reference != ZV_CMS_NULL_REF)
        return ZV_NULL;
    return &m_convexPieces[piece->m_reference];
}

void zvpCompressedMeshShape::getAabb(const zvTransformf& localToWorld, zvReal tolerance, zvAabb& out) const
{
    // Negative half extents would turn into a box of infinities under rotation.
    if (!m_bounds.m_min.lessEqual(m_bounds.m_max).allAreSet<zvVector4ComparisonMask::MASK_XYZ>())
    {
        emptyBox(out);
        return;
    }
    zvVector4f c, h;
    c.setAdd(m_bounds.m_min, m_bounds.m_max);
    c.mul(zvSimdReal(0.5f));
    h.setSub(m_bounds.m_max, m_bounds.m_min);
    h.mul(zvSimdReal(0.5f));
    zvVector4f centre;
    centre.setTransformedPos(localToWorld, c);
    const zvMatrix3f& r = localToWorld.getRotation();
    zvVector4f c0, c1, c2;
    c0.setAbs(r.m_col0);
    c1.setAbs(r.m_col1);
    c2.setAbs(r.m_col2);
    // The absolute rotation columns, weighted by the half extents, give the tightest axis-aligned
    // box around the rotated one: half extents (2, 1, 0) turned 90 degrees about z become (1, 2,
    // 0).
    zvVector4f e;
    e.setMul(c0, h.broadcast<0>());
    e.addMul(c1, h.broadcast<1>());
    e.addMul(c2, h.broadcast<2>());
    // Added after the rotation, so the margin is the same along each world axis.
    e.add(zvVector4f(tolerance, tolerance, tolerance, tolerance));
    out.m_min.setSub(centre, e);
    out.m_max.setAdd(centre, e);
}

int zvpCompressedMeshShape::calcSizeForSpu(const CalcSizeForSpuInput&, int) const
{
    // Counts the shape object alone, without the arrays it points to.
    return int(sizeof(*this));
}

void zvpCompressedMeshShape::initWeldingInfo(zvpWeldingUtility::WeldingType weldingType)
{
    m_weldingType = zvUint8(weldingType);
    // With welding off the stored words are kept; getChunkTriangle ignores them while this type is
    // set.
    if (weldingType == zvpWeldingUtility::WELDING_TYPE_NONE)
        return;
    for (int c = 0; c < m_chunks.getSize(); ++c)
    {
        Chunk& chunk = m_chunks[c];
        const int old = chunk.m_weldingInfo.getSize();
        // One word per index entry, so a triangle's start position is also the place of its
        // welding word. Words already present survive and only the added tail is cleared.
        chunk.m_weldingInfo.setSize(chunk.m_indices.getSize());
        for (int i = old; i < chunk.m_weldingInfo.getSize(); ++i)
            chunk.m_weldingInfo[i] = 0;
    }
}

zvResult zvpCompressedMeshShape::setWeldingInfo(zvpShapeKey key, zvInt16 weldingInfo)
{
    const zvUint32 section = getSection(key);
    if (section == 0)
    {
        // This mask keeps the winding bit, which big triangles never use, so a key that has it set
        // is not mistaken for the triangle with the same low bits.
        const int i = int(key & zvUint32(m_wIndexMask));
        if (i >= m_bigTriangles.getSize())
            return ZV_FAILURE;
        m_bigTriangles[i].m_weldingInfo = zvUint16(weldingInfo);
        return ZV_SUCCESS;
    }
    // Convex pieces have no welding word; the call succeeds without storing anything.
    if (section == getConvexSection())
        return ZV_SUCCESS;
    const Chunk* geometry = getGeometryChunk(int(section) - 1);
    const int i = int(key & zvUint32(m_indexMask));
    // A chunk whose word array was refused has fewer words than indices.
    if (!geometry || i >= geometry->m_weldingInfo.getSize())
        return ZV_FAILURE;
    // Instances share the welding info of the chunk that holds the geometry.
    const_cast<Chunk*>(geometry)->m_weldingInfo[i] = zvUint16(weldingInfo);
    return ZV_SUCCESS;
}

// Container

zvpShapeKey zvpCompressedMeshShape::getNextKey(zvpShapeKey oldKey) const
{
    const zvUint32 convexSection = getConvexSection();
    zvUint32 section = 0;
    int index = -1;
    if (oldKey != ZV_INVALID_SHAPE_KEY)
    {
        section = getSection(oldKey);
        // The winding bit is masked off because the walk needs only the position; getNextIndex
        // works the winding out again.
        index = int(oldKey & zvUint32(m_indexMask));
    }

    if (section == 0)
    {
        const int numVertices = m_bigVertices.getSize();
        for (int n = index + 1; n < m_bigTriangles.getSize(); ++n)
        {
            const BigTriangle& t = m_bigTriangles[n];
            // Corner indices are checked before the vertices are read, and a triangle with a bad
            // one is skipped like a degenerate one.
            if (t.m_a >= numVertices || t.m_b >= numVertices || t.m_c >= numVertices)
                continue;
            if (!zvpTriangleDegeneracy::isDegenerate(m_bigVertices[t.m_a], m_bigVertices[t.m_b], m_bigVertices[t.m_c]))
                return zvpShapeKey(n);
        }
        // With the big triangles used up, the walk goes on at section 1, which is chunk 0, from
        // before its first entry.
        section = 1;
        index = -1;
    }

    int nextPiece = 0;
    if (section < convexSection)
    {
        zvpShapeBufferStorage buffer;
        // The step expression resets index, so only the chunk of the old key resumes midway. The
        // second bound keeps chunk sections below the one reserved for convex pieces.
        for (int c = int(section) - 1; c < m_chunks.getSize() && zvUint32(c) + 1 < convexSection; ++c, index = -1)
        {
            const Chunk* geometry = getGeometryChunk(c);
            if (!geometry || geometry->m_indices.isEmpty())
                continue; // empty or broken chunks have no triangles
            int position = index;
            for (;;)
            {
                int winding;
                position = geometry->getNextIndex(position, winding);
                if (position < 0)
                    break;
                // A larger position would spill out of the index bits and give the key of another
                // triangle, so the rest of this chunk is left out and the walk goes on with the
                // next.
                if (position > m_indexMask)
                {
                    ZV_ASSERT(0x4582d4f4, false,
                              "Not enough bits for storing chunk indices. You need to increase m_bitsPerIndex.");
                    break;
                }
                // With 17 index bits, position 5 of chunk 0 with odd winding becomes 0x20000 |
                // 0x40000 | 5 = 0x60005.
                const zvpShapeKey key = (zvUint32(winding) << m_bitsPerIndex) |
                                        (zvUint32(c + 1) << m_bitsPerWIndex) |
                                        (zvUint32(position) & zvUint32(m_wIndexMask));
                // The child carries the chunk's transform, so the degeneracy test below sees the
                // corners that collision will see. Rejected candidates cannot stall the loop,
                // because position has already moved on.
                const zvpShape* child = getChildShape(key, buffer);
                if (!child)
                    continue;
                if (child->getType() != zvcdShapeType::TRIANGLE)
                {
                    ZV_ASSERT(0x4582d4f4, false, "The shape should be a triangle");
                    continue;
                }
                const zvpTriangleShape* tri = static_cast<const zvpTriangleShape*>(child);
                if (!zvpTriangleDegeneracy::isDegenerate(tri->getVertex(0), tri->getVertex(1), tri->getVertex(2)))
                    return key;
            }
        }
    }
    else
    {
        // An old key in the convex section continues with the piece after it; on any other path
        // the pieces start at 0.
        nextPiece = index + 1;
    }

    // Pieces are listed without a geometry test, as far as the index bits can number them.
    if (nextPiece < m_convexPieces.getSize() && nextPiece <= m_indexMask)
        return (convexSection << m_bitsPerWIndex) | zvUint32(nextPiece);
    return ZV_INVALID_SHAPE_KEY;
}

const zvpMeshMaterial* zvpCompressedMeshShape::getMeshMaterial(zvpShapeKey key) const
{
    if (m_meshMaterials == ZV_NULL || key == ZV_INVALID_SHAPE_KEY)
        return ZV_NULL;
    const zvUint32 section = getSection(key);
    // Convex pieces have no material here, so getCollisionFilterInfo answers the default for them.
    if (section == getConvexSection())
        return ZV_NULL;
    const int i = int(key & zvUint32(m_indexMask));
    zvUint32 material = 0;
    if (section == 0)
    {
        if (i >= m_bigTriangles.getSize())
            return ZV_NULL;
        material = m_bigTriangles[i].m_material;
    }
    else
    {
        const Chunk* geometry = getGeometryChunk(int(section) - 1);
        if (!geometry)
            return ZV_NULL;
        // In this mode m_materialInfo is the material index itself. In the per-triangle modes it
        // is the chunk's base in the table: base 100 and position 7 read entry 107. The sum is
        // taken in 64 bits so that it cannot wrap back into range.
        if (m_materialType == MATERIAL_SINGLE_VALUE_PER_CHUNK)
            material = geometry->m_materialInfo;
        else if (!getPerTriangleMaterial(zvUint64(geometry->m_materialInfo) + zvUint64(i), material))
            return ZV_NULL;
    }
    // Records past the table would read foreign memory.
    if (material >= m_numMaterials)
        return ZV_NULL;
    // The stride is in bytes, so records may be larger than zvpMeshMaterial as long as each begins
    // with one: material 3 at stride 16 lies 48 bytes in.
    return reinterpret_cast<const zvpMeshMaterial*>(reinterpret_cast<const zvUint8*>(m_meshMaterials) +
                                                    size_t(material) * m_materialStriding);
}

bool zvpCompressedMeshShape::getPerTriangleMaterial(zvUint64 at, zvUint32& materialOut) const
{
    // The table that matches the index width is bounds-checked before at is narrowed to int. On
    // false, materialOut is left untouched; modes without a per-triangle table end in the default
    // case.
    switch (m_materialType)
    {
    case MATERIAL_ONE_BYTE_PER_TRIANGLE:
        if (at >= zvUint64(m_materials8.getSize()))
            return false;
        materialOut = m_materials8[int(at)];
        return true;
    case MATERIAL_TWO_BYTES_PER_TRIANGLE:
        if (at >= zvUint64(m_materials16.getSize()))
            return false;
        materialOut = m_materials16[int(at)];
        return true;
    case MATERIAL_FOUR_BYTES_PER_TRIANGLE:
        if (at >= zvUint64(m_materials.getSize()))
            return false;
        materialOut = m_materials[int(at)];
        return true;
    default:
        return false;
    }
}

zvUint32 zvpCompressedMeshShape::getCollisionFilterInfo(zvpShapeKey key) const
{
    const zvpMeshMaterial* material = getMeshMaterial(key);
    // A key without a material record falls back to the shape-wide filter info.
    return material ? material->m_filterInfo : m_defaultCollisionFilterInfo;
}

void zvpCompressedMeshShape::getBigTriangle(int index, zvVector4f* verticesOut, zvUint16* weldingInfoOut) const
{
    const int numVertices = m_bigVertices.getSize();
    // An invalid index returns with the outputs unwritten, which is why getChildShape checks the
    // range before it calls.
    if (index < 0 || index >= m_bigTriangles.getSize())
    {
        ZV_ASSERT(0x593f7a2f, false, "zvpShapeKey invalid");
        return;
    }
    const BigTriangle& t = m_bigTriangles[index];
    const zvUint16 corners[3] = {t.m_a, t.m_b, t.m_c};
    zvQsTransformf transform;
    getTransform(t.m_transformIndex, transform);
    for (int k = 0; k < 3; ++k)
    {
        // A bad corner becomes the origin, so the caller still gets three defined vertices.
        if (corners[k] >= numVertices)
        {
            ZV_ASSERT(0x593f7a2f, false, "zvpShapeKey invalid");
            verticesOut[k].setZero();
            continue;
        }
        verticesOut[k].setTransformedPosQs(transform, m_bigVertices[corners[k]]);
    }
    if (weldingInfoOut)
        *weldingInfoOut = t.m_weldingInfo;
}

bool zvpCompressedMeshShape::getChunkTriangle(int chunkIndex, int position, int winding, zvVector4f* verticesOut,
                                              zvUint16* weldingInfoOut) const
{
    const Chunk* geometry = getGeometryChunk(chunkIndex);
    // A triangle needs this entry and the next two. All checks come before the first write, so
    // false leaves the outputs alone.
    if (!geometry || position < 0 || position >= geometry->m_indices.getSize() - 2)
    {
        ZV_ASSERT(0x593f7a2f, false, "zvpShapeKey invalid");
        return false;
    }
    const int numVertices = geometry->getNumVertices();
    for (int k = 0; k < 3; ++k)
    {
        if (geometry->m_indices[position + k] >= numVertices)
        {
            ZV_ASSERT(0x593f7a2f, false, "zvpShapeKey invalid");
            return false;
        }
    }
    zvQsTransformf transform;
    // The transform belongs to the requested chunk even when the geometry is borrowed from
    // another.
    getTransform(m_chunks[chunkIndex].m_transformIndex, transform);
    zvVector4f v[3];
    geometry->getTriangle(position, m_error, v);
    // Odd strip triangles run the other way round: swap first and third.
    const int order[2][3] = {{0, 1, 2}, {2, 1, 0}};
    // For strip entries a, b, c, d the second triangle is read as b, c, d and handed out as d, c,
    // b, so it faces the same way as a, b, c.
    for (int k = 0; k < 3; ++k)
        verticesOut[k].setTransformedPosQs(transform, v[order[winding & 1][k]]);
    if (weldingInfoOut)
    {
        *weldingInfoOut = 0;
        // A chunk whose word array is shorter than its index list answers 0 for the triangles
        // beyond it.
        if (m_weldingType != zvpWeldingUtility::WELDING_TYPE_NONE && position < geometry->m_weldingInfo.getSize())
            *weldingInfoOut = geometry->m_weldingInfo[position];
    }
    return true;
}

const zvpShape* zvpCompressedMeshShape::getChildShape(zvpShapeKey key, zvpShapeBufferStorage& buffer) const
{
    // The child is constructed inside the caller's buffer and must not outlive it or be freed on
    // its own. A second call with the same buffer overwrites it.
    const zvUint32 section = getSection(key);
    const int index = int(key & zvUint32(m_indexMask));

    if (section == getConvexSection())
    {
        const ConvexPiece* geometry = getGeometryPiece(index);
        if (!geometry)
        {
            ZV_ASSERT(0x593f7a2f, false, "zvpShapeKey invalid");
            return ZV_NULL;
        }
        zvQsTransformf transform;
        // Taken from the requested piece, not from the one that supplied the vertices.
        getTransform(m_convexPieces[index].m_transformIndex, transform);
        int n = geometry->getNumVertices();
        if (n > MAX_CONVEX_PIECE_VERTICES)
        {
            ZV_ASSERT(0x593f7a2f, false, " too many vertices in the convex piece");
            n = MAX_CONVEX_PIECE_VERTICES; // never write past the scratch
        }
        zvpConvexPieceScratch& scratch = t_convexPieceScratch;
        zvAabb box;
        emptyBox(box);
        zvVector4f quad[4];
        for (int v = 0; v < n; ++v)
        {
            zvVector4f p;
            dequantise(geometry->m_offset, m_error, &geometry->m_vertices[3 * v], p);
            quad[v & 3].setTransformedPosQs(transform, p);
            includePoint(box, quad[v & 3]);
            // Writes a block when four vertices are gathered or the last one is reached. Six
            // vertices make two blocks, the second holding 4, 5, 5, 5; repeating a real vertex
            // adds no new extreme point.
            if ((v & 3) == 3 || v == n - 1)
            {
                for (int k = (v & 3) + 1; k < 4; ++k)
                    quad[k] = quad[v & 3]; // pad with the last vertex
                scratch.m_blocks[v >> 2].set(quad[0], quad[1], quad[2], quad[3]);
            }
        }
        zvpConvexVerticesShape* child = new (buffer.m_data) zvpConvexVerticesShape(m_radius);
        // Without vertices the box is still inverted, and extents taken from it would be
        // meaningless.
        if (n > 0)
        {
            // The child only borrows the scratch blocks and will not free them.
            child->m_rotatedVertices.setDataUserFree(scratch.m_blocks, (n + 3) / 4,
                                                     MAX_CONVEX_PIECE_VERTICES / 4);
            child->m_aabbHalfExtents.setSub(box.m_max, box.m_min);
            child->m_aabbHalfExtents.mul(zvSimdReal(0.5f));
            child->m_aabbCenter.setAdd(box.m_max, box.m_min);
            child->m_aabbCenter.mul(zvSimdReal(0.5f));
        }
        // The true count, without the padding in the last block.
        child->m_numVertices = n;
        child->m_useSpuBuffer = true;
        return child;
    }

    zvVector4f corners[3];
    zvUint16 welding = 0;
    if (section == 0)
    {
        if (index >= m_bigTriangles.getSize())
        {
            ZV_ASSERT(0x593f7a2f, false, "zvpShapeKey invalid");
            return ZV_NULL;
        }
        getBigTriangle(index, corners, &welding);
    }
    else
    {
        // The winding bit sits directly above the index bits; it decides whether getChunkTriangle
        // reverses the corners.
        const int winding = int((key >> m_bitsPerIndex) & 1u);
        if (!getChunkTriangle(int(section) - 1, index, winding, corners, &welding))
            return ZV_NULL;
    }
    zvpTriangleShape* tri = new (buffer.m_data)
        zvpTriangleShape(m_radius, welding, zvpWeldingUtility::WeldingType(m_weldingType));
    for (int k = 0; k < 3; ++k)
        tri->setVertex(k, corners[k]);
    return tri;
}

namespace
{
    // Chunks and convex pieces may reuse another entry's geometry under their
    // own transform; a reference to a missing or itself referencing entry has no
    // box and answers false.
    template <typename Item>
    bool referencedGeometryAabb(const Item& item, const zvArray<Item>& items, zvReal error,
                                const zvQsTransformf& transform, zvAabb& out)
    {
        const Item* geometry = &item;
        if (item.m_reference != ZV_CMS_NULL_REF)
            geometry = int(item.m_reference) < items.getSize() ? &items[item.m_reference] : ZV_NULL;
        // Emptied before the reference is checked, so a failing call still leaves a defined, empty
        // box.
        emptyBox(out);
        if (!geometry || geometry->m_reference != ZV_CMS_NULL_REF)
            return false;
        zvArray<zvVector4f> vertices;
        geometry->getVertices(error, transform, vertices);
        for (int v = 0; v < vertices.getSize(); ++v)
            includePoint(out, vertices[v]);
        return true;
    }
}

void zvpCompressedMeshShape::getChunkAabb(const Chunk& chunk, zvAabb& out) const
{
    zvQsTransformf transform;
    getTransform(chunk.m_transformIndex, transform);
    // A broken reference returns the inverted box as it is, without growing it by the radius.
    if (!referencedGeometryAabb(chunk, m_chunks, m_error, transform, out))
        return;
    const zvVector4f r(m_radius, m_radius, m_radius, m_radius);
    out.m_min.sub(r);
    out.m_max.add(r);
}

void zvpCompressedMeshShape::getConvexPieceAabb(const ConvexPiece& piece, zvAabb& out) const
{
    zvQsTransformf transform;
    getTransform(piece.m_transformIndex, transform);
    // The box bounds the transformed vertices alone; m_radius is added for chunks but not here.
    referencedGeometryAabb(piece, m_convexPieces, m_error, transform, out);
}

int zvpCompressedMeshShape::validateShapeKey(zvpShapeKey key) const
{
    const zvUint32 section = getSection(key);
    const int index = int(key & zvUint32(m_indexMask));
    const int winding = int((key >> m_bitsPerIndex) & 1u);
    // Answers 0 when no check fails, 1 for a winding bit on a big triangle, 2 for a chunk out of
    // range, 3 when no triangle starts at the index and 4 for the wrong winding. For big triangles
    // only the winding bit is looked at.
    if (section == 0)
        return winding ? 1 : 0;
    const int c = int(section) - 1;
    if (c >= m_chunks.getSize())
        return 2;
    const Chunk* geometry = getGeometryChunk(c);
    if (!geometry || geometry->m_indices.isEmpty())
        return 3;
    int w;
    // Asking for the successor of index - 1 returns index only if a triangle starts there. In a
    // strip of 5, index 3 fails because the walk jumps past the strip's end.
    if (geometry->getNextIndex(index - 1, w) != index)
        return 3;
    if (w != winding)
        return 4;
    return 0;
}

// Loading in place

void zvpCompressedMeshShape::finishLoadedData()
{
    m_type = zvUint8(zvcdShapeType::COMPRESSED_MESH);
    m_collectionType = COLLECTION_COMPRESSED_MESH;
    if (!m_namedMaterials.isEmpty())
    {
        // The base pointer is rebuilt from the shape's own named records, and the stride must then
        // be the size of such a record.
        m_meshMaterials = m_namedMaterials.begin();
        m_materialStriding = zvUint16(sizeof(zvpNamedMeshMaterial));
    }
    else
    {
        // The base is not stored: what lies there is the loader's, so answer no material
        // until the application hands its records over.
        m_meshMaterials = ZV_NULL;
    }
}

bool zvpCompressedMeshShape::isTransformIndexValid(zvUint16 transformIndex) const
{
    // The null reference is valid because getTransform answers it with the identity.
    return transformIndex == ZV_CMS_NULL_REF || int(transformIndex) < m_transforms.getSize();
}

bool zvpCompressedMeshShape::isMaterialIndexValid(zvUint64 index) const
{
    // Without records no query reads an index.
    return m_numMaterials == 0 || index < zvUint64(m_numMaterials);
}

namespace
{
    /// A reference names another entry that itself holds geometry.
    template <typename Item> bool isReferenceValid(const Item& item, const zvArray<Item>& items)
    {
        // This is the rule getGeometryChunk and getGeometryPiece apply, so an entry that passes
        // resolves to geometry later.
        return item.m_reference == ZV_CMS_NULL_REF ||
               (int(item.m_reference) < items.getSize() && items[item.m_reference].m_reference == ZV_CMS_NULL_REF);
    }

    /// Loaded arrays are not owned: they are forgotten without running their elements' destructors.
    template <typename T> void dropLoaded(zvArray<T>& a)
    {
        // The flag marks storage the array does not own, which is only detached; an array that
        // owns its storage is cleared and freed normally.
        if ((a.getCapacityAndFlags() & zvArray<T>::DONT_DEALLOCATE_FLAG) != 0)
            a.setDataUserFree(ZV_NULL, 0, 0);
        else
            a.clearAndDeallocate();
    }
} // namespace

bool zvpCompressedMeshShape::isLoadedChunkValid(int c) const
{
    const Chunk& chunk = m_chunks[c];
    if (!isTransformIndexValid(chunk.m_transformIndex) || !isReferenceValid(chunk, m_chunks))
        return false;
    if (chunk.m_reference != ZV_CMS_NULL_REF)
        return true; // the geometry is checked with the referenced chunk
    // Summed in 64 bits, so many long strips cannot overflow the total before it is compared with
    // the index count.
    zvInt64 stripped = 0;
    for (int s = 0; s < chunk.m_stripLengths.getSize(); ++s)
        stripped += chunk.m_stripLengths[s];
    if (stripped > chunk.m_indices.getSize())
        return false;
    const int numVertices = chunk.getNumVertices();
    for (int i = 0; i < chunk.m_indices.getSize(); ++i)
    {
        if (chunk.m_indices[i] >= numVertices)
            return false;
    }
    if (m_numMaterials == 0 || m_materialType == MATERIAL_NONE)
        return true;
    if (m_materialType == MATERIAL_SINGLE_VALUE_PER_CHUNK)
        return isMaterialIndexValid(chunk.m_materialInfo);
    if (chunk.m_indices.isEmpty())
        return true;
    int winding;
    // Only positions where a triangle starts are looked up, so table entries that fall between
    // them may hold anything.
    for (int p = chunk.getNextIndex(-1, winding); p >= 0; p = chunk.getNextIndex(p, winding))
    {
        zvUint32 material;
        if (!getPerTriangleMaterial(zvUint64(chunk.m_materialInfo) + zvUint64(p), material) ||
            !isMaterialIndexValid(material))
            return false;
    }
    return true;
}

bool zvpCompressedMeshShape::isLoadedPieceValid(int p) const
{
    const ConvexPiece& piece = m_convexPieces[p];
    if (!isTransformIndexValid(piece.m_transformIndex) || !isReferenceValid(piece, m_convexPieces))
        return false;
    if (piece.m_reference != ZV_CMS_NULL_REF)
        return true;
    const int n = piece.getNumVertices();
    // Vertices come in threes, and the count must fit the fixed scratch that getChildShape fills.
    return piece.m_vertices.getSize() % 3 == 0 && n >= 1 && n <= MAX_CONVEX_PIECE_VERTICES;
}

bool zvpCompressedMeshShape::validateLoadedData()
{
    const int b = m_bitsPerIndex;
    bool ok = b >= 1 && b <= 29 && m_bitsPerWIndex == b + 1 && m_indexMask == int((1u << b) - 1u) &&
              m_wIndexMask == int((1u << (b + 1)) - 1u);
    // A stored value of 40 becomes 29, for example. The shape still counts as failed, since ok is
    // not set back.
    if (!ok)
        setKeyFields(zvClamp(b, 1, 29)); // key shifts must stay defined even for a shape that fails
    ok = ok && m_materialType <= MATERIAL_FOUR_BYTES_PER_TRIANGLE;
    // When the shape carries its own named records, the material count must not reach past them,
    // because getMeshMaterial checks indices against that count alone.
    ok = ok && (m_namedMaterials.isEmpty() || int(m_numMaterials) <= m_namedMaterials.getSize());
    const int numBigVertices = m_bigVertices.getSize();
    // Each loop stops at the first bad entry, and once ok is false the later loops do not start.
    for (int i = 0; ok && i < m_bigTriangles.getSize(); ++i)
    {
        const BigTriangle& t = m_bigTriangles[i];
        ok = t.m_a < numBigVertices && t.m_b < numBigVertices && t.m_c < numBigVertices &&
             isTransformIndexValid(t.m_transformIndex) && isMaterialIndexValid(t.m_material);
    }
    for (int c = 0; ok && c < m_chunks.getSize(); ++c)
        ok = isLoadedChunkValid(c);
    for (int p = 0; ok && p < m_convexPieces.getSize(); ++p)
        ok = isLoadedPieceValid(p);
    if (!ok)
    {
        ZV_REPORT(0x3A7C1E21, "Loaded compressed mesh shape failed validation; it is left without children.");
        // With all three lists empty no key leads to a child, and the inverted bounds make getAabb
        // report an empty box.
        dropLoaded(m_bigTriangles);
        dropLoaded(m_chunks);
        dropLoaded(m_convexPieces);
        emptyBox(m_bounds);
    }
    return ok;
}

/*
 * Finds the vertex farthest along a direction by comparing dot products four at a time and
 * keeping, per lane, the greatest value and where it came from. DirectionLanes makes the dot
 * products, keepGreater updates the lanes, and each search then reduces the four lanes to one
 * winner in its own way. zvcdSupportingVertexPoints and the batch form settle ties for the lowest
 * index, zvcdSupportingVertexPoints4 by lane. The two point-array functions copy the vertex
 * together with its w, while the batch form writes the index there.
 */
#include <Geometry/Internal/Algorithms/SupportingVertex/zvcdSupportingVertex.h>

#include <Common/Base/System/Error/zvError.h>

namespace
{
    /// Lane by lane, takes the new dot products and their indices where they are strictly greater.
    ZV_FORCE_INLINE void keepGreater(__m128 d, __m128i index, __m128& best, __m128i& bestIndex)
    {
        // The comparison is strict, so on equal values the earlier index stays. It is also false
        // for NaN: a NaN in d is never taken, and a NaN already in best is never displaced.
        const __m128 gt = _mm_cmpgt_ps(d, best);
        best = _mm_or_ps(_mm_and_ps(gt, d), _mm_andnot_ps(gt, best));
        const __m128i gti = _mm_castps_si128(gt);
        bestIndex = _mm_or_si128(_mm_and_si128(gti, index), _mm_andnot_si128(gti, bestIndex));
    }

    /// The direction in every lane of three vectors; dots of four vertices summed (x + y) + z, as dot<3> sums.
    struct DirectionLanes
    {
        __m128 m_x, m_y, m_z;

        explicit ZV_FORCE_INLINE DirectionLanes(const zvVector4f& d)
            : m_x(_mm_shuffle_ps(d.m_quad, d.m_quad, _MM_SHUFFLE(0, 0, 0, 0))),
              m_y(_mm_shuffle_ps(d.m_quad, d.m_quad, _MM_SHUFFLE(1, 1, 1, 1))),
              m_z(_mm_shuffle_ps(d.m_quad, d.m_quad, _MM_SHUFFLE(2, 2, 2, 2)))
        {
        }
        /// Lane i: point (x_i, y_i, z_i).
        ZV_FORCE_INLINE __m128 transposedDots(__m128 x, __m128 y, __m128 z) const
        {
            return _mm_add_ps(_mm_add_ps(_mm_mul_ps(x, m_x), _mm_mul_ps(y, m_y)), _mm_mul_ps(z, m_z));
        }
        ZV_FORCE_INLINE __m128 dots(__m128 r0, __m128 r1, __m128 r2, __m128 r3) const
        {
            // After the transpose r0, r1 and r2 hold the four x, y and z values; r3 holds the w
            // lanes, which carry ids and stay out of the sum.
            _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
            return transposedDots(r0, r1, r2);
        }
    };
} // namespace

void zvcdSupportingVertexPoints(const zvcdVertex* vertices, int numVertices, const zvVector4f& direction,
                                zvcdVertex& out)
{
    ZV_ASSERT(0x3A1C0D20, numVertices > 0, "numVertices>0");
    // An empty array gives the zero vector, since the code below reads vertices[0]
    // unconditionally.
    if (numVertices <= 0)
    {
        out.setZero();
        return;
    }
    // Four vertices at a time, each lane keeping its first best; the products are summed as dot<3> sums
    // them, so every value and therefore every answer is the single scan's.
    int bestIndex = 0;
    int i = 0;
    bool ordered = true;
    if (numVertices >= 8)
    {
        const DirectionLanes lanes(direction);
        auto dots = [&lanes](const zvcdVertex* v)
        { return lanes.dots(v[0].m_quad, v[1].m_quad, v[2].m_quad, v[3].m_quad); };
        __m128 best = dots(vertices);
        __m128 unordered = _mm_cmpunord_ps(best, best);
        __m128i bestIdx = _mm_setr_epi32(0, 1, 2, 3);
        __m128i idx = _mm_setr_epi32(4, 5, 6, 7);
        const __m128i four = _mm_set1_epi32(4);
        // i stops at the first vertex not covered by a full group, and the scalar scan goes on
        // from there: with 11 vertices the groups cover 0 to 7 and the scan takes 8, 9 and 10.
        for (i = 4; i + 4 <= numVertices; i += 4)
        {
            const __m128 d = dots(vertices + i);
            unordered = _mm_or_ps(unordered, _mm_cmpunord_ps(d, d));
            keepGreater(d, idx, best, bestIdx);
            idx = _mm_add_epi32(idx, four);
        }
        // A NaN product makes the scan's answer hang on where it lies: the single scan decides then.
        ordered = _mm_movemask_ps(unordered) == 0;
        if (ordered)
        {
            // The greatest value; of the lanes holding it, the lowest index came first in the scan.
            __m128 m = _mm_max_ps(best, _mm_shuffle_ps(best, best, _MM_SHUFFLE(2, 3, 0, 1)));
            m = _mm_max_ps(m, _mm_shuffle_ps(m, m, _MM_SHUFFLE(1, 0, 3, 2)));
            const int atMax = _mm_movemask_ps(_mm_cmpeq_ps(best, m));
            alignas(16) int ix[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(ix), bestIdx);
            // numVertices is above every index, so the first lane at the maximum replaces it. With
            // best = (3, 7, 7, 1) and indices (4, 9, 2, 3), lanes 1 and 2 match and min(9, 2)
            // gives vertex 2.
            bestIndex = numVertices;
            for (int k = 0; k < 4; ++k)
            {
                if ((atMax >> k) & 1)
                {
                    bestIndex = zvMin2(bestIndex, ix[k]);
                }
            }
        }
    }
    if (!ordered)
    {
        i = 0;
        bestIndex = 0;
    }
    zvSimdReal best = vertices[bestIndex].dot<3>(direction);
    // Without a group result i is 0 here and vertex 0 is already the best, so the scan starts at
    // 1.
    for (i = zvMax2(i, 1); i < numVertices; ++i)
    {
        const zvSimdReal d = vertices[i].dot<3>(direction);
        if (d.isGreater(best))
        {
            best = d;
            bestIndex = i;
        }
    }
    out = vertices[bestIndex];
}

void zvcdSupportingVertexPoints4(const zvcdVertex* vertices, int numVertices, const zvVector4f& direction,
                                 zvcdVertex& out)
{
    ZV_ASSERT(0x3A1C0D21, numVertices > 0, "numVertices>0");
    if (numVertices <= 0)
    {
        out.setZero();
        return;
    }
    const DirectionLanes lanes(direction);
    const int last = numVertices - 1;
    auto dots = [&lanes](__m128 r0, __m128 r1, __m128 r2, __m128 r3) { return lanes.dots(r0, r1, r2, r3); };
    // A group reaching past the end repeats the last vertex in its missing lanes.
    auto clampedGroup = [&](int base, __m128i& indices) -> __m128
    {
        // Three vertices give the group 0, 1, 2, 2; a tail at base 4 of six vertices gives 4, 5,
        // 5, 5. This keeps reads inside the array, and a repeated vertex still resolves correctly
        // because its lane carries its real index.
        const int i0 = base < last ? base : last;
        const int i1 = base + 1 < last ? base + 1 : last;
        const int i2 = base + 2 < last ? base + 2 : last;
        const int i3 = base + 3 < last ? base + 3 : last;
        indices = _mm_setr_epi32(i0, i1, i2, i3);
        return dots(vertices[i0].m_quad, vertices[i1].m_quad, vertices[i2].m_quad, vertices[i3].m_quad);
    };

    __m128i bestIdx;
    __m128 best;
    if (numVertices >= 4)
    {
        best = dots(vertices[0].m_quad, vertices[1].m_quad, vertices[2].m_quad, vertices[3].m_quad);
        bestIdx = _mm_setr_epi32(0, 1, 2, 3);
    }
    else
        best = clampedGroup(0, bestIdx);
    __m128i idx = _mm_setr_epi32(4, 5, 6, 7);
    const __m128i four = _mm_set1_epi32(4);
    int base = 4;
    for (; base + 4 <= numVertices; base += 4)
    {
        const zvcdVertex* v = vertices + base;
        const __m128 d = dots(v[0].m_quad, v[1].m_quad, v[2].m_quad, v[3].m_quad);
        keepGreater(d, idx, best, bestIdx);
        idx = _mm_add_epi32(idx, four);
    }
    // Below four vertices base is already past the end, since the first group has covered them
    // all.
    if (base < numVertices)
    {
        __m128i tailIdx;
        const __m128 d = clampedGroup(base, tailIdx);
        keepGreater(d, tailIdx, best, bestIdx);
    }

    alignas(16) float v[4];
    alignas(16) int ix[4];
    _mm_store_ps(v, best);
    _mm_store_si128(reinterpret_cast<__m128i*>(ix), bestIdx);
    // A later lane wins only if strictly greater, so a tie goes to the lower lane, not the lower
    // index: equal maxima at vertex 4 in lane 0 and vertex 1 in lane 1 return vertex 4, where
    // zvcdSupportingVertexPoints returns 1.
    const int w01 = v[1] > v[0] ? 1 : 0;
    const int w23 = v[3] > v[2] ? 3 : 2;
    const int w = v[w01] > v[w23] ? w01 : w23;
    out = vertices[ix[w]];
}

zvVector4f zvcdSupportingVertex::getBatchSupportingVertex(const zvFourTransposedPoints* batches, int numVertexBatches,
                                                          const zvVector4f& direction)
{
    ZV_ASSERT(0x1E5A7B30, numVertexBatches > 0, "numVertexBatches > 0");
    zvVector4f out;
    out.setZero();
    if (numVertexBatches <= 0)
    {
        return out;
    }
    const DirectionLanes lanes(direction);
    auto dots = [&lanes](const zvFourTransposedPoints& b)
    { return lanes.transposedDots(b.m_vertices[0].m_quad, b.m_vertices[1].m_quad, b.m_vertices[2].m_quad); };
    __m128 best = dots(batches[0]);
    // Only the block number is tracked; the lane supplies the column, so the vertex index is block
    // * 4 + lane.
    __m128i bestBlock = _mm_setzero_si128();
    __m128i block = _mm_setzero_si128();
    const __m128i one = _mm_set1_epi32(1);
    for (int i = 1; i < numVertexBatches; i++)
    {
        block = _mm_add_epi32(block, one);
        const __m128 d = dots(batches[i]);
        keepGreater(d, block, best, bestBlock);
    }
    alignas(16) float values[4];
    alignas(16) int blocks[4];
    _mm_store_ps(values, best);
    _mm_store_si128(reinterpret_cast<__m128i*>(blocks), bestBlock);
    int bestIndex = blocks[0] * 4;
    float bestValue = values[0];
    for (int lane = 1; lane < 4; lane++)
    {
        const int index = blocks[lane] * 4 + lane;
        // Each lane holds its earliest block, but lanes can tie across blocks: block 2 in lane 0
        // is vertex 8 and block 0 in lane 1 is vertex 1, so the index test picks 1.
        if (values[lane] > bestValue || (values[lane] == bestValue && index < bestIndex))
        {
            bestValue = values[lane];
            bestIndex = index;
        }
    }
    const zvFourTransposedPoints& b = batches[bestIndex >> 2];
    const int column = bestIndex & 3;
    out.set(b.m_vertices[0].getComponent(column), b.m_vertices[1].getComponent(column),
            b.m_vertices[2].getComponent(column), 0.0f);
    // This has to follow set, which writes w as well and would wipe the index.
    out.setInt24W(bestIndex);
    return out;
}

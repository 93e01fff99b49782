/*
 * Converts between single points and blocks of four, rounding up to whole blocks both ways. The
 * points' own w values do not survive the round trip.
 */
#include <Common/Base/Math/Vector/zvFourTransposedPoints.h>

zvResult zvVector4Util::packTransposedVertices(const zvVector4f* points, int count, zvArray<zvFourTransposedPoints>& blocks)
{
    if (count <= 0)
        return ZV_SUCCESS;
    const int numBlocks = (count + 3) / 4;
    zvFourTransposedPoints* out = blocks.expandBy(numBlocks);
    if (!out)
        return ZV_FAILURE;
    for (int b = 0; b < numBlocks; b++)
    {
        const int i = b * 4;
        const int last = count - 1;
        // Clamping fills the tail: with count 5 the second block takes point 4 four times.
        out[b].set(points[zvMin2(i, last)], points[zvMin2(i + 1, last)], points[zvMin2(i + 2, last)], points[zvMin2(i + 3, last)]);
    }
    return ZV_SUCCESS;
}

void zvVector4Util::unpackTransposedVertices(const zvFourTransposedPoints* blocks, int count, zvVector4f* out)
{
    if (count <= 0)
        return;
    const int numBlocks = (count + 3) / 4;
    for (int b = 0; b < numBlocks; b++)
    {
        zvVector4f p[4];
        blocks[b].extract(p[0], p[1], p[2], p[3]);
        for (int j = 0; j < 4; j++)
        {
            const int i = b * 4 + j;
            if (i < count)
            {
                zvCheckInt24(i);
                // Words 6 and 7 are the low and high halves of w, which receives raw integer bits,
                // not a float.
                p[j].m_quad = _mm_castsi128_ps(_mm_insert_epi16(_mm_insert_epi16(_mm_castps_si128(p[j].m_quad), i & 0xFFFF, 6), (i >> 16) & 0xFFFF, 7));
                out[i] = p[j];
            }
            else
            {
                // Ascending order means out[count - 1] is already written; count 5 fills 8
                // entries.
                out[i] = out[count - 1];
            }
        }
    }
}

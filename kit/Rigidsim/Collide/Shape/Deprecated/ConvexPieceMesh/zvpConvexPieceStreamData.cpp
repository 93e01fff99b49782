/*
 * Packs triangle groups with their corner selections into one word stream and reads single
 * selection bits back.
 */
#include <Rigidsim/Collide/Shape/Deprecated/ConvexPieceMesh/zvpConvexPieceStreamData.h>

void zvpConvexPieceStreamData::addConvexPiece(const zvUint32* displayKeys, int n, const bool* selected)
{
    if (n <= 0)
        return;
    const int p = m_convexPieceStream.getSize();
    m_convexPieceOffsets.pushBack(zvUint32(p));
    m_convexPieceStream.pushBack(zvUint32(n));
    for (int i = 0; i < n; ++i)
        m_convexPieceStream.pushBack(displayKeys[i]);
    const int words = getNumSelectionWords(n);
    // The words are appended as zeros because the loop below only sets bits. Keys 7 and 9 with
    // corners 0, 1, 2 and 5 selected give the words 2, 7, 9, 39.
    for (int w = 0; w < words; ++w)
        m_convexPieceStream.pushBack(0);
    for (int k = 0; k < 3 * n; ++k)
    {
        if (selected[k])
            m_convexPieceStream[p + 1 + n + k / BITS_PER_WORD] |= 1u << (k % BITS_PER_WORD);
    }
}

bool zvpConvexPieceStreamData::isVertexSelected(int p, int k) const
{
    // p must be a piece's start, since the word there is taken as its triangle count.
    const int n = int(m_convexPieceStream[p]);
    const int at = p + 1 + n + k / BITS_PER_WORD;
    if (at < 0 || at >= m_convexPieceStream.getSize())
        return false;
    return ((m_convexPieceStream[at] >> (k % BITS_PER_WORD)) & 1u) != 0;
}

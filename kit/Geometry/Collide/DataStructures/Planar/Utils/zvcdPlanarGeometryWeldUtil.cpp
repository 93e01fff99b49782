/*
 * Finds equal or opposite planes and vertices that lie close together, in both cases with a cheap
 * sort first and a finer test after it. weldPlanes and computePlaneRemap sort planes by a
 * direction key and run comparePlanes only inside a run of equal keys. Their remaps give an id per
 * input plane, with FLIPPED_PLANE_FLAG set where the match is the opposite plane.
 * findNearbyVertexPairs sweeps boxes grown by the tolerance and then filters the pairs in float.
 * The functions share no state; results go to the caller's arrays.
 */
#include <Geometry/Collide/DataStructures/Planar/Utils/zvcdPlanarGeometryWeldUtil.h>

#include <Common/Base/Algorithm/Sort/zvSort.h>

#include <cmath>
#include <cstring>

namespace
{
    typedef zvcdPlanarGeometryWeldUtil::PlaneSortKey Key;

    // Leaves out m_index, as lessPlaneSortKey does, so planes of one direction form an unbroken
    // run after sorting.
    ZV_FORCE_INLINE bool sameDirection(const Key& a, const Key& b)
    {
        return a.m_k[0] == b.m_k[0] && a.m_k[1] == b.m_k[1] && a.m_k[2] == b.m_k[2];
    }

    // The index travels with the key, since sorting loses the plane's place in its array.
    void makeKey(const zvcdPlanarGeometryPrimitives::Plane& p, int index, Key& keyOut)
    {
        zvIntVector k;
        zvcdPlanarGeometryWeldUtil::computePlaneSortKey(p, k);
        keyOut.m_k[0] = k.getComponent<0>();
        keyOut.m_k[1] = k.getComponent<1>();
        keyOut.m_k[2] = k.getComponent<2>();
        keyOut.m_index = index;
    }

    struct LessKey
    {
        bool operator()(const Key& a, const Key& b) const { return zvcdPlanarGeometryWeldUtil::lessPlaneSortKey(a, b); }
    };

    /// The float nearest to an unsigned 32-bit value, from its halves.
    ZV_FORCE_INLINE zvReal toFloat(zvUint32 v)
    {
        // Both halves are exact as floats, so only the final addition rounds. 0x00012345 gives 1 *
        // 65536 + 9029 = 74565.
        return zvReal(v >> 16) * 65536.0f + zvReal(v & 0xFFFFu);
    }
} // namespace

void zvcdPlanarGeometryWeldUtil::computePlaneSortKey(const Plane& plane, zvIntVector& keyOut)
{
    zvInt64Vector4 packed;
    packed.set(plane.m_iEqn[0], plane.m_iEqn[1], plane.m_iEqn[2], plane.m_iEqn[3]);
    packed.getDirectionInt32(keyOut);
}

int zvcdPlanarGeometryWeldUtil::comparePlanes(const Plane& a, const Plane& b)
{
    // A quick rejection before the integer work. Magnitudes are compared so that opposite planes
    // get through: (1, 0, 0, -5) and (-1, 0, 0, 5) pass. The integer equations then decide.
    for (int i = 0; i < 4; i++)
    {
        if (std::fabs(a.m_dEqn[i]) != std::fabs(b.m_dEqn[i]))
        {
            return 0;
        }
    }
    if (std::memcmp(a.m_iEqn, b.m_iEqn, sizeof(a.m_iEqn)) == 0)
    {
        return 1;
    }
    Plane negA;
    negA.setOpposite(a);
    return std::memcmp(negA.m_iEqn, b.m_iEqn, sizeof(a.m_iEqn)) == 0 ? 2 : 0;
}

zvResult zvcdPlanarGeometryWeldUtil::weldPlanes(const zvArray<Plane>& planesIn, zvArray<Plane>& planesOut,
                                                zvArray<int>& remapOut)
{
    const int numBounds = zvcdPlanarGeometryPlanesCollection::NUM_BOUNDS;
    const int numAllPlanes = planesIn.getSize();
    ZV_ASSERT(0x57249E55, numAllPlanes >= numBounds, "numAllPlanes >= numBounds");
    if (numAllPlanes < numBounds)
    {
        // Without its bounds the array is no collection's: keep it as it is.
        planesOut = planesIn;
        remapOut.setSize(numAllPlanes);
        if (planesOut.getSize() != numAllPlanes || remapOut.getSize() != numAllPlanes)
        {
            planesOut.clear();
            return ZV_FAILURE;
        }
        for (int k = 0; k < numAllPlanes; k++)
            remapOut[k] = k;
        return ZV_SUCCESS;
    }
    for (int b = 0; b < numBounds; b++)
    {
        // Only an identical plane trips the assert; the opposite of a bound is accepted. The
        // welding below does not search the bounds, so such planes get ids of their own.
        for (int j = numBounds; j < numAllPlanes; j++)
        {
            if (comparePlanes(planesIn[b], planesIn[j]) == 1)
            {
                ZV_ASSERT(0x0A140E62, false, "false");
            }
        }
    }

    // Everything taken up front, so that the pushes below never grow.
    zvArray<Key> keys;
    // planesOut is emptied while planesIn is still needed, so the two must be different arrays.
    planesOut.clear();
    remapOut.setSize(numAllPlanes);
    if (remapOut.getSize() != numAllPlanes || planesOut.reserve(numAllPlanes).isFailure() ||
        keys.reserve(numAllPlanes).isFailure())
    {
        return ZV_FAILURE;
    }
    // The bounds are copied first and in order, so their ids stay the same.
    for (int b = 0; b < numBounds; b++)
    {
        planesOut.pushBack(planesIn[b]);
        remapOut[b] = b;
    }

    keys.setSize(numAllPlanes);
    for (int j = numAllPlanes - 1; j >= numBounds; j--)
    {
        makeKey(planesIn[j], j, keys[j]);
    }
    // The first numBounds keys are never filled in, so the sort and the runs start behind them.
    zvAlgorithm::sort(keys.begin() + numBounds, numAllPlanes - numBounds, LessKey());

    int runStart = numBounds;
    while (runStart < numAllPlanes)
    {
        int runEnd = runStart + 1;
        while (runEnd < numAllPlanes && sameDirection(keys[runEnd], keys[runStart]))
            runEnd++;
        // Planes written from s on belong to the current run. Earlier ones have another direction
        // or are bounds, so the search stops at s.
        const int s = planesOut.getSize();
        for (int k = runStart; k < runEnd; k++)
        {
            const int index = keys[k].m_index;
            const Plane& p = planesIn[index];
            int id = -1;
            // With six bounds, a run of p, p and its opposite gives 6, 6 and 6 with the flag. A
            // negative id means no match yet, which requires that the flag leaves the id
            // non-negative.
            for (int m = planesOut.getSize() - 1; m >= s && id < 0; m--)
            {
                const int r = comparePlanes(p, planesOut[m]);
                if (r == 1)
                    id = m;
                else if (r == 2)
                    id = m | zvcdPlanarGeometryPrimitives::FLIPPED_PLANE_FLAG;
            }
            if (id < 0)
            {
                id = planesOut.getSize();
                planesOut.pushBack(p);
            }
            // Written by the original index, because the keys are visited in sorted order.
            remapOut[index] = id;
        }
        runStart = runEnd;
    }
    return ZV_SUCCESS;
}

void zvcdPlanarGeometryWeldUtil::computePlaneRemap(const zvArray<Plane>& planesA, const zvArray<Plane>& planesB,
                                                   zvArray<int>& remapOut, int unmatchedId)
{
    const int nA = planesA.getSize();
    const int nB = planesB.getSize();
    remapOut.setSize(nA);
    zvArray<Key> keysA, keysB;
    keysA.setSize(nA);
    keysB.setSize(nB);
    for (int i = 0; i < nA; i++)
        makeKey(planesA[i], i, keysA[i]);
    for (int i = 0; i < nB; i++)
        makeKey(planesB[i], i, keysB[i]);
    zvAlgorithm::sort(keysA.begin(), nA, LessKey());
    zvAlgorithm::sort(keysB.begin(), nB, LessKey());

    for (int i = 0; i < nA; i++)
    {
        const Key& ka = keysA[i];
        int id = unmatchedId;
        if (nB > 0)
        {
            // Finds the first key of b not less than ka. For directions 1, 3, 3, 5 and a search
            // for 3, hi drops to 1, then lo rises to 1. If all keys are less, lo ends on the last
            // one and the direction test below turns it down.
            int lo = 0, hi = nB - 1;
            while (hi > lo)
            {
                const int mid = (lo + hi) >> 1;
                if (lessPlaneSortKey(keysB[mid], ka))
                    lo = mid + 1;
                else
                    hi = mid;
            }
            if (sameDirection(keysB[lo], ka))
            {
                while (lo > 0 && sameDirection(keysB[lo - 1], ka))
                    lo--;
                // Parallel planes can share a key, so the run is scanned until an exact or
                // opposite match turns up; without one, unmatchedId stays.
                for (int k = lo; k < nB && sameDirection(keysB[k], ka); k++)
                {
                    const int r = comparePlanes(planesA[ka.m_index], planesB[keysB[k].m_index]);
                    if (r != 0)
                    {
                        id = keysB[k].m_index | (r == 2 ? int(zvcdPlanarGeometryPrimitives::FLIPPED_PLANE_FLAG) : 0);
                        break;
                    }
                }
            }
        }
        remapOut[ka.m_index] = id;
    }
}

// Two boxes grown by t on each side meet when their vertices are at most 2t apart. With t = 2, x =
// 10 and 14 give 8..12 and 12..16, which touch and count; 10 and 15 do not.
zvResult zvcdPlanarGeometryWeldUtil::findNearbyVertexPairs(const zvArray<zvIntVector>& vertices, zvUint32 tolerance,
                                                           zvArray<zvKeyPair>& pairsOut)
{
    const int n = vertices.getSize();
    if (n == 0)
    {
        return ZV_SUCCESS;
    }
    const zvReal t = toFloat(tolerance);
    zvArray<zv1AxisSweep::AabbInt> boxes;
    if (boxes.reserveExactly(n + zv1AxisSweep::NUM_PADDING).isFailure())
    {
        return ZV_FAILURE;
    }
    boxes.setSizeUnchecked(n + zv1AxisSweep::NUM_PADDING);
    for (int i = 0; i < n; i++)
    {
        alignas(16) zvInt32 c[4];
        vertices[i].store(c);
        zvVector4f p;
        // Coordinates are read as unsigned, so 0x80000000 lies above 0x7FFFFFFF. The fourth one is
        // converted too, but the final filter ignores it.
        p.set(toFloat(zvUint32(c[0])), toFloat(zvUint32(c[1])), toFloat(zvUint32(c[2])), toFloat(zvUint32(c[3])));
        zvVector4f d;
        d.setAll(t);
        zvAabb box;
        box.m_min.setSub(p, d);
        box.m_max.setAdd(p, d);
        // The box carries its vertex index through the sort, so the keys of a pair index vertices
        // directly.
        boxes[i].set(box, zvUint32(i));
    }
    for (int i = 0; i < zv1AxisSweep::NUM_PADDING; i++)
    {
        boxes[n + i].setEndMarker();
    }
    if (zv1AxisSweep::sortAabbs(boxes.begin(), n).isFailure())
    {
        return ZV_FAILURE;
    }
    // The sweep's integer boxes drop the lowest bit of each float and widen
    // the max by one, so neighbouring floats overlap too: keep only the
    // pairs whose float boxes really overlap.
    const int first = pairsOut.getSize();
    if (zv1AxisSweep::collideAA(boxes.begin(), n, pairsOut).isFailure())
    {
        // A weld missing a pair would keep two coincident vertices apart: none of the pairs is handed out.
        pairsOut.setSize(first);
        return ZV_FAILURE;
    }
    int numKept = first;
    for (int i = first; i < pairsOut.getSize(); i++)
    {
        alignas(16) zvInt32 a[4], b[4];
        vertices[int(pairsOut[i].m_keyA)].store(a);
        vertices[int(pairsOut[i].m_keyB)].store(b);
        bool overlap = true;
        for (int k = 0; k < 3; k++)
        {
            const zvReal fa = toFloat(zvUint32(a[k])), fb = toFloat(zvUint32(b[k]));
            overlap = overlap && fa - t <= fb + t && fb - t <= fa + t;
        }
        if (overlap)
        {
            // numKept never passes i, so the kept pairs can move down in place.
            pairsOut[numKept++] = pairsOut[i];
        }
    }
    pairsOut.setSize(numKept);
    return ZV_SUCCESS;
}

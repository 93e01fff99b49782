// User-edge pairs made from two thin boxes, and pairs made for original faces
// split over the pieces the cutter replaced them with.

#include <Ai/Pathfinding/NavMesh/UserEdge/zvaiUserEdgeUtils.h>

#include <Ai/Pathfinding/Collide/NavMesh/zvaiNavMeshQueryMediator.h>
#include <Ai/Pathfinding/Dynamic/NavMeshCutter/zvaiNavMeshCutter.h>
#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingCollection.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshTraversalUtils.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>
#include <Ai/Pathfinding/Utilities/zvaiPathProjectionUtil.h>
#include <Common/Base/Memory/Router/zvAllocationWatch.h>
#include <Common/Base/Monitor/zvMonitorStream.h>

#include <cmath>
#include <cstdio>

namespace
{
    typedef zvaiUserEdgeUtils::UserEdgePair UserEdgePair;
    typedef zvaiNavMesh::Face Face;

    // Only x, y and z count, so whatever a vector holds in w does not reach lengths or parameters.
    zvReal dot3(const zvVector4f& a, const zvVector4f& b)
    {
        return a.getComponent<0>() * b.getComponent<0>() + a.getComponent<1>() * b.getComponent<1>() +
               a.getComponent<2>() * b.getComponent<2>();
    }

    zvVector4f sub(const zvVector4f& a, const zvVector4f& b)
    {
        zvVector4f d;
        d.setSub(a, b);
        return d;
    }

    /// p + d * t with w = 0.
    zvVector4f along(const zvVector4f& p, const zvVector4f& d, zvReal t)
    {
        // The cleared w matters because results of this go straight into pair points, which are
        // kept with w = 0.
        return zvVector4f(p.getComponent<0>() + d.getComponent<0>() * t, p.getComponent<1>() + d.getComponent<1>() * t,
                          p.getComponent<2>() + d.getComponent<2>() * t, 0.0f);
    }

    zvReal length(const zvVector4f& v)
    {
        return std::sqrt(dot3(v, v));
    }

    zvVector4f midpoint(const zvVector4f& a, const zvVector4f& b)
    {
        return along(a, sub(b, a), 0.5f);
    }

    /// A stretch of a side's segment over one face: parameters along the segment and the clipped
    /// end points.
    struct FaceInterval
    {
        // Fractions of the side's whole segment, not of the stretch: on a segment 4 long, a
        // stretch from 1 to 3 has m_t0 = 0.25 and m_t1 = 0.75. Both sides use this scale, which is
        // what lets their stretches be compared.
        zvReal m_t0;
        zvReal m_t1;
        zvVector4f m_start;
        zvVector4f m_end;
        int m_face;

        /// The stretch's point at segment parameter u.
        zvVector4f at(zvReal u) const
        {
            // u is a parameter of the whole segment, so it is first rescaled to the stretch: for
            // 0.25..0.75, u = 0.5 gives 0.25 / 0.5 = 0.5, the middle. A stretch with no span
            // answers m_start instead of dividing by zero.
            const zvReal span = m_t1 - m_t0;
            return along(m_start, sub(m_end, m_start), span > 0.0f ? (u - m_t0) / span : 0.0f);
        }
    };

    /// The interval of face loop `loop` under segment s0..s1, kept when longer than tol.
    void addInterval(const zvArrayBase<zvVector4f>& loop, int face, const zvVector4f& s0, const zvVector4f& s1,
                     const zvVector4f& up, zvReal tol, zvArray<FaceInterval>& out)
    {
        // tol is a fraction of the segment's length, like the parameters, and s0 and s1 must
        // differ because the squared length is divided by below. The callers reject zero-length
        // segments before coming here.
        FaceInterval interval;
        if (!zvaiPathProjectionUtil::projectSegmentOntoFace(loop, face, s0, s1, up, interval.m_start, interval.m_end))
        {
            return;
        }
        // The clipped points are turned back into parameters by projecting them onto the segment's
        // direction, so an offset square to the segment drops out. With d = (4, 0, 0) and a start
        // offset of (1, 0, 0.5), the parameter is 4 / 16 = 0.25.
        const zvVector4f d = sub(s1, s0);
        const zvReal dd = dot3(d, d);
        interval.m_t0 = dot3(sub(interval.m_start, s0), d) / dd;
        interval.m_t1 = dot3(sub(interval.m_end, s0), d) / dd;
        interval.m_face = face;
        if (interval.m_t1 - interval.m_t0 > tol)
        {
            out.pushBack(interval);
        }
    }

    /// False when the heap refused the loop its room.
    bool faceLoop(const zvaiNavMeshInstance& instance, int face, bool world, zvArray<zvVector4f>& loop)
    {
        // The loop gets one slot more than the face has edges, and a negative edge count is
        // treated as zero. The array belongs to the caller, which reuses it from face to face.
        const Face& f = instance.getFace(face);
        const int size = zvMax2(int(f.m_numEdges), 0) + 1;
        loop.setSize(size);
        // A refused allocation shows only as a size that did not change to the one asked for, so
        // it has to be tested before the vertices are written.
        if (loop.getSize() != size)
        {
            return false;
        }
        if (world)
        {
            zvaiNavMeshUtils::getFaceVerticesWorld(instance, f, loop);
        }
        else
        {
            zvaiNavMeshUtils::getFaceVerticesInstance(instance, f, loop);
        }
        return true;
    }

    // The working state of one box, in world space. It is filled in order: inputs, then the
    // segment, height pair and relative tolerance, and last the intervals. The intervals hold
    // parameters measured from m_s0, so the segment's ends may not be swapped once they are
    // gathered.
    struct Side
    {
        const zvaiUserEdgeUtils::Obb* m_obb;
        const zvaiNavMeshInstance* m_instance;
        const zvaiNavMeshQueryMediator* m_mediator;
        zvVector4f m_up;
        zvVector4f m_s0, m_s1, m_h0, m_h1;
        zvReal m_tol;
        zvArray<FaceInterval> m_intervals;
    };

    /// Failure when the faces' query was refused: the side's faces are then not all known.
    zvResult gatherSideIntervals(Side& side)
    {
        // Candidates come from a world box around the segment and the height pair, with every
        // layer let in and no hit filter. The query only narrows the choice; addInterval decides
        // whether a face really lies under the segment.
        zvaiNavMeshQueryMediator::AabbQueryInput query;
        query.m_instance = side.m_instance;
        query.m_localToWorldTransform = &side.m_instance->getTransform();
        query.m_layerMask = 0xFFFFFFFFu;
        query.m_hitFilter = ZV_NULL;
        query.m_aabb.setEmpty();
        const zvVector4f ends[4] = {side.m_s0, side.m_s1, side.m_h0, side.m_h1};
        for (const zvVector4f& p : ends)
        {
            query.m_aabb.includePoint(p);
        }
        // An axis-aligned segment with an upright height pair spans a box with no thickness in the
        // third direction. Growing it by 0.05 on each side makes it at least 0.1 thick there, so
        // faces at its border are found too.
        const zvVector4f grow(0.05f, 0.05f, 0.05f, 0.0f);
        query.m_aabb.m_min.setSub(query.m_aabb.m_min, grow);
        query.m_aabb.m_max.setAdd(query.m_aabb.m_max, grow);
        zvArray<zvUint32> hits;
        if (side.m_mediator->queryAabb(query, hits).isFailure())
        {
            return ZV_FAILURE;
        }
        zvArray<zvVector4f> loop;
        for (int i = 0; i < hits.getSize(); ++i)
        {
            // Hits are packed keys, and only the face index part is used, as the instance is
            // already known. An index outside the instance is skipped before it can reach getFace.
            const int face = int(zvaiGetIndexFromPacked(hits[i]));
            if (face < 0 || face >= side.m_instance->getNumFaces())
            {
                continue;
            }
            if (!faceLoop(*side.m_instance, face, true, loop))
            {
                return ZV_FAILURE;
            }
            addInterval(loop, face, side.m_s0, side.m_s1, side.m_up, side.m_tol, side.m_intervals);
        }
        return ZV_SUCCESS;
    }

    // The position is transformed and w then cleared, since pair points are stored with w = 0.
    zvVector4f toLocal(const zvTransformf& inverse, const zvVector4f& p)
    {
        zvVector4f q;
        q.setTransformedPos(inverse, p);
        q.setComponent<3>(0.0f);
        return q;
    }

    // Cutting back to numBefore removes what the failed call appended and leaves pairs that the
    // caller had gathered earlier in the same array.
    void refusePairs(zvArray<UserEdgePair>& pairsOut, int numBefore)
    {
        pairsOut.setSize(numBefore);
        ZV_WARN(0x5A1D0A09, "Out of memory creating user edge pairs: none are created.");
    }

    zvHalf roundedHalf(zvReal v)
    {
        zvHalf h;
        h.setRealRounded(v);
        return h;
    }
} // namespace

// Each box is reduced to a segment, each segment is cut into stretches by the faces under it, and
// each stretch of A is then matched with each stretch of B. The two segments are taken to run in
// opposite directions: parameter u on A faces 1 - u on B. Pairs are appended to pairsOut; on
// failure it keeps only what it held before.
void zvaiUserEdgeUtils::createUserEdgePairs(const UserEdgeSetup& setup, const zvaiNavMeshInstance& instanceA,
                                            const zvaiNavMeshInstance& instanceB,
                                            const zvaiNavMeshQueryMediator& mediatorA,
                                            const zvaiNavMeshQueryMediator& mediatorB, zvArray<UserEdgePair>& pairsOut,
                                            zvReal tolerance)
{
    const zvSimdReal unitEps(1e-3f);
    ZV_ASSERT(0x1A9B16E5, setup.m_worldUpA.isNormalized<3>(unitEps), "input.m_worldUpA.isNormalized<3>()");
    ZV_ASSERT(0x1A9B16E6, setup.m_worldUpB.isNormalized<3>(unitEps), "input.m_worldUpB.isNormalized<3>()");
    Side sides[2];
    sides[0].m_obb = &setup.m_obbA;
    sides[0].m_instance = &instanceA;
    sides[0].m_mediator = &mediatorA;
    sides[0].m_up = setup.m_worldUpA;
    sides[1].m_obb = &setup.m_obbB;
    sides[1].m_instance = &instanceB;
    sides[1].m_mediator = &mediatorB;
    sides[1].m_up = setup.m_worldUpB;
    for (Side& side : sides)
    {
        // A copy, because a local setup has its box moved to world space here while the setup
        // itself is const. The up vectors are not transformed, so they are world directions even
        // when the boxes are local.
        Obb box = *side.m_obb;
        if (setup.m_space == USER_EDGE_SPACE_LOCAL)
        {
            box.m_transform.setMul(side.m_instance->getTransform(), side.m_obb->m_transform);
        }
        box.getSegment(side.m_up, side.m_h0, side.m_h1, side.m_s0, side.m_s1);
        // The check only reports. A segment shorter than the tolerance goes on but yields nothing:
        // length 0.1 with tolerance 0.2 gives m_tol = 2, and no stretch within 0..1 is longer than
        // that.
        const zvReal len = length(sub(side.m_s0, side.m_s1));
        ZV_ASSERT(0x1E1D3BD9, len > tolerance, "Input segments are too short!");
        // A degenerate segment would make every parameter below undefined.
        if (!(len > 0.0f))
        {
            return;
        }
        // The tolerance is a length, while stretches are measured in parameters, so it is divided
        // by the segment's length: 0.2 on a segment 4 long becomes 0.05.
        side.m_tol = tolerance / len;
    }
    Side& a = sides[0];
    Side& b = sides[1];
    // This only warns; pairs are still made from touching or crossing segments.
    if (std::sqrt(zvaiNavMeshTraversalUtils::segmentDistanceSquared(a.m_s0, a.m_s1, b.m_s0, b.m_s1)) < tolerance)
    {
        char text[512];
        std::snprintf(text, sizeof(text), "%s",
                      "Segments for zvaiUserEdgeUtils::createUserEdgePairs are touching or crossing. This may give "
                      "unexpected results.");
        ZV_WARN(0x2FD0F1B6, text);
    }
    const zvVector4f centreA = midpoint(a.m_s0, a.m_s1);
    const zvVector4f centreB = midpoint(b.m_s0, b.m_s1);
    // Without m_forceAlign the setup itself must supply segments that run in opposite directions,
    // as the matching below mirrors B. The swaps have to come before the intervals are gathered,
    // because those are measured from m_s0.
    if (setup.m_forceAlign)
    {
        // The sign turns the second up vector to the side of the first, so that opposite vectors
        // do not cancel. For unit vectors the sum is then at least the square root of 2 long; the
        // zero test below matters only for input that is not of unit length.
        const zvReal s = dot3(setup.m_worldUpA, setup.m_worldUpB) >= 0.0f ? 1.0f : -1.0f;
        zvVector4f n = along(setup.m_worldUpA, setup.m_worldUpB, s);
        const zvReal nl = length(n);
        n = along(zvVector4f(0.0f, 0.0f, 0.0f, 0.0f), n, nl > 0.0f ? 1.0f / nl : 0.0f);
        zvVector4f k;
        // k lies across both the mean up vector and the line between the centres. A is made to run
        // along k and B against it: with up (0, 0, 1) and B lying towards +y of A, k points to -x,
        // so A runs towards -x and B towards +x. A segment exactly square to k stays as it is.
        k.setCross(n, sub(centreB, centreA));
        const bool swapA = dot3(sub(a.m_s1, a.m_s0), k) < 0.0f;
        const bool swapB = dot3(sub(b.m_s1, b.m_s0), k) > 0.0f;
        if (swapA)
        {
            const zvVector4f t = a.m_s0;
            a.m_s0 = a.m_s1;
            a.m_s1 = t;
        }
        if (swapB)
        {
            const zvVector4f t = b.m_s0;
            b.m_s0 = b.m_s1;
            b.m_s1 = t;
        }
    }
    // A refused block anywhere below (the faces' query, a stretch, a pair) would leave pairs missing that the
    // caller could not tell from faces not under the boxes: then none are made.
    const int numBefore = pairsOut.getSize();
    // The pushBack calls for stretches and pairs report nothing themselves, so the watch is what
    // reveals a refusal there. It must be set up before the first query, or stretches lost while
    // gathering would go unnoticed.
    zvAllocationWatch watch;
    if (gatherSideIntervals(a).isFailure() || gatherSideIntervals(b).isFailure())
    {
        refusePairs(pairsOut, numBefore);
        return;
    }

    // The cost used when the setup's own is negative. It is measured in world space between the
    // whole segments' centres, so pairs from different stretches of one setup share it.
    const zvReal defaultCost = length(sub(centreB, centreA));
    zvTransformf inverseA, inverseB;
    inverseA.setInverse(instanceA.getTransform());
    inverseB.setInverse(instanceB.getTransform());
    // The larger fraction belongs to the shorter segment, so a stretch that passes is longer than
    // the tolerance on both sides. With tolerance 0.2 and lengths 2 and 4 the fractions are 0.1
    // and 0.05; an overlap of 0.08 would be 0.16 on A and is dropped.
    const zvReal tol = zvMax2(a.m_tol, b.m_tol);
    for (int i = 0; i < a.m_intervals.getSize(); ++i)
    {
        const FaceInterval& ia = a.m_intervals[i];
        for (int j = 0; j < b.m_intervals.getSize(); ++j)
        {
            const FaceInterval& ib = b.m_intervals[j];
            // B's interval is mirrored onto A's scale before the two are intersected. A's 0.2..0.7
            // and B's 0.1..0.5, which mirrors to 0.5..0.9, overlap in 0.5..0.7.
            const zvReal lo = zvMax2(ia.m_t0, 1.0f - ib.m_t1);
            const zvReal hi = zvMin2(ia.m_t1, 1.0f - ib.m_t0);
            // Written in the negative so that a NaN is dropped as well. Intervals that do not meet
            // give hi below lo and fail here too.
            if (!(tol < hi - lo))
            {
                continue;
            }
            UserEdgePair pair;
            // With lo = 0.5 and hi = 0.7, A0 and A1 are A's points at 0.5 and 0.7, and B0 and B1
            // are B's at 0.3 and 0.5. A0 therefore faces B1 and A1 faces B0, and each segment
            // keeps its own direction.
            pair.setPoint(0, toLocal(inverseA, ia.at(lo)));
            pair.setPoint(1, toLocal(inverseA, ia.at(hi)));
            pair.setPoint(2, toLocal(inverseB, ib.at(1.0f - hi)));
            pair.setPoint(3, toLocal(inverseB, ib.at(1.0f - lo)));
            pair.m_faceA = ia.m_face;
            pair.m_faceB = ib.m_face;
            pair.m_userDataA = zvInt32(setup.m_userDataA);
            pair.m_userDataB = zvInt32(setup.m_userDataB);
            // Zero is a valid cost and is kept; only a negative value, or NaN, falls back to the
            // distance between the centres.
            pair.m_costAtoB = roundedHalf(setup.m_costAtoB >= 0.0f ? setup.m_costAtoB : defaultCost);
            pair.m_costBtoA = roundedHalf(setup.m_costBtoA >= 0.0f ? setup.m_costBtoA : defaultCost);
            pair.m_direction = setup.m_direction;
            // The pair stores section UIDs, not runtime ids; addSplitPairs looks the UIDs up again
            // to find the loaded sections.
            pair.m_instanceUidA = instanceA.getSectionUid();
            pair.m_instanceUidB = instanceB.getSectionUid();
            pairsOut.pushBack(pair);
        }
    }
    if (watch.failed())
    {
        refusePairs(pairsOut, numBefore);
    }
}

void zvaiUserEdgeUtils::createUserEdgePairs(const UserEdgeSetup& setup, const zvaiNavMeshInstance& instance,
                                            const zvaiNavMeshQueryMediator& mediator, zvArray<UserEdgePair>& pairsOut,
                                            zvReal tolerance)
{
    createUserEdgePairs(setup, instance, instance, mediator, mediator, pairsOut, tolerance);
}

namespace
{
    /// The cutter's entry for face f of section s; -1 (not cut) where it keeps none.
    int magicAt(const zvaiNavMeshCutter& cutter, int s, int f)
    {
        // The table has two readings. For an original face it holds the first of its pieces, -1
        // when it is not cut, or -2 when its pairs are to be dropped; for a piece it holds the
        // original face. If face 4 became pieces 20..22, entry 4 is 20 and entries 20, 21 and 22
        // are 4.
        if (s < 0 || s >= cutter.m_meshInfos.getSize() || f < 0)
        {
            return -1;
        }
        const zvArray<zvInt32>& magic = cutter.m_meshInfos[s].m_magic;
        return f < magic.getSize() ? magic[f] : -1;
    }

    /// The intervals of the pieces of the pair's original face on one side (0: A, 1: B) under that
    /// side's segment, in section space.
    void gatherCutFaceIntervals(int side, const zvaiNavMeshInstance& instance, const zvaiNavMeshCutter& cutter,
                                const zvVector4f& up, const UserEdgePair& pair, zvReal tol, zvArray<FaceInterval>& out)
    {
        const int s = instance.getRuntimeId();
        const int original = side == 0 ? pair.m_faceA : pair.m_faceB;
        const int first = magicAt(cutter, s, original);
        if (first < 0)
        {
            return;
        }
        // Points 0 and 1 belong to side A, 2 and 3 to side B, hence 2 * side.
        zvVector4f s0, s1;
        pair.getPoint(2 * side, s0);
        pair.getPoint(2 * side + 1, s1);
        // The segment's box reaches along up without limit, so that pieces above or below it count.
        zvAabb segmentBox;
        segmentBox.setEmpty();
        const zvVector4f reach = along(zvVector4f(0.0f, 0.0f, 0.0f, 0.0f), up, 1.8446726e19f);
        // Each end is pushed both ways along up. The box is only a cheap rejection of pieces
        // beside the segment; with a slanted up it widens on every axis that up has a part in, and
        // addInterval then does the exact test.
        for (const zvVector4f& p : {s0, s1})
        {
            segmentBox.includePoint(along(p, reach, 1.0f));
            segmentBox.includePoint(along(p, reach, -1.0f));
        }
        zvArray<zvVector4f> loop;
        // The pieces of a face are a contiguous run that ends at the first entry naming another
        // face. With pieces 20..22 of face 4, the walk starts at 20 and stops at 23.
        for (int k = first; k < instance.getNumFaces() && magicAt(cutter, s, k) == original; ++k)
        {
            if (!faceLoop(instance, k, false, loop))
            {
                // The caller's watch saw the refusal.
                return;
            }
            zvAabb pieceBox;
            zvaiNavMeshUtils::calcPointsAabb(loop, zvVector4f(0.0f, 0.0f, 0.0f, 0.0f), pieceBox);
            // A box of NaN points is reported there and overlaps nothing.
            if (!pieceBox.overlaps(segmentBox))
            {
                continue;
            }
            addInterval(loop, k, s0, s1, up, tol, out);
        }
    }

    zvVector4f lerp(const zvVector4f& p, const zvVector4f& q, zvReal t)
    {
        return along(p, sub(q, p), t);
    }
} // namespace

// The pair is split in the sections' own spaces, with the cutter's up vector for both sides.
// Results are appended, so one array can collect the pieces of many pairs.
void zvaiUserEdgeUtils::splitPairForCutMesh(const zvaiNavMeshCutter& cutter, zvArray<UserEdgePair>& pairsOut,
                                            const zvaiStreamingCollection& collection, const UserEdgePair& pair,
                                            int runtimeIdA, int runtimeIdB, zvReal minEdgeLength)
{
    if (runtimeIdA < 0 || runtimeIdB < 0 || runtimeIdA >= collection.getNumInstanceInfos() ||
        runtimeIdB >= collection.getNumInstanceInfos())
    {
        return;
    }
    const zvaiNavMeshInstance* instanceA = collection.getInstanceAt(runtimeIdA);
    const zvaiNavMeshInstance* instanceB = collection.getInstanceAt(runtimeIdB);
    if (instanceA == ZV_NULL || instanceB == ZV_NULL)
    {
        return;
    }
    // Pairs come from files: a face outside the original faces is skipped after the report rather
    // than looked up in the cutter's tables.
    const bool faceAOk = pair.m_faceA >= 0 && pair.m_faceA < instanceA->getNumOriginalFaces();
    const bool faceBOk = pair.m_faceB >= 0 && pair.m_faceB < instanceB->getNumOriginalFaces();
    ZV_ASSERT(0x4712B838, faceAOk, "pair.m_faceA < meshInstanceA->getNumOriginalFaces()");
    ZV_ASSERT(0x4712B839, faceBOk, "pair.m_faceB < meshInstanceB->getNumOriginalFaces()");
    if (!faceAOk || !faceBOk)
    {
        return;
    }
    const int magicA = magicAt(cutter, runtimeIdA, pair.m_faceA);
    const int magicB = magicAt(cutter, runtimeIdB, pair.m_faceB);
    // After this return, any value other than -1 is the index of a first piece, which is what cutA
    // and cutB rely on.
    if (magicA == -2 || magicB == -2)
    {
        return;
    }
    const bool cutA = magicA != -1;
    const bool cutB = magicB != -1;
    zvVector4f p[4];
    for (int k = 0; k < 4; ++k)
    {
        pair.getPoint(k, p[k]);
    }
    const zvReal lenA = length(sub(p[0], p[1]));
    const zvReal lenB = length(sub(p[2], p[3]));
    // A degenerate segment has no parameters to split by.
    if (!(lenA >= minEdgeLength) || !(lenB >= minEdgeLength) || !(lenA > 0.0f) || !(lenB > 0.0f))
    {
        return;
    }
    const zvReal tolA = minEdgeLength / lenA;
    const zvReal tolB = minEdgeLength / lenB;
    // Marks where this pair's pieces begin. Both the roll-back after a refused allocation and the
    // closing check start here, so pieces of earlier pairs are left alone.
    const int firstNew = pairsOut.getSize();
    // A refused block (a piece's loop, a stretch, a pair) would leave some of the pair's pieces out unsaid.
    zvAllocationWatch watch;
    if (!cutA && !cutB)
    {
        pairsOut.pushBack(pair);
    }
    else if (cutA != cutB)
    {
        // x is the cut side. Its points are 2 * x and 2 * x + 1, and those of the other side are 2
        // - 2 * x and 3 - 2 * x: for x = 1 the cut side has points 2 and 3, the other 0 and 1.
        const int x = cutA ? 0 : 1;
        const zvaiNavMeshInstance& instance = cutA ? *instanceA : *instanceB;
        zvArray<FaceInterval> intervals;
        gatherCutFaceIntervals(x, instance, cutter, cutter.m_up, pair, cutA ? tolA : tolB, intervals);
        const zvVector4f& y0 = p[2 - 2 * x];
        const zvVector4f& y1 = p[3 - 2 * x];
        for (int i = 0; i < intervals.getSize(); ++i)
        {
            const FaceInterval& in = intervals[i];
            // The copy carries over UIDs, user data, direction and costs. Costs are not worked out
            // again, so a piece costs as much as the whole pair.
            UserEdgePair piece = pair;
            piece.setPoint(2 * x, in.m_start);
            piece.setPoint(2 * x + 1, in.m_end);
            // The uncut side gets the mirrored part of its segment: a piece over 0.25..0.5 of the
            // cut side faces 0.5..0.75 of the other.
            piece.setPoint(2 - 2 * x, lerp(y0, y1, 1.0f - in.m_t1));
            piece.setPoint(3 - 2 * x, lerp(y0, y1, 1.0f - in.m_t0));
            (cutA ? piece.m_faceA : piece.m_faceB) = in.m_face;
            pairsOut.pushBack(piece);
        }
    }
    else
    {
        zvArray<FaceInterval> intervalsA, intervalsB;
        gatherCutFaceIntervals(0, *instanceA, cutter, cutter.m_up, pair, tolA, intervalsA);
        gatherCutFaceIntervals(1, *instanceB, cutter, cutter.m_up, pair, tolB, intervalsB);
        const zvReal tol = zvMax2(tolA, tolB);
        for (int i = 0; i < intervalsA.getSize(); ++i)
        {
            const FaceInterval& a = intervalsA[i];
            for (int j = 0; j < intervalsB.getSize(); ++j)
            {
                const FaceInterval& b = intervalsB[j];
                if (!(a.m_t1 > a.m_t0) || !(b.m_t1 > b.m_t0))
                {
                    continue;
                }
                // The overlap is found as in createUserEdgePairs, with B mirrored onto A's scale,
                // and the larger tolerance must be exceeded so that the piece is long enough on
                // both sides.
                const zvReal v = zvMax2(a.m_t0, 1.0f - b.m_t1);
                const zvReal w = zvMin2(a.m_t1, 1.0f - b.m_t0);
                if (!(tol < w - v))
                {
                    continue;
                }
                UserEdgePair piece = pair;
                // Here the end points are taken on the pair's own segments, whereas the case with
                // one cut side uses the clipped points of the piece. Only the parameters of a and
                // b are needed.
                piece.setPoint(0, lerp(p[0], p[1], v));
                piece.setPoint(1, lerp(p[0], p[1], w));
                piece.setPoint(2, lerp(p[2], p[3], 1.0f - w));
                piece.setPoint(3, lerp(p[2], p[3], 1.0f - v));
                piece.m_faceA = a.m_face;
                piece.m_faceB = b.m_face;
                pairsOut.pushBack(piece);
            }
        }
    }
    if (watch.failed())
    {
        refusePairs(pairsOut, firstNew);
        return;
    }
    for (int i = firstNew; i < pairsOut.getSize(); ++i)
    {
        zvVector4f q[4];
        for (int k = 0; k < 4; ++k)
        {
            pairsOut[i].getPoint(k, q[k]);
        }
        const zvReal tolerance = 0.95f;
        // One long enough side is sufficient, because with a single cut face only that side's
        // stretch was tested. If A is 4 long and cut, B is 1 long and minEdgeLength is 0.5, a
        // piece over 0.25..0.5 is 1 long on A but 0.25 on B.
        ZV_ASSERT(0x336BA44C,
                  length(sub(q[0], q[1])) > tolerance * minEdgeLength ||
                      length(sub(q[2], q[3])) > tolerance * minEdgeLength,
                  "(A[0].distanceTo( A[1] ).getReal() > tolerance * minEdgeLength) || (B[0].distanceTo( B[1] "
                  ").getReal() > tolerance * minEdgeLength)");
    }
}

namespace
{
    // A linear search, run up to four times for each loaded pair by addUserEdgePairsForCutFaces,
    // so its cost grows with pairs times keys.
    bool containsKey(const zvArrayBase<zvaiPackedKey>& keys, zvaiPackedKey key)
    {
        for (int i = 0; i < keys.getSize(); ++i)
        {
            if (keys[i] == key)
            {
                return true;
            }
        }
        return false;
    }

    /// Splits the loaded pairs that `wanted` accepts over the cut pieces and adds the results.
    template <typename Wanted>
    void addSplitPairs(zvaiStreamingCollection& collection, const zvArrayBase<UserEdgePair>& pairs,
                       const zvaiNavMeshCutter& cutter, const zvaiUserEdgeUtils::CutMeshUpdateParameters& params,
                       Wanted wanted)
    {
        // Collects the pieces of every accepted pair so that addUserEdgePairs is called once for
        // the lot. When an allocation is refused during a split, only that pair's pieces are
        // missing from it.
        zvArray<UserEdgePair> split;
        for (int i = 0; i < pairs.getSize(); ++i)
        {
            const UserEdgePair& pair = pairs[i];
            // A negative id means that the section is not loaded, and the pair is passed over
            // without a report. The ids found serve both in the packed keys and as the runtime ids
            // for the split.
            const int secA = collection.findSectionIdByUid(pair.m_instanceUidA);
            const int secB = collection.findSectionIdByUid(pair.m_instanceUidB);
            const zvaiNavMeshInstance* a = secA >= 0 ? collection.getInstanceAt(secA) : ZV_NULL;
            const zvaiNavMeshInstance* b = secB >= 0 ? collection.getInstanceAt(secB) : ZV_NULL;
            if (a == ZV_NULL || b == ZV_NULL)
            {
                continue;
            }
            // The keys are built before the face indices are checked, so wanted should only
            // compare them and not look faces up by them.
            if (!wanted(zvaiGetPackedKey(secA, pair.m_faceA), zvaiGetPackedKey(secB, pair.m_faceB)))
            {
                continue;
            }
            // Pairs name original faces, never the pieces cut from them.
            const bool inA = pair.m_faceA >= 0 && pair.m_faceA < a->getNumFaces();
            const bool inB = pair.m_faceB >= 0 && pair.m_faceB < b->getNumFaces();
            // The range test keeps a bad index away from getFaceFlags. Such a pair passes this
            // check and is reported and skipped in splitPairForCutMesh.
            ZV_ASSERT(0x6741C3AD, !inA || (a->getFaceFlags(pair.m_faceA) & zvaiNavMesh::FACE_CUT) == 0,
                      "!collection->getInstanceAt(secIdxA)->isFaceCut(pair.m_faceA)");
            ZV_ASSERT(0x6741C3AE, !inB || (b->getFaceFlags(pair.m_faceB) & zvaiNavMesh::FACE_CUT) == 0,
                      "!collection->getInstanceAt(secIdxB)->isFaceCut(pair.m_faceB)");
            zvaiUserEdgeUtils::splitPairForCutMesh(cutter, split, collection, pair, secA, secB, params.m_minEdgeLength);
        }
        // m_minEdgeLength has no counterpart here; it has already done its work in the split.
        zvaiUserEdgeUtils::UpdateParameters update;
        update.m_clearanceResetMode = params.m_clearanceResetMode;
        update.m_updateClusterGraphs = params.m_updateClusterGraphs;
        update.m_compactClusterGraphs = params.m_compactClusterGraphs;
        zvaiUserEdgeUtils::addUserEdgePairs(collection, split, update);
    }
} // namespace

void zvaiUserEdgeUtils::addUserEdgePairsToCutMesh(zvaiStreamingCollection& collection,
                                                  const zvArrayBase<UserEdgePair>& pairs,
                                                  const zvaiNavMeshCutter& cutter,
                                                  const CutMeshUpdateParameters& params)
{
    // Pairs with no cut face are accepted too and come through the split unchanged, provided they
    // are long enough.
    addSplitPairs(collection, pairs, cutter, params, [](zvaiPackedKey, zvaiPackedKey) { return true; });
}

void zvaiUserEdgeUtils::addUserEdgePairsForCutFaces(zvaiStreamingCollection& collection,
                                                    const zvArrayBase<UserEdgePair>& pairs,
                                                    const zvaiNavMeshCutter& cutter,
                                                    const zvArrayBase<zvaiPackedKey>& faceKeys1,
                                                    const zvArrayBase<zvaiPackedKey>& faceKeys2,
                                                    const CutMeshUpdateParameters& params)
{
    // The lists must name original faces, since they are compared with the faces stored in the
    // pairs; the key of a cut piece matches nothing. The test is made once per pair, so a pair
    // with both faces listed, or with one face in both lists, is still split only once.
    addSplitPairs(collection, pairs, cutter, params,
                  [&](zvaiPackedKey keyA, zvaiPackedKey keyB)
                  {
                      return containsKey(faceKeys1, keyA) || containsKey(faceKeys1, keyB) ||
                             containsKey(faceKeys2, keyA) || containsKey(faceKeys2, keyB);
                  });
}

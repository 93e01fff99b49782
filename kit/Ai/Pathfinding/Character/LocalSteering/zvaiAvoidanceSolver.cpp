#include <Ai/Pathfinding/Character/LocalSteering/zvaiAvoidanceSolver.h>

#include <Ai/Pathfinding/Character/LocalSteering/Sampling/zvaiVelocityCandidateGenerator.h>
#include <Ai/Pathfinding/Character/LocalSteering/Sampling/zvaiVelocityCandidateScores.h>
#include <Common/Base/Math/Collide/zvLineSegmentUtil.h>
#include <Common/Base/Monitor/zvMonitorStream.h>

#include <bit>
#include <cmath>

namespace
{
    // Four candidates' values, one per lane.
    struct Lanes
    {
        __m128 q;
        ZV_FORCE_INLINE Lanes() = default;
        ZV_FORCE_INLINE explicit Lanes(__m128 v) : q(v) {}
        ZV_FORCE_INLINE Lanes(zvReal f) : q(_mm_set1_ps(f)) {}
        ZV_FORCE_INLINE Lanes(const zvVector4f& v) : q(v.m_quad) {}
        ZV_FORCE_INLINE zvVector4f vec() const { return zvVector4f(q); }
    };
    ZV_FORCE_INLINE Lanes operator+(Lanes a, Lanes b)
    {
        return Lanes(_mm_add_ps(a.q, b.q));
    }
    ZV_FORCE_INLINE Lanes operator-(Lanes a, Lanes b)
    {
        return Lanes(_mm_sub_ps(a.q, b.q));
    }
    ZV_FORCE_INLINE Lanes operator*(Lanes a, Lanes b)
    {
        return Lanes(_mm_mul_ps(a.q, b.q));
    }
    ZV_FORCE_INLINE Lanes operator-(Lanes a)
    {
        return Lanes(_mm_sub_ps(_mm_setzero_ps(), a.q));
    }
    /// The sign flipped, as scalar negation does (0 - a would turn -0 into +0).
    ZV_FORCE_INLINE Lanes lneg(Lanes a)
    {
        return Lanes(_mm_xor_ps(a.q, _mm_set1_ps(-0.0f)));
    }
    ZV_FORCE_INLINE Lanes lmin(Lanes a, Lanes b)
    {
        return Lanes(_mm_min_ps(a.q, b.q));
    }
    ZV_FORCE_INLINE Lanes lmax(Lanes a, Lanes b)
    {
        return Lanes(_mm_max_ps(a.q, b.q));
    }
    // Reciprocals and square roots from the hardware estimates refined by one Newton step.
    /// a / b, 0 where b is 0.
    ZV_FORCE_INLINE Lanes ldiv(Lanes a, Lanes b)
    {
        return Lanes(_mm_mul_ps(a.q, zvSseMath::quadReciprocal<ZV_ACCURACY_FAST, ZV_DIV_RESULT_ZERO>(b.q)));
    }
    /// sqrt, 0 where the operand is not positive.
    ZV_FORCE_INLINE Lanes lsqrt(Lanes a)
    {
        return Lanes(zvSseMath::quadSqrt<ZV_ACCURACY_FAST, ZV_SQRT_RESULT_ZERO>(a.q));
    }
    ZV_FORCE_INLINE __m128 lt(Lanes a, Lanes b)
    {
        return _mm_cmplt_ps(a.q, b.q);
    }
    ZV_FORCE_INLINE __m128 le(Lanes a, Lanes b)
    {
        return _mm_cmple_ps(a.q, b.q);
    }
    ZV_FORCE_INLINE __m128 gt(Lanes a, Lanes b)
    {
        return _mm_cmpgt_ps(a.q, b.q);
    }
    ZV_FORCE_INLINE __m128 ge(Lanes a, Lanes b)
    {
        return _mm_cmpge_ps(a.q, b.q);
    }
    ZV_FORCE_INLINE __m128 band(__m128 a, __m128 b)
    {
        return _mm_and_ps(a, b);
    }
    ZV_FORCE_INLINE Lanes select(__m128 mask, Lanes a, Lanes b)
    {
        return Lanes(_mm_or_ps(_mm_and_ps(mask, a.q), _mm_andnot_ps(mask, b.q)));
    }

    const zvReal s_overlapTime = 1.0f / 127.0f;
    /// The shortest contact time a candidate is scored with. A candidate reaching a touching body
    /// sooner than the overlap time is worse the sooner it does: scored at the overlap time, like
    /// every other, a character squeezed between two bodies took its push's full speed into one.
    const zvReal s_contactFloor = 1e-4f;
    /// How far a candidate may deepen an overlap within the overlap time before it counts sooner.
    const zvReal s_overlapSlop = 0.01f;
    const zvReal s_noContactTime = 1.8446726e19f;

    /// Components of x along F and R.
    struct Plane2
    {
        zvReal f, r;
    };
    ZV_FORCE_INLINE Plane2 planeCoords(const zvaiAvoidanceSolver::Frame& frame, const zvVector4f& x)
    {
        return {frame.m_forward.dot<3>(x).getReal(), frame.m_right.dot<3>(x).getReal()};
    }
    ZV_FORCE_INLINE void addPush(const zvaiAvoidanceSolver::Frame& frame, zvReal f, zvReal r, zvVector4f& push)
    {
        push.addMul(frame.m_forward, zvSimdReal(f));
        push.addMul(frame.m_right, zvSimdReal(r));
    }

    ZV_FORCE_INLINE void blockCoordinates(const zvaiVelocityCandidateGenerator& generator, int block, Lanes& i,
                                          Lanes& k)
    {
        if (block == 0)
        {
            i = generator.m_block0Forward;
            k = generator.m_block0Right;
            return;
        }
        i = generator.m_templateForward[block];
        k = generator.m_templateRight[block];
    }

    ZV_FORCE_INLINE void keepSmallerTime(zvVector4f& stored, __m128 mask, Lanes t)
    {
        const Lanes old(stored);
        stored = select(mask, lmin(old, t), old).vec();
    }

    /// A candidate heading into an overlap (mask) at closing speed (>= 0) meets it at the overlap
    /// time, or sooner when it deepens the overlap by more than the slop in that time; a smaller
    /// time found before is kept, so the order of the obstacles does not matter.
    ZV_FORCE_INLINE void keepOverlapTime(zvVector4f& stored, __m128 mask, Lanes closing)
    {
        const Lanes sooner = select(gt(closing, 0.0f), ldiv(s_overlapSlop, closing), s_overlapTime);
        keepSmallerTime(stored, mask, lmin(s_overlapTime, sooner));
    }

    /// The boundary corners that pushed in one scoring pass: the end two segments share is met
    /// by both, and the corner pushed twice drove the agent out of it at twice the speed.
    struct PushedCorners
    {
        static constexpr int MAX_CORNERS = 8;
        zvVector4f m_points[MAX_CORNERS];
        int m_num = 0;
        /// Whether the corner pushes: false once it has; beyond the room every corner pushes.
        bool take(const zvVector4f& corner)
        {
            for (int i = 0; i < m_num; ++i)
            {
                if (m_points[i].allExactlyEqual<3>(corner))
                {
                    return false;
                }
            }
            if (m_num < MAX_CORNERS)
            {
                m_points[m_num++] = corner;
            }
            return true;
        }
    };
} // namespace

zvReal zvaiAvoidanceSolver::calcWallFactor(zvReal wallFollowingAngle)
{
    const zvReal c = 2.0f * (1.0f - std::cos(wallFollowingAngle));
    return 1.0f - (c > 0.0f ? c : 0.0f);
}

namespace
{
    const zvUint32 s_allBlocks = 0xFFFFFFFFu;

    /// scoreMovingDisc on the blocks of mask (a bit per block).
    bool scoreDisc(const zvaiAvoidanceSolver::Frame& frame, const zvaiVelocityCandidateGenerator& generator,
                   const zvVector4f& position, const zvVector4f& centre, zvReal radius, const zvVector4f& discVelocity,
                   zvReal penetrationPenalty, zvaiVelocityCandidateScores& times, zvVector4f& push, zvUint32 mask)
    {
        zvVector4f gv;
        gv.setSub(position, centre);
        const Plane2 g = planeCoords(frame, gv);
        const Plane2 u = planeCoords(frame, discVelocity);
        const zvReal g2 = g.f * g.f + g.r * g.r;
        const zvReal t0 = g2 - radius * radius;
        const Lanes S(frame.m_maxSpeed);
        if (t0 < 0.0f)
        {
            const zvReal len = std::sqrt(g2);
            const zvReal invLen = len > 0.0f ? 1.0f / len : 0.0f;
            if (len > 0.0f)
            {
                const zvReal scale = std::sqrt(-t0) * penetrationPenalty / len;
                addPush(frame, g.f * scale, g.r * scale, push);
            }
            for (zvUint32 bits = mask; bits != 0; bits &= bits - 1)
            {
                const int b = std::countr_zero(bits);
                Lanes i, k;
                blockCoordinates(generator, b, i, k);
                const Lanes wf = S * i - u.f, wr = S * k - u.r;
                const Lanes along = wf * g.f + wr * g.r;
                keepOverlapTime(times.getBlock(b), le(along, 0.0f), lneg(along) * invLen);
            }
            return true;
        }
        auto scoreBlock = [&](int b)
        {
            Lanes i, k;
            blockCoordinates(generator, b, i, k);
            const Lanes wf = S * i - u.f, wr = S * k - u.r;
            const Lanes bb = wf * g.f + wr * g.r;
            // Candidates moving away from the disc never reach it.
            const __m128 approaching = lt(bb, 0.0f);
            if (_mm_movemask_ps(approaching) == 0)
                return;
            const Lanes a = wf * wf + wr * wr;
            const Lanes disc = bb * bb - a * t0;
            const __m128 hit = band(gt(disc, 0.0f), approaching);
            if (_mm_movemask_ps(hit) == 0)
                return;
            keepSmallerTime(times.getBlock(b), hit, ldiv(-bb - lsqrt(disc), a));
        };
        // A counted loop where every block is scored, as it nearly always is.
        if (mask == s_allBlocks)
        {
            for (int b = 0; b < zvaiVelocityCandidateGenerator::NUM_BLOCKS; ++b)
                scoreBlock(b);
            return false;
        }
        for (zvUint32 bits = mask; bits != 0; bits &= bits - 1)
            scoreBlock(std::countr_zero(bits));
        return false;
    }
} // namespace

bool zvaiAvoidanceSolver::scoreMovingDisc(const Frame& frame, const zvaiVelocityCandidateGenerator& generator,
                                          const zvVector4f& position, const zvVector4f& centre, zvReal radius,
                                          const zvVector4f& discVelocity, zvReal penetrationPenalty,
                                          zvaiVelocityCandidateScores& times, zvVector4f& push)
{
    return scoreDisc(frame, generator, position, centre, radius, discVelocity, penetrationPenalty, times, push,
                     s_allBlocks);
}

namespace
{
    /// Rotated by the angle whose cosine and sine are c and s, towards positive cross products.
    ZV_FORCE_INLINE Plane2 rotated(Plane2 x, zvReal c, zvReal s)
    {
        return {x.f * c - x.r * s, x.f * s + x.r * c};
    }
    ZV_FORCE_INLINE zvReal cross2(Plane2 x, Plane2 y)
    {
        return x.f * y.r - x.r * y.f;
    }
    ZV_FORCE_INLINE Plane2 unit2(Plane2 x)
    {
        const zvReal len = std::sqrt(x.f * x.f + x.r * x.r);
        return {x.f / len, x.r / len};
    }

    // A candidate's line passing both ends clear by clear = s_clearScale r + s_clearMargin misses the segment.
    const zvReal s_clearScale = 1.01f;
    const zvReal s_clearMargin = 1e-3f;
    // Widens the wedge beyond the rounding of the unit directions and of the exact test.
    const zvReal s_wedgeMarginCos = 0.99980003f;  // cos 0.02
    const zvReal s_wedgeMarginSin = 0.019998667f; // sin 0.02

    /// A bit per block whose cone meets the directions along which a disc of radius up to clear,
    /// in front of the segment's line at distance sigma (>= clear's radius), can reach a point
    /// of the segment (G = position - end, M = start - end): those directions lie within the
    /// wedge from the agent to the two ends, widened by asin(clear / sigma), as every point of
    /// the segment is at least sigma away. A block left out has no candidate that reaches the
    /// segment; without a wedge narrower than a half turn (near the line) every block is in.
    /// The widened wedge of blocksInReach, or none (every block in) when valid is false.
    struct Wedge
    {
        Plane2 a, b;
        bool valid;
    };
    ZV_FORCE_INLINE Wedge measureWedge(Plane2 G, Plane2 M, zvReal sigma, zvReal clear)
    {
        Wedge w;
        w.valid = false;
        const zvReal sinPhi = clear / sigma;
        if (!(sinPhi < 0.98f))
        {
            return w;
        }
        const Plane2 toEnd = {-G.f, -G.r};
        const Plane2 toStart = {M.f - G.f, M.r - G.r};
        const bool endFirst = cross2(toEnd, toStart) >= 0.0f;
        const Plane2 lo = unit2(endFirst ? toEnd : toStart);
        const Plane2 hi = unit2(endFirst ? toStart : toEnd);
        const zvReal cosPhi = std::sqrt(1.0f - sinPhi * sinPhi);
        const zvReal c = cosPhi * s_wedgeMarginCos - sinPhi * s_wedgeMarginSin;
        const zvReal sn = sinPhi * s_wedgeMarginCos + cosPhi * s_wedgeMarginSin;
        w.a = rotated(lo, c, -sn);
        w.b = rotated(hi, c, sn);
        // The widened wedge must stay clearly below a half turn for the cone test to hold.
        w.valid = cross2(w.a, w.b) > 0.05f;
        return w;
    }

    ZV_FORCE_INLINE zvUint32 blocksInWedge(const zvaiVelocityCandidateGenerator& generator, const Wedge& wedge)
    {
        if (!wedge.valid)
        {
            return s_allBlocks;
        }
        const Plane2 a = wedge.a, b = wedge.b;
        const zvaiVelocityCandidateGenerator::BlockCones& cones =
            zvaiVelocityCandidateGenerator::getBlockCones(generator.getTemplate());
        zvUint32 bits = 0;
        for (int g = 0; g < zvaiVelocityCandidateGenerator::NUM_BLOCKS; g += 4)
        {
            const Lanes cf(_mm_load_ps(cones.m_forward + g));
            const Lanes cr(_mm_load_ps(cones.m_right + g));
            const Lanes limit(_mm_load_ps(cones.m_negSinHalfAngle + g));
            // cross(a, axis) and cross(axis, b), each at least minus the sine of the half-angle.
            const __m128 afterA = ge(Lanes(a.f) * cr - Lanes(a.r) * cf, limit);
            const __m128 beforeB = ge(cf * b.r - cr * b.f, limit);
            bits |= zvUint32(_mm_movemask_ps(band(afterA, beforeB))) << g;
        }
        return bits;
    }

    /// A segment in the candidate plane, relative to its end: G = position - end, M = start - end,
    /// and for a segment of nonzero length its unit direction and the signed distance of the
    /// position from its line (positive in front).
    struct SegmentPlane
    {
        Plane2 G, M;
        zvReal mLen, nf, nr, sigma;
    };
    ZV_FORCE_INLINE SegmentPlane measureSegment(const zvaiAvoidanceSolver::Frame& frame, const zvVector4f& position,
                                                const zvVector4f& start, const zvVector4f& end)
    {
        zvVector4f gv, mv;
        gv.setSub(position, end);
        mv.setSub(start, end);
        SegmentPlane seg;
        seg.G = planeCoords(frame, gv);
        seg.M = planeCoords(frame, mv);
        seg.mLen = std::sqrt(seg.M.f * seg.M.f + seg.M.r * seg.M.r);
        seg.nf = 0.0f;
        seg.nr = 0.0f;
        seg.sigma = 0.0f;
        if (seg.mLen > 0.0f)
        {
            seg.nf = seg.M.f / seg.mLen;
            seg.nr = seg.M.r / seg.mLen;
            // In-plane normal: up x (end - start) normalised, the walkable front.
            seg.sigma = seg.G.f * -seg.nr + seg.G.r * seg.nf;
        }
        return seg;
    }

    /// Candidates against a segment whose line the disc of radius r is clear of, from the front
    /// (r <= sigma). With Skip, a candidate whose stored time t has t |w| below timeLimit (|w| its
    /// length in units of S) counts as missing the segment: timeLimit is a bound under every time
    /// the exact test can return for the segment, and a time is only ever kept when it is smaller.
    /// wedge: measureWedge's for the segment when already at hand, reach: blocksInWedge's for it; only
    /// the blocks of mask are scored.
    template <bool Skip>
    ZV_FORCE_INLINE void scoreFrontSegment(const zvaiVelocityCandidateGenerator& generator, const SegmentPlane& seg,
                                           zvReal r, zvReal invS, zvReal timeLimit, zvaiVelocityCandidateScores& times,
                                           const Wedge* wedge = ZV_NULL, zvUint32 mask = s_allBlocks,
                                           const zvUint32* reach = ZV_NULL)
    {
        const Plane2 G = seg.G;
        const Plane2 M = seg.M;
        const zvReal nf = seg.nf, nr = seg.nr;
        const zvReal vf = -nr, vr = nf;
        const zvReal sigma = seg.sigma;
        const zvReal xf = G.f - r * vf, xr = G.r - r * vr;
        // A candidate's line that passes both ends on one side, clear by more than r, misses
        // the whole segment; the margin keeps the test clear of the exact one's rounding.
        const zvReal clear = s_clearScale * r + s_clearMargin;
        const Lanes clear2(clear * clear);
        // Which blocks pass is irregular: a first pass lists them without a branch, over the
        // blocks whose cones meet the directions that can reach the segment at all.
        const zvUint32 inReach =
            mask &
            (reach != ZV_NULL ? *reach
                              : blocksInWedge(generator, wedge != ZV_NULL ? *wedge : measureWedge(G, M, sigma, clear)));
        // The template blocks' squared lengths and their reciprocals are the template's;
        // block 0's are the agent's own.
        const zvaiVelocityCandidateGenerator::BlockLengths& lengths =
            zvaiVelocityCandidateGenerator::getBlockLengths(generator.getTemplate());
        const Lanes w2Block0 = Lanes(generator.m_block0Forward) * Lanes(generator.m_block0Forward) +
                               Lanes(generator.m_block0Right) * Lanes(generator.m_block0Right);
        auto lengthSq = [&](int b) { return b == 0 ? w2Block0 : Lanes(lengths.m_lengthSq[b]); };
        int blocksLeft[zvaiVelocityCandidateGenerator::NUM_BLOCKS];
        int numLeft = 0;
        Lanes length0(0.0f);
        if constexpr (Skip)
        {
            length0 = Lanes(_mm_sqrt_ps(w2Block0.q));
        }
        for (zvUint32 bits = inReach; bits != 0; bits &= bits - 1)
        {
            const int b = std::countr_zero(bits);
            Lanes i, k;
            blockCoordinates(generator, b, i, k);
            // From the front, only candidates heading at the line (or along it) can touch the segment.
            const __m128 facing = le(i * vf + k * vr, 0.0f);
            if (_mm_movemask_ps(facing) == 0)
                continue;
            const Lanes sideEnd = k * G.f - i * G.r;
            const Lanes sideStart = sideEnd - (k * M.f - i * M.r);
            const Lanes reach = lengthSq(b) * clear2;
            const __m128 oneSide = gt(sideEnd * sideStart, 0.0f);
            const __m128 missed = band(oneSide, band(gt(sideEnd * sideEnd, reach), gt(sideStart * sideStart, reach)));
            __m128 open = _mm_andnot_ps(missed, facing);
            if constexpr (Skip)
            {
                const Lanes length = b == 0 ? length0 : Lanes(lengths.m_length[b]);
                open = _mm_andnot_ps(lt(Lanes(times.getBlock(b)) * length, timeLimit), open);
            }
            blocksLeft[numLeft] = b;
            numLeft += _mm_movemask_ps(open) != 0 ? 1 : 0;
        }
        for (int n = 0; n < numLeft; ++n)
        {
            const int b = blocksLeft[n];
            Lanes i, k;
            blockCoordinates(generator, b, i, k);
            const Lanes crossMw = k * M.f - i * M.r;
            const Lanes w2 = lengthSq(b);
            const Lanes crossXw = k * xf - i * xr;
            const __m128 parallel = _mm_cmpeq_ps(crossMw.q, _mm_setzero_ps());
            Lanes u = lmax(0.0f, lmin(1.0f, ldiv(crossXw, crossMw)));
            // A candidate exactly along the segment is rare: its end is picked only when there is one.
            if (_mm_movemask_ps(parallel) != 0)
                u = select(parallel, select(lt(i * M.f + k * M.r, 0.0f), 1.0f, 0.0f), u);
            const Lanes df = Lanes(G.f) - u * M.f, dr = Lanes(G.r) - u * M.r;
            const Lanes e = df * i + dr * k;
            const Lanes disc = e * e - w2 * (df * df + dr * dr - r * r);
            const __m128 hit = band(gt(disc, 0.0f), lt(e, 0.0f));
            if (_mm_movemask_ps(hit) == 0)
                continue;
            const Lanes invW2 = b == 0 ? Lanes(zvSseMath::quadReciprocal<ZV_ACCURACY_FAST, ZV_DIV_RESULT_ZERO>(w2.q))
                                       : Lanes(lengths.m_invLengthSq[b]);
            keepSmallerTime(times.getBlock(b), hit, (-e - lsqrt(disc)) * invW2 * invS);
        }
    }

    bool scoreBoundarySegment(const zvaiAvoidanceSolver::Frame& frame, const zvaiVelocityCandidateGenerator& generator,
                              const zvVector4f& position, const zvVector4f& start, const zvVector4f& end,
                              const SegmentPlane& seg, zvReal r, zvReal penetrationPenalty,
                              zvaiVelocityCandidateScores& times, zvVector4f& push, zvUint32 mask = s_allBlocks,
                              PushedCorners* corners = ZV_NULL)
    {
        if (frame.m_maxSpeed == 0.0f)
        {
            return false;
        }
        const Plane2 G = seg.G;
        const zvReal mLen = seg.mLen;
        const zvVector4f zero(0.0f, 0.0f, 0.0f, 0.0f);
        if (!(mLen > 0.0f))
        {
            return scoreDisc(frame, generator, position, end, r, zero, penetrationPenalty, times, push, mask);
        }
        const zvReal nf = seg.nf, nr = seg.nr;
        const zvReal vf = -nr, vr = nf;
        const zvReal sigma = seg.sigma;
        const zvReal invS = 1.0f / frame.m_maxSpeed;
        if (r <= std::fabs(sigma))
        {
            if (sigma < 0.0f)
            {
                return false;
            }
            scoreFrontSegment<false>(generator, seg, r, invS, 0.0f, times, ZV_NULL, mask);
            return false;
        }
        const zvReal lambda = G.f * nf + G.r * nr;
        const zvReal delta = lambda < 0.0f ? lambda : (lambda > mLen ? lambda - mLen : 0.0f);
        if (delta != 0.0f && delta * delta + sigma * sigma < r * r)
        {
            // Past an end the disc overlaps the end point alone: out along the segment's normal by
            // r - sigma would push it sideways far more than it overlaps, into whatever is beside it.
            // A corner the next segment shares pushes once, for whichever of the two meets it first.
            const zvVector4f& corner = lambda < 0.0f ? end : start;
            zvVector4f unused(0.0f, 0.0f, 0.0f, 0.0f);
            const bool pushes = corners == ZV_NULL || corners->take(corner);
            return scoreDisc(frame, generator, position, corner, r, zero, penetrationPenalty, times,
                             pushes ? push : unused, mask);
        }
        if (delta * delta + sigma * sigma < r * r)
        {
            addPush(frame, vf * (r - sigma) * penetrationPenalty, vr * (r - sigma) * penetrationPenalty, push);
            for (zvUint32 bits = mask; bits != 0; bits &= bits - 1)
            {
                const int b = std::countr_zero(bits);
                Lanes i, k;
                blockCoordinates(generator, b, i, k);
                const Lanes along = i * vf + k * vr;
                keepOverlapTime(times.getBlock(b), le(along, 0.0f), lneg(along) * frame.m_maxSpeed);
            }
            return true;
        }
        if (sigma >= 0.0f)
        {
            const zvVector4f& corner = lambda < 0.0f ? end : start;
            return scoreDisc(frame, generator, position, corner, r, zero, penetrationPenalty, times, push, mask);
        }
        return false;
    }
} // namespace

namespace
{
    enum BoundaryKind
    {
        BOUNDARY_NONE,
        /// Both ends project to one point: a disc at the end.
        BOUNDARY_POINT,
        BOUNDARY_SEGMENT
    };
    struct PreparedBoundary
    {
        zvVector4f a, b, p;
        SegmentPlane seg;
    };

    /// The boundary projected into the plane, and whether it is scored at all.
    ZV_FORCE_INLINE BoundaryKind prepareBoundary(const zvaiAvoidanceSolver::Frame& frame, const zvVector4f& position,
                                                 const zvaiAvoidanceSolver::BoundaryObstacle& boundary, zvReal radius,
                                                 zvReal range, PreparedBoundary& out)
    {
        zvVector4f& a = out.a;
        zvVector4f& b = out.b;
        zvVector4f& p = out.p;
        a.setSubMul(boundary.m_start, frame.m_up, boundary.m_start.dot<3>(frame.m_up));
        b.setSubMul(boundary.m_end, frame.m_up, boundary.m_end.dot<3>(frame.m_up));
        p.setSubMul(position, frame.m_up, position.dot<3>(frame.m_up));
        if (a.allExactlyEqual<3>(b))
        {
            return BOUNDARY_POINT;
        }
        // Seen from behind and clear of its line a segment does nothing, in range or not: that is
        // known before the range test's closest point.
        out.seg = measureSegment(frame, p, a, b);
        const SegmentPlane& seg = out.seg;
        if (frame.m_maxSpeed != 0.0f && seg.mLen > 0.0f && radius <= std::fabs(seg.sigma) && seg.sigma < 0.0f)
        {
            return BOUNDARY_NONE;
        }
        // A segment is never farther than its nearer end: one clearly inside the range keeps it
        // without the closest point (the margin is far above the rounding of either distance at the
        // size of the coordinates, the segment's far end included: the exact test's closest point is
        // rounded at the size of both ends); the rest take the exact test.
        zvVector4f toA, toB;
        toA.setSub(a, p);
        toB.setSub(b, p);
        const zvReal range2 = range * range;
        zvVector4f extent;
        extent.setAbs(p);
        zvVector4f endExtent;
        endExtent.setAbs(a);
        extent.setMax(extent, endExtent);
        endExtent.setAbs(b);
        extent.setMax(extent, endExtent);
        const zvReal size =
            zvMax2(extent.getComponent<0>(), zvMax2(extent.getComponent<1>(), extent.getComponent<2>()));
        const zvReal a2 = toA.lengthSquared<3>().getReal(), b2 = toB.lengthSquared<3>().getReal();
        // An end at NaN leaves the segment to the exact test.
        const bool ends = a2 == a2 && b2 == b2;
        if (!(ends && zvMin2(a2, b2) < range2 - 1e-4f * (range2 + range * (size + 3.0f * range))))
        {
            zvVector4f closest;
            zvLineSegmentUtil::closestPointLineSeg(p, a, b, closest);
            if (closest.distanceToSquared(p).getReal() > range2)
            {
                return BOUNDARY_NONE;
            }
        }
        return BOUNDARY_SEGMENT;
    }

    ZV_FORCE_INLINE bool scorePreparedBoundary(const zvaiAvoidanceSolver::Frame& frame,
                                               const zvaiVelocityCandidateGenerator& generator, BoundaryKind kind,
                                               const PreparedBoundary& prepared, zvReal radius,
                                               zvReal penetrationPenalty, zvaiVelocityCandidateScores& times,
                                               zvVector4f& push, zvUint32 mask = s_allBlocks,
                                               PushedCorners* corners = ZV_NULL)
    {
        if (kind == BOUNDARY_POINT)
        {
            const zvVector4f zero(0.0f, 0.0f, 0.0f, 0.0f);
            return scoreDisc(frame, generator, prepared.p, prepared.b, radius, zero, penetrationPenalty, times, push,
                             mask);
        }
        if (kind == BOUNDARY_SEGMENT)
        {
            return scoreBoundarySegment(frame, generator, prepared.p, prepared.a, prepared.b, prepared.seg, radius,
                                        penetrationPenalty, times, push, mask, corners);
        }
        return false;
    }

    /// Segments seen from the front, clear of their line, held back to be scored nearest first.
    struct FrontSegment
    {
        SegmentPlane seg;
        Wedge wedge;
        /// Distance from the position to the segment.
        zvReal distance;
    };
    const int s_maxHeldSegments = 64;
    /// Far below the magnitudes at which a candidate's quadratic could overflow.
    const zvReal s_orderFreeBound = 1e15f;

    /// A segment wholly in front of the position, clear of it by the radius and of magnitudes that
    /// keep its quadratics ordered, is held and scored with its wedge; false for any other boundary.
    ZV_FORCE_INLINE bool asFrontSegment(BoundaryKind kind, const SegmentPlane& seg, zvReal radius, FrontSegment& front)
    {
        if (!(kind == BOUNDARY_SEGMENT && seg.mLen > 0.0f && radius <= std::fabs(seg.sigma) && seg.sigma >= 0.0f &&
              std::fabs(seg.G.f) < s_orderFreeBound && std::fabs(seg.G.r) < s_orderFreeBound &&
              std::fabs(seg.M.f) < s_orderFreeBound && std::fabs(seg.M.r) < s_orderFreeBound))
        {
            return false;
        }
        front.seg = seg;
        front.wedge = measureWedge(seg.G, seg.M, seg.sigma, s_clearScale * radius + s_clearMargin);
        const zvReal lambda = seg.G.f * seg.nf + seg.G.r * seg.nr;
        const zvReal delta = lambda < 0.0f ? lambda : (lambda > seg.mLen ? lambda - seg.mLen : 0.0f);
        front.distance = std::sqrt(delta * delta + seg.sigma * seg.sigma);
        return true;
    }

    /// A time bound for scoreFrontSegment<true>: every contact the exact test returns for the
    /// segment has time t with t |w| S at least the distance less r, less the rounding of the
    /// quadratic's root (which near a tangent grows as the square root of the discriminant's, here
    /// bounded far above it) and of the segment's coordinates.
    ZV_FORCE_INLINE zvReal frontTimeLimit(const FrontSegment& front, zvReal r, zvReal invS)
    {
        const SegmentPlane& seg = front.seg;
        const zvReal size = std::fabs(seg.G.f) + std::fabs(seg.G.r) + seg.mLen;
        const zvReal travel = (front.distance - r) - 4e-3f * (front.distance + r) - 1e-5f * size;
        return travel * invS;
    }
} // namespace

namespace
{
    /// Four boundaries measured at once, each lane with the operations of prepareBoundary and
    /// measureSegment in their order, so a verdict given here is the one those give: NONE for a
    /// segment seen from behind clear of its line, FRONT for one in front clear of its line and
    /// clearly in range (with coordinates below the order-free bound); the rest (points, segments
    /// near their line or the range, NaN) are left to prepareBoundary.
    struct FourBoundaries
    {
        alignas(16) zvReal m_Gf[4];
        alignas(16) zvReal m_Gr[4];
        alignas(16) zvReal m_Mf[4];
        alignas(16) zvReal m_Mr[4];
        alignas(16) zvReal m_mLen[4];
        alignas(16) zvReal m_nf[4];
        alignas(16) zvReal m_nr[4];
        alignas(16) zvReal m_sigma[4];
        alignas(16) zvReal m_distance[4];
        alignas(16) zvReal m_af[4];
        alignas(16) zvReal m_ar[4];
        alignas(16) zvReal m_bf[4];
        alignas(16) zvReal m_br[4];
        int m_noneMask;
        int m_frontMask;
        int m_wedgeMask;

        ZV_FORCE_INLINE void front(int lane, FrontSegment& out) const
        {
            out.seg.G = {m_Gf[lane], m_Gr[lane]};
            out.seg.M = {m_Mf[lane], m_Mr[lane]};
            out.seg.mLen = m_mLen[lane];
            out.seg.nf = m_nf[lane];
            out.seg.nr = m_nr[lane];
            out.seg.sigma = m_sigma[lane];
            out.distance = m_distance[lane];
            out.wedge.a = {m_af[lane], m_ar[lane]};
            out.wedge.b = {m_bf[lane], m_br[lane]};
            out.wedge.valid = (m_wedgeMask & (1 << lane)) != 0;
        }
    };

    /// (x0 y0 + x1 y1) + x2 y2 lane by lane, as dot<3> sums.
    ZV_FORCE_INLINE Lanes dot3(Lanes x0, Lanes x1, Lanes x2, Lanes y0, Lanes y1, Lanes y2)
    {
        return (x0 * y0 + x1 * y1) + x2 * y2;
    }

    ZV_FORCE_INLINE void classifyFour(const zvaiAvoidanceSolver::Frame& frame, const zvVector4f& p,
                                      const zvaiAvoidanceSolver::BoundaryObstacle* four, zvReal radius, zvReal range,
                                      FourBoundaries& out)
    {
        __m128 sx = four[0].m_start.m_quad, sy = four[1].m_start.m_quad, sz = four[2].m_start.m_quad,
               sw = four[3].m_start.m_quad;
        _MM_TRANSPOSE4_PS(sx, sy, sz, sw);
        __m128 ex = four[0].m_end.m_quad, ey = four[1].m_end.m_quad, ez = four[2].m_end.m_quad,
               ew = four[3].m_end.m_quad;
        _MM_TRANSPOSE4_PS(ex, ey, ez, ew);
        const Lanes ux(frame.m_up.getComponent<0>()), uy(frame.m_up.getComponent<1>()),
            uz(frame.m_up.getComponent<2>());
        // a = start - up (start . up), b = end - up (end . up).
        const Lanes ds = dot3(Lanes(sx), Lanes(sy), Lanes(sz), ux, uy, uz);
        const Lanes ax = Lanes(sx) - ux * ds, ay = Lanes(sy) - uy * ds, az = Lanes(sz) - uz * ds;
        const Lanes de = dot3(Lanes(ex), Lanes(ey), Lanes(ez), ux, uy, uz);
        const Lanes bx = Lanes(ex) - ux * de, by = Lanes(ey) - uy * de, bz = Lanes(ez) - uz * de;
        const __m128 point = band(_mm_cmpeq_ps(ax.q, bx.q), band(_mm_cmpeq_ps(ay.q, by.q), _mm_cmpeq_ps(az.q, bz.q)));
        const Lanes px(p.getComponent<0>()), py(p.getComponent<1>()), pz(p.getComponent<2>());
        const Lanes fx(frame.m_forward.getComponent<0>()), fy(frame.m_forward.getComponent<1>()),
            fz(frame.m_forward.getComponent<2>());
        const Lanes rx(frame.m_right.getComponent<0>()), ry(frame.m_right.getComponent<1>()),
            rz(frame.m_right.getComponent<2>());
        const Lanes gx = px - bx, gy = py - by, gz = pz - bz;
        const Lanes mx = ax - bx, my = ay - by, mz = az - bz;
        const Lanes Gf = dot3(fx, fy, fz, gx, gy, gz), Gr = dot3(rx, ry, rz, gx, gy, gz);
        const Lanes Mf = dot3(fx, fy, fz, mx, my, mz), Mr = dot3(rx, ry, rz, mx, my, mz);
        const Lanes mLen(_mm_sqrt_ps((Mf * Mf + Mr * Mr).q));
        const Lanes nf(_mm_div_ps(Mf.q, mLen.q)), nr(_mm_div_ps(Mr.q, mLen.q));
        const Lanes sigma = Gf * lneg(nr) + Gr * nf;
        const __m128 measured = _mm_andnot_ps(point, gt(mLen, 0.0f));
        const __m128 clearOfLine = le(Lanes(radius), Lanes(zvSseMath::quadAbs(sigma.q)));
        const __m128 none = band(band(measured, clearOfLine), lt(sigma, 0.0f));
        // Clearly in range by the nearer end, as prepareBoundary's shortcut.
        const Lanes tax = ax - px, tay = ay - py, taz = az - pz;
        const Lanes tbx = bx - px, tby = by - py, tbz = bz - pz;
        const Lanes a2 = dot3(tax, tay, taz, tax, tay, taz), b2 = dot3(tbx, tby, tbz, tbx, tby, tbz);
        auto absl = [](Lanes v) { return Lanes(zvSseMath::quadAbs(v.q)); };
        const Lanes extentX = lmax(lmax(absl(px), absl(ax)), absl(bx));
        const Lanes extentY = lmax(lmax(absl(py), absl(ay)), absl(by));
        const Lanes extentZ = lmax(lmax(absl(pz), absl(az)), absl(bz));
        const Lanes size = lmax(extentX, lmax(extentY, extentZ));
        const zvReal range2 = range * range;
        const Lanes threshold = Lanes(range2) - Lanes(1e-4f) * (Lanes(range2) + Lanes(range) * (size + 3.0f * range));
        const __m128 ends = band(_mm_cmpeq_ps(a2.q, a2.q), _mm_cmpeq_ps(b2.q, b2.q));
        const __m128 inRange = band(ends, band(_mm_cmpeq_ps(size.q, size.q), lt(lmin(a2, b2), threshold)));
        const Lanes bound(s_orderFreeBound);
        const __m128 bounded =
            band(band(lt(absl(Gf), bound), lt(absl(Gr), bound)), band(lt(absl(Mf), bound), lt(absl(Mr), bound)));
        const __m128 front = band(band(measured, clearOfLine), band(ge(sigma, 0.0f), band(inRange, bounded)));
        out.m_noneMask = _mm_movemask_ps(none);
        out.m_frontMask = _mm_movemask_ps(front);
        out.m_wedgeMask = 0;
        // Only a segment held from here reads the rest (its distance and wedge cost divisions and
        // square roots): a group without one leaves them out.
        if (out.m_frontMask == 0)
        {
            return;
        }
        const Lanes lambda = Gf * nf + Gr * nr;
        const Lanes delta = select(lt(lambda, 0.0f), lambda, select(gt(lambda, mLen), lambda - mLen, 0.0f));
        _mm_store_ps(out.m_distance, _mm_sqrt_ps((delta * delta + sigma * sigma).q));
        _mm_store_ps(out.m_Gf, Gf.q);
        _mm_store_ps(out.m_Gr, Gr.q);
        _mm_store_ps(out.m_Mf, Mf.q);
        _mm_store_ps(out.m_Mr, Mr.q);
        _mm_store_ps(out.m_mLen, mLen.q);
        _mm_store_ps(out.m_nf, nf.q);
        _mm_store_ps(out.m_nr, nr.q);
        _mm_store_ps(out.m_sigma, sigma.q);
        // measureWedge lane by lane.
        {
            const Lanes sinPhi(_mm_div_ps(_mm_set1_ps(s_clearScale * radius + s_clearMargin), sigma.q));
            const Lanes toEndF = lneg(Gf), toEndR = lneg(Gr);
            const Lanes toStartF = Mf - Gf, toStartR = Mr - Gr;
            const __m128 endFirst = ge(toEndF * toStartR - toEndR * toStartF, 0.0f);
            const Lanes loF = select(endFirst, toEndF, toStartF), loR = select(endFirst, toEndR, toStartR);
            const Lanes hiF = select(endFirst, toStartF, toEndF), hiR = select(endFirst, toStartR, toEndR);
            const Lanes loLen(_mm_sqrt_ps((loF * loF + loR * loR).q));
            const Lanes hiLen(_mm_sqrt_ps((hiF * hiF + hiR * hiR).q));
            const Lanes uLoF(_mm_div_ps(loF.q, loLen.q)), uLoR(_mm_div_ps(loR.q, loLen.q));
            const Lanes uHiF(_mm_div_ps(hiF.q, hiLen.q)), uHiR(_mm_div_ps(hiR.q, hiLen.q));
            const Lanes cosPhi(_mm_sqrt_ps((Lanes(1.0f) - sinPhi * sinPhi).q));
            const Lanes c = cosPhi * s_wedgeMarginCos - sinPhi * s_wedgeMarginSin;
            const Lanes sn = sinPhi * s_wedgeMarginCos + cosPhi * s_wedgeMarginSin;
            const Lanes negSn = lneg(sn);
            const Lanes af = uLoF * c - uLoR * negSn, ar = uLoF * negSn + uLoR * c;
            const Lanes bf = uHiF * c - uHiR * sn, br = uHiF * sn + uHiR * c;
            const __m128 valid = band(lt(sinPhi, 0.98f), gt(af * br - ar * bf, 0.05f));
            _mm_store_ps(out.m_af, af.q);
            _mm_store_ps(out.m_ar, ar.q);
            _mm_store_ps(out.m_bf, bf.q);
            _mm_store_ps(out.m_br, br.q);
            out.m_wedgeMask = _mm_movemask_ps(valid);
        }
    }
} // namespace

bool zvaiAvoidanceSolver::scoreBoundaryObstacle(const Frame& frame, const zvaiVelocityCandidateGenerator& generator,
                                                const zvVector4f& position, const BoundaryObstacle& boundary,
                                                zvReal radius, zvReal range, zvReal penetrationPenalty,
                                                zvaiVelocityCandidateScores& times, zvVector4f& push)
{
    PreparedBoundary prepared;
    const BoundaryKind kind = prepareBoundary(frame, position, boundary, radius, range, prepared);
    return scorePreparedBoundary(frame, generator, kind, prepared, radius, penetrationPenalty, times, push);
}

bool zvaiAvoidanceSolver::scoreBoundaryObstacles(const Frame& frame, const zvaiVelocityCandidateGenerator& generator,
                                                 const zvVector4f& position, const BoundaryObstacle* boundaries,
                                                 int numBoundaries, zvReal radius, zvReal range,
                                                 zvReal penetrationPenalty, zvaiVelocityCandidateScores& times,
                                                 zvVector4f& push)
{
    // A segment seen from the front and clear of its line only lowers times (a minimum per
    // candidate), so between the other boundaries (which may overwrite times on a penetration)
    // the order of such segments does not matter and the nearest go first: their times let the
    // farther ones leave most candidates alone. The bounds keep every quantity finite, where a
    // NaN would make the minimum depend on the order; without them the boundaries go in order.
    const zvReal S = frame.m_maxSpeed;
    const zvReal bound = 1e6f;
    bool orderFree = S > 0.0f && S < bound;
    for (int lane = 0; lane < 4; ++lane)
    {
        orderFree = orderFree && std::fabs(generator.m_block0Forward.getComponent(lane)) < bound &&
                    std::fabs(generator.m_block0Right.getComponent(lane)) < bound;
    }
    bool penetrated = false;
    PushedCorners corners;
    if (!orderFree)
    {
        for (int i = 0; i < numBoundaries; ++i)
        {
            PreparedBoundary prepared;
            const BoundaryKind kind = prepareBoundary(frame, position, boundaries[i], radius, range, prepared);
            penetrated |= scorePreparedBoundary(frame, generator, kind, prepared, radius, penetrationPenalty, times,
                                                push, s_allBlocks, &corners);
        }
        return penetrated;
    }
    const zvReal invS = 1.0f / S;
    FrontSegment held[s_maxHeldSegments];
    int numHeld = 0;
    auto flush = [&]()
    {
        for (int n = 0; n < numHeld; ++n)
        {
            scoreFrontSegment<true>(generator, held[n].seg, radius, invS, frontTimeLimit(held[n], radius, invS), times,
                                    &held[n].wedge);
        }
        numHeld = 0;
    };
    auto hold = [&](const FrontSegment& front)
    {
        if (numHeld == s_maxHeldSegments)
        {
            flush();
        }
        // Insertion after equal distances keeps the order of the boundaries among them.
        int at = numHeld;
        while (at > 0 && held[at - 1].distance > front.distance)
        {
            held[at] = held[at - 1];
            --at;
        }
        held[at] = front;
        ++numHeld;
    };
    auto scoreOne = [&](const BoundaryObstacle& boundary)
    {
        PreparedBoundary prepared;
        const BoundaryKind kind = prepareBoundary(frame, position, boundary, radius, range, prepared);
        if (kind == BOUNDARY_NONE)
        {
            return;
        }
        FrontSegment front;
        if (asFrontSegment(kind, prepared.seg, radius, front))
        {
            hold(front);
            return;
        }
        flush();
        penetrated |= scorePreparedBoundary(frame, generator, kind, prepared, radius, penetrationPenalty, times, push,
                                            s_allBlocks, &corners);
    };
    zvVector4f p;
    p.setSubMul(position, frame.m_up, position.dot<3>(frame.m_up));
    int i = 0;
    for (; i + 4 <= numBoundaries; i += 4)
    {
        FourBoundaries four;
        classifyFour(frame, p, boundaries + i, radius, range, four);
        const int decided = four.m_noneMask | four.m_frontMask;
        if (decided == 0xF)
        {
            // Held segments may go in any order.
            for (int bits = four.m_frontMask; bits != 0; bits &= bits - 1)
            {
                FrontSegment front;
                four.front(std::countr_zero(unsigned(bits)), front);
                hold(front);
            }
            continue;
        }
        for (int lane = 0; lane < 4; ++lane)
        {
            if (four.m_noneMask & (1 << lane))
            {
                continue;
            }
            if (four.m_frontMask & (1 << lane))
            {
                FrontSegment front;
                four.front(lane, front);
                hold(front);
                continue;
            }
            scoreOne(boundaries[i + lane]);
        }
    }
    for (; i < numBoundaries; ++i)
    {
        scoreOne(boundaries[i]);
    }
    flush();
    return penetrated;
}

namespace
{
    /// calcEffortFactor, inline in the neighbour scoring that asks it for every neighbour.
    ZV_FORCE_INLINE zvReal effortFactor(const zvaiAvoidanceSolver::Frame& frame,
                                        const zvaiAvoidanceSolver::ObstacleAgent& me,
                                        const zvaiAvoidanceSolver::ObstacleAgent& other)
    {
        const zvReal weight = other.m_weight;
        if (weight == 0.0f)
        {
            return 0.0f;
        }
        if (me.m_priority < other.m_priority)
        {
            return 1.0f;
        }
        const Plane2 vm = planeCoords(frame, me.m_velocity);
        const Plane2 vo = planeCoords(frame, other.m_velocity);
        const zvReal sm = std::sqrt(vm.f * vm.f + vm.r * vm.r);
        const zvReal so = std::sqrt(vo.f * vo.f + vo.r * vo.r);
        if (sm > so)
        {
            const zvReal h = sm * weight;
            return h != 0.0f ? (so * (1.0f - weight) + h) / h : 0.0f;
        }
        return ((1.0f - weight) + weight) / weight;
    }
} // namespace

zvReal zvaiAvoidanceSolver::calcEffortFactor(const Frame& frame, const ObstacleAgent& me, const ObstacleAgent& other)
{
    return effortFactor(frame, me, other);
}

namespace
{
    /// fn(b) for every block, or with Masked for the blocks of mask, in order.
    template <bool Masked, typename F> ZV_FORCE_INLINE void forBlocks(zvUint32 mask, F&& fn)
    {
        if constexpr (Masked)
        {
            for (zvUint32 bits = mask; bits != 0; bits &= bits - 1)
                fn(std::countr_zero(bits));
        }
        else
        {
            for (int b = 0; b < zvaiVelocityCandidateGenerator::NUM_BLOCKS; ++b)
                fn(b);
        }
    }

    /// What scoreAgentObstacle works out for a neighbour before it scores the blocks.
    struct AgentSetup
    {
        enum Kind
        {
            IGNORED,
            OVERLAP,
            APPROACH
        };
        Kind kind;
        zvReal l, of, orr, t0, xf, xr, beta;
        Plane2 g;
        bool applySidedness;
    };

    /// The neighbour's effort factor, relative motion and sidedness; an overlap's push goes to push.
    ZV_FORCE_INLINE void prepareAgent(const zvaiAvoidanceSolver::Frame& frame,
                                      const zvaiAvoidanceSolver::ObstacleAgent& me,
                                      const zvaiAvoidanceSolver::ObstacleAgent& other, zvReal penetrationPenalty,
                                      zvReal sidednessPenalty, zvVector4f& push, AgentSetup& out)
    {
        const zvReal l = effortFactor(frame, me, other);
        out.l = l;
        if (l == 0.0f)
        {
            out.kind = AgentSetup::IGNORED;
            return;
        }
        const Plane2 vm = planeCoords(frame, me.m_velocity);
        const Plane2 vo = planeCoords(frame, other.m_velocity);
        const zvReal mu = 1.0f / l;
        out.of = (1.0f - l) * vm.f - vo.f;
        out.orr = (1.0f - l) * vm.r - vo.r;
        zvVector4f gv;
        gv.setSub(me.m_position, other.m_position);
        const Plane2 g = planeCoords(frame, gv);
        out.g = g;
        const zvReal bsum = me.m_radius + other.m_radius;
        const zvReal g2 = g.f * g.f + g.r * g.r;
        const zvReal t0 = g2 - bsum * bsum;
        out.t0 = t0;
        if (t0 <= 0.0f)
        {
            const zvReal len = std::sqrt(g2);
            if (len > 0.0f)
            {
                const zvReal scale = mu * std::sqrt(-t0) * penetrationPenalty / len;
                addPush(frame, g.f * scale, g.r * scale, push);
            }
            out.kind = AgentSetup::OVERLAP;
            return;
        }
        out.kind = AgentSetup::APPROACH;

        // Sidedness: X points to the side the agent passes on now. On a collision course (the current
        // motion misses by less than the radius sum) no side is taken yet: the side of the miss flips
        // with the slightest change, each pair of a crowd picks its own, and two streams meeting head
        // on interlock and stand. Such a pair keeps the side of the exact head-on case instead
        // (X = g x up): each keeps to its left, the same for every pair, so the streams form lanes.
        const zvReal Gf = vm.f - vo.f, Gr = vm.r - vo.r;
        const zvReal gLen2 = Gf * Gf + Gr * Gr;
        const zvReal gLen = std::sqrt(gLen2);
        const zvReal miss = gLen > 0.0f ? std::fabs((Gr * g.f - Gf * g.r) / gLen) : 0.0f;
        zvReal xf = -g.r, xr = g.f;
        if (miss >= bsum && xf * Gf + xr * Gr < 0.0f)
        {
            xf = -xf;
            xr = -xr;
        }
        const zvReal w = miss > bsum ? miss : bsum;
        const zvReal Gg = Gf * g.f + Gr * g.r;
        out.beta = Gg != 0.0f ? sidednessPenalty * gLen2 * bsum / (Gg * w) : 0.0f;
        out.applySidedness = out.beta < 0.0f;
        out.xf = xf;
        out.xr = xr;
    }

    /// The prepared neighbour against the blocks (with Masked, the blocks of mask alone); true on an overlap.
    template <bool Masked>
    ZV_FORCE_INLINE bool applyAgent(const AgentSetup& setup, const zvaiAvoidanceSolver::Frame& frame,
                                    const zvaiVelocityCandidateGenerator& generator, zvaiVelocityCandidateScores& times,
                                    zvaiVelocityCandidateScores& adjustments, zvUint32 mask)
    {
        if (setup.kind == AgentSetup::IGNORED)
        {
            return false;
        }
        const zvReal l = setup.l, of = setup.of, orr = setup.orr;
        const Plane2 g = setup.g;
        const Lanes S(frame.m_maxSpeed);
        if (setup.kind == AgentSetup::OVERLAP)
        {
            const zvReal g2 = g.f * g.f + g.r * g.r;
            const zvReal invLen = g2 > 0.0f ? 1.0f / std::sqrt(g2) : 0.0f;
            forBlocks<Masked>(mask,
                              [&](int b)
                              {
                                  Lanes i, k;
                                  blockCoordinates(generator, b, i, k);
                                  const Lanes wf = Lanes(l) * S * i + of, wr = Lanes(l) * S * k + orr;
                                  const Lanes along = wf * g.f + wr * g.r;
                                  keepOverlapTime(times.getBlock(b), le(along, 0.0f), lneg(along) * invLen);
                              });
            return true;
        }
        const zvReal t0 = setup.t0, xf = setup.xf, xr = setup.xr, beta = setup.beta;
        const bool applySidedness = setup.applySidedness;

        // A hit needs a real root ahead (bb < 0). Which blocks have one is too irregular to branch
        // on, so a first pass lists them without a branch and the root and division run on those only.
        struct Quadratic
        {
            Lanes a, bb, disc;
        };
        Quadratic quadratics[zvaiVelocityCandidateGenerator::NUM_BLOCKS];
        int blocksAhead[zvaiVelocityCandidateGenerator::NUM_BLOCKS];
        int numAhead = 0;
        forBlocks<Masked>(mask,
                          [&](int b)
                          {
                              Lanes i, k;
                              blockCoordinates(generator, b, i, k);
                              const Lanes wf = Lanes(l) * S * i + of, wr = Lanes(l) * S * k + orr;
                              if (applySidedness)
                              {
                                  const __m128 otherSide = lt(wf * xf + wr * xr, 0.0f);
                                  zvVector4f& adj = adjustments.getBlock(b);
                                  adj = select(otherSide, Lanes(adj) + beta, adj).vec();
                              }
                              Quadratic& q = quadratics[b];
                              q.a = wf * wf + wr * wr;
                              q.bb = wf * g.f + wr * g.r;
                              q.disc = q.bb * q.bb - q.a * t0;
                              blocksAhead[numAhead] = b;
                              numAhead += _mm_movemask_ps(band(ge(q.disc, 0.0f), lt(q.bb, 0.0f))) != 0 ? 1 : 0;
                          });
        for (int n = 0; n < numAhead; ++n)
        {
            const int b = blocksAhead[n];
            const Quadratic& q = quadratics[b];
            const __m128 ahead = band(ge(q.disc, 0.0f), lt(q.bb, 0.0f));
            const Lanes num = -q.bb - lsqrt(q.disc);
            const __m128 hit = band(ahead, gt(num, 0.0f));
            const __m128 aZero = _mm_cmpeq_ps(q.a.q, _mm_setzero_ps());
            keepSmallerTime(times.getBlock(b), hit, select(aZero, ZV_REAL_MAX, ldiv(num, q.a)));
        }
        return false;
    }
} // namespace

bool zvaiAvoidanceSolver::scoreAgentObstacle(const Frame& frame, const zvaiVelocityCandidateGenerator& generator,
                                             const ObstacleAgent& me, const ObstacleAgent& other,
                                             zvReal penetrationPenalty, zvReal sidednessPenalty,
                                             zvaiVelocityCandidateScores& times,
                                             zvaiVelocityCandidateScores& adjustments, zvVector4f& push)
{
    AgentSetup setup;
    prepareAgent(frame, me, other, penetrationPenalty, sidednessPenalty, push, setup);
    return applyAgent<false>(setup, frame, generator, times, adjustments, s_allBlocks);
}

bool zvaiAvoidanceSolver::findWallFollowingDirection(const zvaiVelocityCandidateGenerator& generator,
                                                     const zvaiVelocityCandidateScores& times, zvReal radius,
                                                     zvReal wallFollowingAngle, zvReal& dirForward, zvReal& dirRight)
{
    const zvReal S = generator.getMaxSpeed().getReal();
    if (!(S > 0.0f))
    {
        return false;
    }
    const zvReal at = 4.0f * radius / S;
    // The outer ring's 32 candidates, one lane each, stored block by block.
    alignas(16) zvReal ci[32];
    alignas(16) zvReal ck[32];
    alignas(16) zvReal T[32];
    for (int j = 0; j < 8; ++j)
    {
        const int block = zvaiVelocityCandidateGenerator::FIRST_RING_BLOCK + j;
        _mm_store_ps(ci + 4 * j, generator.m_templateForward[block].m_quad);
        _mm_store_ps(ck + 4 * j, generator.m_templateRight[block].m_quad);
        _mm_store_ps(T + 4 * j, times.getBlock(block).m_quad);
    }
    zvReal cf = generator.m_block0Forward.getComponent<0>(), cr = generator.m_block0Right.getComponent<0>();
    {
        const zvReal len = std::sqrt(cf * cf + cr * cr);
        cf = len > 0.0f ? cf / len : 0.0f;
        cr = len > 0.0f ? cr / len : 0.0f;
    }
    const zvReal minForward = -std::sin(wallFollowingAngle);
    zvReal bestScore[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
    zvReal bestF[4] = {0, 0, 0, 0}, bestR[4] = {0, 0, 0, 0};
    for (int i = 0; i < 32; ++i)
    {
        const int p = (i + 31) & 31;
        if (!(T[i] < at && T[p] < at))
            continue;
        zvReal df = ci[i] * T[i] - ci[p] * T[p];
        zvReal dr = ck[i] * T[i] - ck[p] * T[p];
        const zvReal len = std::sqrt(df * df + dr * dr);
        df = len > 0.0f ? df / len : 0.0f;
        dr = len > 0.0f ? dr / len : 0.0f;
        const zvReal tauMinus = zvMin2(T[(i + 24) & 31], at);
        const zvReal tauPlus = zvMin2(T[(i + 7) & 31], at);
        zvReal sf = df, sr = dr, tau = tauPlus;
        if ((df * cf + dr * cr) * at < (tauMinus - tauPlus) * 0.5f)
        {
            sf = -df;
            sr = -dr;
            tau = tauMinus;
        }
        if (!(sf > minForward))
            continue;
        const zvReal sumF = ci[p] + ci[i], sumR = ck[p] + ck[i];
        const zvReal cross = sumF * dr - sumR * df;
        const zvReal score = tau * (cross > 0.0f ? cross : 0.0f);
        const int lane = i & 3;
        if (score > bestScore[lane])
        {
            bestScore[lane] = score;
            bestF[lane] = sf;
            bestR[lane] = sr;
        }
    }
    int winner = 0;
    for (int lane = 1; lane < 4; ++lane)
    {
        if (bestScore[lane] >= bestScore[winner])
            winner = lane;
    }
    if (!(bestScore[winner] > 0.0f))
    {
        return false;
    }
    dirForward = bestF[winner];
    dirRight = bestR[winner];
    return true;
}

namespace
{
    /// What chooseBestCandidate scores every block with.
    struct ScoreSetup
    {
        zvReal S, wallF, wallR, handicap, goalOffset;
        Plane2 p, n;
        Lanes dodging, collisionPenalty, scale;
        bool noDesire;
    };

    ZV_FORCE_INLINE void makeScoreSetup(const zvaiAvoidanceSolver::Frame& frame,
                                        const zvaiVelocityCandidateGenerator& generator,
                                        const zvaiVelocityCandidateScores& times, const zvVector4f& push,
                                        const zvaiAvoidanceProperties& properties, zvReal radius,
                                        const zvVector4f& localGoalPlane, ScoreSetup& out)
    {
        const zvReal S = frame.m_maxSpeed;
        const zvReal sd = frame.m_desiredSpeed;
        const zvReal s = sd != 0.0f ? sd : S;
        const zvReal theta = properties.m_wallFollowingAngle;
        const zvReal wallFactor = zvaiAvoidanceSolver::calcWallFactor(theta);
        const zvReal handicap = S != 0.0f ? wallFactor * s / S : 0.0f;
        zvReal wallF = 1.0f, wallR = 0.0f;
        if (theta > 0.0f && sd != 0.0f)
        {
            zvReal f, r;
            if (zvaiAvoidanceSolver::findWallFollowingDirection(generator, times, radius, theta, f, r) &&
                f >= -handicap)
            {
                wallF = f;
                wallR = r;
            }
        }
        out.S = S;
        out.wallF = wallF;
        out.wallR = wallR;
        out.handicap = handicap;
        out.p = planeCoords(frame, push);
        out.n = planeCoords(frame, localGoalPlane);
        out.goalOffset = -localGoalPlane.getComponent<3>();
        out.dodging = Lanes(properties.m_dodgingPenalty);
        out.collisionPenalty = Lanes(properties.m_collisionPenalty);
        out.scale = s != 0.0f ? S / s : 0.0f;
        out.noDesire = sd == 0.0f;
    }

    /// A block's scores; upper receives them before the collision penalty is taken off.
    ZV_FORCE_INLINE Lanes blockScore(const ScoreSetup& c, const zvaiVelocityCandidateGenerator& generator, int b,
                                     const zvVector4f& time, const zvVector4f& adjustment, Lanes& upper)
    {
        Lanes i, k;
        blockCoordinates(generator, b, i, k);
        const Lanes t = lmax(time, s_contactFloor);
        const Lanes m = Lanes(2.0f) * i;
        const Lanes q = Lanes(2.0f) * (i * c.wallF + k * c.wallR) - c.handicap;
        const __m128 wallWins = gt(q, m);
        const Lanes target = c.noDesire ? Lanes(0.0f) : lmax(m, q);
        const Lanes lambda = select(wallWins, 1.0f, c.dodging);
        const Lanes d = Lanes(c.S) * (target - (lambda * k * k + i * i) * c.scale + i * c.p.f + k * c.p.r);
        const Lanes contactAlong = Lanes(c.S) * (i * c.n.f + k * c.n.r) * t;
        const __m128 beyondGoal = lt(contactAlong, c.goalOffset);
        const Lanes collision = select(beyondGoal, 0.0f, ldiv(c.collisionPenalty, t));
        upper = Lanes(adjustment) + d;
        return upper - collision;
    }
} // namespace

namespace
{
    int finishPick(Lanes best, Lanes bestBlock);
} // namespace

int zvaiAvoidanceSolver::chooseBestCandidate(const Frame& frame, const zvaiVelocityCandidateGenerator& generator,
                                             const zvaiVelocityCandidateScores& times,
                                             const zvaiVelocityCandidateScores& adjustments, const zvVector4f& push,
                                             const zvaiAvoidanceProperties& properties, zvReal radius,
                                             const zvVector4f& localGoalPlane)
{
    ScoreSetup setup;
    makeScoreSetup(frame, generator, times, push, properties, radius, localGoalPlane, setup);
    Lanes best(-ZV_REAL_MAX);
    Lanes bestBlock(0.0f);
    for (int b = 0; b < zvaiVelocityCandidateGenerator::NUM_BLOCKS; ++b)
    {
        Lanes upper;
        const Lanes score = blockScore(setup, generator, b, times.getBlock(b), adjustments.getBlock(b), upper);
        if (b == 0)
        {
            best = score;
            continue;
        }
        const __m128 better = gt(score, best);
        best = select(better, score, best);
        bestBlock = select(better, zvReal(b), bestBlock);
    }
    return finishPick(best, bestBlock);
}

namespace
{
    /// The first maximum of each lane over the blocks, then the last lane holding the largest.
    int finishPick(Lanes best, Lanes bestBlock)
    {
        const zvVector4f bestV = best.vec();
        if (bestV.isNan().anyIsSet())
        {
            ZV_ASSERT(0x02842FB1, false, "inconsistent max value of self");
            ZV_ASSERT(0xFABB2300, false, "int vector subindex out of range");
            return -1;
        }
        const __m128 m1 = _mm_max_ps(best.q, _mm_shuffle_ps(best.q, best.q, _MM_SHUFFLE(2, 3, 0, 1)));
        const __m128 maxAll = _mm_max_ps(m1, _mm_shuffle_ps(m1, m1, _MM_SHUFFLE(1, 0, 3, 2)));
        const int mask = _mm_movemask_ps(_mm_cmpeq_ps(best.q, maxAll));
        if (mask == 0)
        {
            ZV_ASSERT(0x02842FB1, false, "inconsistent max value of self");
            ZV_ASSERT(0xFABB2300, false, "int vector subindex out of range");
            return -1;
        }
        const int lane = mask & 8 ? 3 : (mask & 4 ? 2 : (mask & 2 ? 1 : 0));
        return 4 * int(bestBlock.vec().getComponent(lane)) + lane;
    }

    /// chooseBestCandidate's pick over scores at hand.
    int pickBest(const Lanes* scores)
    {
        Lanes best = scores[0];
        Lanes bestBlock(0.0f);
        for (int b = 1; b < zvaiVelocityCandidateGenerator::NUM_BLOCKS; ++b)
        {
            const __m128 better = gt(scores[b], best);
            best = select(better, scores[b], best);
            bestBlock = select(better, zvReal(b), bestBlock);
        }
        return finishPick(best, bestBlock);
    }
} // namespace

namespace
{
    const int s_maxOtherBoundaries = 16;
    const int s_maxNeighbors = 64;

    /// solveSingleAgent's choice, scoring only the blocks that can hold the best candidate: block 0
    /// and the outer ring (which the wall direction reads) first, then each block with a candidate
    /// whose score before the collision penalty is not below the best score found so far. With a
    /// penalty >= 0 and times of at least the overlap time that is an upper bound on its score (the
    /// sidedness only lowers adjustments, so one taken before the neighbours' second pass is one
    /// too), and a block left out has every score below the best, as it would with its times. The
    /// obstacles go in the full scoring's order (the boundaries in scoreBoundaryObstacles' order and
    /// batches) and every scorer works on each block alone (the held segments' time test reads only
    /// the block's own times), so a block scored has the times and adjustments the full scoring
    /// gives it; the push comes from the first pass, which meets every obstacle. Returns -2, with
    /// times, adjustments and push as they came, where it does not apply; penetrated receives
    /// whether any obstacle overlapped.
    int chooseScoringFew(const zvaiAvoidanceSolver::Frame& frame, const zvaiVelocityCandidateGenerator& generator,
                         const zvaiAvoidanceSolver::SteeringAgent& agent, const zvaiAvoidanceProperties& properties,
                         zvReal range, zvaiVelocityCandidateScores& times, zvaiVelocityCandidateScores& adjustments,
                         zvVector4f& push, bool& penetrated)
    {
        const zvReal S = frame.m_maxSpeed;
        const zvReal penalty = properties.m_collisionPenalty;
        // scoreBoundaryObstacles' condition for holding segments back, and a penalty that only lowers scores.
        bool eligible = S > 0.0f && S < 1e6f && penalty >= 0.0f && penalty < ZV_REAL_MAX;
        for (int lane = 0; lane < 4; ++lane)
        {
            eligible = eligible && std::fabs(generator.m_block0Forward.getComponent(lane)) < 1e6f &&
                       std::fabs(generator.m_block0Right.getComponent(lane)) < 1e6f;
        }
        if (!eligible || agent.m_numNearbyAgents > s_maxNeighbors)
        {
            return -2;
        }
        const zvReal radius = agent.m_boundaryRadius;
        const zvaiAvoidanceSolver::BoundaryObstacle* boundaries = agent.m_boundaryObstacles;
        const int numBoundaries = agent.m_numBoundaryObstacles;
        // The held segments, batch after batch, each batch nearest first; a step scores a batch or
        // one other boundary.
        FrontSegment held[s_maxHeldSegments];
        int numHeld = 0;
        int batchStart = 0;
        struct Other
        {
            PreparedBoundary prepared;
            BoundaryKind kind;
        };
        Other others[s_maxOtherBoundaries];
        int numOthers = 0;
        struct Step
        {
            int begin, end;
            /// -1 for a batch of held segments.
            int other;
        };
        Step steps[2 * s_maxOtherBoundaries + 1];
        int numSteps = 0;
        auto closeBatch = [&]()
        {
            if (numHeld > batchStart)
            {
                steps[numSteps++] = {batchStart, numHeld, -1};
                batchStart = numHeld;
            }
        };
        auto hold = [&](const FrontSegment& front)
        {
            if (numHeld == s_maxHeldSegments)
            {
                return false;
            }
            int at = numHeld;
            while (at > batchStart && held[at - 1].distance > front.distance)
            {
                held[at] = held[at - 1];
                --at;
            }
            held[at] = front;
            ++numHeld;
            return true;
        };
        auto collectOne = [&](const zvaiAvoidanceSolver::BoundaryObstacle& boundary)
        {
            if (numOthers == s_maxOtherBoundaries)
            {
                return false;
            }
            Other& other = others[numOthers];
            other.kind = prepareBoundary(frame, agent.m_position, boundary, radius, range, other.prepared);
            if (other.kind == BOUNDARY_NONE)
            {
                return true;
            }
            FrontSegment front;
            if (asFrontSegment(other.kind, other.prepared.seg, radius, front))
            {
                return hold(front);
            }
            closeBatch();
            steps[numSteps++] = {0, 0, numOthers};
            ++numOthers;
            return true;
        };
        zvVector4f p;
        p.setSubMul(agent.m_position, frame.m_up, agent.m_position.dot<3>(frame.m_up));
        int i = 0;
        for (; i + 4 <= numBoundaries; i += 4)
        {
            FourBoundaries four;
            classifyFour(frame, p, boundaries + i, radius, range, four);
            for (int lane = 0; lane < 4; ++lane)
            {
                if (four.m_noneMask & (1 << lane))
                {
                    continue;
                }
                const bool kept = (four.m_frontMask & (1 << lane)) ? [&]()
                {
                    FrontSegment front;
                    four.front(lane, front);
                    return hold(front);
                }()
                                                                   : collectOne(boundaries[i + lane]);
                if (!kept)
                {
                    return -2;
                }
            }
        }
        for (; i < numBoundaries; ++i)
        {
            if (!collectOne(boundaries[i]))
            {
                return -2;
            }
        }
        closeBatch();

        const zvReal penetration = properties.m_penetrationPenalty;
        const zvReal invS = 1.0f / S;
        // Both passes meet every held segment: its blocks in reach are found once, and a pass
        // whose blocks it cannot reach leaves it out.
        zvUint32 reach[s_maxHeldSegments];
        for (int h = 0; h < numHeld; ++h)
        {
            reach[h] = blocksInWedge(generator, held[h].wedge);
        }
        AgentSetup agentSetups[s_maxNeighbors];
        auto score = [&](zvUint32 mask, zvVector4f& pushOut, bool firstPass)
        {
            bool anyPenetration = false;
            PushedCorners corners;
            for (int n = 0; n < numSteps; ++n)
            {
                const Step& step = steps[n];
                if (step.other >= 0)
                {
                    const Other& other = others[step.other];
                    anyPenetration |= scorePreparedBoundary(frame, generator, other.kind, other.prepared, radius,
                                                            penetration, times, pushOut, mask, &corners);
                    continue;
                }
                for (int h = step.begin; h < step.end; ++h)
                {
                    if ((reach[h] & mask) != 0)
                    {
                        scoreFrontSegment<true>(generator, held[h].seg, radius, invS,
                                                frontTimeLimit(held[h], radius, invS), times, &held[h].wedge, mask,
                                                &reach[h]);
                    }
                }
            }
            for (int n = 0; n < agent.m_numSphereObstacles; ++n)
            {
                const zvaiAvoidanceSolver::SphereObstacle& sphere = agent.m_sphereObstacles[n];
                anyPenetration |= scoreDisc(frame, generator, agent.m_position, sphere.m_sphere.getPosition(),
                                            agent.m_radius + sphere.m_sphere.getRadius().getReal(), sphere.m_velocity,
                                            penetration, times, pushOut, mask);
            }
            for (int n = 0; n < agent.m_numNearbyAgents; ++n)
            {
                // The first pass works each neighbour out (adding its push in order) for both.
                if (firstPass)
                {
                    prepareAgent(frame, agent, agent.m_nearbyAgents[n], penetration,
                                 properties.m_sidednessChangingPenalty, pushOut, agentSetups[n]);
                }
                anyPenetration |= applyAgent<true>(agentSetups[n], frame, generator, times, adjustments, mask);
            }
            return anyPenetration;
        };
        const zvUint32 first = 1u | (0xFFu << zvaiVelocityCandidateGenerator::FIRST_RING_BLOCK);
        penetrated = score(first, push, true);
        ScoreSetup setup;
        makeScoreSetup(frame, generator, times, push, properties, agent.m_radius,
                       agent.m_localSteeringInput.m_localGoalPlane, setup);
        Lanes best(-ZV_REAL_MAX);
        __m128 nan = _mm_setzero_ps();
        Lanes scores[zvaiVelocityCandidateGenerator::NUM_BLOCKS];
        Lanes uppers[zvaiVelocityCandidateGenerator::NUM_BLOCKS];
        for (int b = 0; b < zvaiVelocityCandidateGenerator::NUM_BLOCKS; ++b)
        {
            scores[b] = blockScore(setup, generator, b, times.getBlock(b), adjustments.getBlock(b), uppers[b]);
            if (first & (1u << b))
            {
                best = lmax(best, scores[b]);
                nan = _mm_or_ps(nan, _mm_cmpunord_ps(scores[b].q, scores[b].q));
            }
        }
        best = lmax(best, Lanes(_mm_shuffle_ps(best.q, best.q, _MM_SHUFFLE(2, 3, 0, 1))));
        best = lmax(best, Lanes(_mm_shuffle_ps(best.q, best.q, _MM_SHUFFLE(1, 0, 3, 2))));
        if (_mm_movemask_ps(nan) != 0)
        {
            best = Lanes(-ZV_REAL_MAX);
        }
        zvUint32 rest = 0;
        for (int b = 0; b < zvaiVelocityCandidateGenerator::NUM_BLOCKS; ++b)
        {
            rest |= _mm_movemask_ps(_mm_cmpnlt_ps(uppers[b].q, best.q)) != 0 ? (1u << b) : 0u;
        }
        rest &= ~first;
        if (rest != 0)
        {
            zvVector4f pushAgain(0.0f, 0.0f, 0.0f, 0.0f);
            score(rest, pushAgain, false);
            // The ring is not among them, so the wall direction and the rest of the set-up stand.
            for (zvUint32 bits = rest; bits != 0; bits &= bits - 1)
            {
                const int b = std::countr_zero(bits);
                Lanes upper;
                scores[b] = blockScore(setup, generator, b, times.getBlock(b), adjustments.getBlock(b), upper);
            }
        }
        return pickBest(scores);
    }
} // namespace

zvResult zvaiAvoidanceSolver::solveSingleAgent(const WorldInfo& worldInfo, const SteeringAgent& agent,
                                               zvVector4f& deltaVelocity, int* chosenIndexOut)
{
    ZV_TIMER_BEGIN_LIST("LtsolveSingleAgent", "Stinit");
    const zvaiAvoidanceProperties& properties = *agent.m_avoidanceProperties;
    const zvVector4f& up = worldInfo.m_up;
    zvVector4f velocity = agent.m_velocity;
    zvVector4f desired;
    desired.setAdd(velocity, deltaVelocity);

    Frame frame;
    frame.m_up = up;
    const zvReal desiredLength = desired.length<3, ZV_ACCURACY_FULL>().getReal();
    if (desiredLength >= 1e-5f)
    {
        frame.m_forward.setMul(desired, zvSimdReal(1.0f / desiredLength));
        frame.m_forward.zeroComponent3();
        frame.m_desiredSpeed = desiredLength;
    }
    else
    {
        frame.m_forward.set(up.getComponent<1>(), up.getComponent<2>(), up.getComponent<0>(), 0.0f);
        frame.m_desiredSpeed = 0.0f;
    }
    frame.m_maxSpeed = properties.m_movementProperties.m_maxVelocity;
    const zvReal speed = velocity.length<3, ZV_ACCURACY_FULL>().getReal();
    if (speed > frame.m_maxSpeed)
    {
        velocity.mul(zvSimdReal(frame.m_maxSpeed / speed));
    }
    frame.m_right.setCross(frame.m_forward, up);
    frame.m_right.normalize<3, ZV_ACCURACY_FULL>();
    frame.m_right.zeroComponent3();

    zvaiVelocityCandidateScores times;
    zvaiVelocityCandidateScores adjustments;
    times.fill(s_noContactTime);
    adjustments.fill(0.0f);
    const zvReal h = properties.m_velocityHysteresis;
    if (frame.m_desiredSpeed >= 1e-5f)
        adjustments.getBlock(0).set(h, h, h, 0.0f);
    else
        adjustments.getBlock(0).set(0.0f, 0.0f, 0.0f, h);

    zvaiVelocityCandidateGenerator generator;
    generator.init(frame.m_forward, frame.m_right, velocity, zvSimdReal(frame.m_maxSpeed),
                   zvSimdReal(frame.m_desiredSpeed));
    zvVector4f push(0.0f, 0.0f, 0.0f, 0.0f);
    bool penetrated = false;
    const zvReal penetration = properties.m_penetrationPenalty;

    ZV_TIMER_SPLIT_LIST("StscoreBoundaryObstacles");
    const zvReal range = agent.m_boundaryRadius + agent.m_localSteeringInput.m_distToLocalGoal;
    int best = chooseScoringFew(frame, generator, agent, properties, range, times, adjustments, push, penetrated);
    if (best == -2)
    {
        penetrated |= scoreBoundaryObstacles(frame, generator, agent.m_position, agent.m_boundaryObstacles,
                                             agent.m_numBoundaryObstacles, agent.m_boundaryRadius, range, penetration,
                                             times, push);

        ZV_TIMER_SPLIT_LIST("StscoreSphereObstacles");
        for (int s = 0; s < agent.m_numSphereObstacles; ++s)
        {
            const SphereObstacle& sphere = agent.m_sphereObstacles[s];
            penetrated |= scoreMovingDisc(frame, generator, agent.m_position, sphere.m_sphere.getPosition(),
                                          agent.m_radius + sphere.m_sphere.getRadius().getReal(), sphere.m_velocity,
                                          penetration, times, push);
        }

        ZV_TIMER_SPLIT_LIST("StscoreAgentObstacles");
        for (int a = 0; a < agent.m_numNearbyAgents; ++a)
        {
            penetrated |= scoreAgentObstacle(frame, generator, agent, agent.m_nearbyAgents[a], penetration,
                                             properties.m_sidednessChangingPenalty, times, adjustments, push);
        }

        ZV_TIMER_SPLIT_LIST("StchooseBestCandidate");
        best = chooseBestCandidate(frame, generator, times, adjustments, push, properties, agent.m_radius,
                                   agent.m_localSteeringInput.m_localGoalPlane);
    }
    bool failed = penetrated;
    if (best < 0)
    {
        // No candidate holds the maximum (NaN scores): stop and say so.
        best = 3;
        failed = true;
    }
    if (best != 1)
    {
        zvVector4f chosen;
        generator.getCandidateVelocity(best, chosen);
        deltaVelocity.setSub(chosen, agent.m_velocity);
    }
    // Candidate 1 is the desired velocity itself: the delta handed in stays exact.
    if (chosenIndexOut != ZV_NULL)
    {
        *chosenIndexOut = best;
    }
    ZV_TIMER_END_LIST();
    return failed ? ZV_FAILURE : ZV_SUCCESS;
}

void zvaiAvoidanceSolver::validateSteeringAgent(const SteeringAgent& agent)
{
    ZV_ASSERT(0x5BAB36B1, agent.m_position.isOk<3>(), "m_position.isOk<3>()");
    ZV_ASSERT(0x5BAB36B2, agent.m_velocity.isOk<3>(), "m_velocity.isOk<3>()");
    ZV_ASSERT(0x5BAB36B3, agent.m_forward.isOk<3>(), "m_forward.isOk<3>()");
    for (int i = 0; i < agent.m_numNearbyAgents; ++i)
    {
        const ObstacleAgent& other = agent.m_nearbyAgents[i];
        ZV_ASSERT(0x5FB9D757, other.m_position.isOk<3>(), "m_nearbyAgents[i].m_position.isOk<3>()");
        ZV_ASSERT(0x5FB9D758, other.m_velocity.isOk<3>(), "m_nearbyAgents[i].m_velocity.isOk<3>()");
        ZV_ASSERT(0x5FB9D759, other.m_forward.isOk<3>(), "m_nearbyAgents[i].m_forward.isOk<3>()");
    }
    for (int i = 0; i < agent.m_numBoundaryObstacles; ++i)
    {
        ZV_ASSERT(0x5AEDF261, agent.m_boundaryObstacles[i].m_start.isOk<3>(),
                  "m_boundaryObstacles[i].m_start.isOk<3>()");
        ZV_ASSERT(0x5AEDF262, agent.m_boundaryObstacles[i].m_end.isOk<3>(), "m_boundaryObstacles[i].m_end.isOk<3>()");
    }
    for (int i = 0; i < agent.m_numSphereObstacles; ++i)
    {
        ZV_ASSERT(0x5AEDF263, agent.m_sphereObstacles[i].m_sphere.getPosition().isOk<3>(),
                  "m_sphereObstacles[i].m_sphere.getPosition().isOk<3>()");
        ZV_ASSERT(0x5AEDF264, agent.m_sphereObstacles[i].m_velocity.isOk<3>(),
                  "m_sphereObstacles[i].m_velocity.isOk<3>()");
    }
    agent.m_localSteeringInput.validate();
}

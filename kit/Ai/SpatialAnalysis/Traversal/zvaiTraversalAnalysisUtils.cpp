/*
 * Turns pairs of facing segments into raised segments, clear zones and passage profiles by casting
 * them against the walkable, cutting and nav mesh geometry of the analysis context. Most casts
 * follow one pattern: build a segment and a sweep vector, let a caster fill an interval partition
 * over the segment, then invert, shrink, clip or rescale that partition. In those partitions x is
 * the fraction along the segment and y the fraction of the sweep at which something is met. The
 * raise routines share one cast setup and one evaluation, and the ledge profile builds on them and
 * on the quad flattening. Nothing is kept between calls; settings and casters come from the
 * context, and results go to the caller's arguments.
 */
#include <Ai/SpatialAnalysis/Traversal/zvaiTraversalAnalysisUtils.h>

#include <Ai/Internal/SegmentCasting/zvaiGeometrySegmentCaster.h>
#include <Ai/Internal/SegmentCasting/zvaiNavMeshInstanceSegmentCaster.h>
#include <Ai/SpatialAnalysis/Traversal/zvaiTraversalAnalysis.h>
#include <Ai/SpatialAnalysis/Traversal/zvaiTraversalAnalysisSettings.h>

#include <cmath>

namespace
{
    // An absolute threshold, compared with plain lengths in some places and squared lengths in
    // others. Against a squared length it corresponds to about 0.00035 world units.
    constexpr zvReal EPS = 1.1920929e-07f;
    /// Contacts this close to the band's top (as a fraction of it), or to a segment's ends, do not count.
    constexpr zvReal CONTACT_TOLERANCE = 0.001f;

    zvReal dot3(const zvVector4f& a, const zvVector4f& b)
    {
        return a.dot<3>(b).getReal();
    }

    zvVector4f sub(const zvVector4f& a, const zvVector4f& b)
    {
        zvVector4f r;
        r.setSub(a, b);
        return r;
    }

    zvVector4f scaled(const zvVector4f& v, zvReal s)
    {
        zvVector4f r;
        r.setMul(v, zvSimdReal(s));
        return r;
    }

    /// v / |v|, or zero when v has no length.
    zvVector4f normalizedOrZero(const zvVector4f& v)
    {
        const zvReal l2 = dot3(v, v);
        return l2 > 0 ? scaled(v, 1.0f / std::sqrt(l2)) : zvVector4f(0.0f, 0.0f, 0.0f, 0.0f);
    }

    zvVector4f cross(const zvVector4f& a, const zvVector4f& b)
    {
        zvVector4f r;
        r.setCross(a, b);
        return r;
    }

    /// v without its part along up.
    zvVector4f horizontal(const zvVector4f& v, const zvVector4f& up)
    {
        return sub(v, scaled(up, dot3(v, up)));
    }

    // The distance moved is s times the length of d, so s is a world distance only when d is a
    // unit vector. extendByRadius relies on this by passing unnormalized vectors with a matching
    // factor.
    void moveBy(zvVector4f& p, const zvVector4f& d, zvReal s)
    {
        p.addMul(d, zvSimdReal(s));
    }

    /// The plane (n, -n . p) with unit n (zero when n has no length).
    zvVector4f planeThrough(const zvVector4f& normal, const zvVector4f& p)
    {
        // Without a direction the result is the zero plane: its w becomes zero as well, so it
        // gives 0 for any finite point.
        const zvVector4f n = normalizedOrZero(normal);
        zvVector4f plane = n;
        plane.setComponent<3>(-dot3(n, p));
        return plane;
    }

    /// A caster without geometry has nothing to hit (and refuses to cast).
    bool canCast(const zvaiGeometrySegmentCaster* caster)
    {
        return caster != ZV_NULL && caster->m_geometries.getSize() > 0;
    }

    // The pointer is dereferenced without a test, so a context must carry settings before it
    // reaches a routine that reads them.
    const zvaiTraversalAnalysisSettings& settingsOf(const zvaiTraversalAnalysisContext& context)
    {
        return *context.m_settings;
    }

    /// Shared tail of the raise-height family, given the cast's partition (y = fraction of the sweep).
    bool raiseFromContacts(zvaiIntervalPartition& contacts, zvReal height, zvReal& raiseOut)
    {
        // Set first so that the failing return and the returns without contacts all leave a raise
        // of 0.
        raiseOut = 0.0f;
        if (contacts.getNumIntervals() == 0)
        {
            return true;
        }
        // The sweep starts at the top of the band and runs down, so the smallest y is the highest
        // contact. A value near 0 means the geometry reaches the band's top.
        zvReal m = contacts.getMinY();
        if (m < CONTACT_TOLERANCE)
        {
            // Geometry touching the band at the segment's very ends belongs to its neighbours.
            contacts.clipToRange(CONTACT_TOLERANCE, 1.0f - CONTACT_TOLERANCE);
            // Clipping also trims contacts that continue further inside, and this gives them that
            // width back. Contacts lying wholly in the end margins are already gone by now, so
            // they do not return.
            contacts.expandBy(CONTACT_TOLERANCE);
            if (contacts.getNumIntervals() == 0)
            {
                return true;
            }
            m = contacts.getMinY();
            // Still at the top after the ends were discarded, so the obstruction lies inside the
            // segment and no raise within this height clears it.
            if (m < CONTACT_TOLERANCE)
            {
                return false;
            }
        }
        // Converts a depth below the top into a height above the segment: with height 2 and a
        // highest contact at m = 0.25, the raise is 0.75 * 2 = 1.5.
        raiseOut = (1.0f - m) * height;
        return true;
    }

    /// The band's top segment and its downward sweep.
    void bandCast(const zvVector4f& x0, const zvVector4f& x1, const zvVector4f& direction, zvReal height,
                  zvVector4f& left, zvVector4f& right, zvVector4f& sweep)
    {
        // Starting at the top and sweeping back down makes the first contact the highest one. The
        // sweep ends exactly on the original segment, so geometry below it is not reached.
        left = x0;
        right = x1;
        moveBy(left, direction, height);
        moveBy(right, direction, height);
        sweep = scaled(direction, -height);
    }

    bool raiseEdgeBy(bool found, zvReal raise, zvVector4f& x0, zvVector4f& x1, const zvVector4f& up)
    {
        if (found)
        {
            // The extra 0.001 keeps the moved segment just above the surface it was raised to. It
            // is added for a raise of 0 too, so a successful call always shifts the points.
            moveBy(x0, up, raise + CONTACT_TOLERANCE);
            moveBy(x1, up, raise + CONTACT_TOLERANCE);
        }
        return found;
    }
} // namespace

// For left (2, 0, 0) and right (6, 0, 0), c is (4, 0, 0) and inv is 1/16, which gives xyz = (0.25,
// 0, 0) and w = -0.5. The equation then yields 0 at x = 2, 0.5 at x = 4 and 1 at x = 6.
void zvaiTraversalAnalysisUtils::calcTEquation(const zvVector4f& left, const zvVector4f& right,
                                               zvVector4f& tEquationOut)
{
    const zvVector4f c = sub(right, left);
    // Divides by the squared length, so the two points must differ.
    const zvReal inv = 1.0f / dot3(c, c);
    tEquationOut = scaled(c, inv);
    tEquationOut.setComponent<3>(-dot3(left, c) * inv);
    ZV_ASSERT(0x4B1E7C01, std::fabs(tEquationOut.dot4xyz1(left).getReal()) <= 1.0f / 127.0f,
              "tEqn.dot4xyz1(left).approxEqual(zvSimdReal_0, zvSimdReal_Inv_127)");
    ZV_ASSERT(0x4B1E7C02, std::fabs(tEquationOut.dot4xyz1(right).getReal() - 1.0f) <= 1.0f / 127.0f,
              "tEqn.dot4xyz1(right).approxEqual(zvSimdReal_1, zvSimdReal_Inv_127)");
}

void zvaiTraversalAnalysisUtils::moveIntoFace(zvVector4f& x0, zvVector4f& x1, const zvVector4f&,
                                              const zvaiTraversalAnalysisContext& context)
{
    // Only the horizontal course of the edge matters here. An edge parallel to up gives a zero
    // normal and both points stay where they are.
    const zvVector4f n = normalizedOrZero(cross(settingsOf(context).m_up, sub(x1, x0)));
    moveBy(x0, n, -0.01f);
    moveBy(x1, n, -0.01f);
}

void zvaiTraversalAnalysisUtils::calcEdgeClearZones(const zvVector4f& x0In, const zvVector4f& x1In, bool endFlag,
                                                    int face, zvaiIntervalPartition& clearZonesOut,
                                                    const zvaiNavMeshInstanceSegmentCaster* caster,
                                                    const zvaiTraversalAnalysisContext& context)
{
    const zvVector4f& up = settingsOf(context).m_up;
    const zvReal r = settingsOf(context).m_characterRadius;
    clearZonesOut.clear();
    // Dropping the part along up makes length and radius comparable as seen from above, so a
    // sloped edge does not count as longer than its ground distance.
    const zvVector4f x0 = horizontal(x0In, up), x1 = horizontal(x1In, up);
    const zvReal length = std::sqrt(dot3(sub(x1, x0), sub(x1, x0)));
    // An empty result means that no position is clear. A missing caster or a vertical edge
    // therefore rules the edge out rather than leaving it unrestricted.
    if (caster == ZV_NULL || !(length > 0))
    {
        return;
    }
    const zvVector4f o = scaled(sub(x1, x0), 1.0f / length);
    zvVector4f left = x0, right = x1;
    // The cast segment is a radius longer at both ends, so obstacles beside an end are seen by a
    // character centred on that end.
    moveBy(left, o, -r);
    moveBy(right, o, r);
    // up and o are perpendicular unit vectors, so their cross product has unit length and the
    // sweep is exactly one diameter long. endFlag only picks the side.
    const zvVector4f sweep = scaled(cross(up, o), endFlag ? 2.0f * r : -2.0f * r);
    caster->castSegmentFromFace(left, right, sweep, up, face, clearZonesOut);

    // The radius as a fraction of the extended segment: with length 4 and radius 0.5 the cast
    // covers 5 units and q is 0.1.
    const zvReal q = r / (length + 2.0f * r);
    // Contacts become gaps, gaps lose a radius at each side so that x stands for the character's
    // centre, and the margins are then cut away. With q = 0.1, a contact over [0.5, 0.6] leaves
    // [0, 0.5] and [0.6, 1], then [0.1, 0.4] and [0.7, 0.9], and finally [0, 0.375] and [0.75, 1].
    // Remapping before shrinking would need a different q.
    clearZonesOut.complementInRange(0.0f, 1.0f);
    clearZonesOut.shrinkBy(q);
    clearZonesOut.remapX(q, 1.0f - q, 0.0f, 1.0f);
    if (clearZonesOut.getNumIntervals() > 0)
    {
        // The remap should land within [0, 1]; the 0.001 on either side allows for rounding.
        ZV_ASSERT(0x4B1E7C03, clearZonesOut.getExtremeX<zvaiIntervalPartition::OP_MIN>() > -0.001f,
                  "clearZonesOut.getExtremeX<zvaiIntervalPartition::OP_MIN>() > -0.001f");
        ZV_ASSERT(0x4B1E7C04, clearZonesOut.getExtremeX<zvaiIntervalPartition::OP_MAX>() < 1.001f,
                  "clearZonesOut.getExtremeX<zvaiIntervalPartition::OP_MAX>() < 1.001f");
    }
}

void zvaiTraversalAnalysisUtils::calcPairClearZones(const zvVector4f& a0, const zvVector4f& a1, const zvVector4f& b0,
                                                    const zvVector4f& b1, int startFace, int endFace,
                                                    zvaiIntervalPartition& clearZonesOut,
                                                    const zvaiTraversalAnalysisContext& context)
{
    // The opposite flags make the two sweeps run to opposite sides, each judged relative to its
    // own edge direction. The edges must therefore run the same way.
    calcEdgeClearZones(a0, a1, false, startFace, clearZonesOut, context.m_startInstanceCaster, context);
    // An intersection with nothing stays empty, so the second cast can be spared.
    if (clearZonesOut.getNumIntervals() == 0)
    {
        return;
    }
    zvaiIntervalPartition endZones;
    calcEdgeClearZones(b0, b1, true, endFace, endZones, context.m_endInstanceCaster, context);
    // Both partitions are fractions of their own edge, so equal x must mean facing points. If one
    // edge were given reversed, the zones would be matched mirror-wise.
    clearZonesOut.intersectWith(endZones);
}

bool zvaiTraversalAnalysisUtils::calcRaiseHeight(const zvVector4f& x0, const zvVector4f& x1,
                                                 const zvVector4f& direction, zvReal height, zvReal& raiseOut,
                                                 const zvaiTraversalAnalysisContext& context)
{
    zvVector4f left, right, sweep;
    bandCast(x0, x1, direction, height, left, right, sweep);
    zvaiIntervalPartition contacts;
    // Without walkable geometry the contacts stay empty, which counts as success with a raise of
    // 0.
    if (canCast(context.m_walkableCaster))
    {
        context.m_walkableCaster->castSegment(left, right, sweep, contacts);
    }
    return raiseFromContacts(contacts, height, raiseOut);
}

bool zvaiTraversalAnalysisUtils::calcEdgeRaise(const zvVector4f& x0, const zvVector4f& x1, zvReal& raiseOut,
                                               const zvaiTraversalAnalysisContext& context)
{
    return calcRaiseHeight(x0, x1, settingsOf(context).m_up, settingsOf(context).m_raiseEdgeHeightLimit, raiseOut,
                           context);
}

bool zvaiTraversalAnalysisUtils::raiseEdge(zvVector4f& x0, zvVector4f& x1, const zvaiTraversalAnalysisContext& context)
{
    // When no raise is found the points are left untouched, so a caller can go on using them after
    // a false return.
    zvReal raise = 0.0f;
    const bool found = calcEdgeRaise(x0, x1, raise, context);
    return raiseEdgeBy(found, raise, x0, x1, settingsOf(context).m_up);
}

bool zvaiTraversalAnalysisUtils::calcRaiseHeightWithExtrusion(const zvVector4f& x0, const zvVector4f& x1,
                                                              const zvVector4f& extrusion, const zvVector4f& direction,
                                                              zvReal height, zvReal& raiseOut,
                                                              const zvaiTraversalAnalysisContext& context)
{
    zvVector4f left, right, sweep;
    bandCast(x0, x1, direction, height, left, right, sweep);
    zvaiIntervalPartition contacts;
    if (canCast(context.m_walkableCaster))
    {
        // The only difference from calcRaiseHeight: the extruded solids also catch geometry that
        // lies beside the band, not just geometry crossing it.
        context.m_walkableCaster->castSegmentWithExtrusion(left, right, sweep, extrusion, contacts);
    }
    return raiseFromContacts(contacts, height, raiseOut);
}

bool zvaiTraversalAnalysisUtils::calcEdgeRaiseWithExtrusion(const zvVector4f& x0, const zvVector4f& x1,
                                                            const zvVector4f& extrusion, zvReal& raiseOut,
                                                            const zvaiTraversalAnalysisContext& context)
{
    return calcRaiseHeightWithExtrusion(x0, x1, extrusion, settingsOf(context).m_up,
                                        settingsOf(context).m_raiseEdgeHeightLimit, raiseOut, context);
}

bool zvaiTraversalAnalysisUtils::raiseEdgeWithExtrusion(zvVector4f& x0, zvVector4f& x1, const zvVector4f& extrusion,
                                                        const zvaiTraversalAnalysisContext& context)
{
    zvReal raise = 0.0f;
    const bool found = calcEdgeRaiseWithExtrusion(x0, x1, extrusion, raise, context);
    return raiseEdgeBy(found, raise, x0, x1, settingsOf(context).m_up);
}

void zvaiTraversalAnalysisUtils::extendByRadius(zvVector4f& x0, zvVector4f& x1, zvReal& ratioOut, zvReal radius,
                                                const zvVector4f& up)
{
    // l and its horizontal part f cover the same ground distance, so one factor s adds exactly one
    // radius of it along either. From (0, 0, 0) to (4, 0, 3) with z up and radius 1, s is 0.25:
    // the ends become (-1, 0, 0) and (5, 0, 3.75), and the ratio is 1/6.
    const zvVector4f l = sub(x1, x0);
    const zvVector4f f = horizontal(l, up);
    const zvReal fLength = std::sqrt(dot3(f, f));
    ratioOut = 0.0f;
    // A vertical segment has no direction to extend in.
    if (!(fLength > EPS))
    {
        return;
    }
    const zvReal s = radius / fLength;
    // Picks the end that follows the slope. Neither end is thereby moved downwards; for a level
    // segment l and f agree and the choice does not matter.
    const bool rising = dot3(up, l) > 0;
    moveBy(x0, rising ? f : l, -s);
    moveBy(x1, rising ? l : f, s);
    ratioOut = radius / (fLength + 2.0f * radius);
}

void zvaiTraversalAnalysisUtils::applyFootprint(zvaiIntervalPartition& partition, zvReal ratio)
{
    // The window has to run before the remap, because positions near the ends take their minimum
    // partly from the margins the remap removes. With ratio 1/6 the original start sits at x = 1/6
    // and its window reaches back to 0.
    partition.windowExtreme<zvaiIntervalPartition::OP_MIN>(ratio);
    partition.remapX(ratio, 1.0f - ratio, 0.0f, 1.0f);
}

void zvaiTraversalAnalysisUtils::flattenQuad(zvVector4f& bottomLeft, zvVector4f& bottomRight, zvVector4f& topLeft,
                                             zvVector4f& topRight, zvReal offset, const zvVector4f& up)
{
    ZV_ASSERT(0x4B1E7C05, dot3(sub(bottomRight, bottomLeft), sub(topRight, topLeft)) > 0,
              "bottomLeftToRight.dot<3>(topLeftToRight).isGreaterZero()");
    ZV_ASSERT(0x4B1E7C06, dot3(up, sub(topLeft, bottomLeft)) > 0, "up.dot<3>(leftBottomToTop).isGreaterZero()");
    ZV_ASSERT(0x4B1E7C07, dot3(up, sub(topRight, bottomRight)) > 0, "up.dot<3>(rightBottomToTop).isGreaterZero()");
    // The midline between bottom and top gives a single direction for a quad whose two edges are
    // not parallel. If it has no horizontal extent, n is zero and no point moves.
    zvVector4f midLeft, midRight;
    midLeft.setInterpolate(bottomLeft, topLeft, zvSimdReal(0.5f));
    midRight.setInterpolate(bottomRight, topRight, zvSimdReal(0.5f));
    const zvVector4f n = normalizedOrZero(cross(up, sub(horizontal(midRight, up), horizontal(midLeft, up))));
    zvVector4f* points[] = {&bottomLeft, &bottomRight, &topLeft, &topRight};
    zvReal d[4];
    zvReal m = dot3(n, bottomLeft);
    for (int i = 0; i < 4; ++i)
    {
        d[i] = dot3(n, *points[i]);
        m = std::fmin(m, d[i]);
    }
    for (int i = 0; i < 4; ++i)
    {
        // Each point ends at distance m - offset along n. Distances 1, 1.2, 3 and 2.9 with offset
        // 0.05 all become 0.95. Since n is horizontal, heights are unchanged.
        moveBy(*points[i], n, -(d[i] - m + offset));
    }
}

void zvaiTraversalAnalysisUtils::calcLedgeProfile(const zvVector4f& bottomLeft, const zvVector4f& bottomRight,
                                                  const zvVector4f& topLeft, const zvVector4f& topRight,
                                                  zvReal lipHeight, const zvaiTraversalAnalysisContext& context,
                                                  zvaiIntervalPartition& profileOut)
{
    const zvaiTraversalAnalysisSettings& settings = settingsOf(context);
    const zvVector4f& up = settings.m_up;
    const zvReal r = settings.m_characterRadius, h = settings.m_characterHeight;
    const zvReal limit = settings.m_raiseEdgeHeightLimit;
    profileOut.clear();

    zvReal lip = 0.0f;
    // The lip is sought over a character's diameter beside the top edge. If it fills the whole
    // lipHeight there is no way over it, and the profile stays empty.
    if (lipHeight != 0.0f)
    {
        const zvVector4f w = scaled(normalizedOrZero(cross(up, sub(topRight, topLeft))), 2.0f * r);
        if (!calcRaiseHeightWithExtrusion(topLeft, topRight, w, up, lipHeight, lip, context))
        {
            return;
        }
    }
    zvVector4f tl = topLeft, tr = topRight;
    // From here on the top segment is the raised one, so the flattening and the later casts all
    // start above the lip.
    moveBy(tl, up, CONTACT_TOLERANCE + lip);
    moveBy(tr, up, CONTACT_TOLERANCE + lip);
    // Copies are flattened because the original corners are still needed as the starting positions
    // of the two turned casts below.
    zvVector4f blFlat = bottomLeft, brFlat = bottomRight, tlFlat = tl, trFlat = tr;
    flattenQuad(blFlat, brFlat, tlFlat, trFlat, 0.05f, up);

    // Where the cutting geometry stands between the quad and its flattened copy, nothing passes.
    zvaiIntervalPartition open, blockedAbove;
    if (canCast(context.m_cuttingCaster))
    {
        context.m_cuttingCaster->castTurnedSegment(bottomLeft, bottomRight, blFlat, brFlat, open);
        // Extruding the geometry down by the character's height lets a cast of the top segment
        // alone meet whatever a standing body above it would touch.
        context.m_cuttingCaster->castTurnedSegmentWithExtrusion(tl, tr, tlFlat, trFlat, scaled(up, -h), blockedAbove);
    }
    // Up to here open holds the contacts of the bottom cast. Without a cutting caster it is empty,
    // and its complement is the full range, so nothing is ruled out.
    open.complementInRange(0.0f, 1.0f);
    open.subtractDomain(blockedAbove);
    if (open.getNumIntervals() == 0)
    {
        return;
    }

    zvVector4f bl = blFlat, br = brFlat, tlHead = tlFlat, trHead = trFlat;
    moveBy(bl, up, -limit);
    moveBy(br, up, -limit);
    moveBy(tlHead, up, h);
    moveBy(trHead, up, h);
    // Both values are negative, since the head line lies above the lowered bottom. The smaller one
    // marks the longer drop, and using that side's vector for the whole segment takes both ends at
    // least down to their limit.
    const zvReal p = dot3(up, sub(bl, tlHead)), q = dot3(up, sub(br, trHead));
    const bool leftSweep = p < q;
    const zvVector4f sweep = leftSweep ? sub(bl, tlHead) : sub(br, trHead);
    // A diameter along the horizontal normal gives the passage its depth, so a sweep of a bare
    // segment accounts for the character's width.
    const zvVector4f extrusion = scaled(normalizedOrZero(cross(up, sub(trHead, tlHead))), 2.0f * r);
    if (canCast(context.m_walkableCaster))
    {
        context.m_walkableCaster->castSegmentWithExtrusion(tlHead, trHead, sweep, extrusion, profileOut);
    }
    profileOut.intersectWith(open);
    // Cutting geometry met on the way down, before the walkable surface, closes the passage as a
    // walkable ledge there does; a landing that is also cutting does not.
    if (canCast(context.m_cuttingCaster) && profileOut.getNumIntervals() > 0)
    {
        zvaiIntervalPartition cutByPassage;
        context.m_cuttingCaster->castSegmentWithExtrusion(tlHead, trHead, sweep, extrusion, cutByPassage);
        // Cutting contacts are moved slightly later so that a landing at the same depth wins. With
        // a landing at 0.6, cutting at 0.6 counts as 0.601 and the landing stays, while cutting at
        // 0.4 counts as 0.401 and closes the passage.
        cutByPassage.translateY(CONTACT_TOLERANCE);
        profileOut.keepWhereBelow(cutByPassage);
    }

    // The landing must lie below the raise limit above each bottom end: a line over the fractions of
    // the one sweep every point took, so both ends are measured against that sweep's length.
    const zvReal x = -p, z = -q;
    const zvReal sweepLength = leftSweep ? x : z;
    if (!(sweepLength > EPS))
    {
        profileOut.clear();
        return;
    }
    // Each drop ends one limit below its bottom end, so taking off two limits gives the depth one
    // limit above it. With drops of 6 and 5 and a limit of 1, the line runs from 4/6 at the left
    // to 3/6 at the right. A negative depth would lie above the head line, so it is held at 0 and
    // excludes nothing.
    const zvReal a0 = std::fmax(0.0f, (x - 2.0f * limit) / sweepLength);
    const zvReal a1 = std::fmax(0.0f, (z - 2.0f * limit) / sweepLength);
    profileOut.clipAboveLine(a1 - a0, a0);
    profileOut.mergeTouchingIntervals();
}

void zvaiTraversalAnalysisUtils::liftToMeet(zvVector4f& a0, zvVector4f& b0, zvVector4f& a1, zvVector4f& b1,
                                            const zvVector4f& direction)
{
    // If the start points coincide the lines already meet, and if a0 and a1 coincide there is no
    // line to work with. Both cases leave the points alone.
    const zvVector4f ab = sub(b0, a0), aa = sub(a1, a0);
    if (dot3(ab, ab) < EPS || dot3(aa, aa) < EPS)
    {
        return;
    }
    // n is perpendicular to both lines, so they intersect once the offset between them has no part
    // along n. Parallel lines give a zero n and end at the test below. The assertion expects the
    // arguments in an order that turns n towards direction.
    const zvVector4f n = cross(aa, sub(b1, b0));
    const zvReal denom = dot3(direction, n);
    ZV_ASSERT(0x4B1E7C08, denom > EPS, "denom.isGreater(zvSimdReal_Eps)");
    if (!(std::fabs(denom) > 0))
    {
        return;
    }
    // For a from (0, 0, 0) to (1, 0, 0), b from (0.5, -1, 2) to (0.5, 1, 2) and direction z, n is
    // (0, 0, 2), denom is 2 and k is 4 / 2 = 2, so a rises by 2. A negative k moves b by the
    // opposite amount instead, so whichever line moves goes forward along direction.
    const zvReal k = dot3(ab, n) / denom;
    if (k > 0)
    {
        moveBy(a0, direction, k);
        moveBy(a1, direction, k);
    }
    else
    {
        moveBy(b0, direction, -k);
        moveBy(b1, direction, -k);
    }
}

void zvaiTraversalAnalysisUtils::calcPlaneFromPoints(const zvVector4f& p0, const zvVector4f& p1, const zvVector4f& p2,
                                                     zvVector4f& planeOut)
{
    planeOut = planeThrough(cross(sub(p1, p0), sub(p2, p0)), p0);
}

void zvaiTraversalAnalysisUtils::calcPlaneFromSegments(const zvVector4f& p0, const zvVector4f& p1, const zvVector4f& p2,
                                                       const zvVector4f& p3, zvVector4f& planeOut)
{
    // With the points given in order around a quad these are its diagonals, which yields a
    // balanced normal even when the four are not coplanar. The plane is only guaranteed to pass
    // through p0.
    planeOut = planeThrough(cross(sub(p2, p0), sub(p3, p1)), p0);
}

void zvaiTraversalAnalysisUtils::calcExtremalProfileInPrism(const zvVector4f& p0, const zvVector4f& p1,
                                                            const zvVector4f& p2, const zvVector4f& p3,
                                                            const zvVector4f& direction, zvReal height,
                                                            zvaiIntervalPartition& profileOut,
                                                            const zvaiTraversalAnalysisContext& context)
{
    profileOut.clear();
    zvVector4f planes[6];
    // The four side planes face outwards when cross(p1 - p0, p2 - p0) points along direction. With
    // p0 at the origin, p1 along x, p2 along y and direction z, their normals are -y, +y, -x and
    // +x. The opposite winding would turn all of them inwards.
    planes[0] = planeThrough(cross(sub(p1, p0), direction), p0);
    planes[1] = planeThrough(cross(direction, sub(p3, p2)), p2);
    planes[2] = planeThrough(cross(direction, sub(p2, p0)), p0);
    planes[3] = planeThrough(cross(sub(p3, p1), direction), p1);
    // The quad's own plane faces out through the bottom, its copy at the top the other way, so
    // that the prism lies on the inner side of both.
    zvVector4f quadPlane;
    // p3 and p2 are swapped because the helper takes its points in order around the quad, while
    // this routine receives them as two parallel edges.
    calcPlaneFromSegments(p0, p1, p3, p2, quadPlane);
    planes[4].setNeg<4>(quadPlane);
    zvVector4f top = p0;
    moveBy(top, direction, height);
    // Reusing the quad's normal keeps the top parallel to a sloped bottom; only the point it
    // passes through is shifted.
    planes[5] = planeThrough(quadPlane, top);
    if (!canCast(context.m_cuttingCaster))
    {
        return;
    }
    zvVector4f left, right;
    // The profile runs along the midline between the edges p0-p1 and p2-p3, while p2 - p0 in the
    // call below spans the distance between them.
    left.setInterpolate(p0, p2, zvSimdReal(0.5f));
    right.setInterpolate(p1, p3, zvSimdReal(0.5f));
    zvaiIntervalPartition discarded;
    context.m_cuttingCaster->getExtremalProfile(planes, 6, left, right, scaled(direction, -1.0f), direction,
                                                sub(p2, p0), profileOut, discarded);
}

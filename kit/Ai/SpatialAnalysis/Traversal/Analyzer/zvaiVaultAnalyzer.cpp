/*
 * Finds places where a thin wall between two edges can be vaulted and reads back the hand-plant
 * profile stored with them. For each pair, analyze casts for a wall top, removes the parts with
 * something in the way above it or above the edges, and narrows the rest to where the character
 * fits. What survives becomes annotations, each followed at once by its profile. The partitions
 * run along the extended, raised edges until applyFootprint, and along the pair's own edges after
 * it. The zvaiVaultTraversal functions forward to the shared profile readers.
 */
#include <Ai/SpatialAnalysis/Traversal/Analyzer/zvaiVaultAnalyzer.h>

#include <Ai/SpatialAnalysis/Traversal/Analyzer/zvaiTraversalAnalyzerSteps.h>

#include <Ai/Internal/SegmentCasting/zvaiGeometrySegmentCaster.h>
#include <Ai/SpatialAnalysis/Traversal/zvaiTraversalAnalysis.h>
#include <Ai/SpatialAnalysis/Traversal/zvaiTraversalAnalysisSettings.h>
#include <Ai/SpatialAnalysis/Traversal/zvaiTraversalAnalysisUtils.h>

#include <cmath>

namespace Steps = zvaiTraversalAnalyzerSteps;
namespace Utils = zvaiTraversalAnalysisUtils;

// These values pass the checks on this class's own fields at the head of analyze, with the highest
// rise and the lowest wall exactly equal at 0.5. Changing one default means checking it against
// its partner there.
zvaiVaultAnalyzer::zvaiVaultAnalyzer()
    : m_minWallWidth(0.0078125f), m_maxWallWidth(0.5f), m_minWallHeight(0.5f), m_maxWallHeight(1.5f),
      m_maxUpHeight(0.5f), m_maxDownHeight(1.0f), m_verticalApex(1.5f), m_handPlantAngle(0.5f),
      m_handPlantLeftExtent(0.0f), m_handPlantRightExtent(0.0f)
{
}

// The limits are public fields that can be set in any order, so their relations are checked here,
// when they are used together. A pair that fails a test is skipped, and the annotations of earlier
// pairs stay.
void zvaiVaultAnalyzer::analyze(const zvaiTraversalAnalysisContext& context) const
{
    ZV_ASSERT(0x4B1E7D31, m_minWallWidth > 0, "m_minWallWidth > 0");
    ZV_ASSERT(0x4B1E7D32, m_maxWallWidth > m_minWallWidth, "m_maxWallWidth > m_minWallWidth");
    ZV_ASSERT(0x4B1E7D33, m_minWallHeight > 0, "m_minWallHeight > 0");
    ZV_ASSERT(0x4B1E7D34, m_maxWallHeight > m_minWallHeight, "m_maxWallHeight > m_minWallHeight");
    ZV_ASSERT(0x4B1E7D35, m_maxUpHeight > -m_maxDownHeight, "m_maxUpHeight > -m_maxDownHeight");
    // The defaults put the highest rise at the lowest wall; a wall no lower than the rise still
    // tells a vault from a step.
    ZV_ASSERT(0x4B1E7D36, m_maxUpHeight <= m_minWallHeight, "m_maxUpHeight < m_minWallHeight");
    ZV_ASSERT(0x4B1E7D37, m_maxPlanarAngle <= Steps::PI / 2, "m_maxPlanarAngle <= ZV_REAL_PI / 2");
    ZV_ASSERT(0x4B1E7D39, m_maxRelativeSlopeAngle <= Steps::PI, "m_maxRelativeSlopeAngle <= ZV_REAL_PI");
    ZV_ASSERT(0x4B1E7D3A, m_handPlantAngle >= -Steps::PI / 2 && m_handPlantAngle <= Steps::PI / 2,
              "m_handPlantAngle >= -ZV_REAL_PI / 2 && m_handPlantAngle <= ZV_REAL_PI / 2");

    if (!Steps::canCast(context.m_cuttingCaster))
    {
        return; // no wall to vault anywhere
    }
    const zvaiGeometrySegmentCaster& cutting = *context.m_cuttingCaster;
    const zvaiTraversalAnalysisSettings& settings = *context.m_settings;
    const zvVector4f& up = settings.m_up;
    const zvReal radius = settings.m_characterRadius;
    zvArray<zvaiPairedEdgeFinder::EdgePair> pairs;
    // The wall stands in the gap, so its width limits serve as the horizontal window. By default
    // the end edge may lie from 1.0 below to 0.5 above the start and 0.0078125 to 0.5 away.
    Steps::findPairs(*this, context, -m_maxDownHeight, m_maxUpHeight, m_minWallWidth, m_maxWallWidth, false, false,
                     pairs);
    // Both levels are heights above an edge. With the defaults apexTop is 3.0; a character 2 high
    // has headLevel 1.8, so the column from 1.8 to 3.0 gets tested. When apexTop is not above
    // headLevel there is no such column, and tall skips the test.
    const zvReal apexTop = m_verticalApex + m_maxWallHeight;
    const zvReal headLevel = 0.9f * settings.m_characterHeight;
    const bool tall = apexTop > headLevel;
    const zvReal halfWidth = 0.5f * m_minWallWidth;
    const zvReal cosPlant = std::cos(m_handPlantAngle), sinPlant = std::sin(m_handPlantAngle);

    Steps::PreparedPair prepared;
    zvaiIntervalPartition wall, blocked, above;
    for (const zvaiPairedEdgeFinder::EdgePair& pair : pairs)
    {
        // The order of the tests matters: when preparePair fails, the raised flags may still be
        // those of the previous pair. Both edges must have been raised, since the casts start from
        // the raised points.
        if (!Steps::preparePair(pair, context, prepared) || !prepared.m_startRaised || !prepared.m_endRaised)
        {
            continue;
        }
        zvVector4f s1, s0, e1, e0;
        const zvReal ratio = Steps::extendRaised(prepared, context, s1, s0, e1, e0);

        // The wall probe: between the edges, from the highest wall top down to the lowest, against
        // cutting geometry at least the thinnest wall wide.
        zvVector4f q1 = Steps::lerp(s1, e1, 0.5f), q0 = Steps::lerp(s0, e0, 0.5f);
        // The midpoint inherits half the height difference of the edges. With the start at 10 and
        // the midpoint at 10.25 this moves it down by 0.25, so that wall heights count from the
        // start edge.
        q1 = Steps::plus(q1, up, Steps::dot3(up, prepared.m_s1) - Steps::dot3(up, q1));
        q0 = Steps::plus(q0, up, Steps::dot3(up, prepared.m_s0) - Steps::dot3(up, q0));
        const zvVector4f n = Steps::normalizedOrZero(Steps::crossOf(up, Steps::minus(q0, q1)));
        wall.clear();
        // Shifting by half the width and extruding by the full width centres the probe on the
        // middle line. By default it sweeps down 1.0, from 1.5 to 0.5 above the start.
        cutting.castSegmentWithExtrusion(Steps::plus(Steps::plus(q1, n, -halfWidth), up, m_maxWallHeight),
                                         Steps::plus(Steps::plus(q0, n, -halfWidth), up, m_maxWallHeight),
                                         Steps::scaled(up, m_minWallHeight - m_maxWallHeight),
                                         Steps::scaled(n, m_minWallWidth), wall);
        // No top in that height range means a plain gap or step, or a wall outside the limits.
        if (wall.getNumIntervals() == 0)
        {
            continue;
        }
        // The cast gives y as a fraction of the downward sweep. This turns it into height above
        // the start: with the defaults, 0 becomes 1.5, 0.25 becomes 1.25 and 1 becomes 0.5.
        wall.remapY(0.0f, 1.0f, m_maxWallHeight, m_minWallHeight);

        // Over each wall top, the space up to the apex between the edges must be free.
        const zvVector4f e1h = Steps::horizontalOf(e1, up), e0h = Steps::horizontalOf(e0, up);
        blocked.clear();
        for (const zvaiIntervalPartition::Interval& top : wall.m_intervals)
        {
            const zvReal xl = top.m_leftX, xr = top.m_rightX;
            if (xr - xl < 0.01f)
            {
                continue;
            }
            // The extra 0.01 lifts the cast surface off the wall top, which could otherwise
            // register as its own obstacle.
            const zvVector4f pl = Steps::plus(Steps::lerp(s1, s0, xl), up, top.evaluate(xl) + 0.01f);
            const zvVector4f pr = Steps::plus(Steps::lerp(s1, s0, xr), up, top.evaluate(xr) + 0.01f);
            const zvVector4f ql = Steps::plus(Steps::lerp(e1h, e0h, xl), up, Steps::dot3(up, pl));
            const zvVector4f qr = Steps::plus(Steps::lerp(e1h, e0h, xr), up, Steps::dot3(up, pr));
            above.clear();
            // Geometry is extruded downward by the apex, so whatever hangs within that distance
            // above the surface reaches it. With an apex of 1.5, a beam 1.0 above the surface
            // blocks and one 2.0 above does not.
            cutting.castTurnedSegmentWithExtrusion(pl, pr, ql, qr, Steps::scaled(up, -m_verticalApex), above);
            // The cast counts x from 0 to 1 over this top only. For a top from 0.2 to 0.6, a hit
            // at 0.5 belongs at 0.4 of the edge.
            above.remapX(0.0f, 1.0f, xl, xr);
            // Drops what lies left of the last blocked x, so that append only ever extends the
            // partition to the right without overlap.
            if (blocked.getNumIntervals() > 0)
            {
                above.clipToRange(blocked.getExtremeX<zvaiIntervalPartition::OP_MAX>(), 1.0f);
            }
            blocked.append(above);
        }
        // Turns blocked into its opposite, then keeps what has a wall below. A wall over 0.1 to
        // 0.9 blocked from 0.4 to 0.5 leaves 0.1 to 0.4 and 0.5 to 0.9. From here on the variable
        // holds the usable part, hence the new name vault.
        blocked.complementInRange(0.0f, 1.0f);
        blocked.intersectWith(wall);
        zvaiIntervalPartition& vault = blocked;
        if (tall)
        {
            const zvReal diameter = 2.0f * radius;
            // Both edges run the same way in t, so the factors of the second cross product are
            // swapped to make the two directions face each other.
            const zvVector4f outOfStart =
                Steps::scaled(Steps::normalizedOrZero(Steps::crossOf(up, Steps::minus(s0, s1))), diameter);
            const zvVector4f outOfEnd =
                Steps::scaled(Steps::normalizedOrZero(Steps::crossOf(Steps::minus(e0, e1), up)), diameter);
            if (!Steps::removeColumn(cutting, s1, s0, up, headLevel, apexTop, outOfStart, vault) ||
                !Steps::removeColumn(cutting, e1, e0, up, headLevel, apexTop, outOfEnd, vault))
            {
                continue;
            }
        }
        // Has to come before the intersection: the clear zones and the points used below belong to
        // the unextended pair, while vault was measured on the extended one.
        Utils::applyFootprint(vault, ratio);
        vault.intersectWith(prepared.m_clearZones);
        if (vault.getNumIntervals() == 0)
        {
            continue;
        }

        // The hand-plant scan: the wall top between the two edges (a radius in front of each),
        // between the lowest and highest wall top, across the stretch widened by the extents.
        const zvVector4f startDir = Steps::minus(prepared.m_s0, prepared.m_s1);
        // These axes follow the unraised start edge. For an edge along x with up along z, ns is y,
        // g is z and e is x. On a sloping edge g tilts with it, while ns and e stay horizontal.
        const zvVector4f ns = Steps::normalizedOrZero(Steps::crossOf(up, startDir));
        const zvVector4f ne = Steps::normalizedOrZero(Steps::crossOf(up, Steps::minus(prepared.m_e0, prepared.m_e1)));
        const zvVector4f g = Steps::normalizedOrZero(Steps::crossOf(startDir, ns));
        const zvVector4f e = Steps::normalizedOrZero(Steps::horizontalOf(startDir, up));
        // Tilts the search direction away from up, against ns for a positive angle. The default
        // 0.5 gives about 0.878 up and -0.479 along ns; an angle of 0 searches straight up.
        const zvVector4f handDir = Steps::plus(Steps::scaled(up, cosPlant), ns, -sinPlant);
        const zvVector4f lowest = Steps::plus(prepared.m_s1, up, m_minWallHeight);
        const zvVector4f highest = Steps::plus(prepared.m_s1, up, m_maxWallHeight);
        // A point p counts as inside a plane when dot(n, p) + w is at most 0; only then do planes
        // 2 and 3 enclose the band from lowest to highest. The first four planes hold for the
        // whole pair, the last two are set again for each stretch.
        zvVector4f planes[6];
        planes[0] = Steps::plane(Steps::scaled(ns, -1.0f), Steps::dot3(ns, prepared.m_s1) - radius);
        planes[1] = Steps::plane(ne, -Steps::dot3(ne, prepared.m_e1) - radius);
        planes[2] = Steps::plane(Steps::scaled(g, -1.0f), Steps::dot3(g, lowest));
        planes[3] = Steps::plane(g, -Steps::dot3(g, highest));
        for (const zvaiIntervalPartition::Interval& interval : vault.m_intervals)
        {
            const int idx = Steps::addStretch(*this, context, pair, prepared, interval.m_leftX, interval.m_rightX,
                                              ZVAI_TRAVERSAL_TYPE_VAULT);
            // The stretch was too short, so there is no annotation to attach a profile to.
            if (idx < 0)
            {
                continue;
            }
            const zvVector4f x = Steps::lerp(prepared.m_s1, prepared.m_s0, interval.m_leftX);
            const zvVector4f v = Steps::lerp(prepared.m_s1, prepared.m_s0, interval.m_rightX);
            planes[4] = Steps::plane(Steps::scaled(e, -1.0f), Steps::dot3(e, Steps::plus(x, e, m_handPlantLeftExtent)));
            planes[5] = Steps::plane(e, -Steps::dot3(e, Steps::plus(v, e, m_handPlantRightExtent)));
            // Must follow its addStretch before another annotation is added. Passing ns for u and
            // up for v matches how the readers rebuild the point.
            Steps::addProfile(context, idx, planes, x, v, handDir, ns, up);
        }
    }
}

int zvaiVaultTraversal::getNumIntervals(const zvaiTraversalAnnotationLibrary& library, int annotationIndex)
{
    return Steps::getNumProfileIntervals(library, annotationIndex);
}

// Keep i below getNumIntervals: an interval that cannot be read comes back as two zero points and
// not as an error.
void zvaiVaultTraversal::getIntervalSegment(const zvaiTraversalAnnotationLibrary& library, int annotationIndex, int i,
                                            zvVector4f& startOut, zvVector4f& endOut)
{
    Steps::getProfileSegment(library, annotationIndex, i, startOut, endOut);
}

// The type is tested again in the return, so an annotation of another type gives false with both
// outputs untouched even where the assert does not stop.
bool zvaiVaultTraversal::getHandPlantPoint(const zvaiTraversalAnnotationLibrary& library, int annotationIndex,
                                           const zvVector4f& query, zvVector4f& pointOut, zvVector4f& normalOut)
{
    const bool isVault = library.getTraversalType(annotationIndex) == ZVAI_TRAVERSAL_TYPE_VAULT;
    ZV_ASSERT(0x4B1E7D38, isVault, "Must be a vault to have a vault hand-plant profile");
    return isVault && Steps::getProfilePoint(library, annotationIndex, query, pointOut, normalOut);
}

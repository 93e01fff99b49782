#pragma once

// Geometric steps the traversal analyzers share once the paired edge finder
// has handed them two facing segments: pulling segments into their faces,
// finding where a character fits along them (clear zones), lifting them onto
// the walkable geometry, widening them by the character radius and shrinking
// a profile back, testing the vertical passage between a lower and an upper
// segment, and the planes and profiles of a duck-under quad.
//
// A profile over a segment (x0, x1) is a partition whose x runs over [0, 1]
// from x0 to x1. Every routine reads the settings and casters of the analysis
// context; a missing caster casts nothing.

#include <Ai/Internal/SegmentCasting/zvaiIntervalPartition.h>
#include <Common/Base/Math/Vector/zvVector4f.h>

struct zvaiTraversalAnalysisContext;
class zvaiNavMeshInstanceSegmentCaster;

namespace zvaiTraversalAnalysisUtils
{
    /// (c / |c|^2, -(left . c) / |c|^2) with c = right - left: t(p) = xyz . p + w is 0 at left, 1 at right.
    void calcTEquation(const zvVector4f& left, const zvVector4f& right, zvVector4f& tEquationOut);

    /// Moves both points 0.01 against cross(up, x1 - x0): into the face of an edge they run against.
    /// The face plane is not read.
    void moveIntoFace(zvVector4f& x0, zvVector4f& x1, const zvVector4f& facePlane,
                      const zvaiTraversalAnalysisContext& context);

    /// Where along (x0, x1) a character of the settings' radius standing on the face can step a
    /// diameter into the face (endFlag set: towards cross(up, x1 - x0), else away from it) without
    /// meeting a wall or leaving the mesh. clearZonesOut must be empty.
    void calcEdgeClearZones(const zvVector4f& x0, const zvVector4f& x1, bool endFlag, int face,
                            zvaiIntervalPartition& clearZonesOut, const zvaiNavMeshInstanceSegmentCaster* caster,
                            const zvaiTraversalAnalysisContext& context);

    /// The clear zones of (a0, a1) on the start instance intersected with those of (b0, b1) on the
    /// end instance; a0 faces b0.
    void calcPairClearZones(const zvVector4f& a0, const zvVector4f& a1, const zvVector4f& b0, const zvVector4f& b1,
                            int startFace, int endFace, zvaiIntervalPartition& clearZonesOut,
                            const zvaiTraversalAnalysisContext& context);

    /// How far along direction the walkable geometry in the band of the given height above the
    /// segment reaches: true with that raise (0 for an empty band; contacts within 0.001 of the
    /// ends are ignored), false when the geometry reaches the band's top inside the segment.
    bool calcRaiseHeight(const zvVector4f& x0, const zvVector4f& x1, const zvVector4f& direction, zvReal height,
                         zvReal& raiseOut, const zvaiTraversalAnalysisContext& context);
    /// calcRaiseHeight along up over the settings' raise limit.
    bool calcEdgeRaise(const zvVector4f& x0, const zvVector4f& x1, zvReal& raiseOut,
                       const zvaiTraversalAnalysisContext& context);
    /// On success moves both points up by the raise plus 0.001.
    bool raiseEdge(zvVector4f& x0, zvVector4f& x1, const zvaiTraversalAnalysisContext& context);

    /// As calcRaiseHeight, the walkable triangles taken as solids swept along extrusion.
    bool calcRaiseHeightWithExtrusion(const zvVector4f& x0, const zvVector4f& x1, const zvVector4f& extrusion,
                                      const zvVector4f& direction, zvReal height, zvReal& raiseOut,
                                      const zvaiTraversalAnalysisContext& context);
    bool calcEdgeRaiseWithExtrusion(const zvVector4f& x0, const zvVector4f& x1, const zvVector4f& extrusion,
                                    zvReal& raiseOut, const zvaiTraversalAnalysisContext& context);
    bool raiseEdgeWithExtrusion(zvVector4f& x0, zvVector4f& x1, const zvVector4f& extrusion,
                                const zvaiTraversalAnalysisContext& context);

    /// Adds radius of horizontal length at both ends: the lower end horizontally, the higher one
    /// along the slope. ratioOut = radius / (horizontal length + 2 radius). A segment without
    /// horizontal extent is left as it is, with ratio 0.
    void extendByRadius(zvVector4f& x0, zvVector4f& x1, zvReal& ratioOut, zvReal radius, const zvVector4f& up);

    /// Turns a profile over a segment extended by extendByRadius (its ratio) into one over the
    /// segment itself that holds for the whole footprint: the minimum over [x - ratio, x + ratio].
    void applyFootprint(zvaiIntervalPartition& partition, zvReal ratio);

    /// Moves the four points of a quad (bottom below top on both sides) onto the vertical plane
    /// offset beyond the point nearest along the quad's horizontal normal.
    void flattenQuad(zvVector4f& bottomLeft, zvVector4f& bottomRight, zvVector4f& topLeft, zvVector4f& topRight,
                     zvReal offset, const zvVector4f& up);

    /// Over the bottom segment, from bottomLeft (0) to bottomRight (1): where a character can pass
    /// vertically between the top segment and the walkable surface at the bottom, as the fraction
    /// of the sweep from the character's head above the top down to the raise limit below the
    /// bottom at which the walkable geometry is met. A lip of walkable geometry up to lipHeight
    /// above the top raises the passage (0: no lip cast). profileOut must be empty.
    void calcLedgeProfile(const zvVector4f& bottomLeft, const zvVector4f& bottomRight, const zvVector4f& topLeft,
                          const zvVector4f& topRight, zvReal lipHeight, const zvaiTraversalAnalysisContext& context,
                          zvaiIntervalPartition& profileOut);

    /// Moves one of the lines a0-a1 and b0-b1 along direction until they intersect.
    void liftToMeet(zvVector4f& a0, zvVector4f& b0, zvVector4f& a1, zvVector4f& b1, const zvVector4f& direction);

    /// Plane (n, -n . p0) with n the unit normal of cross(p1 - p0, p2 - p0) (zero when degenerate).
    void calcPlaneFromPoints(const zvVector4f& p0, const zvVector4f& p1, const zvVector4f& p2, zvVector4f& planeOut);
    /// Plane (n, -n . p0) with n the unit normal of cross(p2 - p0, p3 - p1) (zero when degenerate).
    void calcPlaneFromSegments(const zvVector4f& p0, const zvVector4f& p1, const zvVector4f& p2, const zvVector4f& p3,
                               zvVector4f& planeOut);

    /// Over x from (p0 + p2) / 2 to (p1 + p3) / 2: the offset along direction of the nearest cutting
    /// edge inside the prism the quad p0-p1-p3-p2 sweeps along direction * height (for a beam over
    /// a floor quad and direction up, the underside's height above the quad). profileOut must be empty.
    void calcExtremalProfileInPrism(const zvVector4f& p0, const zvVector4f& p1, const zvVector4f& p2,
                                    const zvVector4f& p3, const zvVector4f& direction, zvReal height,
                                    zvaiIntervalPartition& profileOut, const zvaiTraversalAnalysisContext& context);
} // namespace zvaiTraversalAnalysisUtils

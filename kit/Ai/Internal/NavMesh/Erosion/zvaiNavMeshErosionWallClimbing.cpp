/*
 * Lays erosion silhouettes over a surface that is unfolded face by face instead of flattened onto
 * one plane, using the transforms the wall-climbing data holds for shared edges. expandSegment
 * floods a band inward from an edge and extrudeCorner floods wedge pieces around a corner; both
 * carry a transform from face to face and register a copy of the shape in the frame of each face
 * they enter. When a flood passes a vertex with more than a full turn of surface around it,
 * onVertex starts extrudeConeVertex with the radius that is left. That fan floods through the same
 * floodWedge, so the two can recurse into each other.
 */
#include <Ai/Internal/NavMesh/Erosion/zvaiNavMeshErosionWallClimbing.h>

#include <Ai/Internal/NavMesh/Erosion/zvaiNavMeshErosionVec3.h>
#include <Common/Base/System/Error/zvError.h>

#include <cmath>
#include <vector>

typedef zvaiNavMeshErosionWallClimbing Wc;
using namespace zvaiErosionVec3;

namespace
{
    const zvReal kInv15 = 0.06666667f;
    const zvReal kInv255 = 0.003921569f;
    const int kPushesPerFace = 16;

    zvMatrix4f identity()
    {
        zvMatrix4f m;
        m.setIdentity();
        return m;
    }

    // Applies b first, then a, so a chain of edge crossings grows by putting the newest transform
    // on the left.
    zvMatrix4f product(const zvMatrix4f& a, const zvMatrix4f& b)
    {
        zvMatrix4f m;
        m.setMulAffine(a, b);
        return m;
    }

    /// Bounds a flood: the unfolding floods keep no visited set, so a malformed winding could cycle for ever.
    class PushBudget
    {
    public:
        // The budget is pooled over one flood, not kept per face: a mesh of 100 faces allows 1600
        // pushes, however they are spread.
        explicit PushBudget(const zvaiNavMesh& mesh) : m_left(kPushesPerFace * mesh.getNumFaces()) {}
        // Spends one push. Once it returns false the caller abandons its flood: pieces already
        // registered stay in the store, while entries still on the stack are dropped.
        bool take()
        {
            if (m_left > 0)
            {
                m_left--;
                return true;
            }
            if (!m_warned)
            {
                ZV_WARN(0x51C0E7B0, "Wall-climbing erosion stopped a flood after 16 entries per face; the mesh's "
                                    "faces may be wound inconsistently.");
                m_warned = true;
            }
            return false;
        }

    private:
        int m_left;
        bool m_warned = false;
    };

    // Returns -1 when the index part of the packed key lies outside this mesh, so callers must
    // test the result before using it as a face index.
    int oppositeFace(const zvaiNavMesh& mesh, const zvaiNavMesh::Edge& edge)
    {
        const int f = int(edge.m_oppositeFace & kIndexMask);
        return f < mesh.getNumFaces() ? f : -1;
    }

    bool isApproximatelyIdentity(const zvMatrix4f& m, zvReal tol)
    {
        const zvMatrix4f id = identity();
        const zvVector4f* a[4] = {&m.m_col0, &m.m_col1, &m.m_col2, &m.m_col3};
        const zvVector4f* b[4] = {&id.m_col0, &id.m_col1, &id.m_col2, &id.m_col3};
        for (int c = 0; c < 4; c++)
        {
            for (int r = 0; r < 4; r++)
            {
                // The negated comparison makes a NaN component fail as well.
                if (!(std::fabs(a[c]->getComponent(r) - b[c]->getComponent(r)) <= tol))
                {
                    return false;
                }
            }
        }
        return true;
    }

    // The triple product of the rotation columns. It is positive while the transform keeps its
    // handedness, and would be negative if an unfolding had mirrored the surface.
    zvReal determinant3(const zvMatrix4f& m)
    {
        return dot(v3(m.m_col0), cross(v3(m.m_col1), v3(m.m_col2)));
    }
} // namespace

// A running sum of the corner angles, each measured in its own face, so the total may exceed a
// full turn. Corners of 1, 2 and 1.5 radians give 0, 1, 3 and 4.5.
void Wc::calcFanAnglesWallClimbing(const zvArray<FanEntry>& fan, zvaiWallClimbingData& data, zvArray<zvReal>& anglesOut)
{
    if (!zvaiNavMeshErosionSilhouettes::sizeFanAngles(fan, anglesOut))
    {
        return;
    }
    for (int k = 0; k < fan.getSize(); k++)
    {
        anglesOut[k + 1] = anglesOut[k] + data.getCornerAngle(fan[k].m_faceIndex, fan[k].m_rightEdgeIndex);
    }
}

// Shifts the running sum so that pi/2 is the direction pointing from the point straight on through
// the vertex, the same convention buildFaceWedgeSilhouette uses for startDir.
void Wc::calcFanAnglesFromPoint(const zvArray<FanEntry>& fan, const zvVector4f& point, zvaiWallClimbingData& data,
                                zvArray<zvReal>& anglesOut)
{
    calcFanAnglesWallClimbing(fan, data, anglesOut);
    ZV_ASSERT(0x4D2B9E01, fan.getSize() > 0, "i >= 0 && i < m_size");
    if (fan.isEmpty() || anglesOut.isEmpty())
    {
        return;
    }
    zvVector4f a4, b4;
    data.getProjectedEdge(fan[0].m_faceIndex, fan[0].m_rightEdgeIndex, a4, b4);
    const V3 n = v3(data.getFacePlane(fan[0].m_faceIndex));
    const V3 u = v3(point) - v3(a4);
    const V3 d = v3(b4) - v3(a4);
    // The angle is measured from n x u, a quarter turn counter-clockwise of u. An edge that
    // continues straight away from the point therefore gets x = 0 and y > 0, which is pi/2. The
    // plane normal has to be of unit length, because y scales with its square and x only with its
    // length.
    const V3 nu = cross(n, u);
    const zvReal x = dot(d, nu);
    const zvReal y = dot(cross(nu, d), n);
    zvReal start = zvReal(std::atan2(double(y), double(x)));
    // Brings the start into [-3pi/2, pi/2). A closed fan of 2pi + excess then begins before pi/2
    // and ends no earlier than pi/2 + excess, so its faces cover the whole wedge range without any
    // angle having to wrap.
    if (start >= kHalfPi)
    {
        start -= 2.0f * kPi;
    }
    for (int k = 0; k < anglesOut.getSize(); k++)
    {
        anglesOut[k] += start;
    }
}

// Continues the erosion around a vertex that straight unfolding cannot get past without leaving a
// gap. The point is in the flood's start frame and the transform brings it into this face, where
// its distance to the vertex is taken off the radius: with radius 1.5 and a vertex 0.5 away, the
// nested fan gets radius 1.
void Wc::ConeVertexContext::onVertex(int face, int edge, const zvVector4f& point, const zvMatrix4f& transform) const
{
    if (!m_data->isVertexOverFullTurn(face, edge))
    {
        return;
    }
    const V3 apex = transformPoint(transform, v3(point));
    zvVector4f v, end;
    m_data->getProjectedEdge(face, edge, v, end);
    const zvReal dist = length(apex - v3(v));
    // Each nested fan is below 14/15 of its parent's radius, which bounds the recursion.
    if (dist > m_radius * kInv15 && m_radius - dist > 0.0f)
    {
        extrudeConeVertex(*m_navMesh, face, edge, v4(apex), m_radius - dist, kConeSegmentsPerRadian, *m_data, *m_store);
    }
}

// Rebuilds the points for every face, since each face has its own projected frame. The whole shape
// is added, whatever part of it the flood reached the face through.
void Wc::TransformedSilhouette::addToFace(int face, const zvMatrix4f& transform) const
{
    zvArray<zvVector4f> points;
    for (int i = 0; i < m_points->getSize(); i++)
    {
        points.pushBack(v4(transformPoint(transform, v3((*m_points)[i]))));
    }
    m_store->addSilhouetteForFace(face, points);
}

// Adds only the part of the band between uMin and uMax, but at its full depth r. m_edge is not
// normalised, so u scales it directly: 0.25 to 0.75 of an edge 4 long gives a rectangle 2 wide.
// The extrusion is a direction and is therefore rotated without the translation.
void Wc::SegmentPiece::addToFace(int face, zvReal uMin, zvReal uMax, const zvMatrix4f& toFace) const
{
    const V3 a = transformPoint(toFace, v3(m_left) + uMin * v3(m_edge));
    const V3 b = transformPoint(toFace, v3(m_left) + uMax * v3(m_edge));
    const V3 d = rotate(toFace, v3(m_extrusion));
    zvArray<zvVector4f> points;
    points.pushBack(v4(a));
    points.pushBack(v4(b));
    points.pushBack(v4(b + d));
    points.pushBack(v4(a + d));
    m_store->addSilhouetteForFace(face, points);
}

// Segment expansion.

void Wc::expandSegment(const zvaiNavMesh& mesh, int face, int edge, zvReal r, zvaiWallClimbingData& data, Store& store)
{
    zvVector4f left, right, dir;
    zvaiWallClimbingUtils::getProjectedEdgeWithNormal(mesh, face, edge, data, left, right, dir);
    if (exactlyEqual(v3(left), v3(right)))
    {
        // A zero-length edge leaves no band; its neighbours' bands and the corner fans cover it.
        return;
    }
    SegmentPiece piece;
    piece.m_store = &store;
    piece.m_left = left;
    piece.m_edge = v4(v3(right) - v3(left));
    piece.m_extrusion = v4(r * v3(dir));
    const ConeVertexContext cone = {&mesh, r, &data, &store};
    floodSegment(mesh, left, right, dir, r, face, data, piece, cone);
}

// Depth-first flood that carries each face's edges back into the start face's frame and compares
// them there in band coordinates. There is no visited set: a face may be entered several times,
// through different edges, each time with its own interval and unfolding.
void Wc::floodSegment(const zvaiNavMesh& mesh, const zvVector4f& left, const zvVector4f& right, const zvVector4f& dir,
                      zvReal r, int face, zvaiWallClimbingData& data, const SegmentPiece& piece,
                      const ConeVertexContext& cone)
{
    const BandCoordinates band(left, right, dir, r);
    if (band.m_degenerate || face < 0 || face >= mesh.getNumFaces())
    {
        return;
    }
    auto uOf = [&](const V3& p) { return band.u(p); };
    auto vOf = [&](const V3& p) { return band.v(p); };

    // m_toFace maps the start frame to the face and m_fromFace maps back. Both are accumulated, so
    // no matrix has to be inverted.
    struct Entry
    {
        int m_face;
        zvReal m_uMin;
        zvReal m_uMax;
        zvMatrix4f m_toFace;
        zvMatrix4f m_fromFace;
    };
    std::vector<Entry> stack;
    stack.push_back({face, 0.0f, 1.0f, identity(), identity()});
    PushBudget budget(mesh);
    while (!stack.empty())
    {
        const Entry en = stack.back();
        stack.pop_back();
        piece.addToFace(en.m_face, en.m_uMin, en.m_uMax, en.m_toFace);
        const zvaiNavMesh::Face& fc = mesh.getFace(en.m_face);
        zvVector4f s4, t4;
        data.getProjectedEdge(en.m_face, fc.endEdgeIndex() - 1, s4, t4);
        // The first edge visited has no predecessor in the loop, so the face's last own edge
        // stands in for it.
        bool prevOk = uOf(transformPoint(en.m_fromFace, v3(s4))) > uOf(transformPoint(en.m_fromFace, v3(t4)));
        bool stopped = false;
        forEachFaceEdge(mesh, en.m_face,
                        [&](int ei)
                        {
                            const zvaiNavMesh::Edge& edge = mesh.getEdge(ei);
                            if (stopped || !isCrossable(edge))
                            {
                                prevOk = false;
                                return;
                            }
                            data.getProjectedEdge(en.m_face, ei, s4, t4);
                            const V3 s = transformPoint(en.m_fromFace, v3(s4));
                            const V3 t = transformPoint(en.m_fromFace, v3(t4));
                            const zvReal us = uOf(s), ut = uOf(t), vs = vOf(s), vt = vOf(t);
                            // Only edges along which u falls are exits. The opposite of an edge
                            // just crossed runs the other way, so u rises along it and the flood
                            // does not turn straight back.
                            if (!(us - ut > 0.0f))
                            {
                                prevOk = false;
                                return;
                            }
                            // The edge's start vertex counts only when the edge before it is an
                            // exit too. The point handed on is the vertex's foot on the band's
                            // edge, so a vertex at v = 0.4 leaves a nested fan 0.6 r.
                            if (prevOk && en.m_uMin <= us && us <= en.m_uMax && vs < 1.0f)
                            {
                                cone.onVertex(en.m_face, ei, v4(band.m_left + us * band.m_seg), en.m_toFace);
                            }
                            prevOk = true;
                            zvReal entry = 0.0f, exit = 1.0f;
                            const int next = oppositeFace(mesh, edge);
                            // The parameters run from t to s, the direction in which u grows. With
                            // ut = 0, us = 1, vt = 0.5, vs = 1.5 and the interval [0, 1], the exit
                            // is 0.5: beyond that the edge lies deeper than r, so the next face is
                            // entered with [0, 0.5] only.
                            if (next < 0 || !clipToBand(us, ut, vs, vt, en.m_uMin, en.m_uMax, entry, exit))
                            {
                                return;
                            }
                            const zvMatrix4f* toNext = data.getEdgeTransform(ei);
                            const zvMatrix4f* fromNext = data.getOppositeEdgeTransform(ei);
                            if (toNext == ZV_NULL || fromNext == ZV_NULL)
                            {
                                return;
                            }
                            // Taken after all the other tests, so that edges which are not crossed
                            // cost nothing.
                            if (!budget.take())
                            {
                                stopped = true;
                                return;
                            }
                            // The two products are built in opposite orders: start to face to next
                            // on the way out, next to face to start on the way back. Swapping
                            // either would break the round trip checked below.
                            Entry out = {next, ut + entry * (us - ut), ut + exit * (us - ut),
                                         product(*toNext, en.m_toFace), product(en.m_fromFace, *fromNext)};
                            const zvMatrix4f round = product(out.m_toFace, out.m_fromFace);
                            ZV_ASSERT(0x0E6B4F25, isApproximatelyIdentity(round, kInv255),
                                      "prod.isApproximatelyIdentity(zvSimdReal_Inv_255)");
                            ZV_ASSERT(0x0E6B4F26, determinant3(round) > 0.0f, "upper.getDeterminant().isGreaterZero()");
                            // The opposite edge, seen from the start face, must lie where this edge does.
                            zvVector4f os4, ot4;
                            data.getProjectedEdge(next, int(edge.m_oppositeEdge & kIndexMask), os4, ot4);
                            // Opposite edges run in reverse, so the start of one is compared with
                            // the end of the other.
                            ZV_ASSERT(0x0E6B4F27, length(transformPoint(out.m_fromFace, v3(os4)) - t) < kInv15,
                                      "edgeLeftFlattened.distanceTo(edgeLeftFlattened2).isLess(zvSimdReal_Inv_15)");
                            ZV_ASSERT(0x0E6B4F28, length(transformPoint(out.m_fromFace, v3(ot4)) - s) < kInv15,
                                      "edgeRightFlattened.distanceTo(edgeRightFlattened2).isLess(zvSimdReal_Inv_15)");
                            stack.push_back(out);
                        });
        if (stopped)
        {
            return;
        }
    }
}

// Corner extrusion.

bool Wc::buildFaceWedgeSilhouette(const zvVector4f& startDir, const zvVector4f& endDir, zvReal r,
                                  const zvArray<FanEntry>& fan, const zvArray<zvReal>& angles, int i, zvReal step,
                                  int endPointIndex, const zvMatrix4f& transform, zvaiWallClimbingData& data,
                                  zvArray<zvVector4f>& pieceOut)
{
    // The arc has points 0 to k and wedges 0 to m, the first and last wedge being half a step
    // wide. For an excess of 0.9 and m = 3 the step is 0.3, and the points lie at 0, 0.15, 0.45,
    // 0.75 and 0.9 past pi/2.
    pieceOut.clear();
    const int k = endPointIndex;
    const int m = k - 1;
    const zvReal end = kHalfPi + zvReal(m) * step;
    const zvReal firstMid = kHalfPi + 0.5f * step;
    const zvReal aLow = angles[i], aHigh = angles[i + 1];
    // Finds the wedges that contain the face's two bounding angles. In the example above, a face
    // from 0.2 to 0.5 past pi/2 gets wedges 1 to 2 and so points 1 to 3. A wedge straddling the
    // edge between two faces goes to both, which leaves no gap along that edge.
    const int fw = aLow < firstMid ? 0 : (aLow >= end ? k : int(std::floor((aLow - firstMid) / step)) + 1);
    const int lw = aHigh < kHalfPi ? -1 : (aHigh >= end ? m : int(std::floor((aHigh - firstMid) / step)) + 1);
    ZV_ASSERT(0x7F3A6C11, lw >= fw - 1, "lastWedge >= firstWedge-1");
    // The face lies wholly before the wedge range (0 and -1) or wholly after it (k and m).
    if (lw < fw)
    {
        return false;
    }
    const V3 axis = v3(data.getFacePlane(fan[0].m_faceIndex));
    // The directions are built in the first face's frame and then rotated into this face's. side
    // is a quarter turn counter-clockwise of startDir.
    const V3 g = rotate(transform, v3(startDir));
    const V3 side = rotate(transform, cross(axis, v3(startDir)));
    // The inner points sit slightly outside the circle so that the chords between them touch it
    // instead of cutting inside: a chord's midpoint lies at outer * cos(step / 2) = r.
    const zvReal outer = r / std::cos(0.5f * step);
    zvVector4f c4, e4;
    data.getProjectedEdge(fan[i].m_faceIndex, fan[i].m_rightEdgeIndex, c4, e4);
    const V3 c = v3(c4);
    const bool lastFace = i == fan.getSize() - 1;
    pieceOut.pushBack(c4);
    for (int j = fw; j <= lw + 1; j++)
    {
        V3 p;
        if (j == 0)
        {
            p = c + r * g;
        }
        else if (j == k)
        {
            const zvReal a = zvReal(m) * step;
            // endDir is already in the last face's frame and is used unrotated there, which makes
            // the fan end exactly on it instead of on an accumulated angle.
            p = lastFace ? c + r * v3(endDir) : c + r * (std::cos(a) * g + std::sin(a) * side);
        }
        else
        {
            const zvReal a = (zvReal(j) - 0.5f) * step;
            p = c + outer * (std::cos(a) * g + std::sin(a) * side);
        }
        pieceOut.pushBack(v4(p));
    }
    // A piece the heap could not hold whole is not flooded: its window would read missing points.
    return pieceOut.getSize() == lw - fw + 3;
}

namespace
{
    /// One piece per face around the corner, each flooded from its face; window(piece) gives the flood's
    /// starting window.
    template <typename Window>
    void extrudeFan(const zvaiNavMesh& mesh, const zvArray<Wc::FanEntry>& fan, const zvArray<zvReal>& angles,
                    const zvVector4f& startDir, const zvVector4f& endDir, zvReal excess, zvReal r,
                    zvReal segmentsPerRadian, zvaiWallClimbingData& data, Wc::Store& store, Window&& window)
    {
        // Rounds up past the exact count, which keeps the step below 1 / segmentsPerRadian: 4
        // segments per radian over 1.1 radians give m = 5 and a step of 0.22.
        const int m = int(std::floor(segmentsPerRadian * excess)) + 1;
        ZV_ASSERT(0x7F3A6C10, m >= 1, "numPoints >= 1");
        if (m < 1)
        {
            return;
        }
        const zvReal step = excess / zvReal(m);
        const Wc::ConeVertexContext cone = {&mesh, r, &data, &store};
        // Maps the first fan face's frame to that of face i. It has to advance for faces without a
        // piece too, or every later piece would be misplaced.
        zvMatrix4f toFace = identity();
        zvArray<zvVector4f> piece;
        for (int i = 0; i < fan.getSize(); i++)
        {
            if (Wc::buildFaceWedgeSilhouette(startDir, endDir, r, fan, angles, i, step, m + 1, toFace, data, piece))
            {
                zvVector4f cw, ccw;
                window(piece, cw, ccw);
                // The piece is already in the frame of fan[i]'s face, which is why floodWedge can
                // start from the identity.
                const Wc::TransformedSilhouette silhouette = {&store, &piece};
                Wc::floodWedge(mesh, fan[i].m_faceIndex, fan[i].m_rightEdgeIndex, cw, ccw, r, data, silhouette, cone);
            }
            // The last face's left edge is a boundary or leads back to the first face, so there is
            // nothing further to unfold.
            if (i == fan.getSize() - 1)
            {
                break;
            }
            const zvMatrix4f* next = data.getEdgeTransform(fan[i].m_leftEdgeIndex);
            if (next == ZV_NULL)
            {
                // The fan cannot be unfolded past a degenerate edge.
                return;
            }
            toFace = product(*next, toFace);
        }
    }
} // namespace

void Wc::extrudeCorner(const zvaiNavMesh& mesh, int face, int edge, zvReal r, zvReal segmentsPerRadian,
                       zvaiWallClimbingData& data, Store& store)
{
    zvArray<FanEntry> fan;
    zvaiNavMeshErosionSilhouettes::gatherCornerFan(mesh, face, edge, fan);
    if (fan.isEmpty())
    {
        return;
    }
    zvArray<zvReal> angles;
    calcFanAnglesWallClimbing(fan, data, angles);
    if (angles.isEmpty())
    {
        return;
    }
    const zvReal total = angles[angles.getSize() - 1];
    // The bands on both sides cover a quarter turn each beyond the corner, from their edge to its
    // normal, so only the excess over pi is left open. A corner of 3pi/2 needs a fan of pi/2. The
    // negated test also stops on NaN.
    if (!(total > kPi))
    {
        return;
    }
    zvVector4f s0, s1, startDir, e0, e1, endDir;
    zvaiWallClimbingUtils::getProjectedEdgeWithNormal(mesh, face, edge, data, s0, s1, startDir);
    const FanEntry& last = fan[fan.getSize() - 1];
    zvaiWallClimbingUtils::getProjectedEdgeWithNormal(mesh, last.m_faceIndex, last.m_leftEdgeIndex, data, e0, e1,
                                                      endDir);
    extrudeFan(mesh, fan, angles, startDir, endDir, total - kPi, r, segmentsPerRadian, data, store,
               [](const zvArray<zvVector4f>&, zvVector4f& cw, zvVector4f& ccw)
               {
                   // A zero window means no angular limit yet; floodWedge takes its limits from
                   // the first edge it crosses.
                   cw.setZero();
                   ccw.setZero();
               });
}

// Fills the gap behind an interior vertex. The straight continuation of the ray from the apex
// differs depending on which side of the vertex it is unfolded around, by exactly the angle in
// excess of 2pi. The apex must be in the face's frame and must not coincide with the vertex, which
// onVertex ensures with its lower distance limit.
void Wc::extrudeConeVertex(const zvaiNavMesh& mesh, int face, int edge, const zvVector4f& apex, zvReal R,
                           zvReal segmentsPerRadian, zvaiWallClimbingData& data, Store& store)
{
    zvArray<FanEntry> fan;
    zvaiNavMeshErosionSilhouettes::gatherCornerFan(mesh, face, edge, fan);
    const bool closed =
        !fan.isEmpty() && mesh.getEdge(fan[0].m_rightEdgeIndex).hasOpposite() &&
        mesh.getEdge(fan[0].m_rightEdgeIndex).getOppositeEdgeIndex() == fan[fan.getSize() - 1].m_leftEdgeIndex;
    ZV_ASSERT(0x7F3A6C12, closed,
              "navMesh.getEdge(facesAtCorner[0].m_rightEdgeIndex).getOppositeEdgeIndex() == "
              "facesAtCorner.back().m_leftEdgeIndex");
    if (!closed)
    {
        // An open fan has no gap behind the vertex to fill.
        return;
    }
    zvArray<zvReal> angles;
    calcFanAnglesFromPoint(fan, apex, data, angles);
    if (angles.isEmpty())
    {
        return;
    }
    // Entry 0 holds the start angle here and not 0, so the total is a difference.
    const zvReal total = angles[angles.getSize() - 1] - angles[0];
    const zvReal excess = total - 2.0f * kPi;
    if (!(excess > 0.0f))
    {
        return;
    }
    zvVector4f v, end;
    data.getProjectedEdge(face, edge, v, end);
    const zvVector4f startDir = v4(normalized(v3(v) - v3(apex)));
    // In a closed fan the first face's right edge borders the last face, so this transform
    // expresses startDir in the last face's frame, where buildFaceWedgeSilhouette expects endDir.
    const zvMatrix4f* wrap = data.getEdgeTransform(fan[0].m_rightEdgeIndex);
    if (wrap == ZV_NULL)
    {
        return;
    }
    const zvVector4f endDir = v4(rotate(*wrap, v3(startDir)));
    extrudeFan(mesh, fan, angles, startDir, endDir, excess, R, segmentsPerRadian, data, store,
               [](const zvArray<zvVector4f>& piece, zvVector4f& cw, zvVector4f& ccw)
               {
                   // Limits the flood to the directions the piece itself spans around its corner.
                   // A piece that was built has at least three points, so both indices exist.
                   cw = v4(v3(piece[1]) - v3(piece[0]));
                   ccw = v4(v3(piece[piece.getSize() - 1]) - v3(piece[0]));
               });
}

// Works in the current face's frame, unlike floodSegment: the corner and the window are carried
// forward at each crossing, so one transform per entry is enough. The window only steers the
// flood; each face entered receives the whole piece.
void Wc::floodWedge(const zvaiNavMesh& mesh, int face, int edge, const zvVector4f& windowCw,
                    const zvVector4f& windowCcw, zvReal R, zvaiWallClimbingData& data,
                    const TransformedSilhouette& silhouette, const ConeVertexContext& cone)
{
    if (face < 0 || face >= mesh.getNumFaces())
    {
        return;
    }
    zvVector4f c4, e4;
    data.getProjectedEdge(face, edge, c4, e4);
    const V3 c0 = v3(c4);
    const int cornerVertex = mesh.getEdge(edge).m_a;
    const zvReal maxAbs = std::fmax(std::fabs(c0.x), std::fmax(std::fabs(c0.y), std::fabs(c0.z)));
    // The tolerance follows the size of the coordinates, as float rounding does: about 0.000095
    // for a corner whose largest coordinate is 100.
    const zvReal touch = 8.0f * kEps * maxAbs;
    auto touches = [&](const V3& p)
    { return std::fabs(p.x - c0.x) <= touch && std::fabs(p.y - c0.y) <= touch && std::fabs(p.z - c0.z) <= touch; };
    struct Entry
    {
        int m_face;
        zvReal m_dist2;
        zvVector4f m_cw;
        zvVector4f m_ccw;
        zvMatrix4f m_transform;
    };
    std::vector<Entry> stack;
    stack.push_back({face, 0.0f, windowCw, windowCcw, identity()});
    PushBudget budget(mesh);
    while (!stack.empty())
    {
        const Entry en = stack.back();
        stack.pop_back();
        silhouette.addToFace(en.m_face, en.m_transform);
        const V3 n = v3(data.getFacePlane(en.m_face));
        const V3 l = transformPoint(en.m_transform, c0);
        const zvaiNavMesh::Face& fc = mesh.getFace(en.m_face);
        zvVector4f a4, b4;
        data.getProjectedEdge(en.m_face, fc.endEdgeIndex() - 1, a4, b4);
        bool prevOk = isCrossable(mesh.getEdge(fc.endEdgeIndex() - 1)) && dot(cross(v3(a4) - l, v3(b4) - l), n) > 0.0f;
        const bool unlimited = isZero(v3(en.m_ccw));
        bool stopped = false;
        forEachFaceEdge(
            mesh, en.m_face,
            [&](int ei)
            {
                const zvaiNavMesh::Edge& edge = mesh.getEdge(ei);
                if (stopped || !isCrossable(edge))
                {
                    prevOk = false;
                    return;
                }
                data.getProjectedEdge(en.m_face, ei, a4, b4);
                const V3 a = v3(a4), b = v3(b4);
                // An edge running clockwise about the corner is one the flood enters by, not one
                // it leaves by, so it is skipped. Edges in line with the corner still pass.
                if (dot(cross(a - l, b - l), n) <= -kEps)
                {
                    prevOk = false;
                    return;
                }
                const V3 al = a - l;
                // The vertex must lie inside the disc and, once there is a window, strictly
                // between its clockwise and counter-clockwise ends.
                if (prevOk && dot(al, al) < R * R &&
                    (unlimited || (dot(cross(al, v3(en.m_ccw)), n) > 0.0f && dot(cross(al, v3(en.m_cw)), n) < 0.0f)))
                {
                    cone.onVertex(en.m_face, ei, v4(c0), en.m_transform);
                }
                prevOk = true;
                // Edges that end at the corner lead to other faces of the fan, and extrudeFan
                // floods those with their own pieces.
                if (edge.m_a == cornerVertex || edge.m_b == cornerVertex || touches(a) || touches(b))
                {
                    return;
                }
                V3 cw, ccw;
                zvReal d2 = 0.0f;
                const bool hit = clipToDisc(a, b, l, R, cw, ccw, d2);
                // The flood may only move outward. The one percent of slack absorbs rounding:
                // after entry at a squared distance of 4, an edge at 3.97 is still crossed and one
                // at 3.9 is not.
                if (!hit || d2 < 0.99f * en.m_dist2)
                {
                    return;
                }
                // Copies, so that narrowing the window for one edge leaves it intact for the
                // face's other edges.
                zvVector4f wCw = en.m_cw, wCcw = en.m_ccw;
                if (unlimited)
                {
                    wCw = v4(cw);
                    wCcw = v4(ccw);
                }
                else if (!zvaiNavMeshErosionSilhouettes::updateWindow(v4(cw), v4(ccw), v4(n), wCw, wCcw))
                {
                    return;
                }
                const zvMatrix4f* toNext = data.getEdgeTransform(ei);
                const int next = oppositeFace(mesh, edge);
                if (toNext == ZV_NULL || next < 0)
                {
                    return;
                }
                if (!budget.take())
                {
                    stopped = true;
                    return;
                }
                // The window holds directions and is only rotated, while the squared distance is
                // the same in either frame and needs no conversion.
                stack.push_back({next, d2, v4(rotate(*toNext, v3(wCw))), v4(rotate(*toNext, v3(wCcw))),
                                 product(*toNext, en.m_transform)});
            });
        if (stopped)
        {
            return;
        }
    }
}

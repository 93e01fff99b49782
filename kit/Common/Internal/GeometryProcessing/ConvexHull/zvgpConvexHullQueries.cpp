/*
 * Answers geometric questions about a built convex hull: side of a plane, extreme vertices,
 * widths, containment, line and ray clipping, bounding boxes and principal planes. The public
 * methods mostly handle a missing m_data with a neutral result, then either forward to the
 * implementation or walk its vertex list and planes directly. Plane-based queries call
 * checkIndices before they read m_planes, and that order has to be kept. Support queries and
 * bounding boxes fill caches on first use, even from const public methods, so a query can write to
 * shared hull data. Vertices exist in two forms, the stored source position and an internal
 * position derived from the integer coordinates, and several queries let the caller choose between
 * them.
 */
#include <Common/Base/System/Error/zvError.h>
#include <Common/Internal/GeometryProcessing/ConvexHull/zvgpConvexHull.h>
#include <Common/Internal/GeometryProcessing/ConvexHull/zvgpConvexHullImpl.h>
#include <Common/Internal/GeometryProcessing/zvGeometryProcessing.h>

#include <cmath>
#include <utility>

namespace
{
    typedef zvgpConvexHullImpl::Vertex ImplVertex;
    typedef zvgpConvexHullImpl::Triangle ImplTriangle;

    // Signed distance when the plane's xyz is a unit normal, otherwise scaled by the normal's
    // length. The hull queries treat positive as outside: plane (1,0,0,-1) and point (3,0,0) give
    // 3 - 1 = 2.
    ZV_FORCE_INLINE zvReal planeDistance(const zvVector4f& plane, const zvVector4f& p)
    {
        return plane.dot<3>(p).getReal() + plane.getComponent<3>();
    }

    ZV_FORCE_INLINE zvReal distance3(const zvVector4f& a, const zvVector4f& b)
    {
        zvVector4f d;
        d.setSub(a, b);
        return std::sqrt(d.lengthSquared<3>().getReal());
    }
} // namespace

// Besides returning the side, this overwrites m_distance on every vertex, so results left by an
// earlier call are lost. countsOut and rangeOut may both be null.
int zvgpConvexHullImpl::classify(const zvVector4f& plane, zvSimdReal tolerance, int* countsOut, zvVector4f* rangeOut)
{
    zvVector4f localRange[2];
    // With no rangeOut the range still accumulates, into a local pair, so the loop needs no null
    // checks.
    zvVector4f* range = rangeOut ? rangeOut : localRange;
    range[0].setZero();
    range[1].setZero();
    int front = 0, behind = 0;
    const zvReal tol = tolerance.getReal();
    bool first = true;
    for (ImplVertex* v = m_mesh.m_vertices.getFirst(); v; v = v->next)
    {
        const zvReal d = planeDistance(plane, v->m_source);
        // The distance fills all four lanes so that setMin and setMax can work on whole vectors;
        // any component then holds the result.
        const zvVector4f dv(d, d, d, d);
        if (first)
        {
            // Seeding from the first vertex keeps the initial zeros out of the range. Distances 2
            // and 5 give 2..5, not 0..5.
            range[0] = range[1] = dv;
            first = false;
        }
        else
        {
            range[0].setMin(range[0], dv);
            range[1].setMax(range[1], dv);
        }
        // A distance equal to the tolerance already counts as off the plane. Closer vertices are
        // stored as exactly zero and counted on neither side, while the range above keeps their
        // raw distance.
        if (std::fabs(d) >= tol)
        {
            v->m_distance = d;
            (d > 0.0f ? front : behind)++;
        }
        else
        {
            v->m_distance = 0.0f;
        }
    }
    if (countsOut)
    {
        countsOut[0] = front;
        countsOut[1] = behind;
    }
    if (front && behind)
    {
        return zvgpConvexHull::CROSSING;
    }
    // At most one of the two counts is nonzero here, so comparing them is enough to detect the
    // negative side.
    if (front < behind)
    {
        return zvgpConvexHull::NEGATIVE;
    }
    return front ? zvgpConvexHull::POSITIVE : zvgpConvexHull::ON_PLANE;
}

// Not const because the first call builds m_supportCache from the source positions. Later calls
// reuse it, so code that changes the vertices must empty the cache or the answers will describe
// the old hull.
zvVector4f zvgpConvexHullImpl::getSupportingVertex(const zvVector4f& direction)
{
    if (m_mesh.m_vertices.getSize() == 0)
    {
        // Nothing to search: the cache would be empty and the batch search reads its first block.
        ZV_ASSERT(0x00054241, false, "No vertices");
        zvVector4f zero;
        zero.setZero();
        return zero;
    }
    if (m_supportCache.isEmpty())
    {
        zvArray<zvVector4f> positions;
        appendSourcePositions(positions);
        zvGeometryProcessing::transposePoints(positions, m_supportCache);
        positions.clearAndDeallocate();
    }
    return zvGeometryProcessing::getSupportingVertex(m_supportCache, direction);
}

// Linear scan that leaves the support cache alone, which lets it be const. On equal dot products
// the vertex earlier in the list wins.
zvVector4f zvgpConvexHullImpl::findSupportingVertex(const zvVector4f& direction) const
{
    const ImplVertex* best = m_mesh.m_vertices.getFirst();
    if (!best)
    {
        ZV_ASSERT(0x00054241, false, "No vertices");
        zvVector4f zero;
        zero.setZero();
        return zero;
    }
    zvReal bestDot = best->m_source.dot<3>(direction).getReal();
    for (const ImplVertex* v = best->next; v; v = v->next)
    {
        const zvReal d = v->m_source.dot<3>(direction).getReal();
        if (d > bestDot)
        {
            bestDot = d;
            best = v;
        }
    }
    return best->m_source;
}

// Extent of the hull along direction, as the difference of the two extreme projections. The result
// scales with the length of direction: a box 2 wide in x gives 4 for (2,0,0).
zvSimdReal zvgpConvexHullImpl::getWidth(const zvVector4f& direction, zvSimdReal& minOut, zvSimdReal& maxOut)
{
    if (m_mesh.m_vertices.getSize() == 0)
    {
        ZV_ASSERT(0x00054241, false, "No vertices");
        minOut = maxOut = zvSimdReal(0.0f);
        return zvSimdReal(0.0f);
    }
    zvVector4f negDirection;
    negDirection.setNeg<4>(direction);
    const zvVector4f sPlus = getSupportingVertex(direction);
    const zvVector4f sMinus = getSupportingVertex(negDirection);
    maxOut = direction.dot<3>(sPlus);
    minOut = direction.dot<3>(sMinus);
    return maxOut - minOut;
}

// Two different tests: the plane test works in floating point and honours tolerance, while the
// triangle test uses quantized coordinates and ignores it. Points on the surface count as inside
// in both.
bool zvgpConvexHullImpl::isPointInside(const zvVector4f& point, bool usePlanes, zvReal tolerance) const
{
    if (usePlanes)
    {
        checkIndices();
        for (int i = 0; i < m_planes.getSize(); i++)
        {
            if (planeDistance(m_planes[i], point) > tolerance)
            {
                return false;
            }
        }
        return true;
    }
    int q[3];
    // A point that quantize rejects is reported as outside without looking at the triangles.
    if (!quantize(point, q))
    {
        return false;
    }
    for (const ImplTriangle* t = m_mesh.m_triangles.getFirst(); t; t = t->next)
    {
        if (t->planeValue(q) > 0)
        {
            return false;
        }
    }
    return true;
}

// Narrows the parameter interval 0..1 of the segment a to b against each plane in turn. For planes
// (1,0,0,-1) and (-1,0,0,-1), a at the origin and b = (2,0,0), the first gives t = 1/2 and lowers
// tOut, the second gives -0.5 and leaves tIn at 0, so the result is 0..0.5. Both fractions are
// written even when the result is false.
bool zvgpConvexHullImpl::clipLine(const zvVector4f& a, const zvVector4f& b, zvReal& fractionInOut,
                                  zvReal& fractionOutOut, zvReal tolerance) const
{
    checkIndices();
    zvVector4f ab;
    ab.setSub(b, a);
    zvReal tIn = 0.0f, tOut = 1.0f;
    for (int i = 0; i < m_planes.getSize(); i++)
    {
        const zvVector4f& plane = m_planes[i];
        const zvReal dist = planeDistance(plane, a);
        // Change in plane distance from a to b, so it grows with segment length. Negative means
        // the segment is entering this half-space, positive means it is leaving.
        const zvReal denom = plane.dot<3>(ab).getReal();
        if (denom < -tolerance)
        {
            const zvReal t = -dist / denom;
            tIn = t > tIn ? t : tIn;
        }
        else if (denom > tolerance)
        {
            const zvReal t = -dist / denom;
            tOut = t < tOut ? t : tOut;
        }
        else if (dist > tolerance && dist + denom > tolerance)
        {
            // Parallel to the plane and wholly beyond it: no part of the segment can be inside.
            fractionInOut = tIn;
            fractionOutOut = tOut;
            return false;
        }
    }
    fractionInOut = tIn;
    fractionOutOut = tOut;
    // The strict comparison rejects a segment that only touches the hull at a single parameter
    // value.
    return tOut > tIn;
}

// Perimeter or edge sum by hull dimension; any case not handled below, such as a single point,
// yields zero.
zvSimdReal zvgpConvexHullImpl::getEdgesLength() const
{
    const ImplVertex* first = m_mesh.m_vertices.getFirst();
    zvReal length = 0.0f;
    if (m_dimension == 1 && first && first->next)
    {
        length = distance3(first->m_source, first->next->m_source);
    }
    else if (m_dimension == 2 && first)
    {
        // The last vertex is joined back to the first to close the polygon, so the sum relies on
        // the list holding the vertices in order around the outline.
        for (const ImplVertex* v = first; v; v = v->next)
        {
            const ImplVertex* w = v->next ? v->next : first;
            length += distance3(v->m_source, w->m_source);
        }
    }
    else if (m_dimension == 3)
    {
        for (const ImplTriangle* t = m_mesh.m_triangles.getFirst(); t; t = t->next)
        {
            for (int i = 0; i < 3; i++)
            {
                // The const_cast only satisfies the Edge constructor; the triangle is just read
                // here.
                const zvgpConvexHullImpl::Edge e(const_cast<ImplTriangle*>(t), i);
                const zvgpConvexHullImpl::Edge other = e.link();
                const ImplVertex* s = e.start();
                const ImplVertex* f = e.end();
                // A shared edge is met once from each of its two triangles, with start and end
                // swapped. Keeping only the direction whose start does not sort after its end
                // counts it once; an edge without a neighbour is met once and is never skipped.
                if (other.isValid() && ImplVertex::compareOrder(*s, *f) > 0)
                {
                    continue;
                }
                // Edges between triangles of the same plane are diagonals inside a flat face and
                // add nothing, so a cube contributes its 12 edges but not the face diagonals. A
                // plane index of -1 or a missing neighbour makes the edge count.
                if (t->m_planeIndex == -1 || !other.isValid() || t->m_planeIndex != other.m_triangle->m_planeIndex)
                {
                    length += distance3(s->m_source, f->m_source);
                }
            }
        }
    }
    return zvSimdReal(length);
}

// Appends in vertex list order and keeps what the array already holds, hence the reserve for the
// sum of both sizes.
void zvgpConvexHullImpl::appendSourcePositions(zvArray<zvVector4f>& positionsOut) const
{
    positionsOut.reserve(positionsOut.getSize() + m_mesh.m_vertices.getSize());
    for (const ImplVertex* v = m_mesh.m_vertices.getFirst(); v; v = v->next)
    {
        positionsOut.pushBack(v->m_source);
    }
}

void zvgpConvexHullImpl::appendInternalPositions(zvArray<zvVector4f>& positionsOut) const
{
    positionsOut.reserve(positionsOut.getSize() + m_mesh.m_vertices.getSize());
    for (const ImplVertex* v = m_mesh.m_vertices.getFirst(); v; v = v->next)
    {
        positionsOut.pushBack(getInternalPosition(*v));
    }
}

namespace
{
    /// The vertex position whose squared distance to the point beats best (strictly, so ties keep
    /// the first in list order); the point itself when none does.
    template <typename Better>
    zvVector4f extremeVertex(const zvgpConvexHullImpl& data, const zvVector4f& point, bool internal, zvReal best,
                             Better better)
    {
        // Starting from the query point gives a defined result for an empty list.
        zvVector4f result = point;
        for (const ImplVertex* v = data.m_mesh.m_vertices.getFirst(); v; v = v->next)
        {
            const zvVector4f p = internal ? data.getInternalPosition(*v) : v->m_source;
            zvVector4f d;
            d.setSub(p, point);
            const zvReal d2 = d.lengthSquared<3>().getReal();
            if (better(d2, best))
            {
                best = d2;
                result = p;
            }
        }
        return result;
    }
} // namespace

// The start value is about the largest float, so any vertex with a smaller squared distance
// replaces it.
zvVector4f zvgpConvexHullImpl::getNearestVertex(const zvVector4f& point, bool internal) const
{
    return extremeVertex(*this, point, internal, 3.40282e38f, [](zvReal d2, zvReal best) { return d2 < best; });
}

// Starting at zero means a vertex coinciding with the point never beats it, which is harmless
// because the fallback is that same position.
zvVector4f zvgpConvexHullImpl::getFarthestVertex(const zvVector4f& point, bool internal) const
{
    return extremeVertex(*this, point, internal, 0.0f, [](zvReal d2, zvReal best) { return d2 > best; });
}

// The ratio of volume to the power 2/3 over area does not depend on size: doubling a hull
// multiplies volume by 8 and area by 4, and 8 to the power 2/3 is also 4.
zvSimdReal zvgpConvexHull::getSphericity() const
{
    if (!m_data)
    {
        return zvSimdReal(0.0f);
    }
    const zvReal volume = getVolume().getReal();
    const zvReal area = getSurfaceArea().getReal();
    // Two thirds rounded to single precision, as the stored values are.
    const zvReal v23 = zvReal(std::pow(double(volume), 0.6666666865348816));
    return zvSimdReal(4.8359756f * v23 / area);
}

// Plane through the origin of the principal frame, with the axis of smallest absolute moment as
// its normal. On a tie the lower axis index stays: moments (5,2,2) select axis 1.
zvVector4f zvgpConvexHull::getSplittingPlane() const
{
    if (!m_data)
    {
        return zvVector4f::getConstant<ZV_QUADREAL_0>();
    }
    zvTransformf frame;
    zvVector4f moments;
    getPrincipalAxes(frame, moments);
    int axis = 0;
    for (int i = 1; i < 3; i++)
    {
        if (std::fabs(moments.getComponent(i)) < std::fabs(moments.getComponent(axis)))
        {
            axis = i;
        }
    }
    zvVector4f plane = frame.getRotation().getColumn(axis);
    // Choosing w as minus normal dot origin makes the plane distance of the frame origin zero. A
    // normal (1,0,0) and origin (3,0,0) give w = -3.
    plane.setComponent<3>(-plane.dot<3>(frame.getTranslation()).getReal());
    return plane;
}

void zvgpConvexHull::getPrincipalTransform(zvTransformf& frameOut) const
{
    zvVector4f moments;
    getPrincipalAxes(frameOut, moments);
}

// Writes three planes through the principal frame's origin, ordered from the widest hull extent to
// the narrowest. planesOut must have room for three entries, which are zeroed when there is no
// hull data.
void zvgpConvexHull::getPrincipalPlanes(zvVector4f* planesOut) const
{
    if (!m_data)
    {
        for (int k = 0; k < 3; k++)
        {
            planesOut[k].setZero();
        }
        return;
    }
    zvTransformf frame;
    getPrincipalTransform(frame);
    zvVector4f axes[3];
    zvReal widths[3];
    for (int k = 0; k < 3; k++)
    {
        axes[k] = frame.getRotation().getColumn(k);
        axes[k].setComponent<3>(0.0f);
        widths[k] = getWidth(axes[k]).getReal();
    }
    // Exchange sort into descending width that restarts after each swap: 1,2,3 becomes 2,1,3, then
    // 2,3,1, then 3,2,1. Equal widths are not swapped, otherwise the restart would loop forever.
    // Axes move together with their widths.
    for (int k = 0; k < 2;)
    {
        if (widths[k + 1] > widths[k])
        {
            std::swap(widths[k], widths[k + 1]);
            std::swap(axes[k], axes[k + 1]);
            k = 0;
        }
        else
        {
            k++;
        }
    }
    for (int k = 0; k < 3; k++)
    {
        zvVector4f n = axes[k];
        const zvReal l2 = n.lengthSquared<3>().getReal();
        // A zero-length axis is left as it is, which avoids a division by zero.
        if (l2 > 0.0f)
        {
            n.mul(zvSimdReal(1.0f / std::sqrt(l2)));
        }
        n.setComponent<3>(-n.dot<3>(frame.getTranslation()).getReal());
        planesOut[k] = n;
    }
}

bool zvgpConvexHull::isPointInside(const zvVector4f& point, bool usePlanes, zvReal tolerance) const
{
    if (!m_data)
    {
        return false;
    }
    return m_data->isPointInside(point, usePlanes, tolerance);
}

bool zvgpConvexHull::clipLine(const zvVector4f& start, const zvVector4f& end, zvReal& fractionInOut,
                              zvReal& fractionOutOut, zvReal tolerance) const
{
    if (!m_data)
    {
        return false;
    }
    return m_data->clipLine(start, end, fractionInOut, fractionOutOut, tolerance);
}

// Same query with the result passed through a reference. Without hull data only resultOut is
// written and the fractions keep the caller's values.
void zvgpConvexHull::clipLine(bool& resultOut, const zvVector4f& start, const zvVector4f& end, zvReal& fractionInOut,
                              zvReal& fractionOutOut, zvReal tolerance) const
{
    if (!m_data)
    {
        resultOut = false;
        return;
    }
    resultOut = m_data->clipLine(start, end, fractionInOut, fractionOutOut, tolerance);
}

// Finds where a ray from outside enters a three-dimensional hull. fractionInOut is both the limit
// and the result: a hit must lie strictly before it, and it is changed only on a hit, so one
// variable can be carried through several casts to keep the nearest. A ray starting inside reports
// no hit, since no plane then sets entryPlane.
bool zvgpConvexHull::castRay(const zvVector4f& origin, const zvVector4f& direction, zvReal& fractionInOut,
                             int* planeIndexOut) const
{
    if (!m_data)
    {
        return false;
    }
    if (m_data->m_dimension != 3)
    {
        return false;
    }
    m_data->checkIndices();
    zvReal entry = -3.40282e38f, exit = 3.40282e38f;
    int entryPlane = -1;
    const zvArray<zvVector4f>& planes = m_data->m_planes;
    for (int i = 0; i < planes.getSize(); i++)
    {
        const zvReal h = planes[i].dot<3>(direction).getReal();
        const zvReal dist = planeDistance(planes[i], origin);
        // h scales with the length of direction, so this parallel test depends on that length as
        // well as on the angle.
        if (h * h <= 1.1920929e-7f)
        {
            // A ray running along the plane never crosses it: it misses only when it runs outside.
            if (dist > 0.0f)
            {
                return false;
            }
            continue;
        }
        // Ray parameter of the crossing. For a box spanning -1..1, origin (-3,0,0) and direction
        // (1,0,0), the near plane has dist 2 and h -1, giving entry 2; the far plane has dist -4
        // and h 1, giving exit 4.
        const zvReal t = -dist / h;
        if (dist > 0.0f)
        {
            // The origin is outside this plane and the ray does not approach it, so the hull
            // cannot be reached.
            if (h >= 0.0f)
            {
                return false;
            }
            // The ray is inside the hull only after passing every plane it started outside of, so
            // the latest such crossing is the entry.
            if (t > entry)
            {
                entry = t;
                entryPlane = i;
            }
        }
        else if (t > 0.0f && t < exit)
        {
            exit = t;
        }
    }
    // An entry beyond the exit means the ray leaves one half-space before it reaches another, and
    // so passes the hull by.
    if (entryPlane >= 0 && entry <= exit && 0.0f < entry && entry < fractionInOut)
    {
        if (planeIndexOut)
        {
            *planeIndexOut = entryPlane;
        }
        fractionInOut = entry;
        return true;
    }
    return false;
}

// rangeOut, when given, needs two entries and receives the smallest and largest vertex distance
// before any snapping to zero. As in the implementation, the call overwrites the vertices'
// m_distance.
zvgpConvexHull::Side zvgpConvexHull::classify(const zvVector4f& plane, zvReal tolerance, zvReal* rangeOut) const
{
    if (!m_data)
    {
        if (rangeOut)
        {
            rangeOut[0] = rangeOut[1] = 0.0f;
        }
        return ON_PLANE;
    }
    zvVector4f range[2];
    const int side = m_data->classify(plane, zvSimdReal(tolerance), ZV_NULL, range);
    if (rangeOut)
    {
        rangeOut[0] = range[0].getComponent<0>();
        rangeOut[1] = range[1].getComponent<0>();
    }
    return Side(side);
}

// Largest signed plane distance: negative inside, and outside a lower bound on the true distance
// when normals have unit length. For a box spanning -1..1, the point (2,2,0) gives 1 although the
// nearest edge is about 1.41 away. With no planes the index is -1 and the value is the large
// negative start.
zvSimdReal zvgpConvexHull::getMaximumDistance(const zvVector4f& point, int* planeIndexOut) const
{
    if (!m_data)
    {
        if (planeIndexOut)
        {
            *planeIndexOut = -1;
        }
        return zvSimdReal(-3.40282e38f);
    }
    m_data->checkIndices();
    zvReal best = -3.40282e38f;
    int bestIndex = -1;
    const zvArray<zvVector4f>& planes = m_data->m_planes;
    for (int i = 0; i < planes.getSize(); i++)
    {
        const zvReal d = planeDistance(planes[i], point);
        if (d > best)
        {
            best = d;
            bestIndex = i;
        }
    }
    if (planeIndexOut)
    {
        *planeIndexOut = bestIndex;
    }
    return zvSimdReal(best);
}

// Compares quantized integer coordinates, so a point matches when it rounds to the same grid
// position as a vertex, without being bitwise equal to it.
bool zvgpConvexHull::hasVertex(const zvVector4f& point) const
{
    if (!m_data)
    {
        return false;
    }
    int q[3];
    // Clamped like an input point, so a point outside the domain may still match a border vertex.
    m_data->quantize(point, q);
    for (const ImplVertex* v = m_data->m_mesh.m_vertices.getFirst(); v; v = v->next)
    {
        if (v->m_position[0] == q[0] && v->m_position[1] == q[1] && v->m_position[2] == q[2])
        {
            return true;
        }
    }
    return false;
}

// Appends to planesOut rather than replacing its contents.
void zvgpConvexHull::fetchPlanes(zvArray<zvVector4f>& planesOut) const
{
    if (!m_data)
    {
        return;
    }
    m_data->checkIndices();
    planesOut.append(m_data->m_planes.begin(), m_data->m_planes.getSize());
}

void zvgpConvexHull::getSupportingVertex(const zvVector4f& direction, zvVector4f& vertexOut) const
{
    if (!m_data)
    {
        vertexOut.setZero();
        return;
    }
    vertexOut = m_data->getSupportingVertex(direction);
}

zvSimdReal zvgpConvexHull::getMinimumProjection(const zvVector4f& plane) const
{
    if (!m_data)
    {
        return zvSimdReal(0.0f);
    }
    // Checked here because the support query returns the origin for an empty hull, which would
    // turn the result into the plane's w instead of zero.
    if (m_data->m_mesh.m_vertices.getSize() == 0)
    {
        ZV_ASSERT(0x00054241, false, "No vertices");
        return zvSimdReal(0.0f);
    }
    zvVector4f negNormal;
    // The vertex farthest against the normal has the smallest plane distance; the distance itself
    // is still measured with the original plane.
    negNormal.setNeg<4>(plane);
    return zvSimdReal(planeDistance(plane, m_data->getSupportingVertex(negNormal)));
}

zvSimdReal zvgpConvexHull::getMaximumProjection(const zvVector4f& plane) const
{
    if (!m_data)
    {
        return zvSimdReal(0.0f);
    }
    if (m_data->m_mesh.m_vertices.getSize() == 0)
    {
        ZV_ASSERT(0x00054241, false, "No vertices");
        return zvSimdReal(0.0f);
    }
    return zvSimdReal(planeDistance(plane, m_data->getSupportingVertex(plane)));
}

zvSimdReal zvgpConvexHull::getWidth(const zvVector4f& direction) const
{
    zvVector4f d = direction;
    // A w offset would cancel in the subtraction anyway, but clearing it keeps a large one from
    // costing precision.
    d.setComponent<3>(0.0f);
    return getMaximumProjection(d) - getMinimumProjection(d);
}

void zvgpConvexHull::getNearestVertex(Inputs inputs, const zvVector4f& point, zvVector4f& positionOut) const
{
    if (!m_data)
    {
        positionOut = point;
        return;
    }
    positionOut = m_data->getNearestVertex(point, inputs == INTERNAL_VERTICES);
}

void zvgpConvexHull::getFarthestVertex(Inputs inputs, const zvVector4f& point, zvVector4f& positionOut) const
{
    if (!m_data)
    {
        positionOut = point;
        return;
    }
    positionOut = m_data->getFarthestVertex(point, inputs == INTERNAL_VERTICES);
}

zvSimdReal zvgpConvexHull::getEdgesLength() const
{
    if (!m_data)
    {
        return zvSimdReal(0.0f);
    }
    return m_data->getEdgesLength();
}

// Box of the chosen vertex positions, optionally grown by margin and then scaled about its centre.
// The unmodified box is cached per position type, so changing vertices requires emptying both
// cached boxes.
zvAabb zvgpConvexHull::getBoundingBox(Inputs inputs, zvReal scale, zvReal margin) const
{
    if (!m_data)
    {
        zvAabb empty;
        empty.setEmpty();
        return empty;
    }
    const bool internal = inputs == INTERNAL_VERTICES;
    zvAabb& cached = internal ? m_data->m_internalAabb : m_data->m_sourceAabb;
    if (cached.isEmpty() && m_data->m_mesh.m_vertices.getSize() > 0)
    {
        for (const ImplVertex* v = m_data->m_mesh.m_vertices.getFirst(); v; v = v->next)
        {
            const zvVector4f p = internal ? m_data->getInternalPosition(*v) : v->m_source;
            // Merging straight into the cached box relies on its empty state having bounds that
            // any point replaces.
            cached.m_min.setMin(cached.m_min, p);
            cached.m_max.setMax(cached.m_max, p);
        }
    }
    if (scale == 1.0f && margin <= 0.0f)
    {
        return cached;
    }
    zvAabb box = cached;
    if (margin > 0.0f)
    {
        zvVector4f diagonal;
        diagonal.setSub(box.m_max, box.m_min);
        // margin is a fraction of half the box diagonal, not a length: a 2 by 2 by 1 box has
        // diagonal 3, so margin 0.1 moves each side out by 0.15. Zero or negative margins have no
        // effect.
        const zvSimdReal g(margin * 0.5f * std::sqrt(diagonal.lengthSquared<3>().getReal()));
        zvVector4f grow(g.getReal(), g.getReal(), g.getReal(), g.getReal());
        box.m_min.setSub(box.m_min, grow);
        box.m_max.setAdd(box.m_max, grow);
    }
    // Runs after the margin, so the added border is scaled too. A side spanning 0..4 with scale
    // 0.5 has centre 2 and half-size 1, giving 1..3.
    if (scale != 1.0f)
    {
        zvVector4f c, h;
        c.setAdd(box.m_min, box.m_max);
        c.mul(zvSimdReal(0.5f));
        h.setSub(box.m_max, box.m_min);
        h.mul(zvSimdReal(scale * 0.5f));
        box.m_min.setSub(c, h);
        box.m_max.setAdd(c, h);
    }
    return box;
}

// Intersects an infinite line with a sphere whose radius is in w; direction must have unit length
// for the projection to hold. Origin (-10,3,0), direction (1,0,0) and radius 5 about zero give t0
// = 10, h = 25 - 9 = 16 and s = 4, hence 6 and 14. Either result can be negative, meaning behind
// the origin, and neither is written on a miss.
bool zvgpConvexHull::intersectLineSphere(const zvVector4f& sphere, const zvVector4f& origin,
                                         const zvVector4f& direction, zvSimdReal& nearOut, zvSimdReal& farOut)
{
    // w cleared by masks: a lane written through memory stalls the load that follows.
    zvVector4f oc;
    oc.setSub(origin, sphere);
    oc.zeroComponent3();
    const zvReal t0 = -direction.dot<3>(oc).getReal();
    // Offset from the sphere centre to the closest point on the line. Its squared length against
    // the squared radius decides the hit, and a tangent line gives h = 0 with both results equal
    // to t0.
    zvVector4f e;
    e.setAddMul(oc, direction, zvSimdReal(t0));
    e.zeroComponent3();
    const zvReal r = sphere.getComponent<3>();
    const zvReal h = r * r - e.lengthSquared<3>().getReal();
    if (h < 0.0f)
    {
        return false;
    }
    const zvReal s = h > 0.0f ? std::sqrt(h) : 0.0f;
    nearOut = zvSimdReal(t0 - s);
    farOut = zvSimdReal(t0 + s);
    return true;
}

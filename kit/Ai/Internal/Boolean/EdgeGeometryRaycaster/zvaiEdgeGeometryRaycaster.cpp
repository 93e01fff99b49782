/*
 * Answers whether segments hit the polygon faces of an edge geometry, or the triangles of an input
 * geometry joined with carver volumes. A build step stores one plane per face and puts the boxes
 * of usable faces into an AABB tree; the cast methods then walk that tree through small collector
 * classes, which call back into the per-face tests. Face numbers start at 1 in all sources, and
 * slot 0 of the planes stays zero. Planes and leaves are computed at build time while vertices are
 * read from the referenced geometry at cast time, so a changed geometry has to be set again.
 * Without a tree the tree casts report no hit.
 */
#include <Ai/Internal/Boolean/EdgeGeometryRaycaster/zvaiEdgeGeometryRaycaster.h>

#include <Ai/Internal/Boolean/zvaiAabbTreeSlot.h>
#include <Ai/Pathfinding/Common/zvaiCarver.h>
#include <Common/Base/Algorithm/PseudoRandom/zvPseudoRandomGenerator.h>
#include <Common/Base/Container/LocalArray/zvLocalArray.h>
#include <Common/Base/System/Error/zvWarnOnce.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>
#include <Geometry/Internal/Algorithms/Gsk/zvcdIntersectRayTriangle.h>
#include <Geometry/Internal/Algorithms/TreeQueries/zvcdTreeQueries.h>
#include <Geometry/Internal/DataStructures/DynamicTree/zvcdDynamicAabbTree.h>

#include <cmath>

namespace
{
    // Start value for growing boxes: close to the largest float but still finite, so the first
    // real point replaces it in both min and max.
    const zvReal BIG = 3.40282e38f;

    // Adds the new reference before dropping the old one. When both pointers are the same object
    // with a single reference, the reverse order would destroy it before it is stored again.
    template <typename T> ZV_FORCE_INLINE void replaceRef(const T*& member, const T* p)
    {
        if (p)
        {
            p->addReference();
        }
        if (member)
        {
            member->removeReference();
        }
        member = p;
    }

    // Nulls the member after the release, so a second call does nothing and later null checks tell
    // that the source is gone.
    template <typename T> ZV_FORCE_INLINE void releaseRef(T*& member)
    {
        if (member)
        {
            member->removeReference();
        }
        member = ZV_NULL;
    }

    ZV_FORCE_INLINE zvReal dot3(const zvVector4f& a, const zvVector4f& b)
    {
        return a.dot<3>(b).getReal();
    }

    /// Unit normal of the triangle (zero when degenerate), w through p.
    zvVector4f trianglePlane(const zvVector4f& p, const zvVector4f& q, const zvVector4f& r)
    {
        // For p=(0,0,2), q=(1,0,2), r=(0,1,2) the edges are (1,0,0) and (0,1,0), the normal is
        // (0,0,1) and w is -2, so dot3(n, x) + w is the signed height above z=2.
        zvVector4f e0;
        e0.setSub(q, p);
        zvVector4f e1;
        e1.setSub(r, p);
        zvVector4f n;
        n.setCross(e0, e1);
        const zvReal len2 = dot3(n, n);
        // Written as a negated comparison so that a NaN length takes this branch as well as a zero
        // one, which also keeps the division below away from zero.
        if (!(len2 > 0.0f))
        {
            n.setZero();
        }
        else
        {
            n.mul(zvSimdReal(1.0f / std::sqrt(len2)));
        }
        n.setComponent<3>(-dot3(n, p));
        return n;
    }

    void triangleAabb(const zvVector4f& a, const zvVector4f& b, const zvVector4f& c, zvAabb& out)
    {
        out.m_min.setMin(a, b);
        out.m_min.setMin(out.m_min, c);
        out.m_max.setMax(a, b);
        out.m_max.setMax(out.m_max, c);
    }

    // The two kinds of skipped face have separate warning ids, so each is reported on its own.
    const zvUint32 NON_FINITE_FACE_WARNING = 0x5E0A1611;

    ZV_FORCE_INLINE bool isFinite3(const zvVector4f& p)
    {
        return std::isfinite(p.getComponent<0>()) && std::isfinite(p.getComponent<1>()) &&
               std::isfinite(p.getComponent<2>());
    }

    const zvUint32 MISSING_VERTEX_FACE_WARNING = 0x5E0A1616;

    ZV_FORCE_INLINE void reportMissingVertexFace()
    {
        ZV_WARN_ONCE(MISSING_VERTEX_FACE_WARNING,
                     "Skipping a face that names a missing vertex; it cannot be hit by ray casts.");
    }

    /// Vertex indices may come from files: unsigned, so negative ones fail too.
    ZV_FORCE_INLINE bool isVertexIndex(zvUint32 i, int numVertices)
    {
        return i < zvUint32(numVertices);
    }

    ZV_FORCE_INLINE bool hasVertices(const zvGeometry& g, const zvGeometry::Triangle& t)
    {
        const int n = g.m_vertices.getSize();
        return isVertexIndex(zvUint32(t.m_a), n) && isVertexIndex(zvUint32(t.m_b), n) &&
               isVertexIndex(zvUint32(t.m_c), n);
    }

    /// finite: all the face's vertices were finite (the min/max of a box drop NaNs silently).
    ZV_FORCE_INLINE void insertLeaf(zvcdDynamicAabbTree& tree, const zvAabb& box, zvUint32 face, bool finite)
    {
        // The finite flag is tested first because a box built by min/max can look valid although
        // one vertex was NaN. An insert result of 0 is treated as a refusal and gets the same
        // warning; the build carries on with the other faces.
        if (!finite || tree.insert(box, face) == 0)
        {
            // The tree refuses boxes that are not finite: the face can never be hit.
            ZV_WARN_ONCE(NON_FINITE_FACE_WARNING,
                         "Skipping a face with a non-finite vertex; it cannot be hit by ray casts.");
        }
    }
} // namespace

// The pointers must be null before the body runs, because reset() releases m_aabbTree and would
// otherwise act on an uninitialised pointer.
zvaiEdgeGeometryRaycaster::zvaiEdgeGeometryRaycaster()
    : m_ignoredFaceIndex(-1), m_faceFlagMask(zvaiEdgeGeometry::FLAGS_ALL), m_edgeGeometry(ZV_NULL), m_geometry(ZV_NULL),
      m_carverGeometry(ZV_NULL), m_aabbTree(ZV_NULL), m_hitFilter(ZV_NULL)
{
    reset();
}

zvaiEdgeGeometryRaycaster::~zvaiEdgeGeometryRaycaster()
{
    releaseRef(m_hitFilter);
    releaseRef(m_aabbTree);
    m_facePlanes.clearAndDeallocate();
    releaseRef(m_carverGeometry);
    releaseRef(m_geometry);
    releaseRef(m_edgeGeometry);
}

// Drops the tree and planes and restores the default face selection, but keeps the geometry
// references and the hit filter. The tree casts find nothing afterwards until setEdgeGeometry or
// buildFromGeometry has run again.
void zvaiEdgeGeometryRaycaster::reset()
{
    m_ignoredFaceIndex = -1;
    releaseRef(m_aabbTree);
    m_faceFlagMask = zvaiEdgeGeometry::FLAGS_ALL;
    m_facePlanes.setSize(0);
}

// The filter is shared by reference count and outlives reset() and any change of geometry. Passing
// null removes it.
void zvaiEdgeGeometryRaycaster::setHitFilter(const zvaiEdgeGeometryHitFilter* filter)
{
    replaceRef(m_hitFilter, filter);
}

// Narrows casts to faces that carry at least one of these three flags; isFaceIgnored drops the
// rest. The build methods leave the mask alone but reset() widens it again, so call this after
// reset().
void zvaiEdgeGeometryRaycaster::configureForGeneration()
{
    m_faceFlagMask =
        zvaiEdgeGeometry::FLAGS_INPUT_GEOMETRY | zvaiEdgeGeometry::FLAGS_CARVER | zvaiEdgeGeometry::FLAGS_EXTRUDED;
    m_ignoredFaceIndex = -1;
}

void zvaiEdgeGeometryRaycaster::dropBuiltFaces()
{
    // The tree's leaves and the planes index the faces of the geometry they were
    // built from: neither may outlive a switch of geometry, even a failed one.
    releaseRef(m_aabbTree);
    m_facePlanes.setSize(0);
}

// Switches to an edge geometry in two passes: the first computes planes and marks faces with
// missing vertices, the second inserts the boxes. On failure the new geometry stays referenced,
// but the old tree and planes are already gone.
zvResult zvaiEdgeGeometryRaycaster::setEdgeGeometry(const zvaiEdgeGeometry* edgeGeometry)
{
    dropBuiltFaces();
    // The triangle sources must go, since getNumFaceEdges and getFaceEdgeVertices look at
    // m_geometry first and would treat each polygon as a triangle.
    releaseRef(m_geometry);
    releaseRef(m_carverGeometry);
    replaceRef(m_edgeGeometry, edgeGeometry);
    if (!edgeGeometry)
    {
        return ZV_SUCCESS;
    }
    const zvaiEdgeGeometry& g = *edgeGeometry;
    if (m_faceEdges.setEdgeGeometry(g).isFailure())
    {
        return ZV_FAILURE;
    }
    const int numFaces = g.getNumFaces();
    const int numVertices = g.getNumVertices();
    // Memory is claimed here, where a refusal can be reported; the setSize that follows then fits
    // the reserved capacity.
    if (m_facePlanes.reserve(numFaces).isFailure())
    {
        return ZV_FAILURE;
    }
    m_facePlanes.setSize(numFaces);
    for (int f = 0; f < numFaces; f++)
    {
        m_facePlanes[f].setZero();
    }
    // A face naming a missing vertex keeps a zero plane and gets no leaf: it is never hit.
    zvBitField missingFaces;
    // At least one bit is requested, so a geometry without faces does not ask for an empty field.
    if (missingFaces.tryResize(zvMax2(numFaces, 1), 0).isFailure())
    {
        return ZV_FAILURE;
    }
    missingFaces.assignAll(0);
    bool anyMissing = false;
    for (int f = 1; f < numFaces; f++)
    {
        zvaiEdgeGeometry::EdgeRun b = m_faceEdges.getFaceEdgesBegin(f);
        zvaiEdgeGeometry::EdgeRun e = m_faceEdges.getFaceEdgesEnd(f);
        // A face without edges keeps its zero plane and, in the second pass, gets no leaf.
        if (b == e)
        {
            continue;
        }
        bool missing = false;
        for (zvaiEdgeGeometry::EdgeRun it = b; it != e; ++it)
        {
            // Both ends of each edge are checked before calcFaceNormal and the sum below read any
            // vertex of the face.
            missing = missing || !isVertexIndex((*it)->m_a, numVertices) || !isVertexIndex((*it)->m_b, numVertices);
        }
        if (missing)
        {
            missingFaces.set(f);
            anyMissing = true;
            continue;
        }
        zvVector4f& plane = m_facePlanes[f];
        g.calcFaceNormal(m_faceEdges, zvaiEdgeGeometry::FaceIndex(f), plane);
        zvReal sum = 0.0f;
        for (zvaiEdgeGeometry::EdgeRun it = b; it != e; ++it)
        {
            // Adds up the start vertices' distances along the normal. With normal (0,0,1) and four
            // starts at heights 1, 1, 1 and 1.2 the sum is 4.2 and w becomes -1.05, so a slightly
            // bent polygon gets a plane through its middle instead of through one arbitrary
            // corner.
            sum += dot3(plane, g.m_vertices[int((*it)->m_a)]);
        }
        // The plane passes through the mean of the start vertices.
        plane.setComponent<3>(-sum / zvReal(e - b));
    }
    // With no edges there is nothing to insert, so success is returned without a tree and casts
    // report no hit.
    if (g.getNumEdges() == 0)
    {
        return ZV_SUCCESS;
    }
    zvcdDynamicAabbTree* tree = zvaiRecreateAabbTree(m_aabbTree);
    if (!tree || tree->reserveLeaves(numFaces).isFailure())
    {
        return ZV_FAILURE;
    }
    if (anyMissing)
    {
        reportMissingVertexFace();
    }
    for (int f = 1; f < numFaces; f++)
    {
        zvaiEdgeGeometry::EdgeRun b = m_faceEdges.getFaceEdgesBegin(f);
        zvaiEdgeGeometry::EdgeRun e = m_faceEdges.getFaceEdgesEnd(f);
        if (b == e || missingFaces.get(f))
        {
            continue;
        }
        zvAabb box;
        // Min starts high and max starts low, so the first vertex sets both.
        box.m_min.setAll(BIG);
        box.m_max.setAll(-BIG);
        bool finite = true;
        for (zvaiEdgeGeometry::EdgeRun it = b; it != e; ++it)
        {
            // Only start vertices are needed: in a closed loop each edge's end is the start of
            // another edge.
            const zvVector4f& v = g.m_vertices[int((*it)->m_a)];
            finite = finite && isFinite3(v);
            box.m_min.setMin(box.m_min, v);
            box.m_max.setMax(box.m_max, v);
        }
        insertLeaf(*tree, box, zvUint32(f), finite);
    }
    return tree->rebuild();
}

// Prepares planes only and builds no tree. Single faces can be tested with castRayAgainstFace,
// while castSegment, castBundle and castRayGroups return false in this state. A null geometry just
// clears the source.
zvResult zvaiEdgeGeometryRaycaster::setTriangleGeometry(const zvGeometry* geometry)
{
    dropBuiltFaces();
    releaseRef(m_edgeGeometry);
    releaseRef(m_carverGeometry);
    replaceRef(m_geometry, geometry);
    const int numTris = geometry ? geometry->m_triangles.getSize() : 0;
    if (numTris > 0)
    {
        // One extra slot, because triangle t is face t + 1 and slot 0 is a placeholder.
        if (m_facePlanes.reserve(numTris + 1).isFailure())
        {
            return ZV_FAILURE;
        }
        m_facePlanes.setSize(numTris + 1);
        m_facePlanes[0].setZero();
        bool anyMissing = false;
        for (int t = 0; t < numTris; t++)
        {
            const zvGeometry::Triangle& tri = geometry->m_triangles[t];
            if (!hasVertices(*geometry, tri))
            {
                m_facePlanes[t + 1].setZero();
                anyMissing = true;
                continue;
            }
            m_facePlanes[t + 1] = trianglePlane(geometry->m_vertices[tri.m_a], geometry->m_vertices[tri.m_b],
                                                geometry->m_vertices[tri.m_c]);
        }
        if (anyMissing)
        {
            reportMissingVertexFace();
        }
    }
    return ZV_SUCCESS;
}

// Gathers all carver volumes into one geometry owned by this object and numbers its triangles
// after the input ones. With 10 input triangles, faces 1 to 10 are input and the first carver
// triangle is face 11. Any failure on the way leaves the raycaster without a finished tree.
zvResult zvaiEdgeGeometryRaycaster::buildFromGeometry(const zvGeometry* geometry,
                                                      const zvArray<const zvaiCarver*>& carvers,
                                                      const zvBitField& cuttingTriangles)
{
    dropBuiltFaces();
    releaseRef(m_edgeGeometry);
    replaceRef(m_geometry, geometry);
    // Built in place only when the heap grants the block: a refused block must not be constructed.
    void* block = zvMemoryAllocator::allocateReferencedObject(int(sizeof(zvGeometry)), zvGeometry::getTypeIdentifier());
    zvGeometry* carverGeometry = block ? new (block) zvGeometry() : ZV_NULL;
    releaseRef(m_carverGeometry);
    // The new object's first reference passes straight to the member, so no addReference is made;
    // taking another one here would keep the object alive after the destructor's release.
    m_carverGeometry = carverGeometry;
    if (!carverGeometry)
    {
        return ZV_FAILURE;
    }
    for (int i = 0; i < carvers.getSize(); i++)
    {
        const zvaiCarver* carver = carvers[i];
        // Null carvers and carvers without a volume contribute nothing, whereas a volume that
        // cannot be converted or appended fails the whole build.
        if (!carver || !carver->getVolume())
        {
            continue;
        }
        zvGeometry volumeGeometry;
        if (carver->getVolume()->getGeometry(volumeGeometry).isFailure() ||
            carverGeometry->appendGeometry(volumeGeometry).isFailure())
        {
            return ZV_FAILURE;
        }
    }
    const int numInput = geometry ? geometry->m_triangles.getSize() : 0;
    const int total = numInput + carverGeometry->m_triangles.getSize();
    if (total == 0)
    {
        return ZV_SUCCESS;
    }
    if (m_facePlanes.reserve(total + 1).isFailure())
    {
        return ZV_FAILURE;
    }
    // Planes of faces outside the cutting set are zero: such faces are never hit.
    m_facePlanes.setSize(total + 1);
    for (int i = 0; i < total + 1; i++)
    {
        m_facePlanes[i].setZero();
    }
    zvcdDynamicAabbTree* tree = zvaiRecreateAabbTree(m_aabbTree);
    if (!tree || tree->reserveLeaves(total).isFailure())
    {
        return ZV_FAILURE;
    }
    m_facePlanes[0].setZero();
    bool anyMissing = false;
    for (int j = 0; j < total; j++)
    {
        const bool input = j < numInput;
        // The bit field is indexed by input triangle and must cover all of them. Carver triangles
        // are not subject to it. A triangle left out keeps its number, so face numbers stay equal
        // to triangle index plus one.
        if (input && !cuttingTriangles.get(j))
        {
            m_facePlanes[j + 1].setZero();
            continue;
        }
        const zvGeometry& src = input ? *geometry : *carverGeometry;
        // Undoes the joint numbering: with numInput 10, j = 10 reads carver triangle 0 and is
        // stored as face 11.
        const zvGeometry::Triangle& tri = src.m_triangles[input ? j : j - numInput];
        if (!hasVertices(src, tri))
        {
            // The plane is already zero from the loop above, so leaving out the leaf is all that
            // is needed.
            anyMissing = true;
            continue;
        }
        const zvVector4f& a = src.m_vertices[tri.m_a];
        const zvVector4f& b = src.m_vertices[tri.m_b];
        const zvVector4f& c = src.m_vertices[tri.m_c];
        m_facePlanes[j + 1] = trianglePlane(a, b, c);
        zvAabb box;
        triangleAabb(a, b, c, box);
        insertLeaf(*tree, box, zvUint32(j + 1), isFinite3(a) && isFinite3(b) && isFinite3(c));
    }
    if (anyMissing)
    {
        reportMissingVertexFace();
    }
    return tree->rebuild();
}

int zvaiEdgeGeometryRaycaster::getNumInputTriangles() const
{
    return m_geometry ? m_geometry->m_triangles.getSize() : 0;
}

// A set m_geometry means all faces are triangles, including those from carvers; otherwise the
// count comes from the face edge table of the edge geometry.
int zvaiEdgeGeometryRaycaster::getNumFaceEdges(int face) const
{
    if (m_geometry)
    {
        return 3;
    }
    return m_faceEdges.getNumFaceEdges(zvUint32(face));
}

// Writes start and end of each edge as a pair, so corners shared by two edges appear twice. The
// inside test depends on this layout, reading edge j at 2j and 2j + 1.
void zvaiEdgeGeometryRaycaster::getFaceEdgeVertices(int face, zvArray<zvVector4f>& vertsOut) const
{
    const int numEdges = getNumFaceEdges(face);
    vertsOut.setSize(2 * numEdges);
    ZV_ASSERT(0x2E5B7F01, numEdges == 0 || vertsOut.begin(), "numEdges == 0 || vertsOut.begin()");
    zvVector4f* out = vertsOut.begin();
    if (m_geometry)
    {
        const int numInput = getNumInputTriangles();
        const bool input = face <= numInput;
        const zvGeometry& src = input ? *m_geometry : *m_carverGeometry;
        // Vertex indices are not checked again here: a face with a missing vertex has no leaf, and
        // its zero plane makes castRayAgainstOffsetFace return before it asks for edges.
        const zvGeometry::Triangle& tri = src.m_triangles[input ? face - 1 : face - 1 - numInput];
        const zvVector4f& a = src.m_vertices[tri.m_a];
        const zvVector4f& b = src.m_vertices[tri.m_b];
        const zvVector4f& c = src.m_vertices[tri.m_c];
        out[0] = a;
        out[1] = b;
        out[2] = b;
        out[3] = c;
        out[4] = c;
        out[5] = a;
        return;
    }
    zvaiEdgeGeometry::EdgeRun it = m_faceEdges.getFaceEdgesBegin(zvUint32(face));
    for (int i = 0; i < numEdges; i++, ++it)
    {
        out[2 * i] = m_edgeGeometry->m_vertices[int((*it)->m_a)];
        out[2 * i + 1] = m_edgeGeometry->m_vertices[int((*it)->m_b)];
    }
}

// Triangle sources store no flags, so they are derived from the numbering: faces up to the input
// count are input, later ones carver.
zvUint8 zvaiEdgeGeometryRaycaster::getFaceFlags(int face) const
{
    if (m_edgeGeometry)
    {
        return m_edgeGeometry->m_faces[face].m_flags;
    }
    return face <= getNumInputTriangles() ? zvUint8(zvaiEdgeGeometry::FLAGS_INPUT_GEOMETRY)
                                          : zvUint8(zvaiEdgeGeometry::FLAGS_CARVER);
}

zvInt32 zvaiEdgeGeometryRaycaster::getOriginalFaceIndex(int face) const
{
    return m_edgeGeometry ? zvInt32(m_edgeGeometry->m_faces[face].m_faceIndex) : zvInt32(face);
}

// A face takes part only if it shares a flag with the mask and its original index is not the
// ignored one. For triangle sources the original index is the face number, which starts at 1, so
// the default of -1 excludes none of them.
bool zvaiEdgeGeometryRaycaster::isFaceIgnored(int face) const
{
    return (getFaceFlags(face) & m_faceFlagMask) == 0 || getOriginalFaceIndex(face) == m_ignoredFaceIndex;
}

// Scales the shift to the size of the points. A box of 6 by 8 by 0 has half extents (3,4,0) of
// length 5, giving a radius of 5e-5. Coinciding points give 0.
zvReal zvaiEdgeGeometryRaycaster::calcJitterRadius(const zvVector4f* points, int n)
{
    zvVector4f lo;
    lo.setAll(BIG);
    zvVector4f hi;
    hi.setAll(-BIG);
    for (int i = 0; i < n; i++)
    {
        lo.setMin(lo, points[i]);
        hi.setMax(hi, points[i]);
    }
    zvVector4f half;
    half.setSub(hi, lo);
    half.mul(zvSimdReal(0.5f));
    const zvReal len2 = dot3(half, half);
    return len2 > 0.0f ? 1e-5f * std::sqrt(len2) : 0.0f;
}

// Even-odd test in 2D: counts the edges that cross the line V = 0 on the negative U side of the
// point, and an odd count means inside. Edge order and direction do not matter, so polygons with
// several loops work too. The offset moves the polygon, not the point.
bool zvaiEdgeGeometryRaycaster::isPointInsidePolygonEdges(const zvVector4f& point, const zvVector4f& offset,
                                                          const zvVector4f* edgeVertices, int numEdges,
                                                          const zvVector4f& planeNormal, int maxAttempts)
{
    const zvReal ax = std::fabs(planeNormal.getComponent<0>());
    const zvReal ay = std::fabs(planeNormal.getComponent<1>());
    const zvReal az = std::fabs(planeNormal.getComponent<2>());
    // Ties go to the later axis.
    int k = 2;
    // Drops the axis along which the normal is largest, because the polygon keeps most of its area
    // in that projection and cannot collapse to a line.
    if (az >= ax && az >= ay)
    {
        k = 2;
    }
    else if (ay >= ax)
    {
        k = 1;
    }
    else
    {
        k = 0;
    }
    const int U = (k + 1) % 3;
    const int V = (k + 2) % 3;
    if (maxAttempts < 1)
    {
        return false;
    }
    zvReal s = 0.0f;
    // The fixed seed makes the shifts, and with them the result, the same for the same input on
    // each call.
    zvPseudoRandomGenerator rng(123457);
    int attempts = 0;
    for (;;)
    {
        int crossings = 0;
        bool abandoned = false;
        for (int j = 0; j < numEdges; j++)
        {
            zvVector4f a;
            // Moves the polygon so that the tested point becomes the origin. The shift s is then
            // added to V of both ends of each edge, which slides the polygon as a whole and keeps
            // it closed.
            a.setAdd(offset, edgeVertices[2 * j]);
            a.sub(point);
            zvVector4f b;
            b.setAdd(offset, edgeVertices[2 * j + 1]);
            b.sub(point);
            const zvReal va = a.getComponent(V) + s;
            const zvReal vb = b.getComponent(V) + s;
            const zvReal ua = a.getComponent(U);
            const zvReal ub = b.getComponent(U);
            const zvReal p = va * vb;
            // Both ends lie on the same side of the line, so this edge cannot cross it.
            if (p > 0.0f)
            {
                continue;
            }
            // An end lies on the line, where a corner could be counted twice or not at all. With
            // attempts to spare the count is thrown away and redone with another shift; a caller
            // that allows a single attempt gets the edge skipped instead.
            if (p == 0.0f)
            {
                if (maxAttempts != 1)
                {
                    abandoned = true;
                    break;
                }
                continue;
            }
            // Only a NaN product reaches this exit; such an edge is not counted.
            if (!(p < 0.0f))
            {
                continue;
            }
            const zvReal d = va - vb;
            const zvReal e = ua - ub;
            // The edge meets V = 0 at U = ub - vb * e / d, and this asks whether that is negative
            // without dividing, hence the flipped comparison for negative d. For a = (-1,1) and b
            // = (-1,-1) in (U,V): d = 2, e = 0, and 0 > -2 counts the crossing at U = -1.
            if ((d > 0.0f && e * vb > d * ub) || (d < 0.0f && e * vb < d * ub))
            {
                crossings++;
            }
        }
        if (!abandoned)
        {
            return (crossings & 1) != 0;
        }
        const zvReal r = calcJitterRadius(edgeVertices, numEdges);
        // Picks a shift between -r and r: with r = 5e-5 and a random value of 0.75, s is 2.5e-5.
        s = -r + 2.0f * r * rng.nextReal01();
        // When each attempt ran into a corner the point counts as outside, so the caller sees a
        // miss.
        if (++attempts >= maxAttempts)
        {
            return false;
        }
    }
}

// Runs the cheap rejections first: face selection, then plane side, then the polygon test, and the
// hit filter last. The plane must already belong to the moved face, since the offset is applied to
// the edges only. fractionInOut is lowered, never raised, and the return value says that the face
// was hit even if an earlier hit was nearer.
bool zvaiEdgeGeometryRaycaster::castRayAgainstOffsetFace(int face, const zvVector4f& from, const zvVector4f& to,
                                                         const zvVector4f& plane, const zvVector4f& offset,
                                                         zvVector4f& fractionInOut) const
{
    if (isFaceIgnored(face))
    {
        return false;
    }
    const zvReal w = plane.getComponent<3>();
    const zvReal dFrom = dot3(plane, from) + w;
    const zvReal dTo = dot3(plane, to) + w;
    // Strict: touching or lying in the plane is no hit.
    if (!(dFrom * dTo < 0.0f))
    {
        return false;
    }
    // The signs differ, so the divisor is not zero and the result lies between the ends. With
    // dFrom = 2 and dTo = -6 it is 2 / 8 = 0.25. A zero plane gives a product of 0 and has already
    // left above.
    const zvReal hitFraction = dFrom / (dFrom - dTo);
    ZV_ASSERT(0x2E5B7F02, hitFraction > 0.0f, "hitFraction.getReal() > 0.0f");
    zvVector4f dir;
    dir.setSub(to, from);
    zvVector4f hitPoint;
    hitPoint.setAddMul(from, dir, zvSimdReal(hitFraction));

    const int numEdges = getNumFaceEdges(face);
    // Released on every return by its destructor, in stack order.
    zvLocalArray<zvVector4f> edgeVertices(2 * numEdges);
    getFaceEdgeVertices(face, edgeVertices);
    if (!isPointInsidePolygonEdges(hitPoint, offset, edgeVertices.begin(), numEdges, plane, 10))
    {
        return false;
    }
    const zvSimdReal hf(hitFraction);
    if (m_hitFilter && m_hitFilter->isHitFiltered(face, from, to, &hf, plane))
    {
        return false;
    }
    zvVector4f h;
    h.setAll(hitFraction);
    fractionInOut.setMin(fractionInOut, h);
    return true;
}

bool zvaiEdgeGeometryRaycaster::castRayAgainstFace(int face, const zvVector4f& from, const zvVector4f& to,
                                                   zvVector4f& fractionInOut) const
{
    zvVector4f zero;
    zero.setZero();
    return castRayAgainstOffsetFace(face, from, to, m_facePlanes[face], zero, fractionInOut);
}

// Tests the solid swept by moving the face along the extrusion: one wall per edge, then the base,
// then the top. The hit filter is asked for base and top only, as walls are tested directly as
// triangles.
bool zvaiEdgeGeometryRaycaster::castRayAgainstExtrudedFace(int face, const zvVector4f& from, const zvVector4f& to,
                                                           const zvcdRay& ray, const zvVector4f& extrusion,
                                                           bool stopAtFirstHit, zvVector4f& fractionInOut) const
{
    if (isFaceIgnored(face))
    {
        return false;
    }
    bool hit = false;
    {
        // The inner scope frees this copy of the edges before castRayAgainstOffsetFace allocates
        // its own.
        const int numEdges = getNumFaceEdges(face);
        zvLocalArray<zvVector4f> edgeVertices(2 * numEdges);
        getFaceEdgeVertices(face, edgeVertices);
        for (int j = 0; j < numEdges; j++)
        {
            const zvVector4f& A = edgeVertices[2 * j];
            const zvVector4f& B = edgeVertices[2 * j + 1];
            zvVector4f A1;
            A1.setAdd(A, extrusion);
            zvVector4f B1;
            B1.setAdd(B, extrusion);
            for (int t = 0; t < 2; t++)
            {
                zvVector4f f;
                f.setAll(ray.getFraction());
                zvVector4f normal;
                // Each wall is the quad A, A1, B1, B, split along the diagonal from A to B1 into
                // two triangles.
                const int side = t == 0 ? zvcdIntersectRayTriangle(ray, A, A1, B1, 0, f, normal)
                                        : zvcdIntersectRayTriangle(ray, B1, B, A, 0, f, normal);
                if (side != 0)
                {
                    fractionInOut.setMin(fractionInOut, f);
                    hit = true;
                    if (stopAtFirstHit)
                    {
                        return true;
                    }
                }
            }
        }
    }
    // Without early out every part is tested, so the nearest of walls, base and top is kept.
    zvVector4f zero;
    zero.setZero();
    if (castRayAgainstOffsetFace(face, from, to, m_facePlanes[face], zero, fractionInOut))
    {
        hit = true;
        if (stopAtFirstHit)
        {
            return true;
        }
    }
    zvVector4f top = m_facePlanes[face];
    // Moving a plane along the extrusion lowers w by normal dot extrusion. With normal (0,0,1), w
    // = -2 and extrusion (0,0,3), w becomes -5, the plane z = 5.
    top.setComponent<3>(top.getComponent<3>() - dot3(top, extrusion));
    if (castRayAgainstOffsetFace(face, from, to, top, extrusion, fractionInOut))
    {
        hit = true;
    }
    return hit;
}

// Tests up to four segments against one face and reports through the fractions. Without early out
// a lane gets its nearest hit fraction, per ray it drops to 0, and with any-hit all four lanes
// drop to 0 at the first hit.
void zvaiEdgeGeometryRaycaster::castRayBundleAgainstFace(int face, const zvVector4f* from, const zvVector4f* to,
                                                         const zvcdRay* rays, zvVector4f& fractions, int activeLanes,
                                                         BundleEarlyOut earlyOut, bool useExtrusion,
                                                         const zvVector4f& extrusion) const
{
    if (isFaceIgnored(face))
    {
        return;
    }
    // Without an edge geometry each face is treated as input here, so with useExtrusion set the
    // triangles taken from carvers are swept too. With one, painter and carver faces are tested
    // flat.
    const zvUint8 flags = m_edgeGeometry ? getFaceFlags(face) : zvUint8(zvaiEdgeGeometry::FLAGS_INPUT_GEOMETRY);
    const bool extruded =
        useExtrusion && (flags & (zvaiEdgeGeometry::FLAGS_PAINTER | zvaiEdgeGeometry::FLAGS_CARVER)) == 0;
    for (int i = 0; i < 4; i++)
    {
        // One bit per lane: activeLanes 5 tests lanes 0 and 2 and leaves the fractions of 1 and 3
        // untouched.
        if ((activeLanes & (1 << i)) == 0)
        {
            continue;
        }
        zvVector4f f;
        // Starts from the lane's current fraction, so a hit farther away than an earlier one does
        // not replace it.
        f.setAll(fractions.getComponent(i));
        const bool hit = extruded ? castRayAgainstExtrudedFace(face, from[i], to[i], rays[i], extrusion,
                                                               earlyOut != BUNDLE_EARLY_OUT_NONE, f)
                                  : castRayAgainstFace(face, from[i], to[i], f);
        if (!hit)
        {
            continue;
        }
        if (earlyOut == BUNDLE_EARLY_OUT_ANY_HIT)
        {
            fractions.setZero();
            return;
        }
        fractions.setComponent(i, earlyOut == BUNDLE_EARLY_OUT_PER_RAY ? 0.0f : f.getComponent<0>());
    }
}

void zvaiEdgeGeometryRaycaster::buildRay(const zvVector4f& from, const zvVector4f& to, zvcdRay& rayOut)
{
    rayOut.setEndPoints(from, to);
}

namespace
{
    // Keeps the nearest hit of a single segment. The end points are held by reference and must
    // live as long as the query.
    class SegmentCollector : public zvcdAabbTreeQueries::RaycastCollector
    {
    public:
        SegmentCollector(const zvaiEdgeGeometryRaycaster& r, const zvVector4f& from, const zvVector4f& to)
            : m_raycaster(r), m_from(from), m_to(to), m_fraction(1.0f)
        {
        }
        bool processLeaf(zvUint32 leafData, const zvcdTreeNodeView&, zvSimdReal& fraction) override
        {
            zvVector4f f;
            // Seeds the test with the best fraction so far and writes the result back for the
            // query, with a copy that castSegment reads afterwards.
            f.setAll(fraction);
            const bool hit = m_raycaster.castRayAgainstFace(int(leafData), m_from, m_to, f);
            fraction = f.getX();
            m_fraction = f.getComponent<0>();
            return hit;
        }
        const zvaiEdgeGeometryRaycaster& m_raycaster;
        const zvVector4f& m_from;
        const zvVector4f& m_to;
        zvReal m_fraction;
    };

    class BundleCollector : public zvcdAabbTreeQueries::RayBundleCollector
    {
    public:
        bool processLeaf(zvUint32 leafData, const zvcdTreeNodeView&, int activeLanes, zvVector4f& fractions) override
        {
            m_raycaster->castRayBundleAgainstFace(int(leafData), m_from, m_to, m_rays, fractions, activeLanes,
                                                  m_earlyOut, m_useExtrusion, *m_extrusion);
            for (int i = 0; i < 4; i++)
            {
                // A fraction above 0 can still be lowered, so the walk goes on; once all four are
                // 0 no further face could change the outcome.
                if (fractions.getComponent(i) > 0.0f)
                {
                    return true;
                }
            }
            return false;
        }
        const zvaiEdgeGeometryRaycaster* m_raycaster;
        const zvVector4f* m_from;
        const zvVector4f* m_to;
        const zvcdRay* m_rays;
        zvaiEdgeGeometryRaycaster::BundleEarlyOut m_earlyOut;
        bool m_useExtrusion;
        const zvVector4f* m_extrusion;
    };

    // Tracks nine segments in three groups of three. One hit settles the whole group, and its
    // segments are not tested again.
    class GroupsCollector : public zvcdAabbTreeQueries::AabbCollector
    {
    public:
        bool processLeaf(zvUint32 leafData, const zvcdTreeNodeView&) override
        {
            const int f = int(leafData);
            const bool plain = (m_raycaster->getFaceFlags(f) & zvaiEdgeGeometry::FLAGS_CARVER) != 0;
            for (int i = 0; i < 9; i++)
            {
                if ((m_live & (1 << i)) == 0)
                {
                    continue;
                }
                zvVector4f fraction;
                fraction.setAll(1.0f);
                const bool hit = plain ? m_raycaster->castRayAgainstFace(f, m_from[i], m_to[i], fraction)
                                       : m_raycaster->castRayAgainstExtrudedFace(f, m_from[i], m_to[i], m_rays[i],
                                                                                 *m_extrusion, true, fraction);
                if (hit)
                {
                    // Clears the bits of the hit segment's group: 7 for 0 to 2, 56 for 3 to 5, 448
                    // for 6 to 8. A hit by segment 4 turns 511 into 455.
                    m_live &= ~(i <= 2 ? 7 : (i <= 5 ? 56 : 448));
                }
            }
            return m_live != 0;
        }
        const zvaiEdgeGeometryRaycaster* m_raycaster;
        const zvVector4f* m_from;
        const zvVector4f* m_to;
        const zvcdRay* m_rays;
        const zvVector4f* m_extrusion;
        int m_live;
    };
} // namespace

// Tests faces without extrusion. The fraction starts at 1 and is only ever lowered by a hit, so
// anything below 1 means the segment is blocked.
bool zvaiEdgeGeometryRaycaster::castSegment(const zvVector4f& from, const zvVector4f& to) const
{
    if (!m_aabbTree)
    {
        return false;
    }
    SegmentCollector collector(*this, from, to);
    m_aabbTree->castRay(from, to, &collector);
    return collector.m_fraction < 1.0f;
}

// True only when all four fractions end below 1. With per-ray or no early out each lane therefore
// needs its own hit, while with any-hit a single one is enough, because it zeroes all lanes. Both
// arrays must hold four points.
bool zvaiEdgeGeometryRaycaster::castBundle(const zvVector4f* from, const zvVector4f* to, const zvVector4f& extrusion,
                                           bool useExtrusion, BundleEarlyOut earlyOut) const
{
    if (!m_aabbTree || !m_aabbTree->m_treePtr)
    {
        return false;
    }
    zvcdRay rays[4];
    for (int i = 0; i < 4; i++)
    {
        buildRay(from[i], to[i], rays[i]);
    }
    zvVector4f zero;
    zero.setZero();
    zvVector4f growMin;
    // Splits the extrusion into its negative and positive parts, so the tree walk can allow for
    // faces reaching beyond their stored boxes. For (0,-2,3) growMin is (0,-2,0) and growMax is
    // (0,0,3).
    growMin.setMin(extrusion, zero);
    zvVector4f growMax;
    growMax.setMax(extrusion, zero);
    zvVector4f fractions;
    fractions.setAll(1.0f);
    BundleCollector collector;
    collector.m_raycaster = this;
    collector.m_from = from;
    collector.m_to = to;
    collector.m_rays = rays;
    collector.m_earlyOut = earlyOut;
    collector.m_useExtrusion = useExtrusion;
    collector.m_extrusion = &extrusion;
    zvcdTreeQueries::Stack stack;
    zvcdTreeQueries::rayBundleCast(*m_aabbTree->m_treePtr, stack, rays, growMin, growMax, fractions, &collector);
    for (int i = 0; i < 4; i++)
    {
        // The negated form makes a NaN fraction count as a miss.
        if (!(fractions.getComponent(i) < 1.0f))
        {
            return false;
        }
    }
    return true;
}

bool zvaiEdgeGeometryRaycaster::castRayBundle(const zvVector4f* from, const zvVector4f* to,
                                              BundleEarlyOut earlyOut) const
{
    zvVector4f zero;
    zero.setZero();
    return castBundle(from, to, zero, false, earlyOut);
}

bool zvaiEdgeGeometryRaycaster::castExtrudedRayBundle(const zvVector4f* from, const zvVector4f* to,
                                                      const zvVector4f& extrusion, BundleEarlyOut earlyOut) const
{
    return castBundle(from, to, extrusion, true, earlyOut);
}

// Fills all four lanes with the same segment to reuse the bundle path. Any-hit stops at the first
// lane that hits, so the copies cost extra only on faces that are missed.
bool zvaiEdgeGeometryRaycaster::castRay(const zvVector4f& from, const zvVector4f& to, const zvVector4f& extrusion) const
{
    const zvVector4f f[4] = {from, from, from, from};
    const zvVector4f t[4] = {to, to, to, to};
    return castExtrudedRayBundle(f, t, extrusion, BUNDLE_EARLY_OUT_ANY_HIT);
}

// True when each of the three groups (segments 0-2, 3-5, 6-8) has at least one segment that hits
// something. Both arrays must hold nine points. It collects faces by one box around all segments
// rather than by walking the tree per ray.
bool zvaiEdgeGeometryRaycaster::castRayGroups(const zvVector4f* from, const zvVector4f* to,
                                              const zvVector4f& extrusion) const
{
    if (!m_aabbTree)
    {
        return false;
    }
    zvcdRay rays[9];
    zvAabb box;
    box.m_min.setAll(BIG);
    box.m_max.setAll(-BIG);
    for (int i = 0; i < 9; i++)
    {
        buildRay(from[i], to[i], rays[i]);
        box.m_min.setMin(box.m_min, from[i]);
        box.m_min.setMin(box.m_min, to[i]);
        box.m_max.setMax(box.m_max, from[i]);
        box.m_max.setMax(box.m_max, to[i]);
    }
    // Faces swept by +extrusion that reach the segments start inside the box shifted by -extrusion.
    zvVector4f shiftedMin;
    // Leaves hold the unswept faces, so the box must also reach back to them. Segments between z =
    // 4 and 6 with extrusion z = 5 give a shifted range of -1 to 1 and a joint box of -1 to 6,
    // which finds a face at z = 0 whose top lies at z = 5.
    shiftedMin.setSub(box.m_min, extrusion);
    zvVector4f shiftedMax;
    shiftedMax.setSub(box.m_max, extrusion);
    box.m_min.setMin(box.m_min, shiftedMin);
    box.m_max.setMax(box.m_max, shiftedMax);
    // Clears whatever the w components of the given points and the extrusion brought into the box.
    box.m_min.setComponent<3>(0.0f);
    box.m_max.setComponent<3>(0.0f);
    GroupsCollector collector;
    collector.m_raycaster = this;
    collector.m_from = from;
    collector.m_to = to;
    collector.m_rays = rays;
    collector.m_extrusion = &extrusion;
    // Nine set bits, one per segment still to be tested; 0 at the end means all three groups were
    // hit.
    collector.m_live = 511;
    m_aabbTree->queryAabb(box, &collector);
    return collector.m_live == 0;
}

/*
 * Forwards the hull's public calls to the zvgpConvexHullImpl held in m_data and converts between
 * its mesh elements and the opaque handles callers see. A build stores the settings, and for
 * planar builds the plane, in m_data and then runs the implementation's build on the points.
 * Queries walk its linked vertex and triangle lists, or read cached results after calling
 * checkIndices or checkMassProperties. Margin expansion collects displaced points and goes through
 * build again, so handles taken before a build should be fetched anew after it. m_data can be
 * null, so methods that use it test it first and give an empty answer.
 */
#include <Common/Base/Container/PointerMap/zvMap.h>
#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>
#include <Common/Internal/GeometryProcessing/ConvexHull/zvgpConvexHull.h>
#include <Common/Internal/GeometryProcessing/ConvexHull/zvgpConvexHullImpl.h>

#include <cmath>
#include <cstring>

namespace
{
    typedef zvgpConvexHullImpl::Vertex ImplVertex;
    typedef zvgpConvexHullImpl::Triangle ImplTriangle;

    // The public Vertex and Triangle are only labels: the pointers handed out are implementation
    // elements under another type, so these four casts must stay exact inverses of each other.
    // Null stays null through them, which lets a caller's getFirst/getNext walk end on null.
    ZV_FORCE_INLINE const ImplVertex* impl(const zvgpConvexHull::Vertex* v)
    {
        return reinterpret_cast<const ImplVertex*>(v);
    }
    ZV_FORCE_INLINE const ImplTriangle* impl(const zvgpConvexHull::Triangle* t)
    {
        return reinterpret_cast<const ImplTriangle*>(t);
    }
    ZV_FORCE_INLINE const zvgpConvexHull::Vertex* handle(const ImplVertex* v)
    {
        return reinterpret_cast<const zvgpConvexHull::Vertex*>(v);
    }
    ZV_FORCE_INLINE const zvgpConvexHull::Triangle* handle(const ImplTriangle* t)
    {
        return reinterpret_cast<const zvgpConvexHull::Triangle*>(t);
    }

    /// x, y, z of every vertex with w = 0; any striding may leave a vertex unaligned for a float load.
    /// False, with nothing read, when the array's block is refused.
    bool readStrided(const zvStridedVertices& vertices, int n, zvArray<zvVector4f>& out)
    {
        // Reserving first separates the step that can fail from setSize, which then already has
        // its room. The caller learns of a refusal from the return value, not from the size of
        // out.
        if (out.reserveExactly(n) != ZV_SUCCESS)
        {
            return false;
        }
        out.setSize(n);
        const char* p = reinterpret_cast<const char*>(vertices.m_vertices);
        for (int i = 0; i < n; i++, p += vertices.m_striding)
        {
            // Copying bytes is valid at every offset: with a striding of 12 the vertices start at
            // bytes 0, 12 and 24, mostly off a 16-byte boundary. Just three floats are read per
            // vertex, so a tightly packed last vertex is not read past its end.
            zvFloat32 xyz[3];
            std::memcpy(xyz, p, sizeof(xyz));
            out[i] = zvVector4f(xyz[0], xyz[1], xyz[2], 0.0f);
        }
        return true;
    }

    // A hull refused its data hands out these for the writable settings: a fresh copy on every call, so
    // that what a caller writes there is lost rather than shared.
    zvgpConvexHull::BuildConfig& refusedConfig()
    {
        // Per-thread storage lets a reference be returned without threads sharing it. Two
        // references obtained on one thread still name the same object, and the later call resets
        // what was written through the earlier one.
        static thread_local zvgpConvexHull::BuildConfig config;
        config = zvgpConvexHull::BuildConfig();
        return config;
    }
    zvVector4f& refusedPlane()
    {
        static thread_local zvVector4f plane;
        plane.setZero();
        return plane;
    }

    // Source positions keep whatever w the caller gave them, possibly a tagged index, so w is
    // cleared to leave a pure direction.
    zvVector4f sub3(const zvVector4f& a, const zvVector4f& b)
    {
        zvVector4f r;
        r.setSub(a, b);
        r.setComponent<3>(0.0f);
        return r;
    }
} // namespace

// Empty because the defaults are the member initialisers in the class.
zvgpConvexHull::BuildConfig::BuildConfig() {}

// The implementation gets a pointer back to its hull; whoever replaces m_data has to set it again,
// as clone does.
zvgpConvexHull::zvgpConvexHull() : m_data(new zvgpConvexHullImpl())
{
    if (m_data)
    {
        m_data->m_hull = this;
    }
}

// Frees what the hull owns, the implementation and the user object. m_userData is a plain pointer
// belonging to the caller and is left alone.
zvgpConvexHull::~zvgpConvexHull()
{
    delete m_data;
    m_data = ZV_NULL;
    releaseUserObject();
}

// Builds an ordinary hull first and then swaps in a copy of this one's implementation. Null comes
// back when this hull has no data or when either allocation is refused.
zvgpConvexHull* zvgpConvexHull::clone() const
{
    zvgpConvexHull* c = m_data ? new zvgpConvexHull() : ZV_NULL;
    if (!c)
    {
        return ZV_NULL;
    }
    // The constructor has already made an implementation, which would leak if the pointer were
    // simply overwritten.
    delete c->m_data;
    c->m_data = m_data->clone();
    if (!c->m_data)
    {
        // The new hull is reference counted, so it is given up by dropping its reference rather
        // than by a direct delete.
        c->removeReference();
        return ZV_NULL;
    }
    // Without this the copied implementation would not be tied to the hull that now owns it.
    c->m_data->m_hull = c;
    // Copies the pointer alone, so both hulls refer to the same user data, while the user object
    // below is duplicated because each hull deletes its own.
    c->m_userData = m_userData;
    c->m_userObject = m_userObject ? m_userObject->clone() : ZV_NULL;
    return c;
}

// Drops the user object even when there is no implementation to reset. m_userData survives.
void zvgpConvexHull::reset()
{
    if (!m_data)
    {
        releaseUserObject();
        return;
    }
    m_data->reset(false);
    releaseUserObject();
}

void zvgpConvexHull::releaseUserObject()
{
    // Nulling the pointer after the delete makes a second call harmless, for example the
    // destructor running after reset.
    if (m_userObject)
    {
        delete m_userObject;
        m_userObject = ZV_NULL;
    }
}

zvUint32 zvgpConvexHull::getUid() const
{
    if (!m_data)
    {
        return 0;
    }
    return m_data->m_uid;
}
void zvgpConvexHull::setUid(zvUint32 uid)
{
    if (!m_data)
    {
        return;
    }
    m_data->m_uid = uid;
}
// The counter is static and so common to all hulls; uids already stored in hulls do not change.
void zvgpConvexHull::resetUidCounter()
{
    zvgpConvexHullImpl::s_uidCounter = 0;
}

// The settings travel through m_config rather than as an argument, so they must be stored before
// the build runs. They stay there afterwards, and expandByPlanarMargin reads them back for its
// rebuild.
int zvgpConvexHull::buildFromPoints(const zvVector4f* points, int numPoints, const BuildConfig& config)
{
    if (!m_data)
    {
        return -1;
    }
    m_data->m_config = config;
    return m_data->build(points, numPoints, false, ZV_NULL);
}

// Picks between using the caller's memory directly and copying it. The direct path passes w on to
// the build, the copy replaces it by 0.
int zvgpConvexHull::build(const zvStridedVertices& vertices, const BuildConfig& config)
{
    if (!m_data)
    {
        return -1;
    }
    // A negative count is treated as no vertices.
    const int n = zvMax2(vertices.m_numVertices, 0);
    // Reading the block as zvVector4f needs both a spacing of 16 bytes and a start address on a
    // 16-byte boundary; an address ending in 8, for instance, fails the mask with 15 and takes the
    // copy.
    if (vertices.m_striding == 16 && (reinterpret_cast<std::uintptr_t>(vertices.m_vertices) & 15) == 0)
    {
        return buildFromPoints(reinterpret_cast<const zvVector4f*>(vertices.m_vertices), n, config);
    }
    // Warns only for data that looks like vectors but is misaligned; other stridings are copied
    // silently. The warning disables its own id, so it appears once until someone enables it
    // again.
    if (vertices.m_striding == 16 && zvError::getInstance().isEnabled(0x138D1C29))
    {
        ZV_WARN(0x138D1C29, "zvgpConvexHull::build called with striding for zvVector4, but pointer isn't aligned "
                            "for SIMD processing. Extra memory and copying required.");
        zvError::getInstance().setEnabled(0x138D1C29, false);
    }
    zvArray<zvVector4f> points;
    // A refused copy builds from no points: the hull is emptied and the build gives -1.
    const int m = readStrided(vertices, n, points) ? n : 0;
    const int d = buildFromPoints(m ? points.begin() : ZV_NULL, m, config);
    points.clearAndDeallocate();
    return d;
}

// Stores the plane beside the settings before building, since the build receives neither as an
// argument; the third argument, true, selects the planar construction.
int zvgpConvexHull::buildPlanarFromPoints(const zvVector4f* points, int numPoints, const zvVector4f& plane,
                                          const BuildConfig& config)
{
    if (!m_data)
    {
        return -1;
    }
    m_data->m_config = config;
    m_data->m_projectionPlane = plane;
    return m_data->build(points, numPoints, true, ZV_NULL);
}

int zvgpConvexHull::buildPlanar(const zvStridedVertices& vertices, const zvVector4f& plane, const BuildConfig& config)
{
    if (!m_data)
    {
        return -1;
    }
    const int n = zvMax2(vertices.m_numVertices, 0);
    if (vertices.m_striding == 16)
    {
        return buildPlanarFromPoints(reinterpret_cast<const zvVector4f*>(vertices.m_vertices), n, plane, config);
    }
    // Other stridings go through the same copy as in build, so w arrives as 0 and a refused block
    // turns into a build from no points.
    zvArray<zvVector4f> points;
    const int m = readStrided(vertices, n, points) ? n : 0;
    const int d = buildPlanarFromPoints(m ? points.begin() : ZV_NULL, m, plane, config);
    points.clearAndDeallocate();
    return d;
}

// The cosine is written into the stored settings, so it stays in force after this call and is
// visible through getConfiguration.
void zvgpConvexHull::buildIndices(zvReal minCosine, bool force)
{
    if (!m_data)
    {
        return;
    }
    m_data->m_config.m_coplanarCosine = minCosine;
    if (force)
    {
        // Clearing the flag makes the hull count as having no indices, so they are worked out
        // again with the new cosine.
        m_data->m_hasIndices = false;
    }
    m_data->buildIndices();
}

zvResult zvgpConvexHull::buildMassProperties()
{
    if (!m_data)
    {
        return ZV_FAILURE;
    }
    return m_data->buildMassProperties();
}

int zvgpConvexHull::getDimensions() const
{
    if (!m_data)
    {
        return -1;
    }
    return m_data->m_dimension;
}
bool zvgpConvexHull::hasIndices() const
{
    if (!m_data)
    {
        return false;
    }
    return m_data->m_hasIndices;
}
bool zvgpConvexHull::hasMassProperties() const
{
    if (!m_data)
    {
        return false;
    }
    return m_data->m_hasMassProperties;
}
// Properties can exist and still be marked degenerate; this asks for both, unlike
// hasMassProperties.
bool zvgpConvexHull::hasValidMassProperties() const
{
    if (!m_data)
    {
        return false;
    }
    return m_data->m_hasMassProperties && !m_data->m_massPropertiesDegenerate;
}
// Hands out the live settings: writing to them rebuilds nothing, and the next build overwrites
// them with its own config.
zvgpConvexHull::BuildConfig& zvgpConvexHull::getConfiguration()
{
    if (!m_data)
    {
        return refusedConfig();
    }
    return m_data->m_config;
}
zvVector4f zvgpConvexHull::getProjectionAxis() const
{
    if (!m_data)
    {
        return zvVector4f::getConstant<ZV_QUADREAL_0>();
    }
    return m_data->m_projectionAxis;
}
// A live reference as well; buildPlanarFromPoints replaces the plane on its next call.
zvVector4f& zvgpConvexHull::getProjectionPlane()
{
    if (!m_data)
    {
        return refusedPlane();
    }
    return m_data->m_projectionPlane;
}

int zvgpConvexHull::getNumVertices() const
{
    if (!m_data)
    {
        return 0;
    }
    return m_data->m_mesh.m_vertices.getSize();
}
int zvgpConvexHull::getNumTriangles() const
{
    if (!m_data)
    {
        return 0;
    }
    return m_data->m_mesh.m_triangles.getSize();
}
const zvgpConvexHull::Vertex* zvgpConvexHull::getFirstVertex() const
{
    if (!m_data)
    {
        return ZV_NULL;
    }
    return handle(m_data->m_mesh.m_vertices.getFirst());
}
const zvgpConvexHull::Vertex* zvgpConvexHull::getNext(const Vertex* v) const
{
    if (!m_data)
    {
        return ZV_NULL;
    }
    return handle(impl(v)->next);
}
const zvgpConvexHull::Triangle* zvgpConvexHull::getFirstTriangle() const
{
    if (!m_data)
    {
        return ZV_NULL;
    }
    return handle(m_data->m_mesh.m_triangles.getFirst());
}
const zvgpConvexHull::Triangle* zvgpConvexHull::getNext(const Triangle* t) const
{
    if (!m_data)
    {
        return ZV_NULL;
    }
    return handle(impl(t)->next);
}

const zvgpConvexHull::Vertex* zvgpConvexHull::getVertex(const Triangle* t, int i) const
{
    if (!m_data)
    {
        return ZV_NULL;
    }
    // Checked before the array access, so a bad index ends in null even where the assertion does
    // not stop the program.
    if (i < 0 || i > 2)
    {
        ZV_ASSERT(0x87457, false, "Invalid vertex index");
        return ZV_NULL;
    }
    return handle(impl(t)->vertices[i]);
}

const zvgpConvexHull::Triangle* zvgpConvexHull::getNeighbour(const Triangle* t, int i) const
{
    if (!m_data)
    {
        return ZV_NULL;
    }
    if (i < 0 || i > 2)
    {
        ZV_ASSERT(0x187457, false, "Invalid edge index");
        return ZV_NULL;
    }
    // Edge i of the triangle links to the matching edge on the other side, and the triangle of
    // that edge is the neighbour. The const_cast is there because Edge takes a non-const triangle;
    // nothing is modified here.
    return handle(zvgpConvexHullImpl::Edge(const_cast<ImplTriangle*>(impl(t)), i).link().m_triangle);
}

const zvVector4f& zvgpConvexHull::getPosition(const Vertex* v) const
{
    if (!m_data)
    {
        return zvVector4f::getConstant<ZV_QUADREAL_0>();
    }
    return impl(v)->m_source;
}
zvVector4f zvgpConvexHull::getInternalPosition(const Vertex* v) const
{
    if (!m_data)
    {
        return zvVector4f::getConstant<ZV_QUADREAL_0>();
    }
    return m_data->getInternalPosition(*impl(v));
}
int zvgpConvexHull::getIndex(const Vertex* v) const
{
    if (!m_data)
    {
        return -1;
    }
    // The check has to precede the read, because the number is stored in the element and not
    // computed here; the other index and plane getters keep the same order.
    m_data->checkIndices();
    return impl(v)->m_index;
}
int zvgpConvexHull::getIndex(const Triangle* t) const
{
    if (!m_data)
    {
        return -1;
    }
    m_data->checkIndices();
    return impl(t)->m_index;
}
int zvgpConvexHull::getPlaneIndex(const Triangle* t) const
{
    if (!m_data)
    {
        return -1;
    }
    m_data->checkIndices();
    return impl(t)->m_planeIndex;
}
int zvgpConvexHull::getNumPlanes() const
{
    if (!m_data)
    {
        return 0;
    }
    m_data->checkIndices();
    return m_data->m_planes.getSize();
}
const zvVector4f& zvgpConvexHull::getPlane(int i) const
{
    if (!m_data)
    {
        return zvVector4f::getConstant<ZV_QUADREAL_0>();
    }
    m_data->checkIndices();
    // The index is not range checked here: it must lie in 0 to getNumPlanes() - 1. The result
    // refers into the plane array, so copy it before anything rebuilds the planes.
    return m_data->m_planes[i];
}

// Computed afresh from the three source positions, so it needs no indices and may differ from the
// shared plane found through getPlaneIndex.
zvVector4f zvgpConvexHull::getPlane(const Triangle* t) const
{
    if (!m_data)
    {
        return zvVector4f::getConstant<ZV_QUADREAL_0>();
    }
    const ImplTriangle* tri = impl(t);
    const zvVector4f& a = tri->vertices[0]->m_source;
    zvVector4f n;
    // The vertex order fixes the side the normal points to: (0,0,2), (1,0,2), (0,1,2) give edges
    // (1,0,0) and (0,1,0), hence the normal (0,0,1).
    n.setCross(sub3(tri->vertices[1]->m_source, a), sub3(tri->vertices[2]->m_source, a));
    const zvReal l2 = n.lengthSquared<3>().getReal();
    // A triangle without area has no direction to normalise; its zero normal lets callers
    // recognise it, as expandByPlanarMargin does.
    if (l2 > 0.0f)
    {
        n.mul(zvSimdReal(1.0f / std::sqrt(l2)));
    }
    else
    {
        n.setZero();
    }
    // Chosen so that n . p + w is 0 on the plane: with normal (0,0,1) and first vertex (0,0,2), w
    // becomes -2.
    n.setComponent<3>(-n.dot<3>(a).getReal());
    return n;
}

const zvVector4f& zvgpConvexHull::getCentroid() const
{
    if (!m_data)
    {
        return zvVector4f::getConstant<ZV_QUADREAL_0>();
    }
    return m_data->getSourceCentroid();
}

zvSimdReal zvgpConvexHull::getVolume() const
{
    if (!m_data)
    {
        return zvSimdReal(0.0f);
    }
    // Must run before the member is read, here and in the other mass getters, since those values
    // are cached results of buildMassProperties.
    m_data->checkMassProperties();
    return m_data->m_volume;
}
zvSimdReal zvgpConvexHull::getSurfaceArea() const
{
    if (!m_data)
    {
        return zvSimdReal(0.0f);
    }
    m_data->checkMassProperties();
    return m_data->m_surfaceArea;
}
const zvVector4f& zvgpConvexHull::getCenterOfMass() const
{
    if (!m_data)
    {
        return zvVector4f::getConstant<ZV_QUADREAL_0>();
    }
    m_data->checkMassProperties();
    return m_data->m_centerOfMass;
}
zvMatrix3f zvgpConvexHull::getInertiaTensor() const
{
    if (!m_data)
    {
        zvMatrix3f zero;
        zero.setZero();
        return zero;
    }
    m_data->checkMassProperties();
    zvMatrix3f m;
    // The tensor is kept as three row vectors, so row r, component c becomes element (r, c).
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
            m.setElement(r, c, m_data->m_inertiaTensor[r].getComponent(c));
    return m;
}
// Axis k becomes column k of the rotation and component k of the moments is the inertia about it,
// so the two outputs must be kept in the same order.
void zvgpConvexHull::getPrincipalAxes(zvTransformf& frameOut, zvVector4f& momentsOut) const
{
    if (!m_data)
    {
        frameOut.setIdentity();
        momentsOut.setZero();
        return;
    }
    m_data->checkMassProperties();
    frameOut.getRotation().setColumns(m_data->m_principalAxes[0], m_data->m_principalAxes[1],
                                      m_data->m_principalAxes[2]);
    frameOut.setTranslation(m_data->m_centerOfMass);
    momentsOut = m_data->m_principalInertia;
}

// Gathers the old vertices or their displaced copies according to the current dimension, then
// builds a new hull around them with the old settings. Points are copied out completely before any
// build, because the build replaces the mesh that first points into.
bool zvgpConvexHull::expandByPlanarMargin(zvReal margin)
{
    if (!m_data)
    {
        return false;
    }
    // Noted before the rebuild, which replaces this state, so that it can be restored at the end.
    const bool hadIndices = m_data->m_hasIndices;
    const bool hadMassProperties = m_data->m_hasMassProperties;
    const BuildConfig config = m_data->m_config;
    const zvReal h = 0.5f * margin;
    // Written as a negated comparison so that NaN, for which every comparison is false, is caught
    // too.
    if (!(h > ZV_REAL_EPSILON))
    {
        ZV_ASSERT(0x74541, false, "Invalid margin");
    }
    if (!std::isfinite(margin))
    {
        // Non-finite offsets would rebuild from unusable points and empty the hull: keep it.
        if (h > ZV_REAL_EPSILON)
        {
            // Reached for positive infinity alone: NaN and negative infinity have already been
            // reported by the check above.
            ZV_ASSERT(0x74541, false, "Invalid margin");
        }
        return m_data->m_dimension == 3;
    }
    zvArray<zvVector4f> points;
    const ImplVertex* first = m_data->m_mesh.m_vertices.getFirst();
    switch (m_data->m_dimension)
    {
    // A point becomes an octahedron, two corners per axis at half the margin: (1,2,3) with margin
    // 0.5 gives (1.25,2,3), (0.75,2,3) and four more along y and z.
    case 0:
    {
        const zvVector4f p = first->m_source;
        for (int axis = 0; axis < 3; axis++)
        {
            for (zvReal side : {h, -h})
            {
                zvVector4f q = p;
                q.setComponent(axis, q.getComponent(axis) + side);
                points.pushBack(q);
            }
        }
        break;
    }
    // A segment keeps its two ends and gains four points around each, ten in all, offset along two
    // directions perpendicular to it and to each other.
    case 1:
    {
        const zvVector4f a = first->m_source, b = first->next->m_source;
        const zvVector4f d = sub3(b, a);
        const zvReal dx = d.getComponent<0>(), dy = d.getComponent<1>(), dz = d.getComponent<2>();
        // Keeps the larger of the y and z parts, so the perpendicular is zero only if the segment
        // itself is. For d = (2,0,0) both are 0, the second form is taken and perp is (0,2,0),
        // then (0,1,0).
        zvVector4f perp = dy * dy < dz * dz ? zvVector4f(-dz, 0.0f, dx) : zvVector4f(-dy, dx, 0.0f);
        perp.normalize<3>();
        zvVector4f u, v;
        u.setMul(perp, zvSimdReal(h));
        // Perpendicular to both the segment and perp; it is scaled to h only after normalising,
        // because d carries the segment's length.
        v.setCross(d, perp);
        v.normalize<3>();
        v.mul(zvSimdReal(h));
        points.pushBack(a);
        points.pushBack(b);
        for (const zvVector4f& end : {a, b})
        {
            // k runs through end + u, end - u, end + v, end - v: the upper half of the range picks
            // v and odd values subtract.
            for (int k = 0; k < 4; k++)
            {
                zvVector4f q;
                const zvVector4f& o = k < 2 ? u : v;
                if (k & 1)
                    q.setSub(end, o);
                else
                    q.setAdd(end, o);
                points.pushBack(q);
            }
        }
        break;
    }
    // A polygon is thickened to both sides along the projection plane's normal, using the whole
    // margin and not the half used for points and segments.
    case 2:
    {
        zvVector4f offset = m_data->m_projectionPlane;
        offset.setComponent<3>(0.0f);
        offset.mul(zvSimdReal(margin));
        // Copied by value: the first rebuild below changes the hull before the centroid is needed.
        const zvVector4f centroid = getCentroid();
        for (const ImplVertex* t = first; t; t = t->next)
        {
            zvVector4f up, down;
            up.setAdd(t->m_source, offset);
            down.setSub(t->m_source, offset);
            points.pushBack(t->m_source);
            points.pushBack(up);
            points.pushBack(down);
        }
        build(zvStridedVertices(reinterpret_cast<const zvFloat32*>(points.begin()), points.getSize(), 16), config);
        // When even the thickened polygon is not a solid, the hull is reduced to its centroid and
        // expanded from there. A one-point hull takes case 0, which does not recurse, so this ends
        // after one step.
        if (m_data->m_dimension != 3)
        {
            points.clearAndDeallocate();
            buildFromPoints(&centroid, 1, config);
            return expandByPlanarMargin(margin);
        }
        // The solid is already built; emptying the list makes the common rebuild after the switch
        // pass over it.
        points.clear();
        break;
    }
    // A solid keeps its vertices and adds each triangle's corners moved out along that triangle's
    // normal, so a vertex shared by several triangles yields several points. With normal (0,0,1)
    // and margin 0.5, corner (1,0,2) adds (1,0,2.5).
    case 3:
    {
        for (const ImplVertex* t = first; t; t = t->next)
        {
            points.pushBack(t->m_source);
        }
        for (const ImplTriangle* t = m_data->m_mesh.m_triangles.getFirst(); t; t = t->next)
        {
            const zvVector4f plane = getPlane(handle(t));
            const zvReal l2 = plane.lengthSquared<3>().getReal();
            // Skips triangles without a unit normal: getPlane gives a zero normal for one without
            // area, whose squared length of 0 is far from 1, and NaN needs its own test.
            if (std::isnan(l2) || std::fabs(l2 - 1.0f) >= 1e-4f)
            {
                continue;
            }
            zvVector4f offset = plane;
            offset.setComponent<3>(0.0f);
            offset.mul(zvSimdReal(margin));
            for (int i = 0; i < 3; i++)
            {
                zvVector4f q;
                q.setAdd(t->vertices[i]->m_source, offset);
                points.pushBack(q);
            }
        }
        break;
    }
    // Dimensions 0 to 3 are handled above, so this is a hull with nothing built, and the result is
    // false.
    default:
        ZV_ERROR(0x172CDF48, "Invalid dimemsions for that operation");
        return m_data->m_dimension == 3;
    }
    if (!points.isEmpty())
    {
        build(zvStridedVertices(reinterpret_cast<const zvFloat32*>(points.begin()), points.getSize(), 16), config);
    }
    points.clearAndDeallocate();
    if (m_data->m_dimension != 3)
    {
        return false;
    }
    // Restores what the hull had before. Without force, indices that the build has already made
    // are not discarded.
    if (hadIndices)
    {
        buildIndices(0.99999f, false);
    }
    if (hadMassProperties)
    {
        buildMassProperties();
    }
    return true;
}

// Appends to the array without clearing it; generateGeometry relies on this to add to a geometry
// that already holds vertices.
void zvgpConvexHull::fetchPositions(Inputs inputs, zvArray<zvVector4f>& positionsOut) const
{
    if (!m_data)
    {
        return;
    }
    if (inputs == SOURCE_VERTICES)
    {
        m_data->appendSourcePositions(positionsOut);
    }
    else
    {
        m_data->appendInternalPositions(positionsOut);
    }
}

// Works in two stages, positions first and triangles second, with indices shifted by the vertices
// already present. bothSides matters only for polygons.
void zvgpConvexHull::generateGeometry(Inputs inputs, zvGeometry& geometry, int material, bool bothSides) const
{
    if (!m_data)
    {
        return;
    }
    const int dimension = m_data->m_dimension;
    if (dimension < 2)
    {
        return;
    }
    // The old sizes serve twice: as the offset for new indices and as the point to cut back to on
    // failure.
    const int base = geometry.m_vertices.getSize();
    const int baseTriangles = geometry.m_triangles.getSize();
    // A refused block leaves the geometry as it was: a part of the hull would pass for all of it.
    auto refused = [&]()
    {
        geometry.m_vertices.setSize(base);
        geometry.m_triangles.setSize(baseTriangles);
    };
    fetchPositions(inputs, geometry.m_vertices);
    // fetchPositions returns no status, so a short count is the sign that it could not append
    // everything.
    if (geometry.m_vertices.getSize() != base + getNumVertices())
    {
        refused();
        return;
    }
    if (dimension == 2)
    {
        const int n = getNumVertices();
        // Reserving the full number up front means a refusal shows before any triangle is written.
        // A polygon of n vertices needs n - 2 triangles, doubled for both sides.
        if (geometry.m_triangles.reserve(baseTriangles + (bothSides ? 2 : 1) * zvMax2(n - 2, 0)) != ZV_SUCCESS)
        {
            refused();
            return;
        }
        // A fan around the first vertex, which takes the list order as the order around the
        // polygon. Four vertices with base 10 give (10,11,12) and (10,12,13), plus (10,12,11) and
        // (10,13,12) for the other side.
        for (int k = 1; k + 1 < n; k++)
        {
            geometry.m_triangles.expandBy(1)->set(base, base + k, base + k + 1, material);
            if (bothSides)
            {
                geometry.m_triangles.expandBy(1)->set(base, base + k + 1, base + k, material);
            }
        }
        return;
    }
    // Maps each vertex to its place in the geometry by list position, so no hull indices are
    // needed. It depends on fetchPositions having appended in the same list order.
    zvPointerMap<const ImplVertex*, int> indexOf;
    {
        int k = base;
        for (const ImplVertex* v = m_data->m_mesh.m_vertices.getFirst(); v; v = v->next)
        {
            indexOf.insert(v, k++);
        }
    }
    // List vertices are distinct, so a map smaller than the vertex count means that an insertion
    // was refused.
    if (indexOf.getSize() != getNumVertices() ||
        geometry.m_triangles.reserve(baseTriangles + getNumTriangles()) != ZV_SUCCESS)
    {
        refused();
        return;
    }
    for (const ImplTriangle* t = m_data->m_mesh.m_triangles.getFirst(); t; t = t->next)
    {
        zvGeometry::Triangle& g = *geometry.m_triangles.expandBy(1);
        // A vertex absent from the map would come out as -1, which the assertions below report.
        g.set(indexOf.getWithDefault(t->vertices[0], -1), indexOf.getWithDefault(t->vertices[1], -1),
              indexOf.getWithDefault(t->vertices[2], -1), material);
        const int numGeometryVertices = geometry.m_vertices.getSize();
        ZV_ASSERT(0x44514, (g.m_a >= 0) && (g.m_a < numGeometryVertices),
                  "(pt->m_a>=0)&&(pt->m_a<geometry.m_vertices.getSize())");
        ZV_ASSERT(0x44515, (g.m_b >= 0) && (g.m_b < numGeometryVertices),
                  "(pt->m_b>=0)&&(pt->m_b<geometry.m_vertices.getSize())");
        ZV_ASSERT(0x44516, (g.m_c >= 0) && (g.m_c < numGeometryVertices),
                  "(pt->m_c>=0)&&(pt->m_c<geometry.m_vertices.getSize())");
    }
}

// Unlike generateGeometry, a hull without data clears both outputs instead of leaving them as they
// were.
int zvgpConvexHull::generateIndexedFaces(Inputs inputs, zvArray<int>& faceSizesOut, zvArray<int>& indicesOut,
                                         bool startAtBestCorner) const
{
    if (!m_data)
    {
        faceSizesOut.clear();
        indicesOut.clear();
        return 0;
    }
    return m_data->generateIndexedFaces(faceSizesOut, indicesOut, inputs == SOURCE_VERTICES, startAtBestCorner);
}

// The narrow output types hold face sizes up to 255 and indices up to 65535; for larger hulls the
// int variant has the range.
int zvgpConvexHull::generateIndexedFacesCompact(Inputs inputs, zvArray<zvUint8>& faceSizesOut,
                                                zvArray<zvUint16>& indicesOut, bool startAtBestCorner) const
{
    if (!m_data)
    {
        faceSizesOut.clear();
        indicesOut.clear();
        return 0;
    }
    return m_data->generateIndexedFacesCompact(faceSizesOut, indicesOut, inputs == SOURCE_VERTICES, startAtBestCorner);
}

// Without data, planesOut is left untouched rather than cleared.
void zvgpConvexHull::generateBevelPlanes(zvReal maxCosine, zvArray<zvVector4f>& planesOut) const
{
    if (!m_data)
    {
        return;
    }
    m_data->generateBevelPlanes(maxCosine, planesOut);
}

/*
 * Draws navigation meshes as debug primitives: filled faces, edges, user edges, labels, normals
 * and connections, as the settings select. The entry points nest: a bare mesh is wrapped in a
 * temporary instance, an instance in a temporary collection, and showStreamingCollection then
 * draws each enabled instance. drawInstance picks the order, visibility and base colour of the
 * faces and hands each one to up to three passes, for the face, its edges and its user edges. The
 * user-edge pass goes back to the collection through packed keys, since an opposite edge may lie
 * in another section. Settings are read-only throughout, and a null handler sends output to the
 * process-wide display.
 */
#include <Ai/Visualize/Debug/zvaiNavMeshDebugUtils.h>

#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingCollection.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>
#include <Ai/Visualize/Debug/zvaiDebugDrawTarget.h>
#include <Common/Base/Algorithm/PseudoRandom/zvPseudoRandomGenerator.h>
#include <Common/Base/Algorithm/Sort/zvRadixSort.h>
#include <Common/Base/Container/String/zvStringBuf.h>
#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Common/Base/Types/Color/zvColor.h>
#include <Common/Visualize/Shape/zvDisplayShapes.h>

using namespace zvaiDebugDrawMath;

namespace
{
    typedef zvaiNavMesh::Face Face;
    typedef zvaiNavMesh::Edge Edge;

    // Indexed by region number modulo 12, so regions 0 and 12 share a colour.
    const zvUint32 s_regionPalette[12] = {0xFFFFA500, 0xFFCCCC99, 0xFFCCCCCC, 0xFFCCCCFF, 0xFFCCFF99, 0xFFCCFFCC,
                                          0xFFCCFFFF, 0xFF99FFCC, 0xFFFFCCCC, 0xFFFFCCFF, 0xFFFFFF99, 0xFFFFFFCC};

    // Bits 0x7F7FFFEE: slightly below the largest finite float.
    float pruneBoxLimit()
    {
        const zvUint32 bits = 0x7F7FFFEEu;
        float f;
        __builtin_memcpy(&f, &bits, sizeof(f));
        return f;
    }

    bool isHidden(const zvaiNavMeshInstance& instance, int f)
    {
        return (instance.getFaceFlags(f) & zvaiNavMesh::FACE_HIDDEN) != 0;
    }

    zvVector4f faceDisplayOffset(const zvaiNavMeshDebugUtils::DebugInfo& settings, bool hidden)
    {
        // The extra offset lifts hidden faces apart from visible ones, and applies only while
        // hidden faces are being shown.
        if (hidden && settings.m_showHiddenFaces)
            return add(settings.m_displayOffset, settings.m_hiddenFaceOffset);
        return settings.m_displayOffset;
    }

    bool boxesOverlap(const zvAabb& a, const zvAabb& b)
    {
        // Bounds are inclusive, so boxes that merely touch count as overlapping: [0, 1] and [1, 2]
        // do. One separated axis is enough to fail.
        for (int i = 0; i < 3; ++i)
            if (!(a.m_min.getComponent(i) <= b.m_max.getComponent(i) &&
                  b.m_min.getComponent(i) <= a.m_max.getComponent(i)))
                return false;
        return true;
    }

    /// False when the labels of this face are pruned away.
    bool labelsAllowed(const zvaiNavMeshInstance& instance, const zvaiNavMeshDebugUtils::DebugInfo& settings, int f)
    {
        // An empty prune box turns pruning off. The DebugInfo constructor sets up an inverted box,
        // so labels are unrestricted until a caller supplies a real one.
        if (isEmpty(settings.m_pruneLabelsAabb))
            return true;
        zvAabb faceBox;
        zvaiNavMeshUtils::calcFaceAabbWorld(instance, f, zvVector4f(0.0f, 0.0f, 0.0f, 0.0f), faceBox);
        return boxesOverlap(faceBox, settings.m_pruneLabelsAabb);
    }

    /// Spread of the face's start vertices along its unit normal, user edges included.
    float faceNonplanarity(const zvaiNavMeshInstance& instance, const Face& face, const zvVector4f& normal)
    {
        // The limits start inverted so that the first vertex visited sets both of them.
        float maxD = -pruneBoxLimit();
        float minD = pruneBoxLimit();
        auto visit = [&](int e)
        {
            // Reading just the start point is enough when the edges form a closed loop, since the
            // end point is the start of another edge. Distances of 1.0, 1.25 and 0.75 along the
            // normal give a spread of 0.5; a flat face gives about 0.
            zvVector4f a, b;
            instance.getEdgePointsWorld(e, a, b);
            const float d = dot3(a, normal);
            maxD = d > maxD ? d : maxD;
            minD = d < minD ? d : minD;
        };
        for (int e = face.m_startUserEdgeIndex; e < face.endUserEdgeIndex(); ++e)
            visit(e);
        for (int e = face.m_startEdgeIndex; e < face.endEdgeIndex(); ++e)
            visit(e);
        return maxD - minD;
    }

    /// Per face, the centroid and normal computed once when first needed.
    struct FaceGeometry
    {
        FaceGeometry(const zvaiNavMeshInstance& instance, int face, const zvVector4f& offset)
            : m_instance(instance), m_face(face), m_offset(offset)
        {
        }
        // Held by reference, so this helper must not outlive the instance; its users create it on
        // the stack for a single face.
        const zvaiNavMeshInstance& m_instance;
        int m_face;
        // Added to the centroid only, as a direction has no position to shift.
        zvVector4f m_offset;
        bool m_haveCentroid = false;
        bool m_haveNormal = false;
        zvVector4f m_centroid;
        zvVector4f m_normal;

        const zvVector4f& centroid()
        {
            // The offset is added once, together with the computation, so repeated calls return
            // the same point. The returned reference points into this object.
            if (!m_haveCentroid)
            {
                zvaiNavMeshUtils::calcFaceCentroidWorld(m_instance, m_face, m_centroid);
                m_centroid = add(m_centroid, m_offset);
                m_haveCentroid = true;
            }
            return m_centroid;
        }
        const zvVector4f& normal()
        {
            if (!m_haveNormal)
            {
                zvaiNavMeshUtils::calcFaceNormalWorld(m_instance, m_face, m_normal);
                m_haveNormal = true;
            }
            return m_normal;
        }
    };

    void sortFacesByDirection(const zvaiNavMeshInstance& instance, const zvaiNavMeshDebugUtils::DebugInfo& settings,
                              zvArray<zvRadixSort::SortData32, zvContainerDebugAllocator>& keys)
    {
        const int numFaces = instance.getNumFaces();
        // Rounds the element count up to a multiple of four, so 5 faces give 8 entries and 8 stay
        // 8.
        const int padded = (numFaces + 3) & ~3;
        keys.setSize(padded);
        for (int f = 0; f < numFaces; ++f)
        {
            zvVector4f c;
            zvaiNavMeshUtils::calcFaceCentroidWorld(instance, f, c);
            c = add(c, settings.m_displayOffset);
            keys[f].m_key = sortableKey(dot3(settings.m_sortDirection, c));
            keys[f].m_value = zvUint32(f);
        }
        for (int i = numFaces; i < padded; ++i)
        {
            // The padding gets the largest 31-bit key. Finite dot products produce smaller keys,
            // so the real faces fill the first numFaces places after sorting, which is the range
            // drawInstance reads.
            keys[i].m_key = 0x7FFFFFFFu;
            keys[i].m_value = zvUint32(i);
        }
        zvArray<zvRadixSort::SortData32, zvContainerDebugAllocator> scratch;
        // The sort needs a second buffer as long as the padded key array. With no faces both are
        // empty and the call is skipped.
        scratch.setSize(padded);
        if (padded > 0)
            zvRadixSort::sort32(keys.begin(), padded, scratch.begin());
    }

    void appendHermiteCurve(const zvVector4f& p0, const zvVector4f& p1, const zvVector4f& m0, const zvVector4f& m1,
                            zvVector4f* out)
    {
        // Writes eleven points, so the caller must supply room for out[0] to out[10]. The first is
        // copied exactly; the last lands on p1 to within the rounding built up by adding 0.1 ten
        // times.
        out[0] = p0;
        float t = 0.0f;
        for (int i = 1; i <= 10; ++i)
        {
            t += 0.1f;
            const float t2 = t * t;
            const float t3 = t2 * t;
            // Cubic Hermite weights for the two end points and the two tangents. Half-way, at t =
            // 0.5, the point is 0.5 * p0 + 0.5 * p1 + 0.125 * m0 - 0.125 * m1, so opposed tangents
            // bow the curve away from the straight line.
            zvVector4f h = mul(p0, 2.0f * t3 - 3.0f * t2 + 1.0f);
            h = add(h, mul(m0, t3 - 2.0f * t2 + t));
            h = add(h, mul(p1, -2.0f * t3 + 3.0f * t2));
            h = add(h, mul(m1, t3 - t2));
            out[i] = h;
        }
    }

    void drawUserEdgeConnection(const zvaiDebugDrawTarget& target, const zvVector4f& a, const zvVector4f& b,
                                const zvVector4f& c, const zvVector4f& d, const zvVector4f& nThis,
                                const zvVector4f& nOther, bool thisOpen, bool otherOpen, zvUint32 color)
    {
        zvVector4f A[11], B[11];
        // Opposite edges run in opposite directions, so a is joined to d and b to c; pairing a
        // with c would cross the two curves. Each tangent is a face normal scaled by the distance
        // to span, so the curve leaves one face along its normal, comes down onto the other, and
        // arches higher the further apart the edges are.
        const float distA = length3(sub(a, d));
        const float distB = length3(sub(b, c));
        appendHermiteCurve(a, d, mul(nThis, distA), mul(nOther, -distA), A);
        appendHermiteCurve(b, c, mul(nThis, distB), mul(nOther, -distB), B);

        zvDisplayWireframe* wire = new zvDisplayWireframe();
        zvArray<zvVector4f>& lines = wire->m_lines;
        auto seg = [&lines](const zvVector4f& p, const zvVector4f& q)
        {
            lines.pushBack(p);
            lines.pushBack(q);
        };
        for (int s = 0; s < 10; ++s)
        {
            // The first step becomes an arrowhead with its tip at the middle of this edge when the
            // opposite edge is open, and the last step one at the opposite edge when this edge is
            // open. A link open both ways therefore has a head at each end.
            if (s == 0 && otherOpen)
            {
                const zvVector4f m = mul(add(A[0], B[0]), 0.5f);
                seg(m, A[1]);
                seg(A[1], B[1]);
                seg(B[1], m);
            }
            else if (s == 9 && thisOpen)
            {
                const zvVector4f e = mul(add(A[10], B[10]), 0.5f);
                seg(e, A[9]);
                seg(A[9], B[9]);
                seg(B[9], e);
            }
            else
            {
                // Between the heads, two rails run a quarter of the width in from each curve: for
                // a band 4 wide they lie at 1 and 3. Rungs join them at each step but the first,
                // where the rung would lie at the edge itself.
                const zvVector4f P = add(A[s], mul(sub(B[s], A[s]), 0.25f));
                const zvVector4f Q = add(A[s + 1], mul(sub(B[s + 1], A[s + 1]), 0.25f));
                const zvVector4f R = add(B[s], mul(sub(A[s], B[s]), 0.25f));
                const zvVector4f S = add(B[s + 1], mul(sub(A[s + 1], B[s + 1]), 0.25f));
                seg(P, Q);
                seg(R, S);
                if (s > 0)
                    seg(P, R);
            }
        }
        zvDisplayGeometry* geometries[1] = {wire};
        zvArrayBase<zvDisplayGeometry*> list(geometries, 1, 1);
        // Halves the alpha and keeps the colour bits, so 0xFF00FFFF becomes 0x7F00FFFF. The mask
        // is needed because the shift also moves red bits down across the byte boundary.
        target.geometry(list, ((color >> 1) & 0x7F000000u) | (color & 0xFFFFFFu));
        // Gives up the reference held since creation, after the target has been handed the
        // geometry. The wireframe must not be used past this line.
        wire->removeReference();
    }
} // namespace

zvaiNavMeshDebugUtils::SmallEdgeSettings::SmallEdgeSettings()
    : m_markSmallEdges(false), m_markDegenerateEdges(false), m_smallBoundaryEdgeColor(0xFFFFFF00),
      m_smallSharedEdgeColor(0xFFFFA500), m_smallEdgeTolerance(0.02f), m_markerOffset(0.0f, 0.0f, 1.0f, 0.0f)
{
}

// With a multiplier of 1, the drawn line is as long as the spread itself, and the highlight
// saturates at a spread of one unit.
zvaiNavMeshDebugUtils::NonplanarFacesSettings::NonplanarFacesSettings()
    : m_highlightNonplanarFaces(false), m_drawNonplanarity(false), m_scaleMultiplier(1.0f)
{
}

// With a threshold of 0 and z as the up direction, the faces flagged are those whose normal points
// below the horizontal. The multiplier of 100 makes the line drawn at a highlighted face long
// enough to find from afar.
zvaiNavMeshDebugUtils::FaceNormalSettings::FaceNormalSettings()
    : m_highlightFaceNormals(false), m_drawFaceNormal(false), m_scaleMultiplier(100.0f), m_cosAngleThreshold(0.0f),
      m_up(0.0f, 0.0f, 1.0f, 0.0f)
{
}

// The small default z offset lifts the drawing slightly off the surface it describes.
// m_sortDirection starts at zero, which gives all faces the same sort key, so turning on
// m_sortTransparentFaces is of use only together with a direction.
zvaiNavMeshDebugUtils::DebugInfo::DebugInfo()
    : m_displayOffset(0.0f, 0.0f, 0.01f, 0.0f), m_hiddenFaceOffset(0.0f, 0.0f, 0.0f, 0.0f),
      m_allowFaceTransparency(true), m_showFaces(true), m_showEdges(true), m_showFanEdges(false), m_showUserEdges(true),
      m_showVertices(false), m_showNormals(false), m_labelVertices(false), m_labelEdges(false), m_labelFaces(false),
      m_showEdgeNormals(false), m_showVertexNormals(false), m_showEdgeConnections(false), m_colorRegions(false),
      m_regionMap(ZV_NULL), m_numMaterialColors(0), m_materialColors(ZV_NULL), m_showHiddenFaces(false),
      m_showEdgeData(false), m_showFaceData(false), m_showClusters(false), m_colorUserEdgesByData(false),
      m_faceColor(0xFFFFA500), m_boundaryEdgeColor(0xFFFF0000), m_sharedEdgeColor(0xFF0000FF),
      m_externalEdgeColor(0xFF00FFFF), m_userEdgeColor(0xFF00FFFF), m_fanEdgeColor(zvInt32(0xFFADD8E6)),
      m_normalsColor(0xFF000000), m_faceLabelColor(0xFF000000), m_edgeLabelColor(0xFF800080),
      m_vertexLabelColor(0xFF0000FF), m_edgeNormalColor(0xFF800080), m_vertexNormalColor(0xFF0000FF),
      m_contractEdges(false), m_edgeContractionRadius(0.0f), m_vertexDisplaySize(0.05f), m_showSingleRegionIndex(-1),
      m_highlightSingleRegionIndex(-1), m_sortTransparentFaces(false), m_sortDirection(0.0f, 0.0f, 0.0f, 0.0f),
      m_lightFaces(false), m_faceOffset(0.0f, 0.0f, 0.0f, 0.0f)
{
    // 0.57735 is 1 / sqrt(3), so the x, y and z parts form a unit vector, as calcLitColor expects.
    m_lightDirection.setAll(-0.57735f);
    m_lightDirection.setComponent<3>(-0.57735f);
    // Min is set above max on purpose: isEmpty then reports the box as empty and labelsAllowed
    // skips pruning.
    m_pruneLabelsAabb.m_min.setAll(pruneBoxLimit());
    m_pruneLabelsAabb.m_max.setAll(-pruneBoxLimit());
}

bool zvaiNavMeshDebugUtils::DebugInfo::needsFacePass() const
{
    // Lists the settings that make drawFace produce something by themselves. The highlight options
    // are absent because they merely recolour triangles that are being filled anyway. A new
    // drawing option in drawFace has to be added here, or it has no effect when used alone.
    return m_showFaces || m_showNormals || m_labelFaces || m_showFaceData ||
           m_nonplanarFacesSettings.m_drawNonplanarity || m_faceNormalSettings.m_drawFaceNormal || m_showHiddenFaces;
}

bool zvaiNavMeshDebugUtils::DebugInfo::needsEdgePass() const
{
    // The same rule holds for drawFaceEdges: each option that draws there by itself belongs in
    // this list. Contraction and the small-edge markers modify or accompany other output and so do
    // not count.
    return m_showEdges || m_showEdgeConnections || m_showVertices || m_labelVertices || m_labelEdges ||
           m_showEdgeData || m_showEdgeNormals || m_showVertexNormals;
}

void zvaiNavMeshDebugUtils::showStreamingCollection(zvDebugDisplayHandler* handler, int tag, const DebugInfo& settings,
                                                    const zvaiStreamingCollection& collection)
{
    // Leaves before any instance is touched when no setting asks for output.
    if (!settings.needsFacePass() && !settings.needsEdgePass() && !settings.needsUserEdgePass())
        return;
    const zvaiDebugDrawTarget target(handler, tag);
    const int numBits = settings.m_instanceEnabled.getSize();
    for (int i = 0; i < collection.m_instances.getSize(); ++i)
    {
        // The bit field restricts just the slots it covers. Slots past its end are drawn, so an
        // empty field shows all instances, and a field of 3 bits says nothing about slot 3.
        if (i < numBits && !settings.m_instanceEnabled.get(i))
            continue;
        const zvaiNavMeshInstance* instance = collection.m_instances[i].m_instancePtr;
        if (!instance)
            continue;
        ZV_TIMER_BEGIN("TtshowStreamingCollection");
        drawInstance(target, settings, collection, *instance);
        ZV_TIMER_END();
    }
}

void zvaiNavMeshDebugUtils::showStreamingCollection(const DebugInfo& settings,
                                                    const zvaiStreamingCollection& collection)
{
    showStreamingCollection(ZV_NULL, 0, settings, collection);
}

void zvaiNavMeshDebugUtils::drawInstance(const zvaiDebugDrawTarget& target, const DebugInfo& settings,
                                         const zvaiStreamingCollection& collection, const zvaiNavMeshInstance& instance)
{
    const int numFaces = instance.getNumFaces();
    zvArray<int> localRegions;
    const zvArrayBase<int>* regions = &localRegions;
    // The caller's map is used only when it has one entry per face of this instance; a map made
    // for another mesh is passed over. Otherwise regions are computed, but only if a setting needs
    // them, and else the local array stays empty, which getFaceColor reads as no region known.
    if (settings.m_regionMap && settings.m_regionMap->getSize() == numFaces)
        regions = settings.m_regionMap;
    else if (settings.m_colorRegions || settings.m_showSingleRegionIndex != -1 ||
             settings.m_highlightSingleRegionIndex != -1)
    {
        localRegions.setSize(numFaces);
        zvaiNavMeshUtils::computeRegionCount(instance, false, localRegions, ZV_NULL);
    }
    const bool haveRegions = regions->getSize() == numFaces;

    // Stays empty without sorting, so it may be indexed only under the same setting that filled
    // it.
    zvArray<zvRadixSort::SortData32, zvContainerDebugAllocator> order;
    if (settings.m_sortTransparentFaces)
        sortFacesByDirection(instance, settings, order);

    // Evaluated once ahead of the loop, since the answers are the same for each face.
    const bool facePass = settings.needsFacePass();
    const bool edgePass = settings.needsEdgePass();
    const bool userEdgePass = settings.needsUserEdgePass();
    for (int k = 0; k < numFaces; ++k)
    {
        // Keys ascend, so reading from the back draws the faces furthest along m_sortDirection
        // first. With 3 faces the order read is 2, 1, 0; the padding entries from numFaces on are
        // not reached.
        const int f = settings.m_sortTransparentFaces ? int(order[numFaces - 1 - k].m_value) : k;
        const bool hidden = isHidden(instance, f);
        // When a single region is asked for but the regions are unknown, nothing is drawn rather
        // than everything.
        if (settings.m_showSingleRegionIndex != -1 &&
            (!haveRegions || (*regions)[f] != settings.m_showSingleRegionIndex))
            continue;
        // Because of this test, the passes below see a hidden face only while hidden faces are
        // being shown.
        if (hidden && !settings.m_showHiddenFaces)
            continue;
        if (facePass || edgePass)
        {
            // Computed once and shared, because the edge pass blends the face colour into its
            // shared edges when lighting is on.
            const zvUint32 color = getFaceColor(instance, settings, *regions, f);
            if (facePass)
                drawFace(target.m_handler, target.m_tag, instance, settings, f, color);
            if (edgePass)
                drawFaceEdges(target.m_handler, target.m_tag, instance, settings, f, color, &collection);
        }
        if (userEdgePass)
            drawUserEdges(target.m_handler, target.m_tag, collection, instance, settings, f);
    }
}

void zvaiNavMeshDebugUtils::showNavMeshInstance(zvDebugDisplayHandler* handler, int tag, const DebugInfo& settings,
                                                const zvaiNavMeshInstance& instance)
{
    // The instance takes its own slot, so that keys naming its section find it and keys naming
    // other sections find nothing.
    zvaiStreamingCollection collection;
    collection.m_isTemporary = true;
    // A packed key names at most 1024 sections; a stored id past them names no slot a key could reach.
    const int id = instance.getRuntimeId();
    // An id of 5 gives five empty slots and puts the instance at index 5, while an id outside the
    // range falls back to slot 0. The instance-enabled bits are indexed by slot, so for a single
    // instance it is the bit at its own id that decides, not bit 0.
    const int slot = id >= 0 && id < (1 << (32 - ZVAI_NUM_BITS_FOR_INDEX)) ? id : 0;
    for (int i = 0; i < slot; ++i)
    {
        collection.m_instances.pushBack(zvaiStreamingCollection::InstanceInfo());
    }
    zvaiStreamingCollection::InstanceInfo info;
    // The slot stores a non-const pointer, hence the cast. The collection is local and goes away
    // after the draw, so the instance has to stay valid for this call only.
    info.m_instancePtr = const_cast<zvaiNavMeshInstance*>(&instance);
    collection.m_instances.pushBack(info);
    showStreamingCollection(handler, tag, settings, collection);
}

void zvaiNavMeshDebugUtils::showNavMeshInstance(const DebugInfo& settings, const zvaiNavMeshInstance& instance)
{
    showNavMeshInstance(ZV_NULL, 0, settings, instance);
}

void zvaiNavMeshDebugUtils::showNavMesh(zvDebugDisplayHandler* handler, int tag, const DebugInfo& settings,
                                        const zvaiNavMesh& mesh)
{
    // The temporary instance lives on the stack and refers to the caller's mesh; drawing is
    // finished before it goes out of scope.
    zvaiNavMeshInstance instance;
    instance.tempInit(const_cast<zvaiNavMesh*>(&mesh));
    showNavMeshInstance(handler, tag, settings, instance);
}

void zvaiNavMeshDebugUtils::showNavMesh(const DebugInfo& settings, const zvaiNavMesh& mesh)
{
    showNavMesh(ZV_NULL, 0, settings, mesh);
}

zvUint32 zvaiNavMeshDebugUtils::varyColor(zvUint32 color, int seed, float amount)
{
    // Seeding with the caller's number makes the shift repeatable: the same cluster gets the same
    // tint on each frame instead of flickering. Red, green and blue move independently by a random
    // component times amount and are clamped; alpha passes through unchanged.
    zvPseudoRandomGenerator rng{zvUint32(seed)};
    const zvVector4f v = rng.nextVector11();
    const float r = clamp01(v.getComponent<0>() * amount + channel(color, 16));
    const float g = clamp01(v.getComponent<1>() * amount + channel(color, 8));
    const float b = clamp01(v.getComponent<2>() * amount + channel(color, 0));
    return zvColor::rgbaFromFloats(r, g, b, channel(color, 24));
}

zvUint32 zvaiNavMeshDebugUtils::calcLitColor(zvUint32 color, const zvVector4f& a, const zvVector4f& b,
                                             const zvVector4f& c, const zvVector4f& lightDirection)
{
    // The winding of a, b, c decides which way the normal points and so which side is lit. A
    // degenerate triangle gives a zero normal and ends up with the side-on brightness below.
    const zvVector4f m = normalized(cross(sub(b, a), sub(c, a)));
    // Maps the angle to the light onto a brightness factor, with 0.5714286 being 1 / 1.75. For
    // unit vectors, a triangle facing the light (dot -1) gets 1.0, one side-on (dot 0) about 0.43,
    // and one turned away with a dot of 0.75 or more gets 0. The scaling keeps the brightest case
    // at the original colour.
    float l = 0.75f - dot3(m, lightDirection);
    l = (l > 0.0f ? l : 0.0f) * 0.5714286f;
    return zvColor::rgbaFromFloats(clamp01(channel(color, 16) * l), clamp01(channel(color, 8) * l),
                                   clamp01(channel(color, 0) * l), channel(color, 24));
}

zvUint32 zvaiNavMeshDebugUtils::getFaceColor(const zvaiNavMeshInstance& instance, const DebugInfo& settings,
                                             const zvArrayBase<int>& regions, int faceIndex)
{
    // The regions array may be empty, so its size is tested before indexing.
    const bool haveRegion = faceIndex < regions.getSize();
    const int region = haveRegion ? regions[faceIndex] : -1;
    // The highlight beats the other colouring rules and returns early, so neither hidden-face
    // dimming nor cluster tinting applies to it.
    if (settings.m_highlightSingleRegionIndex != -1 && haveRegion && region == settings.m_highlightSingleRegionIndex)
    {
        const zvUint32 rgb = zvColor::rgbaToUint32(255, 100, 0, 255) & 0xFFFFFFu;
        const float alpha = settings.m_allowFaceTransparency ? 0.627451f : 1.0f;
        return ((zvUint32(int(alpha * 255.0f)) & 0xFF) << 24) | rgb;
    }

    zvUint32 base = settings.m_faceColor;
    if (settings.m_colorRegions && haveRegion)
        base = s_regionPalette[zvUint32(region) % 12u];
    else if (settings.m_numMaterialColors > 0)
    {
        ZV_ASSERT(0x7B631812, settings.m_materialColors, "settings.m_materialColors");
        // Without the colours the plain face colour stands.
        if (settings.m_materialColors)
        {
            // Meshes without face data count as word 0 and take the first colour. A word beyond
            // the count wraps round: word 9 with 4 colours picks index 1.
            const zvUint32 word =
                instance.getFaceDataStriding() > 0 ? zvUint32(*instance.getFaceDataPtr(faceIndex)) : 0u;
            base = settings.m_materialColors[word % zvUint32(settings.m_numMaterialColors)];
        }
    }

    // Without transparency the face is opaque, whatever alpha its base colour carries. With it, an
    // opaque base ends up at 63 of 255, or at 204 when lighting is on, and a hidden face gets a
    // quarter of that.
    float alpha = 1.0f;
    if (settings.m_allowFaceTransparency)
    {
        alpha = channel(base, 24) * (settings.m_lightFaces ? 0.8f : 0.25f);
        if (isHidden(instance, faceIndex))
            alpha *= 0.25f;
    }
    zvUint32 rgb = base & 0xFFFFFFu;
    // A negative cluster index means the face belongs to no cluster and keeps its plain colour.
    // The tint replaces just the colour bits, so the alpha worked out above still holds.
    const int cluster = instance.getFace(faceIndex).m_clusterIndex;
    if (settings.m_showClusters && cluster >= 0)
        rgb = varyColor(base, cluster, 0.3f) & 0xFFFFFFu;
    return ((zvUint32(int(alpha * 255.0f)) & 0xFF) << 24) | rgb;
}

void zvaiNavMeshDebugUtils::formatUserData(int numWords, zvStringBuf& text, const zvUint32* words)
{
    // Callers check the data stride first, so a zero count means a wrong call. If the assertion
    // does not stop execution, appendWords adds nothing.
    ZV_ASSERT(0x1CEE33D5, numWords != 0, "N != 0");
    zvaiDebugDrawMath::appendWords(numWords, text, words);
}

void zvaiNavMeshDebugUtils::drawFace(zvDebugDisplayHandler* handler, int tag, const zvaiNavMeshInstance& instance,
                                     const DebugInfo& settings, int faceIndex, zvUint32 faceColor)
{
    const zvaiDebugDrawTarget target(handler, tag);
    const Face& face = instance.getFace(faceIndex);
    const bool hidden = isHidden(instance, faceIndex);
    const zvVector4f offset = faceDisplayOffset(settings, hidden);
    // This helper includes the display offset in its centroid, so normals, labels and marker lines
    // move along with the drawn face.
    FaceGeometry geo(instance, faceIndex, offset);

    // The annotations come before the test for fillable faces further down, so they appear even
    // when the triangles are not drawn.
    if (settings.m_showNormals)
        target.arrow(geo.centroid(), geo.normal(), settings.m_normalsColor);

    if (labelsAllowed(instance, settings, faceIndex))
    {
        zvStringBuf label;
        // The label is the face index with the edge count in brackets: "12(4) " for a quad, or
        // "12(4)-H " when it is hidden.
        if (settings.m_labelFaces)
            label.printf(hidden ? "%d(%d)-H " : "%d(%d) ", faceIndex, int(face.m_numEdges));
        if (settings.m_showFaceData && instance.getFaceDataStriding() > 0)
            formatUserData(instance.getFaceDataStriding(), label,
                           reinterpret_cast<const zvUint32*>(instance.getFaceDataPtr(faceIndex)));
        // With labels off and all data words zero the text stays empty and no centroid is computed
        // for it.
        if (label.getLength() > 0)
            target.text3d(label.cString(), geo.centroid(), settings.m_faceLabelColor);
    }

    float nonplanarity = 0.0f;
    // Remembers that the spread has been measured, so the highlight in the triangle loop reuses it
    // or measures it once instead of once per triangle.
    bool haveNonplanarity = false;
    if (settings.m_nonplanarFacesSettings.m_drawNonplanarity)
    {
        nonplanarity = faceNonplanarity(instance, face, geo.normal());
        haveNonplanarity = true;
        target.line(
            geo.centroid(),
            add(geo.centroid(), mul(geo.normal(), nonplanarity * settings.m_nonplanarFacesSettings.m_scaleMultiplier)),
            0xFF0000FF);
    }
    // The comparison is strict: a face whose cosine equals the threshold is not flagged. This
    // option draws the face's own unit normal, whereas the highlight below draws the scaled up
    // direction.
    const FaceNormalSettings& fn = settings.m_faceNormalSettings;
    if (fn.m_drawFaceNormal && fn.m_cosAngleThreshold > dot3(fn.m_up, geo.normal()))
        target.line(geo.centroid(), add(geo.centroid(), geo.normal()), 0xFF0000FF);

    // A hidden face is filled when hidden faces are shown, even with ordinary filling switched
    // off. Fewer than three edges cannot form a triangle.
    if (!(settings.m_showFaces || (settings.m_showHiddenFaces && hidden)) || face.m_numEdges < 3)
        return;
    const zvVector4f fanOffset = add(settings.m_faceOffset, offset);
    zvVector4f v0;
    instance.getVertexPositionWorld(instance.getEdge(face.m_startEdgeIndex).m_a, v0);
    v0 = add(v0, fanOffset);
    // Fans out from the start of the first edge, skipping the first and last edges because both
    // touch v0. A quad takes k = 1 and 2 and gives (v0, v1, v2) and (v0, v2, v3). This relies on
    // the face's edges being stored in loop order.
    for (int k = 1; k <= face.m_numEdges - 2; ++k)
    {
        const Edge& fanEdge = instance.getEdge(face.m_startEdgeIndex + k);
        zvVector4f va, vb;
        instance.getVertexPositionWorld(fanEdge.m_a, va);
        instance.getVertexPositionWorld(fanEdge.m_b, vb);
        va = add(va, fanOffset);
        vb = add(vb, fanOffset);
        // At k = 1 the line from v0 to va is the face's first edge, so only later steps lie on
        // inner diagonals: one for a quad, none for a triangle.
        if (settings.m_showFanEdges && k != 1)
            target.line(v0, va, zvUint32(settings.m_fanEdgeColor));
        zvUint32 color = faceColor;
        // The colour rules are exclusive and in order of priority: nonplanarity, then face
        // normals, then lighting, then the plain face colour. Both highlights use opaque colours
        // and override the face's transparency.
        if (settings.m_nonplanarFacesSettings.m_highlightNonplanarFaces)
        {
            if (!haveNonplanarity)
            {
                nonplanarity = faceNonplanarity(instance, face, geo.normal());
                haveNonplanarity = true;
            }
            // Runs from white for a flat face to full blue once the spread reaches the multiplier.
            // A spread of 0.5 with a multiplier of 1 gives half red, half green and full blue.
            const float t = clamp01(nonplanarity / settings.m_nonplanarFacesSettings.m_scaleMultiplier);
            color = zvColor::rgbaFromFloats(1.0f - t, 1.0f - t, 1.0f, 1.0f);
        }
        else if (fn.m_highlightFaceNormals)
        {
            if (fn.m_cosAngleThreshold > dot3(geo.normal(), fn.m_up))
            {
                color = 0xFF0000FF;
                target.line(geo.centroid(), add(geo.centroid(), mul(fn.m_up, fn.m_scaleMultiplier)), 0xFF0000FF);
            }
            else
                color = 0xFFFFFFFF;
        }
        else if (settings.m_lightFaces)
            color = calcLitColor(faceColor, v0, va, vb, settings.m_lightDirection);
        target.triangle(v0, va, vb, color);
    }
}

void zvaiNavMeshDebugUtils::drawFaceEdges(zvDebugDisplayHandler* handler, int tag, const zvaiNavMeshInstance& instance,
                                          const DebugInfo& settings, int faceIndex, zvUint32 faceColor,
                                          const zvaiStreamingCollection* collection)
{
    const zvaiDebugDrawTarget target(handler, tag);
    const Face& face = instance.getFace(faceIndex);
    const bool hidden = isHidden(instance, faceIndex);
    const zvVector4f offset = faceDisplayOffset(settings, hidden);
    // No offset here, unlike in drawFace: vertices are contracted towards the raw centroid and
    // shifted afterwards, so an offset in the centroid would partly be counted twice.
    FaceGeometry geo(instance, faceIndex, zvVector4f(0.0f, 0.0f, 0.0f, 0.0f));
    // The prune test needs the face's bounding box, so it is made once per face and only when some
    // label is wanted.
    const bool labels = (settings.m_labelVertices || settings.m_labelEdges || settings.m_showEdgeData) &&
                        labelsAllowed(instance, settings, faceIndex);
    const SmallEdgeSettings& small = settings.m_smallEdgeSettings;

    for (int i = 0; i < face.m_numEdges; ++i)
    {
        const int e = face.m_startEdgeIndex + i;
        const Edge& edge = instance.getEdge(e);
        zvVector4f a0, b0;
        instance.getVertexPositionWorld(edge.m_a, a0);
        instance.getVertexPositionWorld(edge.m_b, b0);
        zvVector4f a = a0, b = b0;
        if (settings.m_contractEdges)
        {
            // The radius is a fraction of the way to the centroid, not a distance: 0.1 moves a
            // vertex a tenth of the way, and 1 would collapse the face to a point. Shrinking the
            // faces pulls coincident edges of neighbours apart.
            a = lerp(a, geo.centroid(), settings.m_edgeContractionRadius);
            b = lerp(b, geo.centroid(), settings.m_edgeContractionRadius);
        }
        const zvVector4f ap = add(a, offset);
        const zvVector4f bp = add(b, offset);

        zvUint32 color = settings.m_sharedEdgeColor;
        // The opposite must be tested first, so that an edge without one is coloured as a boundary
        // whatever its external flag says.
        if (!edge.hasOpposite())
            color = settings.m_boundaryEdgeColor;
        else if (edge.isExternal())
            color = settings.m_externalEdgeColor;
        if (edge.m_flags & zvaiNavMesh::EDGE_RETRIANGULATED)
        {
            const zvUint32 f = settings.m_faceColor;
            // Averages the two colours channel by channel without unpacking them: the shared bits
            // plus half of the differing bits, masked so that nothing spills into the next
            // channel. Shared-edge blue 0xFF0000FF and face orange 0xFFFFA500 give 0xFF7F527F.
            color = ((((color ^ f) >> 1) & 0x7F7F7Fu) + (color & f)) | 0xFF000000u;
        }
        // Outer edges lie on the border of this instance: either nothing is beyond them or another
        // section is. For the rest, the opposite indices can be used directly on this instance.
        const bool outer = !edge.hasOpposite() || edge.isExternal();
        if (settings.m_lightFaces && !outer)
            color = zvColor::rgbaFromFloats((channel(color, 16) + channel(faceColor, 16)) * 0.5f,
                                            (channel(color, 8) + channel(faceColor, 8)) * 0.5f,
                                            (channel(color, 0) + channel(faceColor, 0)) * 0.5f, channel(color, 24));
        if (!outer)
            ZV_ASSERT(0x601D7C6C, edge.hasOpposite(), "edge.hasOpposite()");

        // Slightly off the middle so that the two directions of a shared edge stay apart: on an
        // edge from 0 to 10, this face anchors at 4.7 and the neighbour, running the other way, at
        // 5.3. Connections, labels, edge normals and small-edge markers all start here.
        const zvVector4f p = lerp(ap, bp, 0.47f);
        if (settings.m_showEdges)
        {
            bool drawnByOther = false;
            // A shared edge is left to the face with the lower index, to avoid drawing the same
            // line twice. The vertex comparison, in either direction, confirms that the opposite
            // really has the same end points; if it does not, both sides draw their own line.
            if (!outer && faceIndex >= edge.getOppositeFaceIndex())
            {
                const Edge& opp = instance.getEdge(edge.getOppositeEdgeIndex());
                drawnByOther =
                    (opp.m_a == edge.m_a && opp.m_b == edge.m_b) || (opp.m_a == edge.m_b && opp.m_b == edge.m_a);
            }
            if (!drawnByOther)
            {
                target.line(ap, bp, color);
                // Degenerate edges are judged on the untouched vertex positions, by index or by
                // exact equality, so contraction cannot make an edge degenerate.
                const bool degenerate = small.m_markDegenerateEdges &&
                                        (edge.m_a == edge.m_b || (a0.getComponent<0>() == b0.getComponent<0>() &&
                                                                  a0.getComponent<1>() == b0.getComponent<1>() &&
                                                                  a0.getComponent<2>() == b0.getComponent<2>()));
                const float tol = small.m_smallEdgeTolerance;
                // Compares squares to spare a square root and includes equality. It uses the
                // points as drawn, so contraction shortens the edge being judged; with the default
                // tolerance, edges up to 0.02 long are marked.
                const bool isSmall = small.m_markSmallEdges && ap.distanceToSquared(bp).getReal() <= tol * tol;
                if (degenerate || isSmall)
                    target.line(p, add(p, small.m_markerOffset),
                                outer ? small.m_smallBoundaryEdgeColor : small.m_smallSharedEdgeColor);
            }
        }

        if (settings.m_showEdgeConnections && edge.hasOpposite())
        {
            // An external opposite's index belongs to its own section's instance, found through
            // the collection; without that section loaded there is nothing to point at.
            const zvaiNavMeshInstance* oppInstance = &instance;
            if (edge.isExternal())
            {
                // The upper ten bits of the packed key hold the section, which indexes the
                // collection's slots.
                const int oppSection = int(edge.m_oppositeEdge >> 22);
                oppInstance = collection && oppSection < collection->m_instances.getSize()
                                  ? collection->m_instances[oppSection].m_instancePtr
                                  : ZV_NULL;
            }
            // The index comes from this mesh but is used on the other instance, so it is checked
            // against that instance's edge count before use.
            if (oppInstance && edge.getOppositeEdgeIndex() < oppInstance->getNumEdges())
            {
                zvVector4f oa, ob;
                oppInstance->getEdgePointsWorld(edge.getOppositeEdgeIndex(), oa, ob);
                // The end points are swapped because the opposite runs the other way; 47 percent
                // from its end is the spot that matches p. The target is not contracted, so with
                // contraction on, the line visibly bridges the gap.
                const zvVector4f to = add(lerp(ob, oa, 0.47f), offset);
                target.line(p, to, settings.m_edgeNormalColor);
            }
        }

        // Drawing the start point alone covers all corners, as the other end of the edge is the
        // next edge's start.
        if (settings.m_showVertices)
            target.star(ap, settings.m_vertexDisplaySize, settings.m_vertexLabelColor);

        zvVector4f en(0.0f, 0.0f, 0.0f, 0.0f);
        // The face normal is computed only if something uses en. When needPlane is false, en stays
        // zero and must not be read as a direction.
        const bool needPlane =
            (labels && (settings.m_labelEdges || settings.m_showEdgeData)) || settings.m_showEdgeNormals;
        if (needPlane)
            en = normalized(cross(sub(b0, a0), geo.normal()));

        if (labels)
        {
            if (settings.m_labelVertices)
            {
                zvStringBuf text;
                text.printf("%d", int(edge.m_a));
                target.text3d(text.cString(), ap, settings.m_vertexLabelColor);
            }
            zvStringBuf label;
            if (settings.m_labelEdges)
                label.printf("%d ", e);
            if (settings.m_showEdgeData && instance.getEdgeDataStriding() > 0)
                formatUserData(instance.getEdgeDataStriding(), label,
                               reinterpret_cast<const zvUint32*>(instance.getEdgeDataPtr(e)));
            if (label.getLength() > 0)
            {
                // The minus sign moves the label into the face by one percent of the edge length,
                // which keeps the labels of the two faces sharing an edge on their own sides. The
                // short line below ties the text to its edge.
                const zvVector4f pos = add(p, mul(en, -0.01f * length3(sub(ap, bp))));
                target.text3d(label.cString(), pos, settings.m_edgeLabelColor);
                target.line(p, pos, settings.m_edgeLabelColor);
            }
        }

        if (settings.m_showEdgeNormals)
            target.arrow(p, en, settings.m_edgeNormalColor);

        if (settings.m_showVertexNormals)
        {
            // The edge that ends at this edge's start vertex; for the first edge that is the last
            // one of the face, so in a quad starting at 20 edge 20 is paired with 23.
            const int prev = face.m_startEdgeIndex + (i == 0 ? face.m_numEdges - 1 : i - 1);
            zvVector4f pa, pb;
            instance.getEdgePointsWorld(prev, pa, pb);
            const zvVector4f n0 = normalized(cross(sub(b0, a0), geo.normal()));
            const zvVector4f n1 = normalized(cross(sub(pb, pa), geo.normal()));
            // Adding the two unit edge normals gives the direction that bisects the corner. If
            // they cancel out, normalized returns zero and the arrow has no length.
            target.arrow(ap, normalized(add(n0, n1)), settings.m_vertexNormalColor);
        }
    }
}

void zvaiNavMeshDebugUtils::drawUserEdges(zvDebugDisplayHandler* handler, int tag,
                                          const zvaiStreamingCollection& collection,
                                          const zvaiNavMeshInstance& instance, const DebugInfo& settings, int faceIndex)
{
    const Face& face = instance.getFace(faceIndex);
    // Leaves before the timer starts, so the begin and end calls below stay paired. A return added
    // between them would break that.
    if (face.m_numUserEdges == 0)
        return;
    ZV_TIMER_BEGIN("TtuserEdges");
    const int runtimeId = instance.getRuntimeId();
    ZV_ASSERT(0x2BA3C0D1, runtimeId >= 0 && runtimeId < int(ZVAI_MAX_NUM_SECTIONS),
              "sectionId >= 0 && sectionId < (int) ZVAI_MAX_NUM_SECTIONS");
    // Builds the packed keys drawUserEdge expects, with the section above bit 22: section 3 and
    // edge 5 give 0x00C00005. drawUserEdge finds the instance again by this section, so the
    // instance must sit in the collection at its own runtime id.
    const zvaiPackedKey section = zvaiPackedKey(runtimeId) << 22;
    for (int u = face.m_startUserEdgeIndex; u < face.endUserEdgeIndex(); ++u)
        drawUserEdge(collection, settings, section | zvaiPackedKey(faceIndex), section | zvaiPackedKey(u), handler,
                     tag);
    ZV_TIMER_END();
}

void zvaiNavMeshDebugUtils::drawUserEdge(const zvaiStreamingCollection& collection, const DebugInfo& settings,
                                         zvaiPackedKey faceKey, zvaiPackedKey edgeKey, zvDebugDisplayHandler* handler,
                                         int tag)
{
    // Repeated here because the pass may be entered without user edges being shown, and because
    // this method can be called on its own.
    if (!settings.m_showUserEdges)
        return;
    const int section = int(faceKey >> 22);
    // The keys may name a slot that does not exist or holds no instance; such an edge is skipped.
    if (section >= collection.m_instances.getSize() || !collection.m_instances[section].m_instancePtr)
        return;
    const zvaiNavMeshInstance& instance = *collection.m_instances[section].m_instancePtr;
    const int e = int(edgeKey & 0x3FFFFF);
    const Edge& edge = instance.getEdge(e);
    const zvUint32 d = instance.getEdgeDataStriding() > 0 ? zvUint32(*instance.getEdgeDataPtr(e)) : 0u;
    if (!edge.hasOpposite())
        return;
    const zvaiDebugDrawTarget target(handler, tag);

    zvVector4f a, b;
    instance.getEdgePointsWorld(e, a, b);
    a = add(a, settings.m_displayOffset);
    b = add(b, settings.m_displayOffset);
    zvStringBuf label;
    if (settings.m_labelEdges)
        label.printf("%d ", e);
    target.text3d(label.cString(), mul(add(a, b), 0.5f), settings.m_edgeLabelColor);

    // An internal opposite is in the same section, whose number must still be filled in so that
    // the two keys below can be compared.
    const int oppSection = edge.isExternal() ? int(edge.m_oppositeEdge >> 22) : instance.getRuntimeId();
    const zvaiNavMeshInstance* oppInstance = oppSection >= 0 && oppSection < collection.m_instances.getSize()
                                                 ? collection.m_instances[oppSection].m_instancePtr
                                                 : ZV_NULL;
    // An opposite that its instance does not hold is drawn as an unconnected edge.
    if (oppInstance && (edge.getOppositeEdgeIndex() >= oppInstance->getNumEdges() ||
                        edge.getOppositeFaceIndex() >= oppInstance->getNumFaces()))
    {
        oppInstance = ZV_NULL;
    }
    // Both sides of a link pass through this method, so the one with the lower key draws both
    // edges and the connection, and the other draws nothing. For keys 0x00000005 and 0x00C00002
    // the edge in section 0 does the work. If the opposite cannot be resolved, the edge draws
    // itself alone, as no other side will do it.
    const zvaiPackedKey oppKey = (zvaiPackedKey(oppSection) << 22) | zvaiPackedKey(edge.getOppositeEdgeIndex());
    const zvUint32 color =
        settings.m_colorUserEdgesByData ? zvColor::getPaletteColor(int(d), 127) : settings.m_userEdgeColor;
    if (!oppInstance || edgeKey < oppKey)
        target.line(a, b, color);
    if (!oppInstance || !(edgeKey < oppKey))
        return;

    const Edge& opp = oppInstance->getEdge(edge.getOppositeEdgeIndex());
    zvVector4f c, dd;
    oppInstance->getVertexPositionWorld(opp.m_a, c);
    oppInstance->getVertexPositionWorld(opp.m_b, dd);
    c = add(c, settings.m_displayOffset);
    dd = add(dd, settings.m_displayOffset);
    target.line(c, dd, color);
    // A side is open when it has an opposite and is not blocked. The two sides are judged
    // separately, so a one-way link gets a single arrowhead.
    const bool thisOpen = edge.hasOpposite() && !edge.isBlocked();
    const bool otherOpen = opp.hasOpposite() && !opp.isBlocked();
    zvVector4f nThis, nOther;
    zvaiNavMeshUtils::calcFaceNormalWorld(instance, int(faceKey & 0x3FFFFF), nThis);
    // The face that owns the opposite edge; the opposite edge's own m_oppositeFace names this
    // side's face, whose index need not exist in the other instance.
    zvaiNavMeshUtils::calcFaceNormalWorld(*oppInstance, edge.getOppositeFaceIndex(), nOther);
    // With both sides blocked the two edges are still drawn, but nothing joins them.
    if (thisOpen || otherOpen)
        drawUserEdgeConnection(target, a, b, c, dd, nThis, nOther, thisOpen, otherOpen, color);
}

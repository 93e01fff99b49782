/*
 * Draws navigation volumes as coloured boxes with labels and links, and can also turn their cells
 * into a surface mesh and draw that. The calls for one volume or one instance wrap it in a
 * temporary collection, so that a single loop over sections does the filtering, slicing and
 * colouring. For the surface, the parts of a cell face shared with enabled neighbours are cut away
 * and the rest is stored as pairs of triangles, a pairing the display step depends on. Drawing
 * goes to the global debug display and is skipped without one, while geometry can still be built.
 */
#include <Ai/Visualize/Debug/zvaiNavVolumeDebugUtils.h>

#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingCollection.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>
#include <Ai/Pathfinding/NavVolume/zvaiNavVolume.h>
#include <Ai/Pathfinding/NavVolume/zvaiNavVolumeInstance.h>
#include <Ai/Visualize/Debug/zvaiDebugDrawTarget.h>
#include <Common/Base/Algorithm/PseudoRandom/zvPseudoRandomGenerator.h>
#include <Common/Base/Algorithm/Sort/zvRadixSort.h>
#include <Common/Base/Container/String/zvStringBuf.h>
#include <Common/Base/Types/Color/zvColor.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>
#include <Common/GeometryUtilities/Misc/zvGeometryUtils.h>

using namespace zvaiDebugDrawMath;

namespace
{
    typedef zvaiNavVolumeDebugUtils::Rectangle Rect;
    typedef zvaiNavVolumeDebugUtils::DebugInfo Settings;

    zvDebugDisplay* display()
    {
        return zvDebugDisplay::getInstancePtr();
    }
    int tag()
    {
        return zvDebugDisplay::s_debugDisplayProcessTag;
    }

    zvVector4f centre(const zvAabb& box)
    {
        return mul(add(box.m_min, box.m_max), 0.5f);
    }

    void drawSolidAabb(const zvAabb& box, zvUint32 color)
    {
        zvDebugDisplay* d = display();
        // Below 0x01000000 the alpha byte is zero and the box would be invisible.
        if (!d || color < 0x01000000u)
            return;
        const zvVector4f& lo = box.m_min;
        const zvVector4f& hi = box.m_max;
        const float x0 = lo.getComponent<0>(), y0 = lo.getComponent<1>(), z0 = lo.getComponent<2>();
        const float x1 = hi.getComponent<0>(), y1 = hi.getComponent<1>(), z1 = hi.getComponent<2>();
        const zvVector4f c[8] = {zvVector4f(x0, y0, z0), zvVector4f(x0, y0, z1), zvVector4f(x1, y0, z1),
                                 zvVector4f(x1, y0, z0), zvVector4f(x0, y1, z0), zvVector4f(x0, y1, z1),
                                 zvVector4f(x1, y1, z1), zvVector4f(x1, y1, z0)};
        // Two triangles for each of the six sides, wound so that the right-hand normal points out
        // of the box. Reordering a triple flips the facing of that triangle.
        static const int tris[12][3] = {{0, 3, 1}, {1, 3, 2}, {2, 6, 5}, {5, 1, 2}, {5, 6, 4}, {4, 6, 7},
                                        {7, 3, 0}, {0, 4, 7}, {0, 1, 4}, {4, 1, 5}, {2, 3, 6}, {6, 3, 7}};
        for (const auto& t : tris)
            d->displayLitTriangle(c[t[0]], c[t[1]], c[t[2]], color);
    }

    // Takes quantised corners and scales them here. Working from the centre and half size lets a
    // shrunken cell stay in place. On one axis, 2 to 6 with a scale of 0.5 and offsets adding up
    // to 10 gives 11 to 13, or 11.3 to 12.7 when shrunk.
    void drawCellBox(const Settings& settings, const zvVector4f& qmin, const zvVector4f& qmax, const zvVector4f& offset,
                     const zvVector4f& scale, zvUint32 color)
    {
        zvVector4f mid = mul(add(qmin, qmax), 0.5f);
        mid.mul(scale);
        mid = add(add(mid, offset), settings.m_displayOffset);
        zvVector4f half = sub(qmax, qmin);
        half.mul(scale);
        half = mul(half, settings.m_shrinkCells ? 0.35f : 0.5f);
        const zvAabb box(sub(mid, half), add(mid, half));
        if (settings.m_showCells)
            drawSolidAabb(box, color);
        if (settings.m_showCellBorders)
            if (zvDebugDisplay* d = display())
                d->displayAabb(box, settings.m_cellBorderColor, 0, tag());
    }

    zvVector4f quantized(const zvUint16* q)
    {
        return zvVector4f(float(q[0]), float(q[1]), float(q[2]), 0.0f);
    }

    // q is taken by value because getPointFromQuantized converts its argument in place.
    zvVector4f pointFromQuantized(const zvaiNavVolume& volume, zvVector4f q)
    {
        volume.getPointFromQuantized(q);
        return q;
    }

    // alpha replaces the one held in c and acts as opacity: 0 is invisible, 1 is solid, and values
    // outside that range are clamped.
    zvUint32 withTransparency(zvUint32 c, float alpha)
    {
        return zvColor::rgbaFromFloats(channel(c, 16), channel(c, 8), channel(c, 0), clamp01(alpha));
    }

    // Faces are numbered as twice the axis, plus one for the high side, so 3 is the high y face.
    // The rectangle keeps the other two axes in rising order: for face 3, u is x and v is z.
    Rect faceRectangle(const zvAabb& box, int f)
    {
        const zvVector4f& lo = box.m_min;
        const zvVector4f& hi = box.m_max;
        switch (f)
        {
        case 0:
        case 1:
            return {lo.getComponent<1>(), lo.getComponent<2>(), hi.getComponent<1>(), hi.getComponent<2>()};
        case 2:
        case 3:
            return {lo.getComponent<0>(), lo.getComponent<2>(), hi.getComponent<0>(), hi.getComponent<2>()};
        case 4:
        case 5:
            return {lo.getComponent<0>(), lo.getComponent<1>(), hi.getComponent<0>(), hi.getComponent<1>()};
        default:
            ZV_ASSERT(0x7D4FFC6C, false, "0");
            return {0, 0, 0, 0};
        }
    }

    float facePlane(const zvAabb& box, int f)
    {
        const zvVector4f& v = (f & 1) ? box.m_max : box.m_min;
        return v.getComponent(f >> 1);
    }

    // Adds each rectangle as four new vertices and two triangles in the plane of face f. Quads
    // that touch do not share vertices at this stage. A null geometry makes the call do nothing.
    void appendFaceQuads(const zvArrayBase<Rect>& rects, const zvAabb& box, int f, zvGeometry* geometry)
    {
        if (f < 0 || f > 5)
        {
            ZV_ASSERT(0x12315913, false, "0");
            return;
        }
        if (!geometry)
            return;
        const float P = facePlane(box, f);
        for (int i = 0; i < rects.getSize(); ++i)
        {
            const Rect& r = rects[i];
            // Leaves out slivers thinner than 0.000001 in either direction. As a negated test, it
            // also drops sizes that are not numbers.
            if (!(zvMath::fabs(r.m_u0 - r.m_u1) > 0.000001f && zvMath::fabs(r.m_v0 - r.m_v1) > 0.000001f))
                continue;
            // Corners in the order that winds each face's normal into its box.
            float uv[4][2];
            // On faces 1, 2 and 5, u cross v points out of the box, and on the others into it. The
            // two groups need opposite corner orders to end up facing the same way.
            const bool alongUFirst = f == 1 || f == 2 || f == 5;
            if (alongUFirst)
            {
                const float t[4][2] = {{r.m_u0, r.m_v0}, {r.m_u1, r.m_v0}, {r.m_u1, r.m_v1}, {r.m_u0, r.m_v1}};
                __builtin_memcpy(uv, t, sizeof(uv));
            }
            else
            {
                const float t[4][2] = {{r.m_u0, r.m_v0}, {r.m_u0, r.m_v1}, {r.m_u1, r.m_v1}, {r.m_u1, r.m_v0}};
                __builtin_memcpy(uv, t, sizeof(uv));
            }
            const int n = geometry->m_vertices.getSize();
            for (int k = 0; k < 4; ++k)
            {
                const float u = uv[k][0], v = uv[k][1];
                if (f < 2)
                    geometry->m_vertices.pushBack(zvVector4f(P, u, v));
                else if (f < 4)
                    geometry->m_vertices.pushBack(zvVector4f(u, P, v));
                else
                    geometry->m_vertices.pushBack(zvVector4f(u, v, P));
            }
            // The triples run backwards through the corners, which turns the quad to face into the
            // box. Both triangles hold the diagonal from n to n + 2, in opposite order;
            // displayGeometry asserts this and uses it to recover the quad.
            zvGeometry::Triangle t;
            t.set(n + 2, n + 1, n, -1);
            geometry->m_triangles.pushBack(t);
            t.set(n, n + 3, n + 2, -1);
            geometry->m_triangles.pushBack(t);
        }
    }

    // Appends what is left of p once r is cut out, as up to four pieces that do not overlap:
    // full-width strips below and above r in v, then the parts left and right of it in the band
    // between. Cutting u 1 to 2, v 1 to 3 out of a 4 by 4 square at the origin leaves areas of 4,
    // 4, 2 and 4. If r covers p, nothing is appended.
    void subtractRectangle(Rect p, Rect r, zvArray<Rect>& out)
    {
        auto normalise = [](Rect& x)
        {
            if (x.m_u0 > x.m_u1)
                std::swap(x.m_u0, x.m_u1);
            if (x.m_v0 > x.m_v1)
                std::swap(x.m_v0, x.m_v1);
        };
        normalise(p);
        normalise(r);
        // Rectangles that only touch count as apart, so p stays whole.
        if (r.m_v1 <= p.m_v0 || r.m_v0 >= p.m_v1)
        {
            out.pushBack(p);
            return;
        }
        if (p.m_v0 < r.m_v0)
            out.pushBack({p.m_u0, p.m_v0, p.m_u1, r.m_v0});
        if (p.m_v1 > r.m_v1)
            out.pushBack({p.m_u0, r.m_v1, p.m_u1, p.m_v1});
        const float bandV0 = p.m_v0 > r.m_v0 ? p.m_v0 : r.m_v0;
        const float bandV1 = p.m_v1 < r.m_v1 ? p.m_v1 : r.m_v1;
        if (r.m_u1 <= p.m_u0 || r.m_u0 >= p.m_u1)
        {
            out.pushBack({p.m_u0, bandV0, p.m_u1, bandV1});
            return;
        }
        if (p.m_u0 < r.m_u0)
            out.pushBack({p.m_u0, bandV0, r.m_u0, bandV1});
        if (p.m_u1 > r.m_u1)
            out.pushBack({r.m_u1, bandV0, p.m_u1, bandV1});
    }

    bool cellEnabled(const zvaiNavVolumeDebugUtils::GeomteryBuildSettings& settings, const zvaiNavVolume& volume, int c)
    {
        return !settings.m_filter || settings.m_filter->isCellEnabled(volume, c);
    }

    /// The face of the box about a that it shares with the touching box b.
    int sharedFace(const zvAabb& a, const zvAabb& b)
    {
        zvVector4f lo, hi, mn, mx, he;
        lo.setMax(a.m_min, b.m_min);
        hi.setMin(a.m_max, b.m_max);
        // On the axis where the boxes touch, their intersection has no extent. Sorting the ends
        // makes a tiny gap and a tiny overlap both come out as a small positive size.
        mx.setMax(lo, hi);
        mn.setMin(lo, hi);
        he = mul(sub(mx, mn), 0.5f);
        const zvVector4f ca = centre(a), cb = centre(b);
        // The first flat axis wins, x before y, and z is what remains. The centres then tell the
        // side: with a from x 0 to 2 and b from 2 to 5, the result is 1, the high x face of a.
        for (int axis = 0; axis < 2; ++axis)
            if (zvMath::fabs(he.getComponent(axis)) < 0.00001f)
                return 2 * axis + (ca.getComponent(axis) > cb.getComponent(axis) ? 0 : 1);
        ZV_ASSERT(0x3B530B26, zvMath::fabs(he.getComponent<2>()) < 0.00001f, "zvMath::fabs(he(2)) < 0.00001f");
        return 4 + (ca.getComponent<2>() > cb.getComponent<2>() ? 0 : 1);
    }
} // namespace

// A region or slice index of -1 means no restriction. Random colours start switched on, so
// m_cellColor shows only after m_colorCellsRandomly is turned off.
zvaiNavVolumeDebugUtils::DebugInfo::DebugInfo()
    : m_transparency(0.7f), m_shrinkCells(false), m_displayOffset(0.0f, 0.0f, 0.0f, 0.0f), m_showCells(true),
      m_showCellBorders(false), m_showAabb(false), m_labelEdges(false), m_labelCells(false),
      m_showEdgeConnections(false), m_colorCellsRandomly(true), m_colorRegions(false), m_regionMap(ZV_NULL),
      m_numMaterialColors(0), m_materialColors(ZV_NULL), m_showCellData(false), m_cellColor(0xFFFFA500),
      m_cellBorderColor(0xFFFFFFFF), m_internalEdgeColor(0xFF0000FF), m_externalEdgeColor(0xFF00FFFF),
      m_showSingleRegionIndex(-1), m_showSingleSliceIndex(-1), m_sliceAxis(2)
{
}

zvaiNavVolumeDebugUtils::GeomteryDisplaySettings::GeomteryDisplaySettings()
    : m_color(0x7F4169E1), m_drawLines(true), m_lineColor(0xFFFFFFFF), m_colorVariance(0.0f), m_sortGeometry(false),
      m_sortDirection(0.0f, 0.0f, 1.0f, 0.0f), m_displayOffset(0.0f, 0.0f, 0.0f, 0.0f)
{
}

void zvaiNavVolumeDebugUtils::GeomteryDisplaySettings::setSorted(zvUint32 color, const zvVector4f& sortDirection,
                                                                 zvUint32 lineColor)
{
    m_color = color;
    m_sortDirection = sortDirection;
    m_lineColor = lineColor;
    m_sortGeometry = true;
}

void zvaiNavVolumeDebugUtils::GeomteryDisplaySettings::setColorAndVariance(zvUint32 color, zvReal colorVariance)
{
    m_color = color;
    // Outlines get a quarter of the fill's brightness at the same alpha. The mask removes bits
    // shifted in from the neighbouring channel: 0xFF804020 gives 0xFF201008.
    m_lineColor = ((color >> 2) & 0x3F3F3Fu) | (color & 0xFF000000u);
    m_colorVariance = colorVariance;
}

bool zvaiNavVolumeDebugUtils::MaterialFilter::isCellEnabled(const zvaiNavVolume& volume, int cellIndex) const
{
    return volume.getCell(cellIndex).m_data == m_material;
}

// The set holds bare cell indices and the volume is not consulted, so one set is meaningful for
// one volume only.
bool zvaiNavVolumeDebugUtils::SetFilter::isCellEnabled(const zvaiNavVolume&, int cellIndex) const
{
    return m_allowedCells.contains(zvUint32(cellIndex));
}

// A section's slot in the collection must equal its runtime id, because edges name the
// neighbouring section by number and that number is used as an index here.
void zvaiNavVolumeDebugUtils::showNavVolumes(const DebugInfo& settings, const zvaiStreamingCollection& collection)
{
    zvDebugDisplay* d = display();
    const int numBits = settings.m_instanceEnabled.getSize();
    const int numSections = collection.m_instances.getSize();
    for (int i = 0; i < numSections; ++i)
    {
        // Sections past the end of the bit field count as enabled, so an empty field switches none
        // off.
        if (i < numBits && !settings.m_instanceEnabled.get(i))
            continue;
        const zvaiNavVolumeInstance* instance = collection.m_instances[i].m_volumeInstancePtr;
        if (!instance || !instance->getOriginalVolume())
            continue;
        const zvaiNavVolume& volume = *instance->getOriginalVolume();
        const zvVector4f& translation = instance->m_translation;
        const int numCells = instance->getNumCells();

        if (settings.m_showAabb && d)
        {
            const zvAabb box(add(volume.m_aabb.m_min, translation), add(volume.m_aabb.m_max, translation));
            if (!isEmpty(box))
                d->displayAabb(box, 0xFFFFFFFF, 0, tag());
        }

        zvArray<int> localRegions;
        const zvArrayBase<int>* regions = &localRegions;
        // A supplied map is used only where its size equals this section's cell count. Otherwise
        // regions are computed again on each call, and only if a setting needs them. If that
        // fails, the cleared array lets all cells past the region filter and leaves region colours
        // off.
        if (settings.m_regionMap && settings.m_regionMap->getSize() == numCells)
            regions = settings.m_regionMap;
        else if (settings.m_colorRegions || settings.m_showSingleRegionIndex != -1)
        {
            localRegions.setSize(numCells);
            zvaiNavMeshUtils::ComputeRegionsResult result;
            if (zvaiNavMeshUtils::computeRegionsVolume(volume, false, localRegions, result, ZV_NULL) != ZV_SUCCESS)
                localRegions.clear();
        }
        const bool regionPerCell = regions->getSize() == numCells;

        const int axis = settings.m_sliceAxis >= 0 && settings.m_sliceAxis < 3 ? settings.m_sliceAxis : 2;
        const bool sliced = settings.m_showSingleSliceIndex != -1;
        zvUint16 slice = 0;
        if (sliced)
        {
            zvUint16 lowest = 0xFFFF;
            for (int c = 0; c < numCells; ++c)
                lowest = instance->getCell(c).m_min[axis] < lowest ? instance->getCell(c).m_min[axis] : lowest;
            // The slice index counts from the lowest cell of the section: with the lowest bound at
            // 10, index 3 selects 13.
            slice = zvUint16(zvUint16(settings.m_showSingleSliceIndex) + lowest);
        }

        for (int c = 0; c < numCells; ++c)
        {
            // This is a copy because the slice step below narrows its bounds.
            zvaiNavVolume::Cell r = instance->getCell(c);
            if (settings.m_showSingleRegionIndex != -1 && regions->getSize() > 0 &&
                (c >= regions->getSize() || (*regions)[c] != settings.m_showSingleRegionIndex))
                continue;

            // Each later choice replaces the one before it: fixed colour, random, region, then
            // material.
            zvUint32 color = settings.m_cellColor;
            if (settings.m_colorCellsRandomly)
            {
                // Seeding from the cell's low corner gives a cell the same colour on each call
                // without storing it.
                const zvUint32 seed =
                    zvUint32(r.m_min[1]) * 764543u + zvUint32(r.m_min[2]) * 179u + zvUint32(r.m_min[0]) * 12345u;
                zvPseudoRandomGenerator rng{seed};
                color = zvColor::getRandomColor(rng);
            }
            if (settings.m_colorRegions && regionPerCell)
                color = zvColor::getPaletteColor((*regions)[c], 255);
            if (settings.m_numMaterialColors > 0)
            {
                ZV_ASSERT(0x7B631812, settings.m_materialColors, "info.m_materialColors");
                // Without the colours the one chosen above stands.
                if (settings.m_materialColors)
                    color = settings.m_materialColors[zvUint32(r.m_data) % zvUint32(settings.m_numMaterialColors)];
            }
            // The colour's own alpha and the setting are multiplied, so a half-opaque colour at
            // 0.7 is drawn at about 0.35.
            const zvUint32 drawColor = withTransparency(color, channel(color, 24) * settings.m_transparency);

            if (sliced)
            {
                // The upper bound is excluded, so of two cells that meet at the slice only one is
                // shown.
                if (!(r.m_min[axis] <= slice && slice < r.m_max[axis]))
                    continue;
                r.m_min[axis] = slice;
                r.m_max[axis] = zvUint16(slice + 1);
            }
            const zvVector4f qmin = quantized(r.m_min);
            const zvVector4f qmax = quantized(r.m_max);

            zvStringBuf label;
            if (settings.m_labelCells)
                label.printf("%d(%d) ", c, int(r.m_numEdges));
            if (settings.m_showCellData && r.m_data != 0)
                label.appendPrintf("[%d]", int(r.m_data));
            // The bounds may have been cut to the slice by now, which puts the label in the middle
            // of the part that is drawn.
            if (label.getLength() > 0 && d)
                d->display3dText(label.cString(),
                                 add(add(pointFromQuantized(volume, mul(add(qmin, qmax), 0.5f)), translation),
                                     settings.m_displayOffset),
                                 0xFFFFA500, 0, tag());

            drawCellBox(settings, qmin, qmax, add(volume.m_quantizationOffset, translation), volume.m_quantizationScale,
                        drawColor);

            if (!(settings.m_showEdgeConnections || settings.m_labelEdges) || !d)
                continue;
            zvAabb B;
            // The box comes from the instance, so links start at the centre of the whole cell even
            // when only one slice of it is shown.
            instance->getCellWorldAabb(c, B);
            const zvVector4f M = add(centre(B), settings.m_displayOffset);
            for (int k = 0; k < r.m_numEdges; ++k)
            {
                const int e = r.m_startEdgeIndex + k;
                const zvaiNavVolume::Edge& edge = instance->getEdge(e);
                const bool external = (edge.m_flags & zvaiNavVolume::EDGE_EXTERNAL_OPPOSITE) != 0;
                // An external edge carries its section above the low 22 bits; any other edge stays
                // within this instance's own section.
                const int oppSection = external ? int(edge.m_oppositeCell >> 22) : instance->getRuntimeId();
                // A section without a volume has no cell to draw towards.
                const zvaiNavVolumeInstance* opp = oppSection >= 0 && oppSection < numSections
                                                       ? collection.m_instances[oppSection].m_volumeInstancePtr
                                                       : ZV_NULL;
                const int oppCell = int(edge.m_oppositeCell & 0x3FFFFF);
                if (!opp || !opp->getOriginalVolume())
                    continue;
                if (!(oppCell < opp->getNumCells()))
                {
                    ZV_ASSERT(0x2D5E7C10, false, "cellIndex >= 0 && cellIndex < m_numOriginalCells");
                    continue;
                }
                zvAabb B2;
                opp->getCellWorldAabb(oppCell, B2);
                const zvVector4f M2 = add(centre(B2), settings.m_displayOffset);
                const zvUint32 thisKey = (zvUint32(i) << 22) + zvUint32(c);
                const zvUint32 oppKey = (zvUint32(oppSection) << 22) | zvUint32(oppCell);
                // When both cells store the edge, only the one with the lower packed key draws the
                // line, which avoids drawing it twice. Cell 5 of section 0 has key 5 and cell 2 of
                // section 1 has 0x400002, so the first one draws.
                if (settings.m_showEdgeConnections && thisKey < oppKey)
                    d->displayLine(M, M2, oppSection == i ? settings.m_internalEdgeColor : settings.m_externalEdgeColor,
                                   0, tag());
                if (settings.m_labelEdges)
                {
                    zvVector4f lo, hi, a, b;
                    lo.setMax(B.m_min, B2.m_min);
                    hi.setMin(B.m_max, B2.m_max);
                    a.setMin(lo, hi);
                    b.setMax(lo, hi);
                    // F is the middle of the area the two cells share. The label goes halfway
                    // between it and this cell's centre, so the two directions of a link are
                    // labelled in different places.
                    const zvVector4f F = add(mul(add(a, b), 0.5f), settings.m_displayOffset);
                    zvStringBuf text;
                    text.printf("%d", e);
                    d->display3dText(text.cString(), mul(add(M, F), 0.5f), 0xFFFF0000, 0, tag());
                }
            }
        }
    }
}

void zvaiNavVolumeDebugUtils::showNavVolumeInstance(const DebugInfo& settings, const zvaiNavVolumeInstance& instance)
{
    // The instance takes its own slot, as its cells' keys name it.
    zvaiStreamingCollection collection;
    collection.m_isTemporary = true;
    // A packed key names at most 1024 sections; a stored id past them names no slot a key could reach.
    const int id = instance.getRuntimeId();
    const int slot = id >= 0 && id < (1 << (32 - ZVAI_NUM_BITS_FOR_INDEX)) ? id : 0;
    // Blank entries fill the lower slots so that the slot equals the id: an id of 3 puts three of
    // them before the instance. The enabled bits in the settings are read for that same slot.
    for (int i = 0; i < slot; ++i)
    {
        collection.m_instances.pushBack(zvaiStreamingCollection::InstanceInfo());
    }
    zvaiStreamingCollection::InstanceInfo info;
    info.m_volumeInstancePtr = const_cast<zvaiNavVolumeInstance*>(&instance);
    collection.m_instances.pushBack(info);
    showNavVolumes(settings, collection);
}

void zvaiNavVolumeDebugUtils::showNavVolume(const DebugInfo& settings, const zvaiNavVolume& volume)
{
    zvaiNavVolumeInstance instance;
    instance.tempInit(const_cast<zvaiNavVolume*>(&volume));
    showNavVolumeInstance(settings, instance);
}

// Works in the volume's own space, with no instance translation. m_transparency replaces the alpha
// of color, whereas showNavVolumes multiplies the two.
void zvaiNavVolumeDebugUtils::drawCell(const DebugInfo& settings, const zvaiNavVolume& volume, int cellIndex,
                                       zvUint32 color)
{
    const zvaiNavVolume::Cell& r = volume.getCell(cellIndex);
    const zvVector4f qmin = quantized(r.m_min);
    const zvVector4f qmax = quantized(r.m_max);
    if (settings.m_labelCells)
        if (zvDebugDisplay* d = display())
        {
            zvStringBuf text;
            text.printf("%d", cellIndex);
            d->display3dText(text.cString(),
                             add(pointFromQuantized(volume, mul(add(qmin, qmax), 0.5f)), settings.m_displayOffset),
                             0xFFFFA500, 0, tag());
        }
    drawCellBox(settings, qmin, qmax, volume.m_quantizationOffset, volume.m_quantizationScale,
                withTransparency(color, settings.m_transparency));
}

void zvaiNavVolumeDebugUtils::drawCellCentre(const zvaiNavVolume& volume, int cellIndex, const zvVector4f& offset)
{
    const zvaiNavVolume::Cell& r = volume.getCell(cellIndex);
    const zvVector4f q = mul(add(quantized(r.m_min), quantized(r.m_max)), 0.5f);
    if (zvDebugDisplay* d = display())
        d->displayStar(add(pointFromQuantized(volume, q), offset), 0.3f, 0xFFFFFF00, 0, tag());
}

// Cuts each list entry out of every piece still left, so out ends empty once r is fully covered.
// out is cleared first and therefore must not be the list itself.
void zvaiNavVolumeDebugUtils::subtractRectangles(const Rectangle& r, const zvArrayBase<Rectangle>& list,
                                                 zvArray<Rectangle>& out)
{
    out.clear();
    out.pushBack(r);
    zvArray<Rectangle> next;
    for (int i = 0; i < list.getSize(); ++i)
    {
        next.clear();
        for (int k = 0; k < out.getSize(); ++k)
            subtractRectangle(out[k], list[i], next);
        out.swap(next);
    }
}

// Builds the boundary between the enabled cells and everything else, with quads that face into the
// cells. If bounding faces are skipped, the outer walls are handled apart, after all cells have
// been visited.
void zvaiNavVolumeDebugUtils::buildGeometry(const GeomteryBuildSettings& settings, const zvaiNavVolume& volume,
                                            zvGeometry* geometry)
{
    const zvAabb& box = volume.m_aabb;
    // A tolerance of a tenth of a quantisation step, so that rounding does not hide that a cell
    // touches the outer box: steps of 0.5 give 0.05.
    const zvVector4f margin = mul(volume.m_quantizationScale, 0.1f);
    const zvVector4f lo = add(box.m_min, margin);
    const zvVector4f hi = sub(box.m_max, margin);
    zvArray<Rect> walls[6];
    zvArray<Rect> covering, pieces;
    for (int c = 0; c < volume.getNumCells(); ++c)
    {
        if (!cellEnabled(settings, volume, c))
            continue;
        zvAabb B;
        volume.getCellAabb(c, B);
        const zvaiNavVolume::Cell& cell = volume.getCell(c);
        for (int f = 0; f < 6; ++f)
        {
            if (settings.m_skipBoundingFaces)
            {
                const int axis = f >> 1;
                const bool onWall = (f & 1) ? B.m_max.getComponent(axis) >= hi.getComponent(axis)
                                            : lo.getComponent(axis) >= B.m_min.getComponent(axis);
                if (onWall)
                {
                    // The face gets no quads here and is only noted. The final loop needs these
                    // rectangles to know which parts of the wall the cells reach.
                    walls[f].pushBack(faceRectangle(B, f));
                    continue;
                }
            }
            covering.clear();
            for (int k = 0; k < cell.m_numEdges; ++k)
            {
                const int e = cell.m_startEdgeIndex + k;
                if (e < 0 || e >= volume.getNumEdges())
                    continue;
                const int other = int(volume.getEdge(e).m_oppositeCell & 0x3FFFFF);
                // A neighbour rejected by the filter covers nothing, so the face towards it stays
                // in the surface.
                if (other >= volume.getNumCells() || !cellEnabled(settings, volume, other))
                    continue;
                zvAabb B2;
                volume.getCellAabb(other, B2);
                if (sharedFace(B, B2) == f)
                    covering.pushBack(faceRectangle(B2, f));
            }
            // A neighbour may cover just part of the face, and several may share it, so the whole
            // list is cut away before the remainder is added.
            subtractRectangles(faceRectangle(B, f), covering, pieces);
            appendFaceQuads(pieces, B, f, geometry);
        }
    }
    if (settings.m_skipBoundingFaces)
    {
        // With min and max exchanged, face f ^ 1 of the box lies in the plane of face f.
        const zvAabb swapped(box.m_max, box.m_min);
        // Adds the wall parts that no enabled cell reaches. For f = 1, face 0 of the swapped box
        // lies at the high x and its quads face +x, out of the volume, so these walls turn away
        // from the uncovered space just as the cell faces do.
        for (int f = 0; f < 6; ++f)
        {
            subtractRectangles(faceRectangle(box, f), walls[f], pieces);
            appendFaceQuads(pieces, swapped, f ^ 1, geometry);
        }
    }
    // Each quad brought its own four vertices; merging those within 0.001 lets neighbouring quads
    // share them.
    if (geometry)
        zvGeometryUtils::weldVertices(*geometry, 0.001f);
}

void zvaiNavVolumeDebugUtils::displayGeometry(const GeomteryDisplaySettings& settings, const zvGeometry& geometry)
{
    const int numTris = geometry.m_triangles.getSize();
    ZV_ASSERT(0x6378F073, (numTris % 2) == 0, "(numTris%2) == 0");
    const int numQuads = numTris / 2;
    zvDebugDisplay* d = display();
    if (!d)
        return;
    auto corners = [&](int q, zvVector4f* out)
    {
        const zvGeometry::Triangle& t0 = geometry.m_triangles[2 * q];
        const zvGeometry::Triangle& t1 = geometry.m_triangles[2 * q + 1];
        ZV_ASSERT(0x1097D092, t0.m_c == t1.m_a, "tri0.m_c == tri1.m_a");
        ZV_ASSERT(0x1097D092, t0.m_a == t1.m_c, "tri0.m_a == tri1.m_c");
        // The first triangle's corners plus the one the second adds give the rim in order, which
        // the outline below relies on.
        const int idx[4] = {t0.m_a, t0.m_b, t0.m_c, t1.m_b};
        for (int k = 0; k < 4; ++k)
            out[k] = add(geometry.m_vertices[idx[k]], settings.m_displayOffset);
    };

    zvArray<zvRadixSort::SortData32, zvContainerDebugAllocator> order;
    if (settings.m_sortGeometry)
    {
        // Rounded up to a multiple of four, so 5 quads take 8 entries.
        const int padded = (numQuads + 3) & ~3;
        order.setSize(padded);
        for (int q = 0; q < numQuads; ++q)
        {
            zvVector4f c[4];
            corners(q, c);
            const zvVector4f mid = mul(add(add(c[0], c[1]), add(c[2], c[3])), 0.25f);
            order[q].m_key = sortableKey(dot3(settings.m_sortDirection, mid));
            order[q].m_value = zvUint32(2 * q);
        }
        for (int i = numQuads; i < padded; ++i)
        {
            // Only the first numQuads entries are read back, so the padding needs a key that sorts
            // behind the real ones.
            order[i].m_key = 0x7FFFFFFFu;
            order[i].m_value = zvUint32(2 * i);
        }
        zvArray<zvRadixSort::SortData32, zvContainerDebugAllocator> scratch;
        scratch.setSize(padded);
        if (padded > 0)
            zvRadixSort::sort32(order.begin(), padded, scratch.begin());
    }

    // Seeding from the colour makes repeated calls give the same run of shades. The numbers are
    // used up in drawing order, so a different sort order moves shades between quads.
    zvPseudoRandomGenerator rng{settings.m_color};
    const float v = settings.m_colorVariance;
    for (int k = 0; k < numQuads; ++k)
    {
        // Reading backwards draws the quad furthest along m_sortDirection first. With that
        // direction pointing away from the viewer, translucent quads blend from far to near. The
        // stored value is a triangle index, hence the halving.
        const int q = settings.m_sortGeometry ? int(order[numQuads - 1 - k].m_value / 2) : k;
        zvVector4f c[4];
        corners(q, c);
        zvUint32 color = settings.m_color;
        if (v != 0.0f)
        {
            float rgb[3];
            // Shifts the channel by up to v either way: 0.5 with a variance of 0.1 lands between
            // 0.4 and 0.6. The shift by 16, 8 and 0 reads red, green and blue in turn.
            for (int i = 0; i < 3; ++i)
                rgb[i] = clamp01(rng.nextReal01() * 2.0f * v - v + channel(settings.m_color, 16 - 8 * i));
            // Varied quads are drawn solid; the alpha of m_color counts only when the variance is
            // zero.
            color = zvColor::rgbaFromFloats(rgb[0], rgb[1], rgb[2], 1.0f);
        }
        d->displayLitTriangle(c[0], c[1], c[2], color);
        d->displayLitTriangle(c[2], c[3], c[0], color);
        if (settings.m_drawLines)
            for (int i = 0; i < 4; ++i)
                d->displayLine(c[i], c[(i + 1) & 3], settings.m_lineColor, 0, tag());
    }
}

void zvaiNavVolumeDebugUtils::buildAndDisplayGeometry(const GeomteryBuildSettings& buildSettings,
                                                      const GeomteryDisplaySettings& displaySettings,
                                                      const zvaiNavVolume& volume)
{
    // The geometry is reference counted and starts with one reference, so the removal at the end
    // releases it after drawing.
    zvGeometry* geometry = new zvGeometry();
    buildGeometry(buildSettings, volume, geometry);
    displayGeometry(displaySettings, *geometry);
    geometry->removeReference();
}

void zvaiNavVolumeDebugUtils::reportMemoryUsed(const zvaiNavVolume& volume)
{
    const int nc = volume.getNumCells();
    const int ne = volume.getNumEdges();
    zvError* errors = zvError::getInstancePtr();
    if (errors)
        errors->sectionBegin(0x517E0A1D, "zvaiNavMeshDebugUtils::reportMemoryUsed");
    // Counts 24 bytes per cell, 8 per edge and a fixed 128 that appears only in the total: 10
    // cells and 30 edges make 608.
    ZV_REPORT(0xFFFFFFFF, "\nMemory:\n Cells ( " << nc << " )\t:" << 24 * nc << "\n Edges ( " << ne << " )\t:" << 8 * ne
                                                 << "\n Total:" << (8 * ne + 24 * nc + 128));
    if (errors)
        errors->sectionEnd();
}

/*
 * Prepares the data that nav mesh generation works on and answers questions about single triangles
 * of it. The settings are turned into a carver list, a clip box and a material map; the geometry
 * is copied, clipped and brought to one winding, and chosen triangles can be put into a box tree.
 * The functions share no state and pass their results through output parameters, so the material
 * map and the carver tree must be filled before the walkable and cutting tests use them. An empty
 * box means no bounds: gatherCarvers then adds no carver, and copyInputGeometry copies everything.
 */
#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationUtils.h>

#include <Ai/Internal/Boolean/GeometryCarverExtractor/zvaiCarverTree.h>
#include <Ai/Pathfinding/Common/zvaiPlaneVolume.h>
#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>
#include <Common/GeometryUtilities/Misc/zvGeometryUtils.h>
#include <Geometry/Internal/DataStructures/DynamicTree/zvcdDynamicAabbTree.h>

namespace
{
    // One inverted axis is enough to make the box empty. A flat box, with min equal to max, is not
    // empty.
    ZV_FORCE_INLINE bool isAabbEmpty(const zvAabb& box)
    {
        return box.m_max.less(box.m_min).anyIsSet<zvVector4ComparisonMask::MASK_XYZ>();
    }

    /// A referenced object built in a tracked block, or null when the heap refuses the block.
    template <typename T, typename... ARGS> T* newOrNull(ARGS&&... args)
    {
        void* block = zvMemoryAllocator::allocateReferencedObject(int(sizeof(T)), T::getTypeIdentifier());
        return block ? new (block) T(static_cast<ARGS&&>(args)...) : ZV_NULL;
    }

    /// The carver that removes everything outside box; null when memory ran out.
    zvaiCarver* createBoundsCarver(const zvAabb& box, bool erodeEdges)
    {
        zvaiInvertedAabbVolume* volume = newOrNull<zvaiInvertedAabbVolume>(box);
        if (!volume)
        {
            return ZV_NULL;
        }
        // A complete box mesh has 6 faces of 2 triangles each. Any other count means that the
        // volume could not be built, and no carver is made from it.
        zvaiCarver* carver = volume->m_geometry.m_triangles.getSize() == 12 ? newOrNull<zvaiCarver>(volume) : ZV_NULL;
        // The local reference is given up in both cases. Without a carver this frees the volume;
        // with one, the volume lives only as long as the carver keeps it.
        volume->removeReference();
        if (carver)
        {
            carver->setErodeEdges(erodeEdges);
        }
        return carver;
    }
} // namespace

// Appends to carversOut and leaves entries already there alone. Each non-null entry added carries
// one reference that the caller must release. On failure the list is back at its old length, but
// clipBoxOut may have changed.
zvResult zvaiNavMeshGenerationUtils::gatherCarvers(const zvaiNavMeshGenerationSettings& settings,
                                                   zvArray<const zvaiCarver*>& carversOut, zvAabb& clipBoxOut)
{
    const zvArray<const zvaiCarver*>& inputs = settings.m_carvers;
    clipBoxOut = settings.m_boundsAabb;
    // The extra place is for the bounds carver, so none of the unchecked appends below can run out
    // of room.
    if (carversOut.reserve(carversOut.getSize() + inputs.getSize() + 1).isFailure())
    {
        return ZV_FAILURE;
    }
    // Marks where this call's entries begin; the rollback and the pruning must not touch anything
    // before it.
    const int first = carversOut.getSize();
    for (const zvaiCarver* c : inputs)
    {
        if (c)
        {
            c->addReference();
        }
        // Null inputs are passed on as null, which is why the later loops test each entry.
        carversOut.pushBackUnchecked(c);
    }
    if (isAabbEmpty(clipBoxOut))
    {
        return ZV_SUCCESS;
    }
    zvVector4f extent;
    extent.setSub(clipBoxOut.m_max, clipBoxOut.m_min);
    // No extent is negative here, so the product is zero when a side is flat. The negated form
    // also catches NaN. This only warns, and the work goes on.
    if (!(extent.getComponent<0>() * extent.getComponent<1>() * extent.getComponent<2>() > 0.0f))
    {
        ZV_WARN(0x35DF8878,
                "Input bounds AABB is flat in at least one direction. This will likely prune all triangles.");
    }
    const bool shrink = settings.m_characterWidthUsage == zvaiNavMeshGenerationSettings::SHRINK_NAV_MESH;
    if (shrink)
    {
        // The bounds carver erodes edges in this mode, so the box first grows by half the width on
        // each side: a width of 0.8 turns 0..10 into -0.4..10.4.
        const zvSimdReal half(0.5f * settings.m_minCharacterWidth);
        clipBoxOut.m_min.sub(half);
        clipBoxOut.m_max.add(half);
    }
    // The carver must be made before the box grows by the character height below. That growth is
    // meant for clipping and pruning only, not for the region that is kept.
    zvaiCarver* bounds = createBoundsCarver(clipBoxOut, shrink);
    if (!bounds)
    {
        // Gives back the references taken above before the entries are cut off; otherwise those
        // carvers would leak.
        for (int i = first; i < carversOut.getSize(); ++i)
        {
            if (carversOut[i])
            {
                carversOut[i]->removeReference();
            }
        }
        carversOut.setSizeUnchecked(first);
        return ZV_FAILURE;
    }
    carversOut.pushBackUnchecked(bounds);

    const zvSimdReal h(settings.m_characterHeight);
    if (settings.m_wallClimbingSettings.m_enableWallClimbing)
    {
        // With wall climbing the character can stand in any direction, so the box grows on all
        // sides.
        clipBoxOut.m_min.sub(h);
        clipBoxOut.m_max.add(h);
    }
    else
    {
        // Grows the box only towards up, so that geometry just above the bounds is still seen.
        // With a height of 2 and z from 0 to 10, up = (0, 0, 1) gives 0..12 and up = (0, 0, -1)
        // gives -2..10, which is why both corners are treated.
        zvVector4f lift;
        lift.setMul(settings.m_up, h);
        zvVector4f moved;
        moved.setAdd(clipBoxOut.m_max, lift);
        clipBoxOut.m_max.setMax(clipBoxOut.m_max, moved);
        moved.setAdd(clipBoxOut.m_min, lift);
        clipBoxOut.m_min.setMin(clipBoxOut.m_min, moved);
    }

    // Starts below the bounds carver, which was added last and must stay. Running backwards means
    // that an entry moved into a gap by removeAt needs no further check.
    for (int i = carversOut.getSize() - 2; i >= first; --i)
    {
        const zvaiCarver* c = carversOut[i];
        // An entry without a volume has no box to compare and is kept.
        if (!c || !c->getVolume())
        {
            continue;
        }
        zvAabb box;
        c->getVolume()->getAabb(box);
        // Boxes that only touch count as overlapping, so a carver on the border is kept.
        const bool overlaps = box.m_min.lessEqual(clipBoxOut.m_max).allAreSet<zvVector4ComparisonMask::MASK_XYZ>() &&
                              clipBoxOut.m_min.lessEqual(box.m_max).allAreSet<zvVector4ComparisonMask::MASK_XYZ>();
        if (!overlaps)
        {
            c->removeReference();
            carversOut.removeAt(i);
        }
    }
    return ZV_SUCCESS;
}

zvResult zvaiNavMeshGenerationUtils::buildMaterialMap(const zvaiNavMeshGenerationSettings& settings,
                                                      zvaiMaterialFlagsMap& mapOut)
{
    const zvArray<zvaiNavMeshGenerationSettings::MaterialConstructionPair>& pairs = settings.m_materialMap;
    if (mapOut.reserve(pairs.getSize()).isFailure())
    {
        return ZV_FAILURE;
    }
    for (int i = 0; i < pairs.getSize(); ++i)
    {
        // The index is widened through an unsigned 32-bit value, so -1 becomes the key 4294967295
        // and not a 64-bit pattern of ones. A lookup has to form its key in the same way.
        mapOut.insert(zvUint64(zvUint32(pairs[i].m_materialIndex)), zvUint64(pairs[i].m_flags));
    }
    return ZV_SUCCESS;
}

void zvaiNavMeshGenerationUtils::buildMaterialFlagsMap(zvResult& resultOut,
                                                       const zvaiNavMeshGenerationSettings& settings,
                                                       zvaiMaterialFlagsMap& mapOut)
{
    resultOut = buildMaterialMap(settings, mapOut);
}

// Swapping two corners reverses the triangle's normal: (0, 1, 2) becomes (0, 2, 1). A second call
// restores the old order.
void zvaiNavMeshGenerationUtils::flipTriangleWinding(zvGeometry& geometry)
{
    for (zvGeometry::Triangle& t : geometry.m_triangles)
    {
        const zvInt32 b = t.m_b;
        t.m_b = t.m_c;
        t.m_c = b;
    }
}

zvResult zvaiNavMeshGenerationUtils::copyInputGeometry(zvGeometry& geometryOut, const zvGeometry& geometry,
                                                       const zvAabb& clipBox, zvUint8 winding)
{
    if (isAabbEmpty(clipBox))
    {
        if (geometryOut.m_vertices.reserveExactly(geometry.m_vertices.getSize()).isFailure() ||
            geometryOut.m_triangles.reserveExactly(geometry.m_triangles.getSize()).isFailure())
        {
            return ZV_FAILURE;
        }
        geometryOut.m_vertices = geometry.m_vertices;
        geometryOut.m_triangles = geometry.m_triangles;
    }
    else
    {
        zvArray<int> vertexMap;
        // The first call sizes the output and can fail for lack of memory; the second fills it,
        // using the same vertex map.
        if (zvGeometryUtils::getGeometryInsideAabb(geometry, geometryOut, clipBox, vertexMap,
                                                   zvGeometryUtils::MODE_PRESIZE_ARRAYS)
                .isFailure())
        {
            return ZV_FAILURE;
        }
        zvGeometryUtils::getGeometryInsideAabb(geometry, geometryOut, clipBox, vertexMap,
                                               zvGeometryUtils::MODE_COPY_DATA);
    }
    // The flip is done on the copy and after clipping. isTriangleWalkable takes its normal from
    // the corner order, so clockwise input would otherwise appear to face down.
    if (winding == zvaiNavMeshGenerationSettings::WINDING_CW)
    {
        flipTriangleWinding(geometryOut);
    }
    return ZV_SUCCESS;
}

void zvaiNavMeshGenerationUtils::getTriangleVertices(const zvGeometry& geometry,
                                                     const zvaiNavMeshGenerationSettings& /*settings*/, int triangle,
                                                     zvVector4f& aOut, zvVector4f& bOut, zvVector4f& cOut)
{
    // Neither the triangle number nor its vertex indices are checked, so the geometry must hold
    // valid indices.
    const zvGeometry::Triangle& t = geometry.m_triangles[triangle];
    aOut = geometry.m_vertices[t.m_a];
    bOut = geometry.m_vertices[t.m_b];
    cOut = geometry.m_vertices[t.m_c];
}

// Inserts the triangles whose bit is set, each leaf carrying its triangle number. The bit field
// must cover every triangle of the geometry.
zvResult zvaiNavMeshGenerationUtils::buildDynamicTree(const zvGeometry& geometry,
                                                      const zvaiNavMeshGenerationSettings& /*settings*/,
                                                      const zvBitField& triangles, zvcdDynamicAabbTree& treeOut)
{
    if (treeOut.reserveLeaves(geometry.m_triangles.getSize()).isFailure())
    {
        return ZV_FAILURE;
    }
    zvResult result = ZV_SUCCESS;
    ZV_TIMER_BEGIN("TtinsertLeaves");
    for (int i = 0; i < geometry.m_triangles.getSize() && result.isSuccess(); ++i)
    {
        if (!triangles.get(i))
        {
            continue;
        }
        zvAabb box;
        getTriangleAabb(geometry, i, box);
        treeOut.tryInsert(box, zvUint32(i), result);
    }
    ZV_TIMER_END();
    // Tested only after the timer has ended, so that each begin has its end on failure too. The
    // tree then keeps the leaves inserted so far.
    if (result.isFailure())
    {
        return ZV_FAILURE;
    }
    ZV_TIMER_BEGIN("Ttrebuild");
    treeOut.optimizeIncremental(1);
    ZV_TIMER_END();
    return ZV_SUCCESS;
}

bool zvaiNavMeshGenerationUtils::isTriangleWalkable(const zvGeometry& geometry, int triangle,
                                                    const zvaiNavMeshGenerationSettings& settings,
                                                    const zvaiCarverTree& carvers,
                                                    const zvaiMaterialFlagsMap& materialMap)
{
    const int material = geometry.m_triangles[triangle].m_material;
    // The material lookup is the cheapest test and comes before any vertex is read.
    if (!settings.isMaterialWalkable(material, materialMap))
    {
        return false;
    }
    zvVector4f p0, p1, p2;
    getTriangleVertices(geometry, settings, triangle, p0, p1, p2);
    if (!settings.m_wallClimbingSettings.m_enableWallClimbing)
    {
        zvVector4f e1, e2, n, centre;
        e1.setSub(p1, p0);
        e2.setSub(p2, p0);
        // The normal points to the side from which the corners run counter-clockwise: (0, 0, 0),
        // (1, 0, 0), (0, 1, 0) gives (0, 0, 1).
        n.setCross(e1, e2);
        // A triangle without area has no normal, and the slope test then receives a zero vector.
        n = unitOrZero(n);
        centre.setAdd(p0, p1);
        centre.add(p2);
        centre = zvVector4f(_mm_div_ps(centre.m_quad, _mm_set1_ps(3.0f)));
        // Wraps the local centre as an array of one element without allocating, so points must not
        // outlive it.
        zvArray<zvVector4f> points(&centre, 1, 1);
        if (!settings.isWalkableSlope(n, points, material))
        {
            return false;
        }
    }
    return !carvers.isTriangleCarved(p0, p1, p2);
}

bool zvaiNavMeshGenerationUtils::isTriangleCutting(const zvGeometry& geometry, int triangle,
                                                   const zvaiNavMeshGenerationSettings& settings,
                                                   const zvaiMaterialFlagsMap& materialMap)
{
    // Depends on the material alone; slope and carvers play no part.
    return settings.isMaterialCutting(geometry.m_triangles[triangle].m_material, materialMap);
}

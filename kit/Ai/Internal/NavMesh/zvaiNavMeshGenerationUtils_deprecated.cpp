// The older whole-mesh generation: the input is converted into one walkable
// and one cutting edge geometry, the cutting one is extruded down by the
// character height and subtracted from the walkable one in a single boolean
// run, and the rest is triangulated into a mesh that the main driver's
// finishing stages (connection, clean-up, erosion, pruning, simplification)
// complete. Also the stages the wall-climbing driver shares with it.

#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationUtils.h>

#include <Ai/Internal/Boolean/EdgeGeometryRaycaster/zvaiEdgeGeometryRaycaster.h>
#include <Ai/Internal/Boolean/GeometryCarverExtractor/zvaiCarverTree.h>
#include <Ai/Internal/Boolean/GeometryCarverExtractor/zvaiGeometryCarverExtractor.h>
#include <Ai/Internal/Boolean/GeometryToEdgeGeometryConverter/zvaiGeometryToEdgeGeometryConverter.h>
#include <Ai/Internal/Boolean/zvaiBooleanOperation.h>
#include <Ai/Internal/Boolean/zvaiEdgeGeometry.h>
#include <Ai/Internal/Boolean/zvaiEdgeGeometryExtrudeUtil.h>
#include <Ai/Internal/Boolean/zvaiSelfIntersectBooleanFilter2.h>
#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationTimers.h>
#include <Ai/Internal/NavMesh/zvaiNavMeshSimplificationUtils.h>
#include <Ai/Internal/NewFaceCutter/zvaiNewFaceCutterUnwalkableFaces.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>
#include <Common/Base/Algorithm/Collide/1AxisSweep/zv1AxisSweep.h>
#include <Common/Base/Algorithm/Sort/zvSort.h>
#include <Common/Base/Math/Aabb/zvAabbUtil.h>
#include <Common/Base/Math/zvMath.h>
#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>
#include <Common/GeometryUtilities/Misc/zvGeometryUtils.h>

typedef zvaiNavMeshGenerationUtils Utils;

// A null label makes a timer that writes nothing on opening or closing, which lets a caller time a
// scope conditionally.
zvaiNavMeshGenerationUtils::StageTimer::StageTimer(const char* label) : m_isOpen(label != ZV_NULL)
{
    if (m_isOpen)
    {
        zvMonitorStream::writeTimer(label);
    }
}

void zvaiNavMeshGenerationUtils::StageTimer::close()
{
    if (!m_isOpen)
    {
        return;
    }
    // Cleared before writing, so closing again is silent and one label is matched by one end mark.
    m_isOpen = false;
    zvMonitorStream::writeTimer("Et");
}

// Gives triangles inside carvers one of two reserved materials, so that the later filtering by
// flags drops them from the walkable geometry. A walkable triangle ends up with no flags and
// disappears from both geometries. One that is walkable and cutting keeps the cutting flag alone,
// so it still limits head room. Carved triangles with other flags keep their material. Neither
// reserved material may already be in the map or on an input triangle.
void zvaiNavMeshGenerationUtils::markCarvedTriangles(zvGeometry& geometry, int carvedCuttingMaterial,
                                                     int carvedMaterial, zvaiMaterialFlagsMap& flagsMap,
                                                     zvUint32 defaultFlags, const zvaiCarverTree& carverTree)
{
    const zvUint64 cuttingKey = zvUint64(zvUint32(carvedCuttingMaterial));
    const zvUint64 carvedKey = zvUint64(zvUint32(carvedMaterial));
    ZV_ASSERT(0x781719D0, !flagsMap.hasKey(cuttingKey), "carvedCuttingMaterial should not be set in the material map");
    ZV_ASSERT(0x781719D0, !flagsMap.hasKey(carvedKey), "carvedMaterial should not be set in the material map");
    for (zvGeometry::Triangle& t : geometry.m_triangles)
    {
        ZV_ASSERT(0x5DE03035, t.m_material != carvedCuttingMaterial && t.m_material != carvedMaterial,
                  "Reserved materials should not be used in the input mesh");
        if (!carverTree.isTriangleCarved(geometry.m_vertices[t.m_a], geometry.m_vertices[t.m_b],
                                         geometry.m_vertices[t.m_c]))
        {
            continue;
        }
        // A material missing from the map takes the default flags, here and in
        // removeFacesWithoutFlags, so both see the same flags for a triangle and the face made
        // from it.
        const zvUint64 flags = flagsMap.getWithDefault(zvUint64(zvUint32(t.m_material)), defaultFlags);
        // Compared as a whole value, not bit by bit, so a triangle that is both walkable and
        // cutting falls through to the second case.
        if (flags == zvaiNavMeshGenerationSettings::MATERIAL_WALKABLE)
        {
            t.m_material = carvedMaterial;
        }
        else if (flags == zvaiNavMeshGenerationSettings::MATERIAL_WALKABLE_AND_CUTTING)
        {
            t.m_material = carvedCuttingMaterial;
        }
    }
    // The caller reserved room for these two, so the map does not grow here.
    flagsMap.insert(cuttingKey, zvUint64(zvaiNavMeshGenerationSettings::MATERIAL_CUTTING));
    // The zero has to be stored: without an entry the lookup would fall back to the default flags,
    // and carved triangles could count as walkable again.
    flagsMap.insert(carvedKey, zvUint64(0));
}

// Keeps the faces whose material shares at least one bit with the mask. convert() calls it twice
// on equal geometries, once per mask, so a face that is both walkable and cutting survives in
// both.
void zvaiNavMeshGenerationUtils::removeFacesWithoutFlags(zvaiEdgeGeometry& geometry,
                                                         const zvaiMaterialFlagsMap& flagsMap, zvUint32 defaultFlags,
                                                         zvUint32 flagMask)
{
    zvArray<int> faces;
    if (faces.reserve(geometry.getNumFaces()).isFailure())
    {
        return;
    }
    // Counting starts at 1, so face 0 is neither tested nor removed.
    for (int i = 1; i < geometry.getNumFaces(); ++i)
    {
        const zvUint64 flags = flagsMap.getWithDefault(zvUint64(geometry.m_faces[i].m_data), defaultFlags);
        if ((flags & flagMask) == 0)
        {
            faces.pushBackUnchecked(i);
        }
    }
    if (faces.getSize() > 0)
    {
        // The faces are gathered first and removed in one call, since removing them inside the
        // loop could shift the indices still to be visited.
        geometry.removeFaces(faces.begin(), faces.getSize());
    }
}

zvResult zvaiNavMeshGenerationUtils::_extrude(const zvaiNavMeshGenerationSettings& settings,
                                              const zvaiEdgeGeometry& geometryIn, zvaiEdgeGeometry& geometryOut)
{
    StageTimer timer("Tt_extrude");
    zvVector4f extrusion;
    // Points down: with up = (0,0,1) and a height of 2, every cutting face is swept by (0,0,-2).
    // The swept volume is where a character's feet cannot be without its body reaching the face.
    extrusion.setMul(settings.m_up, zvSimdReal(-settings.m_characterHeight));
    const zvResult res = zvaiEdgeGeometryExtrudeUtil::extrudeWithTempData(geometryIn, extrusion, geometryOut);
    ZV_ASSERT(0x48C320EE, res.isFailure() || geometryOut.checkConsistency() == ZV_SUCCESS,
              "(res == ZV_FAILURE) || geomOut.checkConsistency() == ZV_SUCCESS");
    return res;
}

// Cuts the extruded volumes out of the walkable faces, in place for the caller. Each step runs
// only if the one before succeeded, and the shared result carries the first failure to the end.
zvResult zvaiNavMeshGenerationUtils::_subtract(const zvaiNavMeshGenerationSettings&,
                                               const zvaiEdgeGeometry& cuttingGeometry,
                                               zvaiEdgeGeometry& walkableGeometryInOut)
{
    StageTimer timer("Tt_subtract");
    // The operation writes its output into walkableGeometryInOut, so it has to read the walkable
    // operand from a copy.
    zvaiEdgeGeometry copy;
    zvResult result = copy.set(walkableGeometryInOut);
    zvaiBooleanOperation operation;
    zvaiSelfIntersectBooleanFilter2 filter;
    if (result.isSuccess())
    {
        // The filter is given the same two operands as the run below, the copy included, so both
        // refer to the same faces.
        filter.setGeometries(result, &copy, &cuttingGeometry);
    }
    if (result.isSuccess())
    {
        operation.run(result, copy, cuttingGeometry, walkableGeometryInOut, ZV_NULL, &filter);
    }
    if (result.isFailure())
    {
        return ZV_FAILURE;
    }
    ZV_ASSERT(0x210B2B9B, walkableGeometryInOut.checkConsistency() == ZV_SUCCESS,
              "walkableGeomInOut.checkConsistency() == ZV_SUCCESS");
    return ZV_SUCCESS;
}

// Reserves the scratch arrays up front from the vertex and triangle counts, so that running short
// of them is reported before the geometry is touched.
zvResult zvaiNavMeshGenerationUtils::weldWithReservedScratch(zvGeometry& geometry, zvReal threshold)
{
    const int numVertices = geometry.m_vertices.getSize();
    // The box and sort arrays get four entries more than there are vertices, much as
    // recordFlushBottoms leaves padding behind its sweep boxes.
    const int numSorted = numVertices + 4;
    zvArray<int> remap;
    zvArray<int> perTriangle;
    zvArray<zvVector4f> unique;
    zvArray<zv1AxisSweep::AabbInt> boxes;
    zvArray<zv1AxisSweep::AabbInt> sortedBoxes;
    zvArray<zvRadixSort::SortData32> sortData;
    const bool reserved = remap.reserve(numVertices).isSuccess() &&
                          perTriangle.reserve(geometry.m_triangles.getSize()).isSuccess() &&
                          unique.reserve(numVertices).isSuccess() && boxes.reserve(numSorted).isSuccess() &&
                          sortData.reserve(numSorted).isSuccess() && sortedBoxes.reserve(numSorted).isSuccess();
    // The weld takes blocks of its own beyond this scratch: refused one, it leaves the geometry unwelded.
    if (!reserved)
        return ZV_FAILURE;
    return zvGeometryUtils::weldVerticesCore(geometry, threshold, false, remap, perTriangle, unique, boxes, sortData,
                                             sortedBoxes);
}

// Sets the box and supplies the result, but leaves faces, edges and vertices alone, so run()
// clears the mesh before calling it. A null mesh is allowed.
zvaiNavMeshGenerationResult zvaiNavMeshGenerationUtils::emptyWithZeroAabb(zvaiNavMesh* mesh)
{
    if (mesh != ZV_NULL)
    {
        mesh->m_aabb.m_min.setZero();
        mesh->m_aabb.m_max.setZero();
    }
    return GENERATION_EMPTY;
}

namespace
{
    // Stages return an int that holds either this value, meaning the next stage may run, or a
    // final zvaiNavMeshGenerationResult.
    const int GO_ON = -1;
}

// Warns and returns the result in one step, so a failing stage can report and leave with a single
// return statement.
zvaiNavMeshGenerationResult zvaiNavMeshGenerationUtils::warnOutOfMemory()
{
    ZV_WARN(0x5C604091, "Nav mesh generation ran out of memory. Please see the Troubleshooting section of the Nav "
                        "Mesh Generation chapter in the User Guide.");
    return GENERATION_OUT_OF_RESOURCES;
}

// Runs the connection passes 0 to lastPass inclusive, so a lastPass of 2 makes three passes and a
// negative one makes none. Returns GO_ON or the result to stop with.
int zvaiNavMeshGenerationUtils::connectEdgePasses(const zvaiNavMeshGenerationSettings& settings, zvaiNavMesh& mesh,
                                                  zvaiEdgeGeometryRaycaster& raycaster, int lastPass)
{
    // Set up once for all passes; the raycaster may be the caller's and come with other settings.
    raycaster.configureForGeneration();
    for (int pass = 0; pass <= lastPass; ++pass)
    {
        // The first pass gets a null label and so no timer entry of its own; only the repeats are
        // timed here.
        StageTimer timer(pass > 0 ? "TtconnectEdges" : ZV_NULL);
        if (connectEdges(settings, mesh, &raycaster, pass, ZV_NULL, ZV_NULL).isFailure())
        {
            return warnOutOfMemory();
        }
        // Checked after each pass, because connecting can add edges and a mesh over the limit must
        // not go into the next pass. This is a size limit and not a refused allocation, so the
        // memory warning is not given.
        if (checkNavMeshSize(mesh.getNumFaces(), mesh.getNumEdges()).isFailure())
        {
            return GENERATION_OUT_OF_RESOURCES;
        }
    }
    return GO_ON;
}

// Tidies the mesh once its edges are connected, stopping at the first step that fails. The mesh is
// validated on entry and again on exit, whether or not the steps succeeded.
zvResult zvaiNavMeshGenerationUtils::cleanUpConnectedMesh(zvaiNavMesh& mesh)
{
    zvaiNavMeshUtils::validateMesh(mesh, false);
    // The order matters: merging vertices can pull the corners of a thin face together, so
    // degenerate faces are looked for only afterwards.
    const bool done = zvaiNavMeshUtils::removeUnusedVertices(mesh, 0, 0).isSuccess() &&
                      mergeVertices(mesh, 0.0004f).isSuccess() && removeDegenerateFaces(mesh).isSuccess();
    zvaiNavMeshUtils::validateMesh(mesh, false);
    return done ? ZV_SUCCESS : ZV_FAILURE;
}

// Drops the regions the pruning settings reject, then fits the mesh's box to what is left.
zvResult zvaiNavMeshGenerationUtils::pruneAndBound(zvaiNavMesh& mesh, const zvaiNavMeshGenerationSettings& settings)
{
    // The vertices of pruned regions must go before the box is computed, since it is taken over
    // every vertex and would otherwise still enclose the removed regions.
    if (pruneRegions(mesh, settings.m_up, settings.m_regionPruningSettings).isFailure() ||
        zvaiNavMeshUtils::removeUnusedVertices(mesh, 0, 0).isFailure())
    {
        return ZV_FAILURE;
    }
    zvAabbUtil::calcAabbOfPoints(mesh.getVertexPtr(), mesh.getNumVertices(), mesh.m_aabb);
    zvVector4f grow;
    // The box grows by the character height on each side along every axis, not only along up. With
    // a height of 2, vertices from 0 to 10 give a box from -2 to 12.
    grow.setAll(settings.m_characterHeight);
    mesh.m_aabb.m_min.sub(grow);
    mesh.m_aabb.m_max.add(grow);
    return ZV_SUCCESS;
}

// Simplifies the working mesh into the target and turns the simplifier's answer into a stage
// result: 0 is an abort, 1 is a lack of memory, and 2 means the target holds the finished mesh.
int zvaiNavMeshGenerationUtils::simplifyGeneratedMesh(const zvaiNavMeshGenerationSettings& settings,
                                                      zvaiNavMesh& working, zvaiNavMesh& target,
                                                      const zvaiEdgeGeometryRaycaster* raycaster,
                                                      zvaiNavMeshGenerationProgressCallback* callback,
                                                      zvaiNavMesh* unsimplifiedOut)
{
    // run() set the striding to 0 for the earlier stages. Both meshes are raised to 1 here, and
    // finish() puts the caller's value back on the target.
    if (working.setEdgeDataStriding(1, 0).isFailure() || target.setEdgeDataStriding(1, 0).isFailure())
    {
        return warnOutOfMemory();
    }
    zvaiNavMeshUtils::validateMesh(working, false);
    // Copied before simplifying, because the simplifier receives the working mesh as a modifiable
    // argument.
    if (unsimplifiedOut != ZV_NULL && unsimplifiedOut->copy(working).isFailure())
    {
        return warnOutOfMemory();
    }
    StageTimer timer("Ttsimplify");
    zvaiSimplificationTimers timers;
    const int answer =
        zvaiNavMeshSimplificationUtils::simplifyNavMesh(settings, working, target, timers, raycaster, callback);
    // Without a finished answer the target may be partly filled, so it is emptied before the
    // result is returned.
    if (answer != 2)
    {
        target.clearAndDeallocate();
    }
    // Written before the early return, so the timings gathered so far are reported for failed and
    // aborted runs too.
    timers.writeToMonitorStream();
    if (answer == 1)
    {
        return warnOutOfMemory();
    }
    return answer == 0 ? int(GENERATION_ABORTED) : GO_ON;
}

namespace
{
    zvaiNavMeshGenerationResult outOfMemory()
    {
        return Utils::warnOutOfMemory();
    }

    /// Gives the backs of two-sided surfaces vertices of their own. Welded, a back runs against its
    /// front along their shared outline, and the conversion, which merges by plane alone, would join
    /// both sides into faces without a side. A back is the one of two coplanar triangles facing
    /// opposite ways across an edge whose normal points down (the later one when both are upright).
    zvResult separateTwoSidedBacks(zvGeometry& g, const zvVector4f& up)
    {
        const int n = g.m_triangles.getSize();
        // A flat list with two entries per pair: triangles pairs[k] and pairs[k + 1] face opposite
        // ways.
        zvArray<int> pairs;
        zvArray<zvUint8> backs;
        if (Utils::findOpposedTrianglePairs(g, pairs).isFailure() || backs.reserve(n).isFailure())
        {
            return ZV_FAILURE;
        }
        backs.setSizeUnchecked(n);
        for (zvUint8& b : backs)
        {
            b = 0;
        }
        // The normal is left unnormalised, so its length depends on the triangle's area. That does
        // no harm, as the sign carries the facing and a pair's two normals point opposite ways.
        const auto upness = [&g, &up](int t)
        {
            const zvGeometry::Triangle& tri = g.m_triangles[t];
            zvVector4f e1, e2, normal;
            e1.setSub(g.m_vertices[tri.m_b], g.m_vertices[tri.m_a]);
            e2.setSub(g.m_vertices[tri.m_c], g.m_vertices[tri.m_a]);
            normal.setCross(e1, e2);
            return normal.dot<3>(up).getReal();
        };
        const bool any = !pairs.isEmpty();
        for (int k = 0; k < pairs.getSize(); k += 2)
        {
            const int s = pairs[k], t = pairs[k + 1];
            const zvReal downS = upness(s), downT = upness(t);
            // The smaller value faces further down and is the back: with -2 for s and 2 for t, s
            // is marked. For a vertical pair both values are equal and the higher index is taken,
            // so one side is still chosen.
            backs[downS < downT ? s : downT < downS ? t : zvMax2(s, t)] = 1;
        }
        // Without two-sided surfaces the geometry stays as it is and the vertex table is not
        // allocated.
        if (!any)
        {
            return ZV_SUCCESS;
        }
        const int numVertices = g.m_vertices.getSize();
        // Maps an original vertex to its copy, or -1 while it has none. Backs that share a vertex
        // thus share the copy too and stay connected to one another.
        zvArray<zvInt32> copies;
        if (copies.reserve(numVertices).isFailure())
        {
            return ZV_FAILURE;
        }
        copies.setSizeUnchecked(numVertices);
        for (zvInt32& c : copies)
        {
            c = -1;
        }
        for (int t = 0; t < n; ++t)
        {
            if (backs[t] == 0)
            {
                continue;
            }
            zvGeometry::Triangle& tri = g.m_triangles[t];
            for (int* corner : {&tri.m_a, &tri.m_b, &tri.m_c})
            {
                // The index is within the table, which covers the original vertices only: each
                // triangle is visited once, so its corners have not yet been redirected to copies.
                if (copies[*corner] < 0)
                {
                    if (g.m_vertices.reserve(g.m_vertices.getSize() + 1).isFailure())
                    {
                        return ZV_FAILURE;
                    }
                    // Taken before the append, when the size equals the index the new vertex will
                    // get.
                    copies[*corner] = g.m_vertices.getSize();
                    // Room was reserved beforehand, so the array does not move while the argument
                    // refers to one of its own elements.
                    g.m_vertices.pushBackUnchecked(g.m_vertices[*corner]);
                }
                *corner = copies[*corner];
            }
        }
        return ZV_SUCCESS;
    }

    /// Sweep boxes of the faces of the raycaster that bottom a solid, keyed by face.
    zvResult collectSolidBottoms(const zvaiEdgeGeometryRaycaster& raycaster, const zvVector4f& up,
                                 zvArray<zv1AxisSweep::AabbInt>& boxes)
    {
        zvArray<zvUint8> bottoms;
        if (Utils::markSolidBottoms(raycaster, up, bottoms).isFailure())
        {
            return ZV_FAILURE;
        }
        zvArray<zvVector4f> edgeVertices;
        // Face 0 is passed over, as in removeFacesWithoutFlags.
        for (int face = 1; face < bottoms.getSize(); ++face)
        {
            if (bottoms[face] == 0)
            {
                continue;
            }
            // The edges are delivered as separate segments, so two points are needed for each edge
            // even where neighbours share a corner.
            if (edgeVertices.reserve(2 * raycaster.getNumFaceEdges(face)).isFailure() ||
                boxes.reserve(boxes.getSize() + 1).isFailure())
            {
                return ZV_FAILURE;
            }
            raycaster.getFaceEdgeVertices(face, edgeVertices);
            zvAabb box;
            zvAabbUtil::calcAabbOfPoints(edgeVertices.begin(), edgeVertices.getSize(), box);
            // The face index is the box's key, which is how the sweep's pairs lead back to a face
            // of the raycaster.
            boxes.expandByUnchecked(1)->set(box, zvUint32(face));
        }
        return ZV_SUCCESS;
    }

    /// Per triangle, the key of a solid's bottom lying flush under its centre, else -1. The
    /// extrusion leaves the floor under a closed solid's bottom (the bottom's own prism ends in the
    /// floor's plane) and the head-room rays start beside that bottom and pass it; with the face
    /// recorded, the head-room step looks above it for the rest of the solid.
    zvResult recordFlushBottoms(zvaiEdgeGeometryRaycaster& raycaster, const zvArray<zvVector4f>& points,
                                const zvArray<zvInt32>& tris, const zvVector4f& up, zvArray<zvInt32>& results)
    {
        const int n = tris.getSize() / 3;
        zvArray<zv1AxisSweep::AabbInt> faceBoxes;
        if (results.reserve(n).isFailure() || collectSolidBottoms(raycaster, up, faceBoxes).isFailure())
        {
            return ZV_FAILURE;
        }
        // Filled with -1 before the early return below, so the caller gets one entry per triangle
        // even when no solid has a bottom.
        results.setSizeUnchecked(n);
        for (int t = 0; t < n; ++t)
        {
            results[t] = -1;
        }
        const int numBoxes = faceBoxes.getSize();
        if (numBoxes == 0 || n == 0)
        {
            return ZV_SUCCESS;
        }
        // One pair of buffers serves both sorts, so it is sized for the larger list and rounded up
        // to a multiple of four: 5 triangles and 9 faces give 9, rounded to 12.
        const int sortSize = (zvMax2(n, numBoxes) + 3) & ~3;
        zvArray<zv1AxisSweep::AabbInt> centreBoxes;
        zvArray<zv1AxisSweep::AabbInt> sorted;
        zvArray<zvRadixSort::SortData32> keys;
        zvArray<zvVector4f> centres;
        // Everything is reserved before the loops, end markers included, which is what permits the
        // unchecked appends below.
        if (faceBoxes.reserve(numBoxes + zv1AxisSweep::NUM_PADDING).isFailure() ||
            centreBoxes.reserve(n + zv1AxisSweep::NUM_PADDING).isFailure() || centres.reserve(n).isFailure() ||
            sorted.reserve(sortSize).isFailure() || keys.reserve(sortSize).isFailure())
        {
            return ZV_FAILURE;
        }
        // The head-room step's band around a ray start.
        const zvSimdReal band(1.05f * 0.001f);
        for (int t = 0; t < n; ++t)
        {
            zvVector4f c;
            c.setAdd(points[tris[3 * t]], points[tris[3 * t + 1]]);
            c.add(points[tris[3 * t + 2]]);
            c.mul(zvSimdReal(0.333333343f));
            centres.pushBackUnchecked(c);
            zvVector4f below, above, margin;
            below.setSubMul(c, up, band);
            above.setAddMul(c, up, band);
            margin.setAll(band);
            zvAabb box;
            // Taken per component because up may point along a negative axis, in which case the
            // point below has the larger coordinate.
            box.m_min.setMin(below, above);
            box.m_max.setMax(below, above);
            // The segment has no width across up, so the margin gives the box some and a face at
            // its rim is not lost to rounding.
            box.m_min.sub(margin);
            box.m_max.add(margin);
            centreBoxes.expandByUnchecked(1)->set(box, zvUint32(t));
        }
        // The markers go behind the real boxes and are not counted: the sorts and the pair
        // iterator receive n and numBoxes without them.
        for (int i = 0; i < zv1AxisSweep::NUM_PADDING; ++i)
        {
            faceBoxes.expandByUnchecked(1)->setEndMarker();
            centreBoxes.expandByUnchecked(1)->setEndMarker();
        }
        sorted.setSizeUnchecked(sortSize);
        keys.setSizeUnchecked(sortSize);
        // The pair iterator walks both lists in sorted order, so both must be sorted before it is
        // created. The keys travel with the boxes and still name the triangle and face afterwards.
        zv1AxisSweep::sortAabbsUsingBuffers(centreBoxes.begin(), n, keys, sorted);
        zv1AxisSweep::sortAabbsUsingBuffers(faceBoxes.begin(), numBoxes, keys, sorted);

        // A plain crossing test: no filter, every input face, none ignored.
        const zvaiEdgeGeometryHitFilter* const filter = raycaster.m_hitFilter;
        // The raycaster belongs to the caller and is used again afterwards, so its filter, mask
        // and ignored face are saved and restored. The loop in between must not return early, or
        // the changed settings would stay.
        const zvUint8 mask = raycaster.m_faceFlagMask;
        const zvInt32 ignored = raycaster.m_ignoredFaceIndex;
        raycaster.setHitFilter(ZV_NULL);
        raycaster.m_faceFlagMask = zvaiEdgeGeometry::FLAGS_INPUT_GEOMETRY;
        raycaster.m_ignoredFaceIndex = -1;
        for (zv1AxisSweep::PairIterator it(centreBoxes.begin(), n, faceBoxes.begin(), numBoxes); it.next();)
        {
            const int t = int(it.getKeyA());
            // One bottom is enough, so the first face hit is kept and later pairs of the same
            // triangle are skipped.
            if (results[t] != -1)
            {
                continue;
            }
            zvVector4f from, to, fraction;
            // Overlapping boxes only suggest a hit; this short ray decides it. It runs from one
            // band above the centre to one band below, 0.0021 in all, so only a face practically
            // in the triangle's plane is found.
            from.setAddMul(centres[t], up, band);
            to.setSubMul(centres[t], up, band);
            fraction.setAll(1.0f);
            if (raycaster.castRayAgainstFace(int(it.getKeyB()), from, to, fraction))
            {
                results[t] = zvInt32(it.getKeyB());
            }
        }
        raycaster.setHitFilter(filter);
        raycaster.m_faceFlagMask = mask;
        raycaster.m_ignoredFaceIndex = ignored;
        return ZV_SUCCESS;
    }

    /// The older pipeline's working objects; every exit releases them the same way.
    class OlderGeneration
    {
    public:
        OlderGeneration(const zvaiNavMeshGenerationSettings& settings, const zvGeometry& triMesh,
                        Utils::DeprecatedGenerationOutputs& outputs, zvaiEdgeGeometryRaycaster* raycaster)
            : m_settings(settings), m_triMesh(triMesh), m_outputs(outputs), m_callerRaycaster(raycaster)
        {
        }
        // Gives back the references held on the gathered carvers, on whichever path run() ended,
        // including a gathering that stopped half way.
        ~OlderGeneration()
        {
            for (const zvaiCarver* carver : m_carvers)
            {
                carver->removeReference();
            }
        }

        int run();

    private:
        // The stages must run in this order, since each one reads members the earlier ones filled.
        // Each returns GO_ON or the result to stop with.
        int convert();
        int cut();
        int build();
        int finish();

        const zvaiNavMeshGenerationSettings& m_settings;
        const zvGeometry& m_triMesh;
        Utils::DeprecatedGenerationOutputs& m_outputs;
        zvaiEdgeGeometryRaycaster* m_callerRaycaster;

        // Used for those outputs the caller did not ask for. The pointers below select the
        // caller's object or the local one, so the stages need not tell them apart.
        zvaiEdgeGeometry m_localCutting;
        zvaiEdgeGeometry m_localWalkable;
        zvaiEdgeGeometry m_localExtruded;
        zvaiEdgeGeometry* m_cutting = ZV_NULL;
        zvaiEdgeGeometry* m_walkable = ZV_NULL;
        zvaiEdgeGeometry* m_extruded = ZV_NULL;
        zvaiNavMesh m_localTarget;
        zvaiNavMesh m_localWorking;
        // The target is the mesh handed back; the working mesh is the one the stages build. They
        // are the same object unless simplification is enabled.
        zvaiNavMesh* m_target = ZV_NULL;
        zvaiNavMesh* m_working = ZV_NULL;
        // The target's edge data striding on entry, put back on it when the run ends.
        int m_savedStriding = 0;

        zvaiMaterialFlagsMap m_materialMap;
        zvArray<const zvaiCarver*> m_carvers;
        zvAabb m_bounds;
        zvaiCarverTree m_carverTree;
        // A private copy of the input, which the conversion quantizes, re-marks and welds while
        // the caller's geometry stays unchanged.
        zvGeometry m_geometry;

        // Filled by triangulate() from the cut walkable geometry, with three vertex indices per
        // triangle. The arrays after it describe the same triangles and have to be filtered
        // together with it.
        zvArray<zvInt32> m_tris;
        zvArray<zvInt32> m_trisPerFace;
        zvArray<zvInt32> m_triConnectivity;
        zvArray<zvInt32> m_materials;
        // Set up only when the caller passes no raycaster; it then refers to the cutting geometry.
        zvaiEdgeGeometryRaycaster m_ownRaycaster;
        zvaiEdgeGeometryRaycaster* m_raycaster = ZV_NULL;
    };

    int OlderGeneration::run()
    {
        m_cutting = m_outputs.m_cuttingGeom != ZV_NULL ? m_outputs.m_cuttingGeom : &m_localCutting;
        m_walkable = m_outputs.m_walkableGeom != ZV_NULL ? m_outputs.m_walkableGeom : &m_localWalkable;
        m_extruded = m_outputs.m_extrudedCuttingGeom != ZV_NULL ? m_outputs.m_extrudedCuttingGeom : &m_localExtruded;
        m_target = m_outputs.m_navMesh != ZV_NULL ? m_outputs.m_navMesh : &m_localTarget;
        // With simplification the stages build a local mesh that finish() simplifies into the
        // target. Without it they build straight into the target.
        m_working = m_settings.m_enableSimplification ? &m_localWorking : m_target;
        // Read before the mesh is cleared and its striding changed, as the value could not be
        // recovered later.
        m_savedStriding = m_target->getEdgeDataStriding();
        // Mesh creation appends: a mesh regenerated in place starts empty.
        m_target->clearAndDeallocate();
        if (m_target->setEdgeDataStriding(0, 0).isFailure() || m_working->setEdgeDataStriding(0, 0).isFailure())
        {
            return outOfMemory();
        }
        // The edge geometries may be the caller's and still hold an earlier run.
        m_cutting->clear();
        m_walkable->clear();
        m_extruded->clear();
        // Written before the stages, so a run that stops early can still leave its input behind
        // for a replay.
        if (m_settings.m_saveInputSnapshot)
        {
            Utils::saveInputSnapshot(m_settings, m_triMesh);
        }

        int result = convert();
        // Once a stage has returned something other than GO_ON, the remaining ones are skipped and
        // its result is kept.
        result = result == GO_ON ? cut() : result;
        result = result == GO_ON ? build() : result;
        result = result == GO_ON ? finish() : result;
        // An aborted run is not handled here, since simplifyGeneratedMesh has then emptied the
        // target and finish() has restored its striding.
        if (result == GENERATION_EMPTY || result == GENERATION_OUT_OF_RESOURCES)
        {
            // A stage may have stopped half way: the caller gets an empty mesh, not a partial one.
            m_target->clearAndDeallocate();
            m_target->setEdgeDataStriding(m_savedStriding, 0);
            Utils::emptyWithZeroAabb(m_target);
        }
        return result;
    }

    // Turns the input triangles into two edge geometries, one with the walkable faces and one with
    // the cutting faces. All changes to positions, materials and vertices happen on the triangle
    // copy, before the single conversion.
    int OlderGeneration::convert()
    {
        // Room for the two reserved materials too, so marking the carved triangles cannot fail.
        if (m_materialMap.reserve(m_settings.m_materialMap.getSize() + 2).isFailure() ||
            Utils::buildMaterialMap(m_settings, m_materialMap).isFailure() ||
            Utils::gatherCarvers(m_settings, m_carvers, m_bounds).isFailure())
        {
            return outOfMemory();
        }
        // Built before the triangles are marked, which queries it, and kept as a member because
        // build() uses it again.
        m_carverTree.build(&m_carvers, &m_settings.m_painters);
        // The bounds come from gatherCarvers, so the carvers have to be gathered before the input
        // is copied.
        if (Utils::copyInputGeometry(m_geometry, m_triMesh, m_bounds, m_settings.m_triangleWinding).isFailure())
        {
            return outOfMemory();
        }
        if (m_geometry.m_triangles.getSize() == 0)
        {
            ZV_WARN(0x5BE343E3, "No triangles were contained in the input AABB.");
            return GENERATION_EMPTY;
        }

        Utils::StageTimer timer("TtconvertAndMerge");
        // A grid size of zero turns quantization off. It comes first so that the carver test, the
        // weld and the conversion all see the final positions.
        if (m_settings.m_quantizationGridSize != 0.0f)
        {
            Utils::quantizeGeometry(m_geometry, m_settings.m_quantizationGridSize);
        }
        // Has to precede the conversion: the faces take over the triangles' materials, and the
        // filtering below goes by them.
        Utils::markCarvedTriangles(m_geometry, m_settings.m_carvedCuttingMaterialDeprecated,
                                   m_settings.m_carvedMaterialDeprecated, m_materialMap,
                                   m_settings.m_defaultConstructionProperties, m_carverTree);
        if (m_settings.m_weldInputVertices &&
            Utils::weldWithReservedScratch(m_geometry, m_settings.m_weldThreshold).isFailure())
        {
            return outOfMemory();
        }
        {
            zvArray<zvGeometry::Triangle> scratch;
            // The backs are separated last, because a weld after this would join them to their
            // fronts again. Without welding the step is skipped, as the vertices were not merged
            // here in the first place.
            if (scratch.reserve(m_geometry.m_triangles.getSize()).isFailure() ||
                zvGeometryUtils::removeDuplicateTriangles(m_geometry, scratch).isFailure() ||
                (m_settings.m_weldInputVertices && separateTwoSidedBacks(m_geometry, m_settings.m_up).isFailure()))
            {
                return outOfMemory();
            }
        }
        {
            zvaiGeometryToEdgeGeometryConverter converter;
            // The whole input is converted once into the cutting geometry and then copied, so both
            // geometries start from identical faces before each is filtered by its own flag.
            if (converter.convert(m_geometry, zvaiEdgeGeometry::FLAGS_INPUT_GEOMETRY, *m_cutting).isFailure())
            {
                return outOfMemory();
            }
        }
        ZV_ASSERT(0x2E7C43F5, m_cutting->checkConsistency() == ZV_SUCCESS,
                  "cuttingGeom.checkConsistency() == ZV_SUCCESS");
        if (m_walkable->set(*m_cutting).isFailure())
        {
            return outOfMemory();
        }
        const zvUint32 defaults = m_settings.m_defaultConstructionProperties;
        Utils::removeFacesWithoutFlags(*m_walkable, m_materialMap, defaults,
                                       zvaiNavMeshGenerationSettings::MATERIAL_WALKABLE);
        Utils::removeFacesWithoutFlags(*m_cutting, m_materialMap, defaults,
                                       zvaiNavMeshGenerationSettings::MATERIAL_CUTTING);
        // Applied to the walkable geometry alone: a face unfit to stand on stays in the cutting
        // geometry and still blocks the space beneath it.
        if (zvaiNewFaceCutterUtil::removeUnwalkableFaces(*m_walkable, m_settings) == ZV_FAILURE)
        {
            return outOfMemory();
        }
        return GO_ON;
    }

    // Removes from the walkable faces everything without head room or inside a carver, then
    // triangulates the rest.
    int OlderGeneration::cut()
    {
        {
            Utils::StageTimer timer("Ttextrude");
            if (Utils::_extrude(m_settings, *m_cutting, *m_extruded).isFailure())
            {
                return outOfMemory();
            }
        }
        // Carvers and painters are added after the extrusion, so they are not themselves stretched
        // downwards. The extruded geometry needs them for the subtraction, and the plain cutting
        // one because the rays of the later stages are cast against it.
        for (zvaiEdgeGeometry* geometry : {m_extruded, m_cutting})
        {
            zvResult appended = ZV_SUCCESS;
            addAllCarversAndPainters(appended, *geometry, m_carvers, m_settings.m_painters);
            if (appended.isFailure())
            {
                return outOfMemory();
            }
        }
        {
            Utils::StageTimer timer("Ttsubtract");
            // The order of the operands decides the outcome: the walkable geometry is last, is
            // read and is overwritten with what remains of it.
            if (Utils::_subtract(m_settings, *m_extruded, *m_walkable).isFailure())
            {
                return outOfMemory();
            }
        }
        Utils::StageTimer timer("Tttriangulate");
        if (Utils::triangulate(m_settings, *m_walkable, m_tris, m_trisPerFace, m_triConnectivity, &m_materials, false)
                .isFailure())
        {
            return outOfMemory();
        }
        return GO_ON;
    }

    // Filters the triangles, makes them into a mesh and runs that mesh through connection,
    // clean-up, erosion and pruning. An empty mesh ends the run with a warning as soon as it is
    // noticed.
    int OlderGeneration::build()
    {
        m_raycaster = m_callerRaycaster != ZV_NULL ? m_callerRaycaster : &m_ownRaycaster;
        // A raycaster from the caller is used as it comes, so it must already be set to a geometry
        // that fits this input.
        if (m_callerRaycaster == ZV_NULL && m_ownRaycaster.setEdgeGeometry(m_cutting).isFailure())
        {
            return outOfMemory();
        }
        {
            Utils::StageTimer timer("TtRemoveUnreachable");
            zvaiRemoveUnreachableTimers timers;
            zvArray<zvInt32> flushBottoms;
            // Degenerate triangles go first because the flush bottoms are recorded by triangle
            // index. Removing triangles between the recording and removeUnreachableTriangles would
            // pair the entries with the wrong triangles.
            if (Utils::removeDegenerateTriangles(m_walkable->m_vertices, m_tris, m_trisPerFace, m_triConnectivity,
                                                 &m_materials, m_settings)
                    .isFailure() ||
                recordFlushBottoms(*m_raycaster, m_walkable->m_vertices, m_tris, m_settings.m_up, flushBottoms)
                    .isFailure() ||
                Utils::removeUnreachableTriangles(m_settings, *m_raycaster, m_walkable, timers, m_carverTree,
                                                  m_trisPerFace, m_tris, m_triConnectivity, m_trisPerFace, &m_materials,
                                                  ZV_NULL, ZV_NULL, &flushBottoms, ZV_NULL, ZV_NULL)
                    .isFailure())
            {
                return outOfMemory();
            }
            // From here on faces of all flags can be hit, for the connection and erosion steps
            // that share this raycaster.
            m_raycaster->m_faceFlagMask = zvaiEdgeGeometry::FLAGS_ALL;
        }
        zvaiNavMesh& mesh = *m_working;
        {
            Utils::StageTimer timer("TtcreateNavMesh");
            zvArray<zvVector4f> vertices;
            if (vertices.reserveExactly(m_walkable->m_vertices.getSize()).isFailure())
            {
                return outOfMemory();
            }
            // The mesh is made from a copy of the vertices, so the walkable geometry, which may be
            // one of the caller's outputs, keeps its own.
            vertices.append(m_walkable->m_vertices.begin(), m_walkable->m_vertices.getSize());
            if (Utils::createNavMeshFromTriangleMaterials(vertices, m_tris, m_trisPerFace, m_triConnectivity,
                                                          m_materials, m_carverTree, m_settings, mesh)
                    .isFailure())
            {
                return outOfMemory();
            }
            // Checked before connecting as well as after each pass, so an oversized mesh is turned
            // away before any edge work is spent on it.
            if (Utils::checkNavMeshSize(mesh.getNumFaces(), mesh.getNumEdges()).isFailure())
            {
                return GENERATION_OUT_OF_RESOURCES;
            }
        }
        if (mesh.getNumFaces() == 0 || mesh.getNumEdges() == 0)
        {
            ZV_WARN(0x5BE343E2, "Empty nav mesh created. This could happen if all input was unwalkable, or if all "
                                "walkable geometry was contained in carvers.");
            return GENERATION_EMPTY;
        }
        // The setting is the index of the last pass, so a value of 0 still connects the edges
        // once.
        const int connected =
            Utils::connectEdgePasses(m_settings, mesh, *m_raycaster, m_settings.m_edgeConnectionIterations);
        if (connected != GO_ON)
        {
            return connected;
        }
        if (Utils::cleanUpConnectedMesh(mesh).isFailure())
        {
            return outOfMemory();
        }
        ZV_ASSERT(0x212FB120, !m_settings.m_wallClimbingSettings.m_enableWallClimbing,
                  "input.m_wallClimbingSettings.m_enableWallClimbing == false");
        if (Utils::applyErosion(mesh, m_settings, m_raycaster, ZV_NULL).isFailure())
        {
            return outOfMemory();
        }
        // Tested before pruning, so that no box is computed over a mesh without faces and the
        // warning can name erosion as the cause.
        if (mesh.getNumFaces() == 0)
        {
            ZV_WARN(0x4812B327, "Erosion removed all faces from the nav mesh.");
            return GENERATION_EMPTY;
        }
        // Comes after erosion, which can shrink or split a region, so that regions are judged by
        // what finally remains of them.
        if (Utils::pruneAndBound(mesh, m_settings).isFailure())
        {
            return outOfMemory();
        }
        return GO_ON;
    }

    // Brings the result into the target mesh and restores the caller's striding. Without
    // simplification the target already is the built mesh and only the striding and the validation
    // are left.
    int OlderGeneration::finish()
    {
        if (m_settings.m_enableSimplification)
        {
            const int simplified = Utils::simplifyGeneratedMesh(m_settings, *m_working, *m_target, m_raycaster, ZV_NULL,
                                                                m_outputs.m_unsimplifiedNavMesh);
            if (simplified != GO_ON)
            {
                // run() tidies up after an empty mesh or a lack of resources but not after an
                // abort, so the striding has to be restored here.
                m_target->setEdgeDataStriding(m_savedStriding, 0);
                return simplified;
            }
        }
        if (m_target->setEdgeDataStriding(m_savedStriding, 0).isFailure())
        {
            return outOfMemory();
        }
        zvaiNavMeshUtils::validateMesh(*m_target, true);
        return GENERATION_SUCCESS;
    }

    /// An edge geometry named by two of the outputs, or a nav mesh by both.
    bool outputsAlias(const zvaiNavMeshGenerationSettings& settings, const Utils::DeprecatedGenerationOutputs& o)
    {
        const zvaiEdgeGeometry* const geometries[3] = {o.m_cuttingGeom, o.m_walkableGeom, o.m_extrudedCuttingGeom};
        const zvUint32 ids[3] = {0x62082110, 0x62082111, 0x62082112};
        bool alias = false;
        for (int i = 0; i < 3; ++i)
        {
            // The remainders reach the other two entries in turn: index 2 is compared with 0 and
            // 1. Null entries are never shared, so leaving out several outputs is fine.
            const bool shared = geometries[i] != ZV_NULL &&
                                (geometries[i] == geometries[(i + 1) % 3] || geometries[i] == geometries[(i + 2) % 3]);
            ZV_ASSERT(ids[i], !shared, "Output pointers cannot point to the same zvaiEdgeGeometry object");
            // Collected rather than returned at once, so that each entry of a shared pair raises
            // its own assert.
            alias = alias || shared;
        }
        // With simplification off the unsimplified output is ignored later, so naming the same
        // mesh twice does not count.
        const bool sharedMesh = settings.m_enableSimplification && o.m_unsimplifiedNavMesh != ZV_NULL &&
                                o.m_unsimplifiedNavMesh == o.m_navMesh;
        ZV_ASSERT(0x62082113, !sharedMesh, "Output pointers cannot point to the same zvaiNavMesh object");
        return alias || sharedMesh;
    }
} // namespace

zvaiNavMeshGenerationResult
zvaiNavMeshGenerationUtils::generateNavMeshDeprecated(const zvaiNavMeshGenerationSettings& settings,
                                                      const zvGeometry& triMesh, DeprecatedGenerationOutputs& outputs,
                                                      zvaiEdgeGeometryRaycaster* raycaster)
{
    ZV_ASSERT(0x53CE4071, !settings.m_wallClimbingSettings.m_enableWallClimbing,
              "input.m_wallClimbingSettings.m_enableWallClimbing == false");
    StageTimer timer("TtzvaiNavMeshGenerationUtils::generateNavMesh");
    // Tested before the validity check, so an empty input is reported as an empty result and not
    // as a refused one.
    if (triMesh.m_triangles.getSize() == 0)
    {
        ZV_WARN(0x3F2F0B48, "Passed in empty triMesh to generateNavMesh()");
        return emptyWithZeroAabb(outputs.m_navMesh);
    }
    // Indices out of range or NaN would be read past the arrays or loop the stages: refuse the input.
    if (!triMesh.isValid())
    {
        ZV_ASSERT(0x3F2F0B48, false, "Passed in invalid triMesh to generateNavMesh()");
        return GENERATION_OUT_OF_RESOURCES;
    }
    // Outputs naming one object would be written through each other.
    if (outputsAlias(settings, outputs))
    {
        return GENERATION_OUT_OF_RESOURCES;
    }
    // A copy, so that dropping an output below does not change the caller's structure.
    DeprecatedGenerationOutputs checked = outputs;
    if (!settings.m_enableSimplification && outputs.m_unsimplifiedNavMesh != ZV_NULL)
    {
        ZV_ASSERT(0x62082114, false,
                  "Cannot specify an output for m_unsimplifiedNavMesh when simplification is disabled");
        // No separate unsimplified mesh exists without simplification, so the request is dropped
        // and generation goes on.
        checked.m_unsimplifiedNavMesh = ZV_NULL;
    }
    OlderGeneration generation(settings, triMesh, checked, raycaster);
    // GO_ON never reaches this cast, because finish() turns it into a success or a failure.
    return zvaiNavMeshGenerationResult(generation.run());
}

zvaiNavMeshGenerationResult
zvaiNavMeshGenerationUtils::generateNavMeshDeprecated(const zvaiNavMeshGenerationSettings& settings,
                                                      const zvGeometry& triMesh, zvaiNavMesh& navMeshOut)
{
    DeprecatedGenerationOutputs outputs;
    outputs.m_navMesh = &navMeshOut;
    // The null raycaster makes build() set up its own over the cutting geometry, and outputs left
    // null fall back to the local working objects.
    return generateNavMeshDeprecated(settings, triMesh, outputs, ZV_NULL);
}

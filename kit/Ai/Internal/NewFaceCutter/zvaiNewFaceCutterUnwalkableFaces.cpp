/*
 * Finds the faces of an edge geometry that fail the slope test and takes them out in two phases: a
 * scan that reads the geometry gathers their indices, then one call removes the whole list. Since
 * nothing is removed during the scan, the gathered face numbers stay valid until that call.
 */
#include <Ai/Internal/NewFaceCutter/zvaiNewFaceCutterUnwalkableFaces.h>

#include <Ai/Internal/Boolean/zvaiEdgeGeometry.h>
#include <Ai/Internal/Boolean/zvaiFaceEdges.h>
#include <Ai/Pathfinding/NavMesh/Generation/zvaiNavMeshGenerationSettings.h>
#include <Common/Base/Monitor/zvMonitorStream.h>

namespace
{
    zvResultEnum findUnwalkableFaces(const zvaiEdgeGeometry& geometry, const zvaiNavMeshGenerationSettings& settings,
                                     zvArray<int>& facesOut)
    {
        // Room for the worst case up front: with 10 faces at most 9 indices are pushed, so the
        // unchecked push below cannot overrun.
        if (facesOut.reserve(geometry.getNumFaces()).isFailure())
        {
            return ZV_FAILURE;
        }
        zvaiFaceEdges faceEdges;
        if (faceEdges.setEdgeGeometry(geometry).isFailure())
        {
            return ZV_FAILURE;
        }
        // Index 0 is the outside face and is skipped.
        for (int i = 1; i < geometry.getNumFaces(); ++i)
        {
            const zvaiEdgeGeometry::FaceIndex face = zvaiEdgeGeometry::FaceIndex(i);
            zvVector4f normal, average;
            geometry.calcFaceNormal(faceEdges, face, normal);
            geometry.calcAverageVertex(faceEdges.getFaceEdgesBegin(face), faceEdges.getFaceEdgesEnd(face), average);
            const zvArray<zvVector4f> points(&average, 1, 1);
            if (!settings.isWalkableSlope(normal, points, int(geometry.m_faces[i].m_data)))
            {
                facesOut.pushBackUnchecked(i);
            }
        }
        return ZV_SUCCESS;
    }
} // namespace

zvResultEnum zvaiNewFaceCutterUtil::removeUnwalkableFaces(zvaiEdgeGeometry& geometry,
                                                          const zvaiNavMeshGenerationSettings& settings)
{
    ZV_TIMER_BEGIN("TtremoveUnwalkableFaces");
    zvArray<int> faces;
    zvResultEnum result = findUnwalkableFaces(geometry, settings, faces);
    // A failed scan skips the removal, which leaves the geometry as it was.
    if (result == ZV_SUCCESS)
    {
        result = geometry.removeFaces(faces.begin(), faces.getSize()).isSuccess() ? ZV_SUCCESS : ZV_FAILURE;
    }
    // Both outcomes arrive here, so the timer is closed on failure too.
    ZV_TIMER_END();
    return result;
}

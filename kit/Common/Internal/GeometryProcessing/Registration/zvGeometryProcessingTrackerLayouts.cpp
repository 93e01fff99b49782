// Memory-tracker layouts of the geometry-processing library, in link order,
// under its three scopes: the library's own types, its internal helpers and
// the types its clients use. Plain types are TYPE_BASIC; sizes and
// alignments come from the compiler.

#include <Common/Base/Memory/Tracker/zvMemoryTracker.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/Reflection/zvClassDeclaration.h>
#include <Common/Internal/GeometryProcessing/ConvexHull/zvgpConvexHull.h>
#include <Common/Internal/GeometryProcessing/IndexedMesh/zvgpIndexedMesh.h>
#include <Common/Internal/GeometryProcessing/JobQueue/zvgpJobQueue.h>

namespace
{
    typedef zvMemoryTracker::ClassDefinition ClassDef;

    const char s_scope[] = "zvInternal";
    const char s_clientScope[] = "zvInternalClient";

    // The hull keeps its data behind one private pointer, which the tracker reaches through the hull's own
    // allocations; its layout names the class only.
    constinit const ClassDef s_rows[] = {
        zvReflect::classLayout<zvgpConvexHull>("zvgpConvexHull", s_scope, "zvReferencedObject", true),
        zvReflect::basicLayoutRow<zvgpConvexHull::Inputs>("zvgpConvexHull::Inputs", s_scope),
        zvReflect::basicLayoutRow<zvgpConvexHull::Side>("zvgpConvexHull::Side", s_scope),
        zvReflect::basicLayoutRow<zvgpConvexHull::BuildConfig>("zvgpConvexHull::BuildConfig", s_scope),
        zvReflect::basicLayoutRow<zvgpConvexHull::SimplifyConfig>("zvgpConvexHull::SimplifyConfig", s_scope),
        zvReflect::basicLayoutRow<zvgpConvexHull::AbsoluteScaleConfig>("zvgpConvexHull::AbsoluteScaleConfig", s_scope),
        zvReflect::classLayout<zvgpJobQueue>("zvgpJobQueue", s_scope, ZV_NULL, false),
    };
    constinit const ClassDef s_clientRows[] = {
        zvReflect::basicLayoutRow<zvgpIndexedMeshDefinitions::Vertex>("zvgpIndexedMeshDefinitions::Vertex",
                                                                      s_clientScope),
        zvReflect::basicLayoutRow<zvgpIndexedMeshDefinitions::Triangle>("zvgpIndexedMeshDefinitions::Triangle",
                                                                        s_clientScope),
        zvReflect::basicLayoutRow<zvgpIndexedMeshDefinitions::Edge>("zvgpIndexedMeshDefinitions::Edge", s_clientScope),
        zvReflect::basicLayoutRow<zvgpIndexedMesh::StripConfig>("zvgpIndexedMesh::StripConfig", s_clientScope),
    };
    zvMemoryTracker::zvTypeRegistrationNode s_nodes[ZV_COUNT_OF(s_rows)];
    zvMemoryTracker::zvTypeRegistrationNode s_clientNodes[ZV_COUNT_OF(s_clientRows)];
} // namespace

ZV_REGISTRATION_UNIT(zvCommonGeometryProcessingTrackerLayouts, 200)
{
    zvReflect::registerLayouts(s_nodes, s_rows);
    zvReflect::registerLayouts(s_clientNodes, s_clientRows);
}

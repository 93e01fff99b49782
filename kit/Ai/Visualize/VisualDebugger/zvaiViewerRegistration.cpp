#include <Ai/Visualize/VisualDebugger/Viewer/zvaiNavMeshViewers.h>
#include <Ai/Visualize/VisualDebugger/Viewer/zvaiNavVolumeViewer.h>
#include <Ai/Visualize/VisualDebugger/Viewer/zvaiSilhouetteReplayViewer.h>
#include <Ai/Visualize/VisualDebugger/Viewer/zvaiTraversalAnnotationViewer.h>

int registerAiViewers()
{
    // In the order that fixes the tags a client sees; the characters, sensor, path request, silhouette
    // replay and obstacle viewers join in their places.
    zvaiNavVolumeViewer::registerViewer();
    zvaiNavMeshGeometryViewer::registerViewer();
    zvaiSilhouetteReplayViewer::registerViewer();
    return zvaiTraversalAnnotationViewer::registerViewer();
}

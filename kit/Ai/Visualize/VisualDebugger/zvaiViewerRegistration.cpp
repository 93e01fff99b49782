/*
 * Registers eight AI viewers by one registerViewer call per class. For a class defined through
 * ZVAI_DEFINE_VIEWER, that call stores the process factory's tag in the static s_tag, which
 * getProcessTag answers from then on.
 */
#include <Ai/Visualize/VisualDebugger/Viewer/zvaiCharacterViewer.h>
#include <Ai/Visualize/VisualDebugger/Viewer/zvaiDynamicObstacleViewer.h>
#include <Ai/Visualize/VisualDebugger/Viewer/zvaiNavMeshViewers.h>
#include <Ai/Visualize/VisualDebugger/Viewer/zvaiNavVolumeViewer.h>
#include <Ai/Visualize/VisualDebugger/Viewer/zvaiPathRequestViewer.h>
#include <Ai/Visualize/VisualDebugger/Viewer/zvaiSensorViewer.h>
#include <Ai/Visualize/VisualDebugger/Viewer/zvaiSilhouetteReplayViewer.h>
#include <Ai/Visualize/VisualDebugger/Viewer/zvaiTraversalAnnotationViewer.h>

int registerAiViewers()
{
    // In the order that fixes the tags a client sees.
    zvaiCharacterViewer::registerViewer();
    zvaiSensorViewer::registerViewer();
    zvaiNavVolumeViewer::registerViewer();
    zvaiNavMeshGeometryViewer::registerViewer();
    zvaiPathRequestViewer::registerViewer();
    zvaiSilhouetteReplayViewer::registerViewer();
    zvaiTraversalAnnotationViewer::registerViewer();
    // A viewer registered after this one would have to take over the return, since callers get the
    // last tag.
    return zvaiDynamicObstacleViewer::registerViewer();
}

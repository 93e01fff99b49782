/*
 * Forwards processed path requests to the client and draws the nav-mesh ones. Both kinds are sent
 * whole through sendObjectToClient; a nav-mesh request then goes on to a switch on its search
 * status, which picks goal lines, nothing, or the path. Drawing needs an input, an output and a
 * display handler, sending checks for none of them.
 */
#include <Ai/Visualize/VisualDebugger/Viewer/zvaiPathRequestViewer.h>

#include <Ai/Visualize/Debug/zvaiNavMeshDebugUtils.h>

ZVAI_DEFINE_VIEWER(zvaiPathRequestViewer, "AI - Path Requests")

zvaiPathRequestViewer::zvaiPathRequestViewer(const zvArrayBase<zvProcessContext*>& contexts)
    : zvaiViewerBase(contexts)
{
}

zvaiPathRequestViewer::~zvaiPathRequestViewer()
{
    removeFromContextWorlds(this);
}

void zvaiPathRequestViewer::navVolumePathRequestProcessedCallback(zvaiNavVolumePathRequestInfo& request)
{
    sendObjectToClient(&request);
}

void zvaiPathRequestViewer::showNavMeshRequest(const zvaiNavMeshPathRequestInfo& request)
{
    sendObjectToClient(&request);
    if (request.m_input == ZV_NULL || request.m_output == ZV_NULL || m_displayHandler == ZV_NULL)
    {
        return;
    }
    const zvaiPathfindingUtil::FindPathInput& input = *request.m_input;
    switch (request.m_output->m_outputParameters.m_status)
    {
    case zvaiAstarOutputParameters::SEARCH_UNREACHABLE:
        // Three goals give three lines from the one start point; no goals give none.
        for (int i = 0; i < input.m_goalPoints.getSize(); ++i)
        {
            m_displayHandler->displayLine(input.m_startPoint, input.m_goalPoints[i], UNREACHABLE_COLOR, 0,
                                          getProcessTag());
        }
        break;
    // Nothing is drawn, but the request has already been sent above.
    case zvaiAstarOutputParameters::SEARCH_INVALID:
        break;
    // Each status other than the two above lands here, so one added later is drawn as a path too.
    default:
        zvaiNavMeshDebugUtils::showPathRequestResult(input, *request.m_output, PATH_COLOR, TRUNCATED_PATH_COLOR,
                                                     m_displayHandler, getProcessTag(), UP_OFFSET);
        break;
    }
}

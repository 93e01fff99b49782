#pragma once

// The older generation removes the faces too steep to walk before it cuts.

#include <Common/Base/Types/zvBaseTypes.h>

class zvaiEdgeGeometry;
class zvaiNavMeshGenerationSettings;

namespace zvaiNewFaceCutterUtil
{
    /// Removes every face but the outside face whose normal the settings' slope test rejects at the face's
    /// average vertex for its data word as material. ZV_FAILURE, the geometry unchanged, when memory ran out.
    zvResultEnum removeUnwalkableFaces(zvaiEdgeGeometry& geometry, const zvaiNavMeshGenerationSettings& settings);
} // namespace zvaiNewFaceCutterUtil

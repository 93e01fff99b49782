#pragma once

// The AI module as a recording stand-in until navigation meshes exist.

#include <Orvex/Base/VBase.h>

#include <vector>

class IVRenderInterface;

class vZentovAiModule
{
public:
    /// Null until the "vZentovAi" plug-in is loaded.
    static vZentovAiModule* GetInstance();
    /// Recorded; no mesh is loaded, so the answer is false.
    bool LoadNavMeshDeprecated(const char* file, std::vector<void*>* createdInstances);
    void SetConnectToPhysicsWorld(bool connect, bool bidirectional);
    void DebugRender(float displayOffset, bool showConnections);
    /// A path for a character of the radius and height, drawn the offset above
    /// the mesh in the colour (0xAARRGGBB). Recorded; answers false (no mesh to
    /// find a path on).
    bool ComputeAndDrawPath(IVRenderInterface* renderer, const zvvVec3& start, const zvvVec3& end, float radius,
                            float height, float displayOffset, unsigned colour);
    void* GetAiWorld() const { return nullptr; }
};

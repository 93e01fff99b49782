#pragma once

// The AI module as a recording stand-in until navigation meshes exist.

#include <Orvex/Base/VBase.h>

#include <vector>

class vZentovAiModule
{
public:
    /// Null until the "vZentovAi" plug-in is loaded.
    static vZentovAiModule* GetInstance();
    /// Recorded; no mesh is loaded, so the answer is false.
    bool LoadNavMeshDeprecated(const char* file, std::vector<void*>* createdInstances);
    void SetConnectToPhysicsWorld(bool connect, bool bidirectional);
    void DebugRender(float displayOffset, bool showConnections);
    /// Recorded; answers false (no mesh to find a path on).
    bool ComputeAndDrawPath(const zvvVec3& start, const zvvVec3& end);
    void* GetAiWorld() const { return nullptr; }
};

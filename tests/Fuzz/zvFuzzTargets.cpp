#include "zvFuzzTarget.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#define ZV_FUZZ_TARGETS(X)                                                                                             \
    X(tazu)                                                                                                            \
    X(faceCutter)                                                                                                      \
    X(segmentCasting)                                                                                                  \
    X(loadedShapes)                                                                                                    \
    X(monitorStream)                                                                                                   \
    X(typeTree)                                                                                                        \
    X(streams) X(stringMap) X(worldCinfo) X(physicsData) X(savedContacts) X(xmlStreamParser) X(xmlDom) X(navMesh)      \
        X(displayGeometries) X(VdbClientCommands) X(binaryTagfile) X(meshBuffers) X(navMeshQueries) X(xmlTagfile) X(VdbViewerStream) X(userEdges) X(sceneData) X(packfile) X(directedGraph) X(bvCompressedMesh) X(frontDoor) X(tgaImage) X(environmentString) X(navMeshFile) X(navMeshCutter) X(VdbObjectPacket) X(loadedConstraints) X(navVolume) X(loadedWorldObjects) X(cutResults) X(aiObjectFiles) X(planarObjects) X(navMeshGeneration) X(splitGenerationFiles)

#define ZV_FUZZ_DECLARE(NAME) extern const zvFuzz::Target zvFuzzTarget_##NAME;
ZV_FUZZ_TARGETS(ZV_FUZZ_DECLARE)
#undef ZV_FUZZ_DECLARE

namespace zvFuzz
{
    const std::vector<const Target*>& targets()
    {
#define ZV_FUZZ_ADDRESS(NAME) &zvFuzzTarget_##NAME,
        static const std::vector<const Target*> s_all = {ZV_FUZZ_TARGETS(ZV_FUZZ_ADDRESS)};
#undef ZV_FUZZ_ADDRESS
        return s_all;
    }

    const Target* findTarget(const char* name)
    {
        for (const Target* t : targets())
            if (std::strcmp(t->m_name, name) == 0)
                return t;
        return nullptr;
    }

    void require(bool ok, const char* what)
    {
        if (!ok)
        {
            std::fprintf(stderr, "fuzz check failed: %s\n", what);
            std::abort();
        }
    }
} // namespace zvFuzz

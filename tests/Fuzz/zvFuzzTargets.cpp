/*
 * A single name list is expanded twice here, once to declare the fuzz targets and once to fill the
 * table that targets() returns and findTarget() searches. The other functions are helpers for
 * target bodies: require() turns a broken expectation into an abort, saveInEveryFormat() makes
 * byte images of an object, and askAndRelease() hands a loaded resource's contents to a callback
 * and then drops the resource.
 */
#include "zvFuzzTarget.h"

#include <Common/Base/System/Io/Writer/Array/zvArrayStreamWriter.h>
#include <Common/Serialize/Resource/zvResource.h>
#include <Common/Serialize/Util/zvBuiltinTypeRegistry.h>
#include <Common/Serialize/Util/zvSerializeUtil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Each name is pasted onto zvFuzzTarget_, so X(tazu) needs an object zvFuzzTarget_tazu defined in
// the program; a name without one fails at link time.
#define ZV_FUZZ_TARGETS(X)                                                                                             \
    X(tazu)                                                                                                            \
    X(faceCutter)                                                                                                      \
    X(segmentCasting)                                                                                                  \
    X(navMeshRepair)                                                                                                   \
    X(loadedShapes)                                                                                                    \
    X(monitorStream)                                                                                                   \
    X(typeTree)                                                                                                        \
    X(streams) X(stringMap) X(worldCinfo) X(physicsData) X(savedContacts) X(xmlStreamParser) X(xmlDom) X(navMesh)      \
        X(displayGeometries) X(VdbClientCommands) X(binaryTagfile) X(meshBuffers) X(navMeshQueries) X(xmlTagfile) X(VdbViewerStream) X(userEdges) X(sceneData) X(packfile) X(directedGraph) X(bvCompressedMesh) X(frontDoor) X(tgaImage) X(environmentString) X(navMeshFile) X(navMeshCutter) X(VdbObjectPacket) X(loadedConstraints) X(navVolume) X(loadedWorldObjects) X(cutResults) X(aiObjectFiles) X(planarObjects) X(navMeshGeneration) X(splitGenerationFiles) X(traversalAnnotations) \
    X(simplificationSnapshot)                                                                                          \
    X(runScripts)

// The extern matters: a const object at namespace scope has internal linkage by default, so the
// definition must also be extern or see such a declaration.
#define ZV_FUZZ_DECLARE(NAME) extern const zvFuzz::Target zvFuzzTarget_##NAME;
ZV_FUZZ_TARGETS(ZV_FUZZ_DECLARE)
#undef ZV_FUZZ_DECLARE

namespace zvFuzz
{
    const std::vector<const Target*>& targets()
    {
#define ZV_FUZZ_ADDRESS(NAME) &zvFuzzTarget_##NAME,
        // Built on the first call and holding addresses only, so it does not depend on the targets
        // having been initialised before it.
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

    // Aborts instead of using assert, so the check also holds in builds that define NDEBUG.
    void require(bool ok, const char* what)
    {
        if (!ok)
        {
            std::fprintf(stderr, "fuzz check failed: %s\n", what);
            std::abort();
        }
    }

    void saveInEveryFormat(const void* object, const zvClass& klass, std::vector<Bytes>& out)
    {
        // Format 0 is a tagfile without options, 1 an XML tagfile and 2 a packfile. A format that
        // writes no bytes adds no entry, so a position in out does not tell the format.
        for (int format = 0; format < 3; ++format)
        {
            zvArrayStreamWriter::ByteArray b;
            // The writer only borrows b, so b is declared first and outlives it.
            zvArrayStreamWriter* stream = new zvArrayStreamWriter(&b, zvArrayStreamWriter::ARRAY_BORROW);
            if (format == 2)
                zvSerializeUtil::savePackfile(object, klass, stream, zvPackfileWriter::Options());
            else
                zvSerializeUtil::saveTagfile(object, klass, stream,
                                             zvSerializeUtil::SaveOptions(format == 1 ? zvSerializeUtil::SAVE_XML : 0));
            stream->removeReference();
            if (b.getSize() > 0)
                out.emplace_back(b.begin(), b.begin() + b.getSize());
        }
    }

    // Takes over the caller's reference. The contents belong to the resource, so ask must not keep
    // the pointer after it returns.
    void askAndRelease(zvResource* resource, void (*ask)(const char* typeName, const void* contents))
    {
        if (resource == ZV_NULL)
            return;
        const char* typeName = resource->getContentsTypeName();
        if (typeName != ZV_NULL)
            ask(typeName,
                resource->getContentsPointer(typeName, zvBuiltinTypeRegistry::getInstance().getTypeInfoRegistry()));
        resource->removeReference();
    }
} // namespace zvFuzz

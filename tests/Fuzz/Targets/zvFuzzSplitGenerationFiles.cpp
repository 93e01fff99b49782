// Split-generation files: the first byte picks what the rest is read as. 0 is
// a split-generation snapshot loaded through the front door, whose settings
// go through the rerun's range checks and whose geometry, when its triangles
// name its vertices, is cut into chunk boxes with the loaded split settings;
// 1 to 3 are a chunk file (nav mesh, cluster graph, cutting geometry) that the
// serialising shelver takes back, which must fail or give an object that
// passes its own checks. Seeds are a snapshot and one chunk file of each kind.

#include "../zvFuzzTarget.h"

#include <Ai/Pathfinding/Graph/zvaiDirectedGraphExplicitCost.h>
#include <Ai/Pathfinding/NavMesh/Generation/zvaiNavMeshGenerationSettings.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMesh.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshTestMeshes.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>
#include <Ai/Pathfinding/Utilities/Serialize/ValidateRange/zvaiValidateRange.h>
#include <Ai/Pathfinding/Utilities/SplitGeneration/zvaiChunkShelver.h>
#include <Ai/Pathfinding/Utilities/SplitGeneration/zvaiCuttingGeometryInfo.h>
#include <Ai/Pathfinding/Utilities/SplitGeneration/zvaiSplitGenerationSnapshot.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/System/Io/Platform/Posix/zvPosixFileSystem.h>
#include <Common/Base/System/Io/Writer/Array/zvArrayStreamWriter.h>
#include <Common/Base/System/zvBaseSystem.h>
#include <Common/Serialize/Resource/zvResource.h>
#include <Common/Serialize/Util/zvBuiltinTypeRegistry.h>
#include <Common/Serialize/Util/zvSerializeUtil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace
{
    // The values are the first byte of stored inputs, so renumbering them changes what existing
    // inputs are read as. NUM_KINDS is the modulus in run and has to stay one past the last kind.
    enum Kind
    {
        SNAPSHOT = 0,
        MESH_FILE = 1,
        GRAPH_FILE = 2,
        CUTTING_FILE = 3,
        NUM_KINDS = 4
    };

    void registerTypes()
    {
        if (zvBuiltinTypeRegistry::getInstancePtr() == ZV_NULL)
        {
            zvModuleRegistration::registerModule();
            zvBaseSystem::initSingletons();
            zvStaticRegistration::fillRegistrySingletons();
        }
        // Tested apart from the type registry, so a file system is installed even when the
        // registry already existed.
        if (zvFileSystem::getInstancePtr() == ZV_NULL)
        {
            zvFileSystem::replaceInstance(new zvPosixFileSystem());
        }
    }

    /// The shelver's base name; its chunk 0 files live beside it in the temporary directory.
    const std::string& baseName()
    {
        // The lambda runs once, so the name stays the same for the whole process and the c_str
        // pointers taken from it remain valid.
        static const std::string s_base = []
        {
            const char* dir = std::getenv("TMPDIR");
            // An unset or empty TMPDIR falls back to /tmp. The process id keeps fuzzers running
            // side by side from overwriting each other's files: process 4321 gets
            // /tmp/zvFuzzShelver4321.zvt.
            return std::string(dir != ZV_NULL && dir[0] != '\0' ? dir : "/tmp") + "/zvFuzzShelver" +
                   std::to_string(getpid()) + ".zvt";
        }();
        return s_base;
    }

    void chunkBoxes(const zvaiSplitGenerationSnapshot& snapshot)
    {
        const zvGeometry& g = snapshot.m_generationSnapshot.m_geometry;
        // Comparing as unsigned covers both ends in one test: an index of -1 becomes 4294967295
        // and is refused like any other index past the end.
        const zvUint32 numVertices = zvUint32(g.m_vertices.getSize());
        // Bounds the work of the cut and comes before the index loop, so a huge triangle list
        // costs nothing.
        if (g.m_triangles.getSize() > 4096)
            return;
        for (const zvGeometry::Triangle& t : g.m_triangles)
            if (zvUint32(t.m_a) >= numVertices || zvUint32(t.m_b) >= numVertices || zvUint32(t.m_c) >= numVertices)
                return;
        const zvaiNavMeshGenerationSettings& settings = snapshot.m_generationSnapshot.m_settings;
        // The rerun's range checks first; the boxes are cut even for settings they refuse, the stricter test.
        zvaiValidateRange::validateObject(&settings, zvaiNavMeshGenerationSettingsClass);
        zvaiValidateRange::validateObject(&snapshot.m_splitSettings, zvaiSplitGenerationUtilsSettingsClass);
        zvArray<zvAabb> boxes;
        const zvResult r = zvaiSplitGenerationUtils::computeChunkAabbs(
            g, snapshot.m_splitSettings, zvaiSplitGenerationUtils::getUpAxis(settings.m_up), settings.m_boundsAabb,
            boxes);
        // A failure is an accepted answer, whatever the array holds by then; the count is tested
        // only on success.
        zvFuzz::require(r.isFailure() || boxes.getSize() <= zvaiSplitGenerationUtils::MAX_CHUNKS,
                        "no more chunk boxes than sections");
    }

    // The bytes here start after the kind byte, so a snapshot seed is an ordinary tagfile once its
    // first byte is dropped.
    void runSnapshot(const std::uint8_t* data, int size)
    {
        zvSerializeUtil::ErrorDetails errors;
        zvObjectResource* resource = zvSerializeUtil::loadFromBuffer(data, size, &errors);
        if (resource == ZV_NULL)
            return;
        const void* contents = resource->getContentsPointer("zvaiSplitGenerationSnapshot",
                                                            zvBuiltinTypeRegistry::getInstance().getTypeInfoRegistry());
        if (contents != ZV_NULL)
            chunkBoxes(*static_cast<const zvaiSplitGenerationSnapshot*>(contents));
        // Released only after chunkBoxes is done, because the snapshot it reads lies inside the
        // resource.
        resource->removeReference();
    }

    // Puts the raw bytes on disk under the name the shelver uses for chunk 0, then asks the
    // shelver to read them back, so its own loading path is what gets exercised.
    void runChunkFile(Kind kind, const std::uint8_t* data, std::size_t size)
    {
        // The same base name goes to the shelver and to makeChunkFilename below; if they differed,
        // the unshelve calls would look for another file.
        zvaiSplitGenerationUtils::SerializingChunkShelver shelver(baseName().c_str());
        // These suffixes must match the ones the shelver uses for each kind, or the file written
        // here would not be the one it opens.
        const char* suffix = kind == MESH_FILE    ? "_mesh_%d.zvt"
                             : kind == GRAPH_FILE ? "_cluster_%d.zvt"
                                                  : "_cuttingGeometry_%d.zvt";
        const zvStringPtr name = shelver.makeChunkFilename(baseName().c_str(), suffix, 0);
        FILE* f = std::fopen(name.cString(), "wb");
        // An unwritable directory says nothing about the input, so the run ends quietly.
        if (f == ZV_NULL)
            return;
        // A short write is not tried, as it would test other bytes than the input. An input of
        // only the kind byte gives size 0, which counts as written, so an empty file is tried too.
        const bool written = std::fwrite(data, 1, size, f) == size;
        // Closed before the shelver reads, since bytes still buffered in f would be missing from
        // the file.
        std::fclose(f);
        if (written)
        {
            if (kind == MESH_FILE)
            {
                // The pointer drops its reference at the end of this block, on success and on
                // failure alike.
                zvRefPtr<zvaiNavMesh> mesh;
                if (shelver.unshelveNavMesh(0, &mesh).isSuccess())
                    zvFuzz::require(zvaiNavMeshUtils::validateMesh(*mesh, false), "unshelved mesh is valid");
            }
            else if (kind == GRAPH_FILE)
            {
                zvRefPtr<zvaiDirectedGraphExplicitCost> graph;
                if (shelver.unshelveClusterGraph(0, &graph).isSuccess())
                    zvFuzz::require(graph->validate(), "unshelved graph is valid");
            }
            else
            {
                zvRefPtr<zvaiCuttingGeometryInfo> info;
                if (shelver.unshelveCuttingGeometry(0, &info).isSuccess())
                    zvFuzz::require(info->isConsistent(), "unshelved cutting geometry is consistent");
            }
        }
        // Done whether or not the write succeeded, so a later input does not find this one's file
        // under the same name.
        std::remove(name.cString());
    }

    void run(const std::uint8_t* data, std::size_t size)
    {
        // At least one byte is needed for the kind; the upper limit keeps the cast of size - 1 to
        // int lossless.
        if (size < 1 || size > (1u << 20))
            return;
        registerTypes();
        // The modulus gives every byte value a kind, so no input is wasted on an unknown one: 7
        // becomes 3, a cutting geometry file.
        const Kind kind = Kind(data[0] % NUM_KINDS);
        if (kind == SNAPSHOT)
            runSnapshot(data + 1, int(size - 1));
        else
            runChunkFile(kind, data + 1, size - 1);
    }

    // The counterpart of run: it puts in front the kind byte that run strips off. The object comes
    // as a void pointer, so klass must describe its real type.
    void save(Kind kind, const void* object, const zvClass& klass, std::vector<zvFuzz::Bytes>& out)
    {
        zvArrayStreamWriter::ByteArray b;
        zvArrayStreamWriter* stream = new zvArrayStreamWriter(&b, zvArrayStreamWriter::ARRAY_BORROW);
        zvSerializeUtil::saveTagfile(object, klass, stream, zvSerializeUtil::SaveOptions(0));
        stream->removeReference();
        // An empty result adds no seed. Otherwise 100 saved bytes become a seed of 101, with the
        // kind at index 0 and the file from index 1.
        if (b.getSize() > 0)
        {
            zvFuzz::Bytes bytes(std::size_t(b.getSize()) + 1);
            bytes[0] = std::uint8_t(kind);
            std::memcpy(bytes.data() + 1, b.begin(), std::size_t(b.getSize()));
            out.push_back(bytes);
        }
    }

    void seeds(std::vector<zvFuzz::Bytes>& out)
    {
        registerTypes();
        // Kept until the end of the function, because the cutting geometry seed copies its
        // vertices and triangle after the snapshot is gone.
        zvGeometry* geometry = new zvGeometry();
        geometry->m_vertices.pushBack(zvVector4f(0, 0, 0));
        geometry->m_vertices.pushBack(zvVector4f(8, 0, 0));
        geometry->m_vertices.pushBack(zvVector4f(0, 8, 1));
        geometry->m_triangles.expandBy(1)->set(0, 1, 2, 1);
        zvaiNavMeshGenerationSettings* settings = new zvaiNavMeshGenerationSettings();
        zvaiSplitGenerationUtils::Settings split;
        split.m_numX = 3;
        split.m_maxSplits = 2;
        split.m_desiredTrisPerChunk = 0;
        zvaiSplitGenerationSnapshot* snapshot = new zvaiSplitGenerationSnapshot(*geometry, *settings, split);
        save(SNAPSHOT, snapshot, zvaiSplitGenerationSnapshotClass, out);
        // The snapshot is deleted before the settings it was built from are released.
        delete snapshot;
        settings->removeReference();

        zvaiNavMesh* mesh = new zvaiNavMesh();
        zvaiTest::buildGrid(*mesh, 3, 2);
        save(MESH_FILE, mesh, zvaiNavMeshClass, out);
        mesh->removeReference();

        zvaiDirectedGraphExplicitCost* graph = new zvaiDirectedGraphExplicitCost();
        for (int n = 0; n < 3; ++n)
        {
            graph->m_positions.pushBack(zvVector4f(float(n), 0.0f, 0.0f));
            // A node holds the index of its first edge and its edge count, so it must be built
            // before its edge is pushed. The loop gives {0, 0}, {0, 1} and {1, 1}.
            zvaiDirectedGraphExplicitCost::Node node = {graph->m_edges.getSize(), n > 0 ? 1 : 0};
            graph->m_nodes.pushBack(node);
            if (n > 0)
            {
                zvaiDirectedGraphExplicitCost::Edge edge;
                edge.m_cost.setReal(1.0f);
                edge.m_flags = 0;
                // Each node after the first points back to the one before, so the targets are 0
                // and 1, both nodes that already exist.
                edge.m_target = zvUint32(n - 1);
                graph->m_edges.pushBack(edge);
            }
        }
        save(GRAPH_FILE, graph, zvaiDirectedGraphExplicitCostClass, out);
        graph->removeReference();

        zvaiCuttingGeometryInfo* info = new zvaiCuttingGeometryInfo();
        // The arrays are appended by value, so the info does not depend on geometry, which is
        // released separately below.
        info->m_geometry.m_vertices.append(geometry->m_vertices.begin(), geometry->m_vertices.getSize());
        info->m_geometry.m_triangles.append(geometry->m_triangles.begin(), geometry->m_triangles.getSize());
        info->m_cuttingTriangles.setSizeAndFill(1, 1);
        save(CUTTING_FILE, info, zvaiCuttingGeometryInfoClass, out);
        info->removeReference();
        geometry->removeReference();
    }
} // namespace

// Both functions are local to this source, so the harness reaches them through this line.
ZV_FUZZ_TARGET(splitGenerationFiles, run, seeds);

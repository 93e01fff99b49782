#pragma once

// Split generation: a domain too large to generate in one piece is cut into
// chunk boxes that tile the two horizontal axes and span the whole height;
// every chunk is generated with its own copy of the generation settings, kept
// by a chunk shelver, and the chunks are finally merged into one mesh.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Container/String/zvStringPtr.h>
#include <Common/Base/Math/Aabb/zvAabb.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>

class zvClass;
class zvTypeInfo;
class zvGeometry;
class zvaiDirectedGraphExplicitCost;
class zvaiNavMesh;
class zvaiStreamingCollection;
class zvaiAstarCostModifier;
class zvaiNavMeshGenerationSettings;
struct zvaiNavMeshSimplificationSettings;
class zvBitField;
class zvTaskQueue;
class zvThreadPool;

class zvaiSplitGenerationUtils
{
public:
    /// The stitching world holds this many sections, so no run may have more chunks.
    static constexpr int MAX_CHUNKS = 1024;

    enum SplitAndGenerateOptions
    {
        SIMPLIFY_INDIVIDUALLY = 0,
        SIMPLIFY_INDIVIDUALLY_BORDER_PRESERVE = 1,
        SIMPLIFY_ALL_AT_ONCE = 2,
        SIMPLIFY_TWO_PASS = 3
    };

    enum SplitMethod
    {
        SPLIT_UNIFORM = 0,
        SPLIT_ADAPTIVE = 1
    };

    class ChunkShelver;
    class MemoryChunkShelver;
    class SerializingChunkShelver;
    class NullMediator;

    /// The caller's view of a calling-thread run; every call may be ignored. Chunk numbers count from 1,
    /// times are seconds since the chunk started; the objects passed are borrowed for the call.
    class ProgressListener
    {
    public:
        virtual ~ProgressListener() {}
        virtual void chunkStarted(int /*chunk*/, int /*numChunks*/) {}
        virtual void chunkGenerated(int /*chunk*/, const zvaiNavMesh& /*mesh*/, int /*numChunks*/, float /*seconds*/) {}
        virtual void clusteringStarted(int /*chunk*/, int /*numChunks*/) {}
        virtual void chunkClustered(int /*chunk*/, const zvaiNavMesh& /*mesh*/,
                                    const zvaiDirectedGraphExplicitCost& /*graph*/, int /*numChunks*/,
                                    float /*seconds*/)
        {
        }
        /// The stitched mesh the whole-mesh simplification read (a temporary) and how long it took.
        virtual void simplificationFinished(const zvaiNavMesh& /*stitchedMesh*/, float /*seconds*/) {}
    };

    /// What a multithreaded run needs to run its tasks; all borrowed.
    struct TaskContext
    {
        zvTaskQueue* m_taskQueue = ZV_NULL;
        zvThreadPool* m_threadPool = ZV_NULL;
        /// Non-zero stops the run: tasks not yet started skip their work, running generations stop.
        zvInt32* m_abortFlag = ZV_NULL;
        /// Incremented atomically by every task when it finishes.
        zvUint32* m_counter = ZV_NULL;
    };

    struct Settings
    {
        ZV_DECLARE_CLASS_ALLOCATOR(zvaiSplitGenerationUtils::Settings)

        Settings();
        explicit Settings(zvFinishFlag) {}
        /// Copies every member; the snapshot file name is a copy of its own.
        Settings(const Settings& other);
        Settings& operator=(const Settings&) = delete;
        ~Settings() = default;

        /// SplitAndGenerateOptions.
        zvUint8 m_simplificationOptions;
        /// SplitMethod.
        zvUint8 m_splitMethod;
        zvBool m_generateClusterGraphs;
        zvInt32 m_desiredFacesPerCluster;
        /// Borrowed; passed to the clustering's searches.
        const zvaiAstarCostModifier* m_costModifier;
        /// Borrowed; null lets the driver keep the chunks in memory.
        ChunkShelver* m_shelver;
        /// Width of a chunk's border band that the border override protects.
        zvReal m_borderPreserveShrinkSize;
        /// Tolerance with which the boundary edges of neighbouring chunks are matched.
        zvReal m_streamingEdgeMatchTolerance;
        /// Grid cells along the first and second horizontal axes, >= 1.
        zvInt32 m_numX;
        zvInt32 m_numY;
        /// How many times the adaptive method may split a cell in four.
        zvInt32 m_maxSplits;
        /// The adaptive method splits a box holding more triangles than this.
        zvInt32 m_desiredTrisPerChunk;
        zvBool m_saveInputSnapshot;
        zvStringPtr m_snapshotFilename;
    };

    /// The up axis of a run: the index of the largest absolute component of up, the highest index on ties.
    static int getUpAxis(const zvVector4f& up);

    /// The chunk boxes of the geometry, in chunk order, by the settings' split method. ZV_FAILURE when
    /// memory ran out, or when the grid is negative or would give more than MAX_CHUNKS boxes.
    static zvResult computeChunkAabbs(const zvGeometry& geometry, const Settings& settings, int upAxis,
                                      const zvAabb& boundsAabb, zvArray<zvAabb>& chunksOut);
    /// The numX x numY grid over the enlarged domain; box i * numY + j is cell (i, j).
    static zvResult splitUniform(const zvGeometry& geometry, const Settings& settings, int upAxis,
                                 const zvAabb& boundsAabb, zvArray<zvAabb>& chunksOut);
    /// The grid with every box holding too many triangles split in four, depth first from the last cell.
    static zvResult splitAdaptive(const zvGeometry& geometry, const Settings& settings, int upAxis,
                                  const zvAabb& boundsAabb, zvArray<zvAabb>& chunksOut);
    static void calcChunkAabb(const zvAabb& domain, const Settings& settings, zvAabb& chunkOut, int i, int j,
                              int upAxis);
    /// Triangles whose box overlaps the box on x, y and z, closed bounds.
    static int countTrianglesInAabb(const zvGeometry& geometry, const zvAabb& aabb);
    /// The four quarters of the box across the horizontal axes, each one split deeper than the box.
    static void splitAabbInFour(int upAxis, const zvAabb& aabb, zvAabb* childrenOut);

    /// The generation settings of one chunk; settingsOut is constructed by the caller.
    static void setupChunkSettings(const zvaiNavMeshGenerationSettings& baseSettings, const Settings& splitSettings,
                                   const zvAabb& chunkAabb, const char* snapshotFilename,
                                   zvaiNavMeshGenerationSettings& settingsOut);
    /// Halves the distance and area tolerances; square roots of the hole area and loop-shrink fraction.
    static void scaleForTwoPass(zvaiNavMeshSimplificationSettings& settings);
    /// The options that simplify after stitching keep every chunk's cutting geometry.
    static bool needsCuttingGeometry(const Settings& settings);

    /// Appends every loaded section, with what cutting added, to meshOut in slot order; links between
    /// sections become plain links, faces that cutting hid are removed, and with graphOut the sections'
    /// cluster graphs are merged as well. ZV_FAILURE when memory ran out or the mesh would exceed the packed
    /// keys' 0x3FFFFF faces or edges.
    static zvResult mergeCollectionToNavMesh(const zvaiStreamingCollection& collection, zvaiNavMesh& meshOut,
                                             zvaiDirectedGraphExplicitCost* graphOut);
    /// Appends every section's cluster graph to graphOut; clusterOffset (one entry per slot, -1 on entry)
    /// receives where each section's nodes start.
    // The drivers. Outputs are the caller's objects, normally empty; the chunks are appended to them.

    /// Every chunk generated on the calling thread, then combined. ZV_FAILURE when memory ran out, when a
    /// chunk's generation ran out of resources or could not be shelved, or when combining failed.
    static zvResult generateSplitNavMesh(const zvaiNavMeshGenerationSettings& settings, const Settings& splitSettings,
                                         const zvGeometry& geometry, zvaiNavMesh& meshOut,
                                         zvaiDirectedGraphExplicitCost* graphOut, ProgressListener* listener);
    /// The chunks generated as tasks on the context's queue and pool, then combined; gives the calling-thread
    /// result bit for bit. An aborted run fails before combining and leaves the outputs untouched.
    static zvResult generateSplitNavMeshMultithreaded(const zvaiNavMeshGenerationSettings& settings,
                                                      const Settings& splitSettings, const TaskContext& context,
                                                      const zvGeometry& geometry, zvaiNavMesh& meshOut,
                                                      zvaiDirectedGraphExplicitCost* graphOut);
    /// Reruns the split generation a snapshot file holds, with an in-memory shelver and no new files.
    /// ZV_FAILURE, with a warning, for a missing or foreign file or settings outside their absolute ranges.
    static zvResult generateFromSnapshotFile(const char* fileName, zvaiNavMesh& meshOut,
                                             zvaiDirectedGraphExplicitCost* graphOut);
    /// Writes the inputs to the split settings' snapshot file; one that cannot be written warns once.
    static void saveInputSnapshot(const zvaiNavMeshGenerationSettings& settings, const Settings& splitSettings,
                                  const zvGeometry& geometry);
    /// Generates and shelves chunk i (its mesh, and cutting geometry and cluster graph when they are used).
    static zvResult generateChunk(int chunk, int numChunks, ChunkShelver& shelver, const zvGeometry& geometry,
                                  const zvaiNavMeshGenerationSettings& settings, const Settings& splitSettings,
                                  const zvArray<zvAabb>& chunkAabbs, ProgressListener* listener);
    /// generateChunk for every chunk in order, with the memory system's maintenance after each.
    static zvResult generateChunks(ChunkShelver& shelver, int numChunks, const zvGeometry& geometry,
                                   const zvaiNavMeshGenerationSettings& settings, const Settings& splitSettings,
                                   const zvArray<zvAabb>& chunkAabbs, ProgressListener* listener);
    /// Every chunk holding triangles as a task, largest first, then every chunk shelved in order.
    /// ZV_FAILURE when memory ran out, a task's generation ran out of resources, or shelving failed.
    static zvResult generateChunksMultithreaded(ChunkShelver& shelver, const zvGeometry& geometry,
                                                const zvaiNavMeshGenerationSettings& settings,
                                                const Settings& splitSettings, const TaskContext& context,
                                                const zvArray<zvAabb>& chunkAabbs);

    // Combining the shelved chunks.

    /// Connects neighbouring chunks, stitches them into meshOut (and graphOut) and, for the options that
    /// simplify after stitching, simplifies the whole. ZV_FAILURE when a chunk cannot be taken back or is
    /// unsound, or any step fails.
    static zvResult combineChunks(ChunkShelver& shelver, int numChunks, const zvaiNavMeshGenerationSettings& settings,
                                  const Settings& splitSettings, zvaiNavMesh& meshOut,
                                  zvaiDirectedGraphExplicitCost* graphOut, ProgressListener* listener);
    /// Loads the meshes (section k has UID k * k + 1) into a temporary world whose cutter re-cuts them
    /// along their connections, merges them into meshOut and cleans it up. graphsIn has one entry (or
    /// null) per mesh; other sizes fail.
    static zvResult stitchChunks(const zvArray<zvaiNavMesh*>& meshesIn,
                                 const zvArray<zvaiDirectedGraphExplicitCost*>& graphsIn, zvaiNavMesh& meshOut,
                                 zvaiDirectedGraphExplicitCost* graphOut,
                                 const zvaiNavMeshGenerationSettings& settings);
    /// Removes the graph nodes no face uses and renumbers the faces' cluster indices densely.
    static zvResult removeUnusedClusters(zvaiNavMesh& mesh, zvaiDirectedGraphExplicitCost& graph);
    /// Appends the source's bits after the target's; a target that cannot grow is left as it was.
    static void appendCuttingTriangles(zvBitField& target, const zvBitField& source);
    /// The section UID of chunk position k.
    static zvUint32 sectionUid(int k) { return zvUint32(k) * zvUint32(k) + 1u; }

    static void mergeClusterGraphs(const zvaiStreamingCollection& collection, zvaiDirectedGraphExplicitCost& graphOut,
                                   zvArray<int>& clusterOffset);
};

extern zvClass zvaiSplitGenerationUtilsClass;
extern zvClass zvaiSplitGenerationUtilsSettingsClass;
extern const zvTypeInfo zvaiSplitGenerationUtilsTypeInfo;
extern const zvTypeInfo zvaiSplitGenerationUtilsSettingsTypeInfo;

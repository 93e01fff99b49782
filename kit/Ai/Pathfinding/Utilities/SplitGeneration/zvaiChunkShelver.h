#pragma once

// Where split generation keeps each finished chunk's nav mesh, cluster graph
// and cutting geometry until the chunks are combined: in memory, or in one
// tagfile per object next to a base file name. Shelvers are made and deleted
// with the program's own new and delete. Each object is shelved once and
// taken back once.

#include <Ai/Pathfinding/Utilities/SplitGeneration/zvaiSplitGenerationUtils.h>
#include <Common/Base/Object/zvRefPtr.h>

class zvaiCuttingGeometryInfo;
class zvaiDirectedGraphExplicitCost;
class zvaiNavMesh;

class zvaiSplitGenerationUtils::ChunkShelver
{
public:
    virtual ~ChunkShelver() {}

    virtual zvResult shelveCuttingGeometry(int chunk, zvaiCuttingGeometryInfo* cuttingGeometry) = 0;
    virtual zvResult shelveNavMesh(int chunk, zvaiNavMesh* mesh) = 0;
    virtual zvResult shelveClusterGraph(int chunk, zvaiDirectedGraphExplicitCost* graph) = 0;
    /// Each puts the chunk's object into the holder (one reference for the caller; the holder's previous
    /// object is released) and answers ZV_FAILURE when there is none.
    virtual zvResult unshelveCuttingGeometry(int chunk, zvRefPtr<zvaiCuttingGeometryInfo>* holder) = 0;
    virtual zvResult unshelveNavMesh(int chunk, zvRefPtr<zvaiNavMesh>* holder) = 0;
    virtual zvResult unshelveClusterGraph(int chunk, zvRefPtr<zvaiDirectedGraphExplicitCost>* holder) = 0;
};

class zvaiSplitGenerationUtils::MemoryChunkShelver : public zvaiSplitGenerationUtils::ChunkShelver
{
public:
    explicit MemoryChunkShelver(int numChunks);
    ~MemoryChunkShelver() override;
    MemoryChunkShelver(const MemoryChunkShelver&) = delete;
    MemoryChunkShelver& operator=(const MemoryChunkShelver&) = delete;

    /// A chunk beyond the arrays grows them; a negative chunk is reported and fails.
    zvResult shelveCuttingGeometry(int chunk, zvaiCuttingGeometryInfo* cuttingGeometry) override;
    zvResult shelveNavMesh(int chunk, zvaiNavMesh* mesh) override;
    zvResult shelveClusterGraph(int chunk, zvaiDirectedGraphExplicitCost* graph) override;
    /// A chunk outside the arrays is reported and fails.
    zvResult unshelveCuttingGeometry(int chunk, zvRefPtr<zvaiCuttingGeometryInfo>* holder) override;
    zvResult unshelveNavMesh(int chunk, zvRefPtr<zvaiNavMesh>* holder) override;
    zvResult unshelveClusterGraph(int chunk, zvRefPtr<zvaiDirectedGraphExplicitCost>* holder) override;

    /// One reference held per element.
    zvArray<zvaiCuttingGeometryInfo*> m_chunkCuttingGeometries;
    zvArray<zvaiNavMesh*> m_chunkNavMeshes;
    zvArray<zvaiDirectedGraphExplicitCost*> m_chunkClusterGraphs;
};

class zvaiSplitGenerationUtils::SerializingChunkShelver : public zvaiSplitGenerationUtils::ChunkShelver
{
public:
    /// The base name ends in a four-character extension such as ".zvt", which the chunk files replace.
    explicit SerializingChunkShelver(const char* baseFilename) : m_baseFilename(baseFilename) {}
    SerializingChunkShelver(const SerializingChunkShelver&) = delete;
    SerializingChunkShelver& operator=(const SerializingChunkShelver&) = delete;

    /// The base name less its extension, then the suffix with the chunk's number in place of "%d".
    static zvStringPtr makeChunkFilename(const char* baseFilename, const char* suffixFormat, int chunk);

    zvResult shelveCuttingGeometry(int chunk, zvaiCuttingGeometryInfo* cuttingGeometry) override;
    zvResult shelveNavMesh(int chunk, zvaiNavMesh* mesh) override;
    zvResult shelveClusterGraph(int chunk, zvaiDirectedGraphExplicitCost* graph) override;
    /// A missing or unreadable file, contents of another class or an object that fails its checks give
    /// ZV_FAILURE and leave the holder empty.
    zvResult unshelveCuttingGeometry(int chunk, zvRefPtr<zvaiCuttingGeometryInfo>* holder) override;
    zvResult unshelveNavMesh(int chunk, zvRefPtr<zvaiNavMesh>* holder) override;
    zvResult unshelveClusterGraph(int chunk, zvRefPtr<zvaiDirectedGraphExplicitCost>* holder) override;

    zvStringPtr m_baseFilename;
};

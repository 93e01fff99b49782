#pragma once

// The run-time cutter of a streaming collection's nav-mesh sections and its
// per-section face bookkeeping. An original face that is cut is flagged
// hidden in its instance and replaced by faces the instance owns (pieces);
// the nav mesh itself is never written.
//
// Per section, MeshInfo::m_magic has one entry per instance face: at an
// original face FACE_NOT_CUT (-1), FACE_COMPLETELY_CUT (-2: hidden, no
// pieces) or the index of its first piece; at a piece, the index of the
// original face it replaces. The pieces of one face are consecutive.
//
// The closest-point queries on cut faces work in the section's own space.

#include <Ai/Pathfinding/Collide/NavMesh/zvaiNavMeshQueryMediator.h>
#include <Ai/Pathfinding/NavMesh/Streaming/zvaiNavMeshEdgeMatchingParameters.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMesh.h>
#include <Ai/Pathfinding/zvaiBaseTypes.h>
#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Container/PointerMap/zvMap.h>
#include <Common/Base/Container/Set/zvSet.h>
#include <Common/Base/Math/Vector/zvVector4f.h>
#include <Common/Base/Object/zvReferencedObject.h>

class zvaiNavMeshInstance;
class zvAllocationWatch;
class zvaiNavMeshCutterSavepoint;
class zvaiStreamingCollection;
class zvaiSectionAccessor;
class zvaiNavMeshGenerationSettings;
class zvTypeInfo;
class zvTaskQueue;
class zvThreadPool;
class zvBitField;
class zvaiNavMeshSilhouetteSelector;
class zvaiNavMeshCutFaceTask;
class zvaiCutPieceBoxes;
struct zvaiClusterUserEdge;
struct zvaiFaceCutResults;
struct zvaiSilhouetteGenerationParameters;

/// A face key that survives cutting: piece m_offset of original face m_key.
struct zvaiPersistentFaceKey
{
    enum
    {
        OFFSET_UNCUT_FACE = -1
    };
    zvaiPersistentFaceKey() : m_key(ZVAI_INVALID_PACKED_KEY), m_offset(OFFSET_UNCUT_FACE) {}

    zvUint32 m_key;
    zvInt16 m_offset;
};

struct zvaiPersistentEdgeKey
{
    zvaiPersistentEdgeKey() : m_edgeOffset(-1) {}

    zvaiPersistentFaceKey m_faceKey;
    /// The edge's place in its face, -1 for none.
    zvInt16 m_edgeOffset;
};

/// One changed face's world box for the clearance refresh.
struct alignas(16) zvaiCutterClearanceAabb
{
    zvVector4f m_min;
    zvVector4f m_max;
    zvUint32 m_layer;
};

class zvaiNavMeshCutter : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvaiNavMeshCutter)

    enum FaceCutState
    {
        FACE_NOT_CUT = -1,
        FACE_COMPLETELY_CUT = -2
    };

    enum ClearanceResetMethod
    {
        CLEARANCE_RESET_ALL = 0,
        CLEARANCE_RESET_MEDIATOR = 1,
        CLEARANCE_RESET_FLOODFILL = 2
    };

    enum GatherCutEdgesMode
    {
        GATHER_ALL_EDGES = 0,
        GATHER_BOUNDARY_EDGES = 1
    };

    /// Original edge key -> zvArray<zvUint32>* of new face keys (owned by the map's user).
    typedef zvPointerMap<zvUint32, zvArray<zvUint32>*> EdgeToNewFacesMap;

    /// An edge and the face that owns it.
    struct FaceEdgePair
    {
        zvUint32 m_edgeKey;
        zvUint32 m_faceKey;
    };

    /// Edges whose links cutting rewrote, to be restored from their original edge.
    class SavedConnectivity
    {
    public:
        /// Copies the original edge's links and flags into its instanced copy; null when it has none.
        static zvaiNavMesh::Edge* restoreOriginalEdge(zvaiStreamingCollection& collection, zvaiPackedKey edgeKey);
        /// True when the edge was saved; it is then restored and dropped from the set.
        bool restoreEdge(zvaiStreamingCollection& collection, zvaiPackedKey edgeKey);
        void restoreOppositeEdgesOfFace(zvaiStreamingCollection& collection, zvaiPackedKey originalFaceKey);
        void restoreEdgesOfFace(zvaiStreamingCollection& collection, zvaiPackedKey faceKey);

        zvSetUint32 m_storage;
    };

    struct MeshInfo
    {
        MeshInfo() : m_originalNumFaces(0), m_originalNumEdges(0), m_originalNumVertices(0) {}

        /// Counts of the instance (null: an empty slot); existing m_magic entries are kept.
        void init(const zvaiNavMeshInstance* instance);
        /// Every bookkeeping invariant against the instance; reports each fault.
        bool isValid(const zvaiNavMeshInstance* instance, const SavedConnectivity& connectivity) const;

        zvInt32 m_originalNumFaces;
        zvInt32 m_originalNumEdges;
        zvInt32 m_originalNumVertices;
        zvArray<zvInt32> m_magic;
    };

    zvaiNavMeshCutter();
    /// Finishing constructor: sets the virtual table only; the loader's bytes stay.
    explicit zvaiNavMeshCutter(zvFinishFlag) {}
    ~zvaiNavMeshCutter() override;

    const zvClass* getReflectedClass() const override;

    zvaiNavMeshCutter(const zvaiNavMeshCutter&) = delete;
    zvaiNavMeshCutter& operator=(const zvaiNavMeshCutter&) = delete;

    void init(const zvVector4f& up, zvaiStreamingCollection* collection);
    /// After the instance joined the collection at runtimeId: its bookkeeping, and the seam faces
    /// of both sides queued for a re-cut. ZV_FAILURE, said, when the heap refused part of it: the cutter then
    /// holds nothing of a new section, which the caller takes out of the collection again; one it held already
    /// keeps its cuts, with the seam faces it could not mark left unqueued.
    zvResult addSection(int runtimeId, const zvaiNavMeshInstance* instance, bool validate);
    bool isValid() const;
    /// Marks the face a seam face and queues it unless hidden; ZV_FAILURE when the heap refused the marks or the
    /// queue's room, the face then neither marked nor queued.
    zvResult forceRecutFace(zvaiPackedKey faceKey);

    // Face bookkeeping.

    zvaiPackedKey getOriginalFaceKey(zvaiPackedKey cutFaceKey) const;
    zvaiPackedKey getFirstCutFaceKey(zvaiPackedKey originalFaceKey) const;
    bool getCutFaceRange(zvaiPackedKey originalFaceKey, int& firstOut, int& lastOut) const;
    int getNumCutFaces(zvaiPackedKey originalFaceKey) const;
    /// Appends the keys of the face's pieces and answers true; false when the face is not cut, or, reported,
    /// when the heap refuses their room (keysOut is then left as it was).
    bool getCutFaceKeys(zvaiPackedKey originalFaceKey, zvArray<zvUint32>& keysOut) const;

    // Persistent keys; a null cutter stands for a world without cutting.

    static void makePersistentFaceKey(const zvaiNavMeshCutter* cutter, zvaiPackedKey faceKey,
                                      zvaiPersistentFaceKey& keyOut);
    static zvaiPackedKey resolvePersistentFaceKey(const zvaiNavMeshCutter* cutter, const zvaiPersistentFaceKey& key);
    void makePersistentEdgeKey(zvaiPackedKey edgeKey, zvaiPackedKey faceKey, zvaiPersistentEdgeKey& keyOut) const;
    static zvaiPackedKey resolvePersistentEdgeKey(const zvaiNavMeshCutter* cutter, zvaiSectionAccessor& accessor,
                                                  const zvaiPersistentEdgeKey& key, zvaiPackedKey* faceKeyOut);
    static zvaiPackedKey resolvePersistentEdgeKey(const zvaiNavMeshCutter* cutter, zvaiSectionAccessor& accessor,
                                                  const zvaiPersistentEdgeKey& key)
    {
        return resolvePersistentEdgeKey(cutter, accessor, key, ZV_NULL);
    }

    // Cut edges and queries on cut faces.

    void gatherCutEdges(zvaiPackedKey originalEdgeKey, zvaiPackedKey originalFaceKey, zvArray<FaceEdgePair>& pairsOut,
                        GatherCutEdgesMode mode) const;
    void gatherCutEdgesFromFaces(zvaiPackedKey originalEdgeKey, const zvArray<zvUint32>& cutFaceKeys,
                                 zvArray<FaceEdgePair>& pairsOut) const;
    bool edgesCoincide(zvaiPackedKey edgeKeyA, zvaiPackedKey edgeKeyB) const;
    void mergeCutFaceEdgeFragments(zvaiPackedKey originalFaceKey, zvaiPackedKey originalEdgeKey);
    /// The face (or piece) holding the closest point; closestInOut keeps its value when none does.
    zvaiPackedKey getClosestPointOnCutFaces(const zvVector4f& point, zvaiPackedKey originalFaceKey,
                                            zvVector4f& closestInOut) const;
    /// The closest boundary edge of the face or its pieces, distances across params.m_up (section space);
    /// the distance goes to the fourth lane.
    zvaiPackedKey getClosestBoundaryEdgeOnCutFaces(const zvVector4f& point, zvaiPackedKey originalFaceKey,
                                                   const zvaiNavMeshQueryMediator::GetClosestBoundaryEdgeInput& params,
                                                   zvVector4f& pointAndDistanceInOut) const;

    // Cutting per step.

    /// Lays out the boxes of every loaded section's pieces, which the closest-point look-ups pass pieces over
    /// by; each step that changes the cut calls it, and so may one who lays pieces out by other means. A
    /// refused block only leaves the look-ups reading the corners.
    void layOutPieceBoxes();
    /// After the section's pieces were edited in place between steps (a corner, an edge or a face written through
    /// the instance, its arrays keeping their places and sizes): its boxes no longer hold, and the look-ups read
    /// the corners until the next step or layOutPieceBoxes lays them out again. The cutter cannot see such
    /// writes, so whoever makes them calls this, as they call the instance's resetFaceClearances for its
    /// clearance caches.
    void piecesEditedInPlace(int runtimeId) { dropPieceBoxes(runtimeId); }

    /// Restores the faces the selector frees and cuts the faces it names, on this thread or as one
    /// task per face when both the queue and the pool are given; true when any face changed. The cut
    /// and restored keys are left in the arrays (cutFaceKeys must be empty).
    bool cutSilhouettes(zvaiNavMeshSilhouetteSelector& selector, const zvaiSilhouetteGenerationParameters& params,
                        zvArray<zvUint32>& cutFaceKeys, zvArray<zvUint32>& uncutFaceKeys,
                        const zvBitField* sectionsToStep, zvTaskQueue* taskQueue, zvThreadPool* threadPool);
    void intersectST(const zvArray<zvUint32>& cutFaceKeys, zvaiNavMeshSilhouetteSelector& selector,
                     const zvaiSilhouetteGenerationParameters& params, zvArray<zvaiFaceCutResults>& results);
    void intersectMT(const zvArray<zvUint32>& cutFaceKeys, zvaiNavMeshSilhouetteSelector& selector,
                     const zvaiSilhouetteGenerationParameters& params, zvTaskQueue* taskQueue, zvThreadPool* threadPool,
                     zvArray<zvaiFaceCutResults>& results);
    /// One graph of the tasks, run to the end; the calling thread takes tasks too.
    static void runCutFaceTasks(const zvArray<zvaiNavMeshCutFaceTask*>& tasks, zvTaskQueue* taskQueue,
                                zvThreadPool* threadPool);
    /// The distinct sections of strictly increasing keys, appended in order.
    static void gatherUpdatedSections(const zvArray<zvUint32>& updatedFaceKeys, zvArray<zvInt32>& sectionsOut);

    // Applying and restoring cuts.

    /// Turns the face cutter's records (sorted here by face key) into pieces of their sections,
    /// hides the cut faces and relinks every boundary of the pieces; faces cut as single pieces to
    /// relink a neighbour are appended to cutFaceKeys. Every record's block is released.
    void applyCuts(const zvArray<zvInt32>& sectionIndices, zvArray<zvaiFaceCutResults>& results,
                   zvArray<zvUint32>& cutFaceKeys);
    /// Links the edges of two pair lists (one section each) that run along each other, splitting
    /// pieces' edges where only part of them is shared; matched pairs leave the lists.
    void matchEdges(zvArray<FaceEdgePair>& pairsA, zvArray<FaceEdgePair>& pairsB);
    /// Splits the edges of cut face faceKey at the intervals of the consecutive splits naming it
    /// (splits ends with a marker naming no face) and points each split's pair at its piece;
    /// answers the number of splits consumed.
    int splitFaceEdges(zvaiPackedKey faceKey, const zvaiNavMeshSharedEdgeSplit* splits, bool markOldEdgesDead);

    /// Before restoring faces: relinks neighbours cut into one piece along a restored face's edge
    /// to it, and lists neighbours that need a re-cut in extraFacesOut. The rewired edges go to
    /// changedEdges, for the caller to merge into the saved connectivity after restoring. With a
    /// selector, hidden neighbours it does not cover go to uncoveredOut instead, untouched.
    void prepareUncut(const zvArray<zvUint32>& facesToRestore, const zvArray<zvUint32>& updatedFaceKeys,
                      SavedConnectivity& changedEdges, zvArray<zvUint32>& extraFacesOut,
                      const zvaiNavMeshSilhouetteSelector* selector = ZV_NULL,
                      zvArray<zvUint32>* uncoveredOut = ZV_NULL);
    /// prepareUncut for the faces to restore, and then for every hidden neighbour no silhouette covers,
    /// each added to the restored and updated faces, until none is left.
    void restoreUncoveredNeighbours(const zvaiNavMeshSilhouetteSelector& selector, zvArray<zvUint32>& uncutFaceKeys,
                                    zvArray<zvUint32>& updatedFaceKeys, SavedConnectivity& changedEdges,
                                    zvArray<zvUint32>& extraFaceKeys);
    /// Removes the pieces of the listed original faces (sorted, grouped as sectionIndices) and
    /// shows the faces again with their saved links.
    void uncutFaces(const zvArray<zvInt32>& sectionIndices, const zvArray<zvUint32>& updatedFaceKeys,
                    bool skipWhenNothingRemoved);
    static void restoreFaceConnectivity(zvaiStreamingCollection& collection, const zvArray<zvUint32>& faceKeys,
                                        SavedConnectivity& connectivity);
    /// Restores every face of the section and detaches its neighbours before it leaves.
    void removeSection(int runtimeId, bool validate);
    /// Drops the section's faces from the re-cut and clearance queues, which a later section in its slot
    /// would otherwise be cut again for.
    void dropQueuedFaces(int runtimeId);

    // Clearance upkeep after cutting.

    /// step (may be null): the savepoint of the cutting step just run, whose sections' caches
    /// it may already have laid out for their faces.
    void resetClearanceCaches(const zvArray<zvInt32>& updatedSections, const zvSetUint32& userEdgeSections,
                              const zvArray<zvUint32>& changedFaceKeys,
                              const zvaiNavMeshCutterSavepoint* step = ZV_NULL);
    /// ZV_FAILURE, said, when the heap refused the queries (the section's values are then left not computed) or
    /// the section's vertex cache is short of its vertices (nothing is written).
    zvResult computeGlobalClearancesForSection(zvaiNavMeshInstance& instance) const;
    void recomputeGlobalClearancesForFaces(const zvSetUint32& faceKeys) const;
    /// The gathers of the faces whose clearance the boxes reach answer ZV_FAILURE, said, when the heap refused
    /// them room: facesOut may then miss some.
    zvResult gatherFacesByMediator(zvSetUint32& facesOut, const zvArray<zvaiCutterClearanceAabb>& aabbs) const;
    zvResult floodFillClearanceFaces(zvSetUint32& facesOut, const zvArray<zvUint32>& startFaces,
                                     const zvArray<zvaiCutterClearanceAabb>& aabbs) const;
    static void mergeOverlappingAabbs(zvArray<zvaiCutterClearanceAabb>& aabbs);

    ZV_FORCE_INLINE zvaiStreamingCollection* getStreamingCollection() const { return m_streamingCollection; }
    /// Keeps a reference to settings (null for none) and releases the one held before.
    void setGenerationSettings(const zvaiNavMeshGenerationSettings* settings);

    zvArray<MeshInfo> m_meshInfos;
    SavedConnectivity m_connectivityInfo;
    /// One reference held.
    zvaiStreamingCollection* m_streamingCollection;
    zvArray<zvUint32> m_forceRecutFaceKeys;
    zvArray<zvUint32> m_forceClearanceCalcFaceKeys;
    zvVector4f m_up;
    zvaiNavMeshEdgeMatchingParameters m_edgeMatchParams;
    /// Optional and not stored: the parameters of matching cut edges by their end points and face data.
    /// Set through setGenerationSettings, which keeps a reference.
    const zvaiNavMeshGenerationSettings* m_generationSettings;
    zvReal m_cutEdgeTolerance;
    zvReal m_minEdgeMatchingLength;
    zvReal m_smallGapFixupTolerance;
    bool m_performValidationChecks;
    zvUint8 m_clearanceResetMethod;
    bool m_recomputeClearanceAfterCutting;
    bool m_useNewCutter;
    zvReal m_domainQuantum;
    /// Not stored: the boxes of the pieces' corners, by which the closest-point look-ups pass pieces over; laid
    /// out by each step that changes the cut (null before, or when the heap refused them).
    zvaiCutPieceBoxes* m_pieceBoxes;

private:
    /// The section's pieces are about to change: its boxes no longer hold.
    void dropPieceBoxes(int section);

    // Stages of applyCuts. Those answering bool answer false when the heap refused a block; the
    // caller then puts back what the stages changed.
    /// The restoring and cutting of one step, after the savepoint was taken: a refusal puts it back and
    /// answers false. clusterEdges gets the cluster-graph edges of the user edges it takes off.
    bool stepCuts(zvaiNavMeshSilhouetteSelector& selector, const zvaiSilhouetteGenerationParameters& params,
                  zvArray<zvUint32>& cutFaceKeys, zvArray<zvUint32>& uncutFaceKeys, zvTaskQueue* taskQueue,
                  zvThreadPool* threadPool, const zvAllocationWatch& watch, zvaiNavMeshCutterSavepoint& savepoint,
                  int count, zvArray<int>& userEdgeSectionList, zvArray<zvInt32>& updatedSections, int& queuedEnd,
                  zvArray<zvaiClusterUserEdge>& clusterEdges);
    /// applyCuts under a watch that stands for the whole step; the caller has taken the savepoint
    /// (null: it could not be taken) and puts it back when this answers false. restoredFaceKeys
    /// (may be null) are the faces the step restored before, whose edges may keep copies.
    bool applyCutsWatched(const zvArray<zvInt32>& sectionIndices, zvArray<zvaiFaceCutResults>& results,
                          zvArray<zvUint32>& cutFaceKeys, const zvAllocationWatch& watch,
                          zvaiNavMeshCutterSavepoint* savepoint, const zvArray<zvUint32>* restoredFaceKeys);
    bool applyCutsInOrder(const zvArray<zvInt32>& sectionIndices, zvArray<zvaiFaceCutResults>& results,
                          zvArray<zvUint32>& cutFaceKeys, const zvAllocationWatch& watch, EdgeToNewFacesMap& edgeMap,
                          zvArray<zvUint32>& lostEdges, zvSetUint32& exactEdges, zvSetUint32& cutFaces,
                          const zvArray<zvUint32>* restoredFaceKeys);
    bool gatherEdges(const zvArray<zvaiFaceCutResults>& results, EdgeToNewFacesMap& edgeMap,
                     zvArray<zvUint32>& lostEdges) const;
    bool addCutFaces(zvArray<zvInt32>& magic, zvSetUint32& exactEdges, zvaiNavMeshInstance& instance,
                     const zvaiFaceCutResults& res);
    void matchStreamingEdges(const zvArray<zvInt32>& sectionIndices, const zvSetUint32& cutFaces);
    bool fixUpEdges(EdgeToNewFacesMap& edgeMap, const zvSetUint32& exactEdges, zvArray<zvUint32>& cutFaceKeys,
                    const zvAllocationWatch& watch);
    void fixUpLostEdges(const zvArray<zvUint32>& lostEdges);
    /// Drops the sections' instanced edges no original maps to or that are their original again;
    /// the faces' edges and their partners, and the saved edges, are the originals that may have copies.
    void compactEdges(const zvArray<zvInt32>& sectionIndices, const zvArray<zvUint32>& cutFaceKeys,
                      const zvArray<zvUint32>* restoredFaceKeys);
    /// When the original edge was relinked to a piece across, unlinks that piece and gives the
    /// edge its saved link back.
    void unwireFromPiece(zvaiPackedKey originalEdgeKey);
    /// Links two edges both ways; a link over an edge that already has one is reported and skipped.
    void linkEdges(const FaceEdgePair& a, const FaceEdgePair& b);

    /// The instance of the key's section, or null (reported) when the key names none.
    const zvaiNavMeshInstance* instanceOf(zvaiPackedKey key) const;
    /// The instance when the key names one of its original faces, else null (reported).
    const zvaiNavMeshInstance* queriedOriginalFace(zvaiPackedKey originalFaceKey) const;
    /// The mesh info of the key's section, or null (reported).
    const MeshInfo* meshInfoOf(zvaiPackedKey key) const;
    /// The original face's bookkeeping entry after the checks every piece query makes; false when
    /// the key names no original face of a section with bookkeeping.
    bool originalEntry(zvaiPackedKey originalFaceKey, const MeshInfo*& infoOut, const zvaiNavMeshInstance*& instanceOut,
                       int& entryOut) const;
    /// The end (exclusive) of the run of pieces of original face f starting at first.
    static int runEnd(const MeshInfo& info, int f, int first);
};

extern zvClass zvaiNavMeshCutterClass;
extern zvClass zvaiNavMeshCutterSavedConnectivityClass;
extern zvClass zvaiNavMeshCutterMeshInfoClass;
extern zvClass zvaiPersistentEdgeKeyClass;
extern zvClass zvaiPersistentFaceKeyClass;
extern zvTypeInfo zvaiNavMeshCutterTypeInfo;
extern const zvTypeInfo zvaiNavMeshCutterSavedConnectivityTypeInfo;
extern const zvTypeInfo zvaiNavMeshCutterMeshInfoTypeInfo;
extern const zvTypeInfo zvaiPersistentEdgeKeyTypeInfo;
extern const zvTypeInfo zvaiPersistentFaceKeyTypeInfo;
/// Restores the virtual table; with a non-zero flag clears the generation settings, which are not stored.
void zvaiNavMeshCutter_finishCtor(void* object, int finishFlag);
void zvaiNavMeshCutter_cleanup(void* object);
const void* zvaiNavMeshCutter_getVtable();

#pragma once

// The run-time container of one AI scene: the loaded sections with their
// mediators, the nav-mesh cutter, the silhouette and obstacle generators, the
// avoidance pair properties and the two queues of path requests that the
// path-search steps answer. Listeners hear of every load, unload, step and
// result, on the thread that runs the world operation.

#include <Ai/Pathfinding/Dynamic/Partitioning/zvaiOverlapManager.h>
#include <Ai/Pathfinding/Dynamic/Silhouette/zvaiConvexSilhouetteSet.h>
#include <Ai/Pathfinding/Dynamic/Silhouette/zvaiSilhouetteGenerator.h>
#include <Ai/Pathfinding/Utilities/zvaiPathfindingUtil.h>
#include <Ai/Pathfinding/Utilities/zvaiVolumePathfindingUtil.h>
#include <Common/Base/Container/Array/zvInplaceArray.h>
#include <Common/Base/Object/zvReferencedObject.h>

class zvaiStreamingCollection;
class zvaiNavMeshCutter;
class zvaiNavMesh;
class zvaiNavMeshInstance;
class zvaiNavMeshQueryMediator;
class zvaiDynamicNavMeshQueryMediator;
class zvaiDynamicNavVolumeMediator;
class zvaiNavVolumeInstance;
class zvaiNavVolumeMediator;
class zvaiDirectedGraphExplicitCost;
class zvaiDirectedGraphInstance;
class zvaiSilhouetteGenerator;
class zvaiObstacleGenerator;
class zvaiAvoidancePairProperties;
class zvaiPathRequestInfoOwner;
class zvaiNavMeshAStarTask;
class zvaiNavVolumeAStarTask;
struct zvaiNavMeshAStarCommand;
struct zvaiNavVolumeAStarCommand;
class zvTaskQueue;
class zvThreadPool;
class zvaiCharacter;
class zvaiBehavior;
class zvaiAvoidanceSolverTask;
class zvaiBehaviorCalcVelocitiesTask;

/// A queued nav-mesh search; processed once m_output is set.
class zvaiNavMeshPathRequestInfo : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvaiNavMeshPathRequestInfo)

    const zvClass* getReflectedClass() const override;

    zvaiNavMeshPathRequestInfo() = default;
    explicit zvaiNavMeshPathRequestInfo(zvFinishFlag) {}

    bool isProcessed() const { return m_output != ZV_NULL; }

    /// One reference held; shared with the requester.
    zvaiPathfindingUtil::FindPathInput* m_input = ZV_NULL;
    /// One reference held once the request was processed.
    zvaiPathfindingUtil::FindPathOutput* m_output = ZV_NULL;
    /// Larger runs earlier.
    zvInt32 m_priority = 0;
    /// Not referenced; identifies the requester.
    zvaiPathRequestInfoOwner* m_owner = ZV_NULL;
    bool m_markedForDeletion = false;
};

/// A queued nav-volume search; processed once m_output is set.
class zvaiNavVolumePathRequestInfo : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvaiNavVolumePathRequestInfo)

    const zvClass* getReflectedClass() const override;

    zvaiNavVolumePathRequestInfo() = default;
    explicit zvaiNavVolumePathRequestInfo(zvFinishFlag) {}

    bool isProcessed() const { return m_output != ZV_NULL; }

    zvaiVolumePathfindingUtil::FindPathInput* m_input = ZV_NULL;
    zvaiVolumePathfindingUtil::FindPathOutput* m_output = ZV_NULL;
    zvInt32 m_priority = 0;
    zvaiPathRequestInfoOwner* m_owner = ZV_NULL;
    bool m_markedForDeletion = false;
};

/// The requester of a path, asked just before its request is searched.
class zvaiPathRequestInfoOwner
{
public:
    virtual ~zvaiPathRequestInfoOwner() = default;
    /// The answer is not consulted.
    virtual void prepareVolumePathRequest(zvaiNavVolumePathRequestInfo& request) { (void)request; }
    /// False skips the search and marks the output invalid; the one-thread step then tells no listener,
    /// the multithreaded step tells them of every request it took.
    virtual bool prepareNavMeshPathRequest(zvaiNavMeshPathRequestInfo& request)
    {
        (void)request;
        return true;
    }
};

class zvaiWorld : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvaiWorld)

    enum StepThreading
    {
        STEP_SINGLE_THREADED = 0,
        STEP_MULTI_THREADED = 1
    };

    enum CharacterCallbackType
    {
        CALLBACK_PRECHARACTER_STEP = 0,
        CALLBACK_POSTCHARACTER_STEP = 1
    };

    enum PathType
    {
        PATH_TYPE_NAVMESH = 0,
        PATH_TYPE_NAVVOLUME = 1
    };

    struct Cinfo
    {
        Cinfo();

        zvVector4f m_up;
        zvUint8 m_clearanceResetMethod = 0;
        bool m_performValidationChecks = true;
        zvReal m_silhouetteExtrusion = 1.5f;
        zvReal m_bevelThreshold = 0.4f;
        zvReal m_maxSilhouetteSize = 50.0f;
        zvReal m_simplify2dConvexHullThreshold = 0.005f;
        zvInt32 m_maxCutFacesPerStep = -1;
        /// Referenced by the world.
        zvaiAvoidancePairProperties* m_avoidancePairProps = ZV_NULL;
        zvInt32 m_maxRequestsPerStep = 100;
        /// Negative: no budget.
        zvInt32 m_maxEstimatedIterationsPerStep = -1;
        zvInt32 m_priorityThreshold = 1024;
        zvInt32 m_numPathRequestsPerTask = 16;
        zvInt32 m_numBehaviorUpdatesPerTask = 16;
        zvInt32 m_numCharactersPerAvoidanceTask = 16;
        zvInt32 m_maxPathSearchEdgesOut = 64;
        zvInt32 m_maxPathSearchPointsOut = 32;
        bool m_useOldCutter = false;
        bool m_precomputeNavMeshClearance = false;
        zvaiPathfindingUtil::FindPathInput m_pathfindingInput;
        zvaiVolumePathfindingUtil::FindPathInput m_volumePathfindingInput;
    };

    struct NavMeshModifiedCallbackContext
    {
        zvaiWorld* m_world;
        const zvArray<zvaiPackedKey>* m_cutFaceKeys;
        const zvArray<zvaiPackedKey>* m_uncutFaceKeys;
    };

    /// Every callback does nothing unless overridden. The world never owns a listener.
    class Listener
    {
    public:
        virtual ~Listener() = default;
        /// The character-step context is the character step's own record.
        virtual void preCharacterStepCallback(const void* context) { (void)context; }
        virtual void postCharacterStepCallback(const void* context) { (void)context; }
        /// value is pointer-sized: the application's stepping code passes its behaviour array through it.
        virtual void stepCallback(zvaiWorld* world, zvUlong value) { (void)world, (void)value; }
        virtual void silhouetteStepCallback(zvaiWorld* world, StepThreading threading, const zvBitField* sectionsToStep)
        {
            (void)world, (void)threading, (void)sectionsToStep;
        }
        virtual void dynamicNavMeshModifiedCallback(NavMeshModifiedCallbackContext& context) { (void)context; }
        virtual void navVolumePathRequestProcessedCallback(zvaiNavVolumePathRequestInfo& request) { (void)request; }
        virtual void navMeshPathRequestProcessedCallback(zvaiNavMeshPathRequestInfo& request) { (void)request; }
        virtual void navMeshInstanceLoadedCallback(zvaiWorld* world, const zvaiNavMeshInstance* instance,
                                                   const zvaiNavMeshQueryMediator* mediator,
                                                   const zvaiDirectedGraphInstance* graph)
        {
            (void)world, (void)instance, (void)mediator, (void)graph;
        }
        virtual void navMeshInstanceUnloadedCallback(zvaiWorld* world, const zvaiNavMeshInstance* instance,
                                                     const zvaiDirectedGraphInstance* graph)
        {
            (void)world, (void)instance, (void)graph;
        }
        virtual void navVolumeInstanceLoadedCallback(zvaiWorld* world, const zvaiNavVolumeInstance* volume,
                                                     const zvaiNavVolumeMediator* mediator)
        {
            (void)world, (void)volume, (void)mediator;
        }
        virtual void navVolumeInstanceUnloadedCallback(zvaiWorld* world, const zvaiNavVolumeInstance* volume)
        {
            (void)world, (void)volume;
        }
        virtual void graphLoadedCallback(zvaiWorld* world, const zvaiDirectedGraphInstance* graph)
        {
            (void)world, (void)graph;
        }
        virtual void graphUnloadedCallback(zvaiWorld* world, const zvaiDirectedGraphInstance* graph)
        {
            (void)world, (void)graph;
        }
        virtual void worldDeletedCallback(zvaiWorld* world) { (void)world; }
    };

    /// An entry of the list a request step works through.
    struct SortedRequest
    {
        void* m_request;
        PathType m_type;
        zvInt32 m_priority;
    };

    struct PathSearchTasks;

    // The character step's records (zvaiWorldCharacterStep.h).
    struct CharacterStepRecord;
    struct CharacterStepCallbackContext;
    class CharacterStepSerializableContext;

    explicit zvaiWorld(const Cinfo& info);
    ~zvaiWorld() override;
    /// Loading in place: the stored members keep their loaded values; the finish hook then resets
    /// what is not stored.
    explicit zvaiWorld(zvFinishFlag f);
    const zvClass* getReflectedClass() const override;
    /// After loading: empty queues and listener list, no overlap manager and no stale search buffers
    /// in the default inputs.
    void finishLoadedObject();

    zvaiWorld(const zvaiWorld&) = delete;
    zvaiWorld& operator=(const zvaiWorld&) = delete;

    // Sections. A refused load answers false and leaves the world as it was.

    bool loadNavMeshInstance(zvaiNavMeshInstance* instance, zvaiNavMeshQueryMediator* mediator,
                             zvaiDirectedGraphInstance* graph);
    void unloadNavMeshInstance(zvaiNavMeshInstance* instance, zvaiDirectedGraphInstance* graph);
    /// Builds an instance of section UID 0 (and a graph instance when graph is given), then loads them.
    bool loadNavMesh(zvaiNavMesh* navMesh, zvaiNavMeshQueryMediator* mediator, zvaiDirectedGraphExplicitCost* graph,
                     bool initClearance);
    bool loadNavVolumeInstance(zvaiNavVolumeInstance* volume, zvaiNavVolumeMediator* mediator);
    void unloadNavVolumeInstance(zvaiNavVolumeInstance* volume);
    bool loadGraph(zvaiDirectedGraphInstance* graph);
    void unloadGraph(zvaiDirectedGraphInstance* graph);

    // Listeners.

    void addListener(Listener* listener);
    void removeListener(Listener* listener);
    void fireStepCallbacks(zvUlong value);
    /// Calls f on every listener registered when the call began, skipping those removed meanwhile: a
    /// listener may remove itself or others (the viewer context unregisters every viewer of a world being
    /// deleted) without another one being skipped or called twice.
    template <typename F> void forEachListener(F&& f, bool lastFirst = false)
    {
        const zvInplaceArray<Listener*, 16> listeners(m_listeners);
        for (int k = 0; k < listeners.getSize(); ++k)
        {
            Listener* listener = listeners[lastFirst ? listeners.getSize() - 1 - k : k];
            if (m_listeners.indexOf(listener) >= 0)
            {
                f(listener);
            }
        }
    }

    zvaiDynamicNavMeshQueryMediator* getDynamicQueryMediator() { return m_dynamicNavMeshMediator; }
    const zvaiDynamicNavMeshQueryMediator* getDynamicQueryMediator() const { return m_dynamicNavMeshMediator; }
    zvaiDynamicNavVolumeMediator* getDynamicNavVolumeMediator() const { return m_dynamicNavVolumeMediator; }
    void getReferenceFrameAndExtrusion(zvaiReferenceFrameAndExtrusion& out) const;
    void setAvoidancePairProperties(zvaiAvoidancePairProperties* properties);

    // Silhouettes.

    /// Updates the overlaps, has the cutter cut and restore faces, and tells the listeners. The task
    /// queue and the thread pool are given together or not at all.
    void stepSilhouettes(const zvBitField* sectionsToStep, zvTaskQueue* taskQueue, zvThreadPool* threadPool);
    void stepSilhouettesAllSections(const zvBitField* sectionsToStep);
    /// One reference taken; a generator added twice is not detected.
    void addSilhouetteGenerator(zvaiSilhouetteGenerator* generator);
    /// Nothing happens for a generator never added.
    void removeSilhouetteGenerator(zvaiSilhouetteGenerator* generator);
    void setSilhouetteExtrusion(zvReal extrusion);
    /// Slow: every silhouette is rebuilt and every face cut again at the next step.
    void silhouetteGenerationParametersChanged();
    /// Replaces the generators and the overlap manager's first sections by recorded ones. ZV_FAILURE, said, when
    /// the heap refused part of it: the world then keeps its generators and sections as they were.
    zvResult restoreSilhouetteState(const zvArray<zvaiSilhouetteGenerator*>& generators,
                                    const zvArray<zvaiOverlapManagerSection>& sections);

    /// Moves everything the world holds in world space by the offset.
    void shiftWorldSpace(const zvVector4f& offset);

    // Path requests. A record pointer stays valid until the next request or step.

    /// Marks the owner's older request of the queue for deletion and queues the new one; fails, said, when the
    /// heap refuses the queue room (the older request then stays live) or the input is null.
    zvResult requestPath(zvaiPathRequestInfoOwner* owner, zvaiPathfindingUtil::FindPathInput* input, int priority);
    zvResult requestVolumePath(zvaiPathRequestInfoOwner* owner, zvaiVolumePathfindingUtil::FindPathInput* input,
                               int priority);
    /// Marks the owner's live request and answers it; null when there is none.
    zvaiNavMeshPathRequestInfo* cancelRequestedPath(const zvaiPathRequestInfoOwner* owner);
    zvaiNavVolumePathRequestInfo* cancelRequestedVolumePath(const zvaiPathRequestInfoOwner* owner);
    zvaiNavMeshPathRequestInfo* findPathRequest(const zvaiPathRequestInfoOwner* owner);
    const zvaiNavMeshPathRequestInfo* findPathRequest(const zvaiPathRequestInfoOwner* owner) const;
    zvaiNavVolumePathRequestInfo* findVolumePathRequest(const zvaiPathRequestInfoOwner* owner);
    const zvaiNavVolumePathRequestInfo* findVolumePathRequest(const zvaiPathRequestInfoOwner* owner) const;

    /// Runs this step's requests one by one on the calling thread.
    void stepPathSearches();
    /// Runs this step's requests as A* tasks on the queue and the pool's workers; both must be given.
    void stepPathSearchesMT(zvTaskQueue* taskQueue, zvThreadPool* threadPool);

    // Characters.

    /// Asks the behaviours for their characters' steering inputs, finds neighbours, steers and
    /// writes velocity, forward and avoidance state into each character; positions are left to
    /// the caller. With both a task queue and a thread pool the behaviours and the avoidance
    /// solve run on tasks. characters must hold exactly the behaviours' characters, each once.
    void stepCharacters(zvReal timestep, const zvArrayBase<zvaiCharacter*>& characters,
                        const zvArrayBase<zvaiBehavior*>& behaviors, zvTaskQueue* taskQueue, zvThreadPool* threadPool);
    void stepCharactersDefault(zvReal timestep, const zvArrayBase<zvaiCharacter*>& characters,
                               const zvArrayBase<zvaiBehavior*>& behaviors);
    /// The face under the character, found from its previous face; invalid without a mediator.
    void updateCharacterFace(zvaiCharacter& character) const;
    /// The erosion radius of the face's nav mesh; 0 without one.
    zvReal getErosionRadiusForFace(zvaiPackedKey faceKey) const;
    /// One reference taken.
    void addObstacleGenerator(zvaiObstacleGenerator* generator);
    /// Nothing happens for a generator never added.
    void removeObstacleGenerator(zvaiObstacleGenerator* generator);
    /// Runs the tasks as one graph without dependencies, the calling thread taking part.
    static void runBehaviorTasks(zvaiBehaviorCalcVelocitiesTask* tasks, int numTasks, zvTaskQueue* taskQueue,
                                 zvThreadPool* threadPool);
    static void runAvoidanceTasks(zvaiAvoidanceSolverTask* tasks, int numTasks, zvTaskQueue* taskQueue,
                                  zvThreadPool* threadPool);

    // Step internals, public for the step's helpers.

    /// This step's requests, highest priority first, cut by the per-step limits.
    void sortRequests(zvArray<SortedRequest, zvContainerTempAllocator>& list);
    void incrementRequestPriorities();
    static void markOutputInvalid(zvaiAstarOutputParameters& output);
    void fireNavMeshPathRequestProcessed(zvaiNavMeshPathRequestInfo& request);
    void fireNavVolumePathRequestProcessed(zvaiNavVolumePathRequestInfo& request);
    void removeNavMeshPathRequestAt(int index);
    void removeNavVolumePathRequestAt(int index);

    zvVector4f m_up;
    /// Owned references.
    zvaiStreamingCollection* m_streamingCollection;
    zvaiNavMeshCutter* m_cutter;
    bool m_performValidationChecks;
    zvaiDynamicNavMeshQueryMediator* m_dynamicNavMeshMediator;
    zvaiDynamicNavVolumeMediator* m_dynamicNavVolumeMediator;
    /// Owned reference; null only in a stored world that had none.
    zvaiOverlapManager* m_overlapManager;
    zvaiSilhouetteGenerationParameters m_silhouetteGenerationParameters;
    zvReal m_silhouetteExtrusion;
    bool m_forceSilhouetteUpdates;
    /// Not owned.
    zvArray<Listener*> m_listeners;
    /// One reference held on each.
    zvArray<zvaiSilhouetteGenerator*> m_silhouetteGenerators;
    zvArray<zvaiObstacleGenerator*> m_obstacleGenerators;
    /// May be null; one reference held.
    zvaiAvoidancePairProperties* m_avoidancePairProps;
    zvArray<zvaiNavMeshPathRequestInfo> m_navMeshPathRequests;
    zvArray<zvaiNavVolumePathRequestInfo> m_navVolumePathRequests;
    /// Set while a request step runs.
    bool m_isPathRequestArrayLocked;
    zvInt32 m_maxRequestsPerStep;
    zvInt32 m_maxEstimatedIterationsPerStep;
    zvInt32 m_priorityThreshold;
    zvInt32 m_numPathRequestsPerTask;
    zvInt32 m_numBehaviorUpdatesPerTask;
    zvInt32 m_numCharactersPerAvoidanceTask;
    zvInt32 m_maxPathSearchEdgesOut;
    zvInt32 m_maxPathSearchPointsOut;
    bool m_precomputeNavMeshClearance;
    zvaiPathfindingUtil::FindPathInput m_defaultPathfindingInput;
    zvaiVolumePathfindingUtil::FindPathInput m_defaultVolumePathfindingInput;

private:
    friend struct zvAiPathfindingTrackerLayouts;
    template <typename Record, typename Input>
    zvResult queueRequest(zvArray<Record>& queue, zvArray<Record>& deferred, zvaiPathRequestInfoOwner* owner,
                          Input* input, int priority, int ownerId);
    template <typename Record> static void appendDeferred(zvArray<Record>& queue, zvArray<Record>& deferred);
    void lockRequests();
    /// Clears the lock after moving the requests made during the step into the queues.
    void unlockRequests();
    void shiftPathRequests(const zvVector4f& offset);

    /// Requests made by listeners while a step ran: appended when the step ends, so the step's
    /// pointers into the queues stay valid.
    zvArray<zvaiNavMeshPathRequestInfo> m_deferredNavMeshPathRequests;
    zvArray<zvaiNavVolumePathRequestInfo> m_deferredNavVolumePathRequests;
};

// The world is placed into the class allocator's blocks: stay below the largest object.
static_assert(sizeof(zvaiWorld) < 0x8000);

#pragma once

// The broadphase interface: one box per collidable, the pairs whose boxes
// start or stop overlapping, and box, ray and swept-box queries over all
// objects. Output arrays are appended to, never cleared.

#include <Common/Base/Object/zvReferencedObject.h>
#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Math/Aabb/zvAabb.h>
#include <Common/Base/Math/Aabb/zvAabb16.h>
#include <Common/Base/Thread/MultiThreadCheck/zvMultiThreadCheck.h>
#include <Rigidsim/Collide/BroadPhase/zvpBroadPhaseHandlePair.h>
#include <Rigidsim/Collide/BroadPhase/zvpBroadPhaseCastCollector.h>

class zvCriticalSection;
class zvpCollidable;
class zvOptionalComponent;

/// Threads a broadphase may spread one large update over (and an island's split check its walks, and its
/// task creation the sorting of its constraints into batches). A multithreaded step installs one on the
/// threads that run its broadphase and task creation jobs, and one on the thread of its split job; without
/// one, every update runs on the calling thread.
class zvpBroadPhaseParallelFor
{
public:
    typedef void (*Task)(void* context, int piece);

    virtual ~zvpBroadPhaseParallelFor() {}
    /// Runs task(context, piece) once for every piece in [0, numPieces), on the calling thread and
    /// on whichever helpers are free, and returns once every piece has run. A task may not allocate
    /// from its thread's router or report errors: it may run on any thread.
    virtual void run(Task task, void* context, int numPieces) = 0;
    /// Threads that may run pieces at once, the caller's included; below 2 a broadphase updates alone.
    virtual int getNumThreads() const = 0;

    /// The one installed on the calling thread, or null.
    static zvpBroadPhaseParallelFor* getForThisThread();
    /// The same for a walk over numItems, when it reaches minItems and there are threads to help; else null.
    static zvpBroadPhaseParallelFor* getForThisThread(int numItems, int minItems);

    /// Installs one on the calling thread for the scope's lifetime.
    class Scope
    {
    public:
        explicit Scope(zvpBroadPhaseParallelFor* parallelFor);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        zvpBroadPhaseParallelFor* m_previous;
    };
};

class zvpBroadPhase : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpBroadPhase)

    enum BroadPhaseType
    {
        BROADPHASE_SWEEP_16BIT = 0,
        BROADPHASE_TREE_16BIT = 2,
        BROADPHASE_TREE_32BIT = 3
    };

    /// Capability bits; only stored and tested by getBroadPhaseWithCapability.
    enum Capabilities
    {
        CAPABILITY_RAY_CAST = 0x1,
        CAPABILITY_LINEAR_CAST = 0x2,
        CAPABILITY_RAY_BUNDLE = 0x4,
        CAPABILITY_OBJECT_QUERY = 0x8,
        CAPABILITY_AABB_QUERY = 0x10,
        CAPABILITY_SWEEP_AND_PRUNE = 0x1000
    };

    struct alignas(16) zvpCastRayInput
    {
        zvpCastRayInput() : m_numCasts(1), m_toBase(ZV_NULL), m_toStriding(16), m_aabbCacheInfo(ZV_NULL)
        {
            m_from.setZero();
        }

        zvVector4f m_from;
        int m_numCasts;
        /// End point of ray 0; the others follow every m_toStriding bytes.
        const zvVector4f* m_toBase;
        int m_toStriding;
        /// Optional cache to cast against instead of the whole broadphase.
        const char* m_aabbCacheInfo;
    };

    struct alignas(16) zvpCastAabbInput
    {
        zvpCastAabbInput() : m_aabbCacheInfo(ZV_NULL)
        {
            m_from.setZero();
            m_to.setZero();
            m_halfExtents.setZero();
        }

        zvVector4f m_from;
        zvVector4f m_to;
        zvVector4f m_halfExtents;
        const char* m_aabbCacheInfo;
    };

    zvpBroadPhase(zvUint16 type, zvUint16 size, zvUint32 capabilities);
    ~zvpBroadPhase() override;

    virtual BroadPhaseType getType() const = 0;
    /// This broadphase when it has one of the capability bits, else null.
    virtual const zvpBroadPhase* getBroadPhaseWithCapability(zvUint32 capability) const;

    virtual void addObject(zvpBroadPhaseHandle* object, const zvAabb& aabb,
                           zvArray<zvpBroadPhaseHandlePair>& newPairsOut, bool snapToEdges = false) = 0;
    virtual void addObjectUint32(zvpBroadPhaseHandle* object, const zvAabbUint32& aabb,
                                 zvArray<zvpBroadPhaseHandlePair>& newPairsOut, bool snapToEdges = false) = 0;
    virtual void addObjectBatch(const zvArray<zvpBroadPhaseHandle*>& addObjectList, const zvArray<zvAabb>& addAabbList,
                                zvArray<zvpBroadPhaseHandlePair>& newPairsOut) = 0;
    virtual void removeObject(zvpBroadPhaseHandle* object, zvArray<zvpBroadPhaseHandlePair>& delPairsOut) = 0;
    virtual void removeObjectBatch(const zvArray<zvpBroadPhaseHandle*>& removeObjectList,
                                   zvArray<zvpBroadPhaseHandlePair>& delPairsOut) = 0;
    virtual int getNumObjects() const = 0;
    virtual void updateAabbs(zvpBroadPhaseHandle* objects[], const zvAabb* aabbs, int numObjects,
                             zvArray<zvpBroadPhaseHandlePair>& addedPairs,
                             zvArray<zvpBroadPhaseHandlePair>& removedPairs) = 0;
    virtual void updateAabbsUint32(zvpBroadPhaseHandle* objects[], const zvAabbUint32* aabbs, int numObjects,
                                   zvArray<zvpBroadPhaseHandlePair>& addedPairs,
                                   zvArray<zvpBroadPhaseHandlePair>& removedPairs) = 0;
    /// Renumbers the objects for memory locality; handle ids change.
    virtual void defragment() = 0;
    virtual void validateHook() {}
    virtual void getAllAabbs(zvArray<zvAabb>& allAabbs) const = 0;
    /// The stored (grid) box as floats.
    virtual void getAabb(const zvpBroadPhaseHandle* object, zvAabb& aabb) const = 0;
    /// The region the grid covers.
    virtual void getExtents(zvVector4f& worldMinOut, zvVector4f& worldMaxOut) const = 0;
    /// One pair {null, handle} per object overlapping the box.
    virtual void querySingleAabb(const zvAabb& aabb, zvArray<zvpBroadPhaseHandlePair>& pairsOut) const = 0;
    /// One pair {object, other} per object overlapping the object's box.
    virtual void queryObjectOverlaps(const zvpBroadPhaseHandle* object,
                                     zvArray<zvpBroadPhaseHandlePair>& pairsOut) const = 0;
    virtual void querySingleAabbWithCollector(const zvAabb& aabb, zvpBroadPhaseCastCollector* collector) const = 0;
    virtual bool areAabbsOverlapping(const zvpBroadPhaseHandle* a, const zvpBroadPhaseHandle* b) const = 0;
    /// Moves every object by the shift rounded to the grid.
    virtual void shiftAllObjects(const zvVector4f& shiftDistance, zvVector4f& effectiveShiftDistanceOut,
                                 zvArray<zvpBroadPhaseHandlePair>& newCollisionPairs) = 0;
    /// Moves the grid instead of the objects.
    virtual void shiftBroadPhase(const zvVector4f& shiftDistance, zvVector4f& effectiveShiftDistanceOut,
                                 zvArray<zvpBroadPhaseHandlePair>& newCollisionPairs) = 0;
    virtual void get32BitOffsets(zvVector4f& offsetLowOut, zvVector4f& offsetHighOut) const = 0;
    /// Ray i reports to the collector at collectorBase + i * collectorStriding bytes.
    virtual void castRay(const zvpCastRayInput& input, zvpBroadPhaseCastCollector* collectorBase,
                         int collectorStriding) const = 0;
    virtual int getAabbCacheSize() const = 0;
    virtual void calcAabbCacheForCollidables(const zvArray<const zvpCollidable*>& collidables,
                                             char* aabbCacheOut) const = 0;
    virtual void calcAabbCacheForAabb(const zvAabb& aabb, char* aabbCacheOut) const = 0;
    virtual void castAabb(const zvpCastAabbInput& input, zvpBroadPhaseCastCollector& collector) const = 0;
    /// Required before any other use.
    virtual void set32BitOffsetAndScale(const zvVector4f& offsetLow, const zvVector4f& offsetHigh,
                                        const zvVector4f& scale) = 0;

    /// Creates the lock and switches the access checks on; a second call does nothing.
    void enableMultiThreading(int spinCount = 0);
    /// Enter the lock (when it exists) and mark for write; unlock reverses both.
    void lock();
    void unlock();

    ZV_FORCE_INLINE zvCriticalSection* getCriticalSection() const { return m_criticalSection; }
    ZV_FORCE_INLINE zvUint32 getCapabilities() const { return m_capabilities; }
    ZV_FORCE_INLINE int getSize() const { return m_size; }
    ZV_FORCE_INLINE const zvMultiThreadCheck& getMultiThreadCheck() const { return m_multiThreadCheck; }

    ZV_FORCE_INLINE void markForRead() const { m_multiThreadCheck.accessCheck(zvMultiThreadCheck::ACCESS_RO); }
    ZV_FORCE_INLINE void markForWrite() const { m_multiThreadCheck.accessCheck(zvMultiThreadCheck::ACCESS_RW); }

    typedef zvpBroadPhase* (*CreateSweepBroadPhaseFunc)(const zvVector4f& worldMin, const zvVector4f& worldMax,
                                                        int numMarkers);
    /// The tree factory wraps the given sweep (null: a standalone tree).
    typedef zvpBroadPhase* (*CreateTreeBroadPhaseFunc)(zvpBroadPhase* childBroadPhase);

    /// Factory slots, filled by optional components when they are requested.
    static CreateSweepBroadPhaseFunc s_createSweepBroadPhaseFunction;
    static CreateTreeBroadPhaseFunc s_createTreeBroadPhaseFunction;

public:
    zvUint16 m_type;
    zvUint16 m_size;
    zvUint32 m_capabilities;
    mutable zvMultiThreadCheck m_multiThreadCheck;
    zvCriticalSection* m_criticalSection;
};

/// Registration hooks of the collide library, called once by the feature initialisation.
void zvpCollideFeatureStubA();
void zvpCollideFeatureStubB();
void zvpCollideFeatureStubC();
void zvpCollideFeatureStubD();
void zvpCollideFeatureStubE();
void zvpCollideFeatureStubF();
void zvpCollideFeatureStubG();
void zvpCollideFeatureStubH();

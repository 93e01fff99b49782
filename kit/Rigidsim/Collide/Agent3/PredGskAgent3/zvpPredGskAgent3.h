#pragma once

// The stream agent of most convex pairs. Its whole state, a GSK cache and a
// manifold of up to four points, lives in the entry's agent data; a step
// re-outputs the kept manifold without a GSK run while the predicted
// separation stays large, and continuous pairs search for a time of impact.

#include <Rigidsim/Collide/Dispatch/zvpCollisionDispatcher.h>
#include <cstddef>
#include <Rigidsim/Internal/Collide/Gjk/GskManifold/zvpGskManifold.h>
#include <Rigidsim/Internal/Collide/Gjk/zvpGskCache.h>

/// The agent data: cache, then the manifold's header, points and vertex ids, padded to 16 bytes.
struct zvpPredGskAgent3Data
{
    zvpGskCache m_cache;
    zvpGskManifold m_manifold;

    /// Bytes the data occupies with the manifold as it stands.
    int getSize() const { return (int(sizeof(zvpGskCache)) + m_manifold.getTotalSizeInBytes() + 15) & ~15; }
};
static_assert(offsetof(zvpPredGskAgent3Data, m_manifold) == 12);
static_assert(((sizeof(zvpPredGskAgent3Data) + 15) & ~15) == 80, "cache and the fullest manifold");

namespace zvpPredGskAgent3
{
    /// The cache flags the agent3s of this family use besides the weld flag.
    enum CacheFlags
    {
        CYLINDER_A = 0x01,
        CYLINDER_B = 0x02,
        CAPSULE_MODE_A = 0x04,
        CAPSULE_MODE_B = 0x08
    };

    /// The largest agent data an agent of this family writes.
    constexpr int MAX_DATA_SIZE = 96;

    ZV_FORCE_INLINE zvpPredGskAgent3Data* dataOf(zvpAgentData* data)
    {
        return reinterpret_cast<zvpPredGskAgent3Data*>(data);
    }
    ZV_FORCE_INLINE zvpAgentData* endOf(zvpAgentData* data, int size)
    {
        return reinterpret_cast<zvpAgentData*>(reinterpret_cast<char*>(data) + size);
    }
    /// Copies the manifold's point count into the entry, asserts the size under id; the data's end.
    zvpAgentData* finish(zvpAgentEntry* entry, zvpAgentData* data, zvUint32 id, const char* text);
} // namespace zvpPredGskAgent3

/// Fills the record and registers it for the pair; returns the agent3 type index.
int zvpPredGskAgent3_registerAgent3(zvpCollisionDispatcher* dispatcher, zvpShapeType typeA, zvpShapeType typeB);
/// The record with this agent's functions.
void zvpPredGskAgent3_initFuncs(zvpCollisionDispatcher::Agent3Funcs& f);

zvpAgentData* zvpPredGskAgent3_create(const zvpAgent3Input& input, zvpAgentEntry* entry, zvpAgentData* data);
void zvpPredGskAgent3_destroy(zvpAgentEntry* entry, zvpAgentData* data, zvpContactMgr* mgr, zvpConstraintOwner* owner,
                              zvpCollisionDispatcher* dispatcher);
zvpAgentData* zvpPredGskAgent3_cleanup(zvpAgentEntry* entry, zvpAgentData* data, zvpContactMgr* mgr,
                                       zvpConstraintOwner* owner);
void zvpPredGskAgent3_removePoint(zvpAgentEntry* entry, zvpAgentData* data, zvUint16 id);
/// Gives the id to the first point still waiting for one.
void zvpPredGskAgent3_commitPotential(zvpAgentEntry* entry, zvpAgentData* data, zvUint16 id);
/// The point keeps its id but yields no contact any more.
void zvpPredGskAgent3_createZombie(zvpAgentEntry* entry, zvpAgentData* data, zvUint16 id);
/// World normal from the cache (updated when the features change), w the distance less both radii.
void zvpPredGskAgent3_sepNormal(const zvpAgent3Input& input, zvpAgentEntry* entry, zvpAgentData* data,
                                zvVector4f& separatingNormalOut);
zvpAgentData* zvpPredGskAgent3_process(const zvpAgent3ProcessInput& input, zvpAgentEntry* entry, zvpAgentData* data,
                                       zvVector4f* separatingNormal, zvpProcessCollisionOutput& output);

/// The continuous check: runs the time-of-impact search and returns true when the predicted distance
/// is below the continuous minimum separation.
bool zvpPredGskAgent3_processContinuous(const zvpAgent3ProcessInput& input, zvpGskCache& cache,
                                        zvVector4f& separatingNormal, zvpProcessCollisionOutput& output,
                                        zvUint32 penetrationAssertId);
/// Re-outputs the kept manifold from its vertex ids (the bodies of input as they stand).
void zvpPredGskAgent3_keepManifold(const zvpAgent3ProcessInput& input, zvpGskManifold& manifold,
                                   const zvVector4f& separatingNormal, zvpProcessCollisionOutput& output);

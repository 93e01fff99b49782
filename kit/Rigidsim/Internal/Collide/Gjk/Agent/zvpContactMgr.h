#pragma once

// Contact manager interface as the GSK agent steps use it.

#include <Common/Base/Types/zvBaseTypes.h>

class zvpCdBody;
struct zvpProcessCollisionInput;
struct zvpProcessCollisionOutput;
struct zvpGskCache;
struct zvpProcessCdPoint;
struct zvpContactPointProperties;
class zvContactPoint;

class zvpContactMgr
{
public:
    virtual ~zvpContactMgr() = default;
    /// The new point's id, 0xFFFF when the manager refuses it.
    virtual zvUint16 addContactPoint(const zvpCdBody& a, const zvpCdBody& b, const zvpProcessCollisionInput& input,
                                     zvpProcessCollisionOutput& output, const zvpGskCache* cache, zvpProcessCdPoint& point) = 0;
    /// ZV_SUCCESS when numPoints more points can be taken.
    virtual void reserveContactPoints(zvResult& resultOut, int numPoints) = 0;
    virtual void removeContactPoint(zvUint16 id, void* constraintOwner) = 0;
    /// 0 when the time-of-impact event is accepted.
    virtual int addToi(const zvpCdBody& a, const zvpCdBody& b, const zvpProcessCollisionInput& input, zvpProcessCollisionOutput& output,
                       zvReal toi, const zvContactPoint& contactPoint, const zvpGskCache& cache, zvReal separatingVelocity,
                       const zvpContactPointProperties& properties) = 0;
    virtual void removeToi(void* constraintOwner, const zvpContactPointProperties& properties) = 0;
};

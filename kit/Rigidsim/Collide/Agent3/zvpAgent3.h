#pragma once

// What agent3 functions see: the head of every agent entry in a stream, the
// stream commands, and the inputs of create and process.

#include <Common/Base/Math/Matrix/zvTransformf.h>
#include <Common/Base/Math/Vector/zvVector4f.h>

class zvpCdBody;
class zvpContactMgr;
struct zvpProcessCollisionInput;

/// Agent3 index of the bridge that runs an agent2 object inside an entry.
#define ZV_AGENT_TYPE_BRIDGE 1

namespace zvAgent3
{
    enum StreamCommand
    {
        STREAM_NULL = 0,
        /// The last entry of a one-to-n stream.
        STREAM_END = 1,
        /// An agent3 without separating-normal cache.
        STREAM_CALL = 2,
        /// The same, created on the mirrored input (child first).
        STREAM_CALL_FLIPPED = 3,
        /// An agent3 with separating-normal cache.
        STREAM_CALL_WITH_TIM = 4,
        STREAM_CALL_TIM = STREAM_CALL_WITH_TIM,
        STREAM_CALL_TIM_FLIPPED = 5,
        /// An agent2 through the bridge.
        STREAM_CALL_BRIDGE = 6,
        /// Either body's chain starts with transform shapes that are collapsed first.
        STREAM_TRANSFORM_FLAG = 8,
        STREAM_CALL_TRANSFORM = STREAM_CALL | STREAM_TRANSFORM_FLAG,
        STREAM_CALL_WITH_TIM_TRANSFORM = STREAM_CALL_WITH_TIM | STREAM_TRANSFORM_FLAG,
        STREAM_CALL_BRIDGE_TRANSFORM = STREAM_CALL_BRIDGE | STREAM_TRANSFORM_FLAG
    };
}

/// Head of every agent entry.
struct zvpAgentEntry
{
    zvUint8 m_streamCommand;
    /// Index into the dispatcher's agent3 records.
    zvUint8 m_agentType;
    /// 255 for an agent2 run through the bridge.
    zvUint8 m_numContactPoints;
    zvUint8 m_size;
};
static_assert(sizeof(zvpAgentEntry) == 4);

struct alignas(16) zvpAgent3Input
{
    const zvpCdBody* m_bodyA;
    const zvpCdBody* m_bodyB;
    /// Null unless a caller substitutes body A.
    const zvpCdBody* m_overrideBodyA;
    const zvpProcessCollisionInput* m_input;
    zvpContactMgr* m_contactMgr;
    /// B's transform in A's space.
    zvTransformf m_aTb;
};

struct alignas(16) zvpAgent3ProcessInput : public zvpAgent3Input
{
    /// The cached separating distance less the motion estimate, -3.40282e38 without a valid cached
    /// normal; set only for entries with a separating-normal cache.
    zvReal m_distAtT1;
    /// How far the pair can approach during the step: xyz linear, w angular.
    zvVector4f m_linearTimInfo;
};

struct zvpShapeKeyPair
{
    zvUint32 m_shapeKeyA;
    zvUint32 m_shapeKeyB;
};

/// The agent data of an entry: bytes an agent3 lays out for itself.
struct zvpAgentData;

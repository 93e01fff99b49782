#pragma once

// Decides which agent handles a pair of shapes: four 35 x 35 tables (agent2
// and agent3, plain and predictive) of indices into arrays of function
// records, the alternate-type hierarchy with which one registration covers
// every type derived from the registered one, the collision-quality records
// and the contact-manager factories by response type.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Object/zvReferencedObject.h>
#include <Geometry/Internal/Types/zvcdShape.h>
#include <Rigidsim/Collide/Agent3/zvpAgent3.h>
#include <Rigidsim/Internal/Collide/Gjk/Agent/zvpCollisionQualityInfo.h>

class zvpCdBody;
class zvpCollisionAgent;
class zvpCdPointCollector;
class zvpCdBodyPairCollector;
class zvpConstraintOwner;
class zvpContactMgr;
class zvpContactMgrFactory;
class zvpShape;
struct zvpCollisionInput;
struct zvpLinearCastCollisionInput;
struct zvpProcessCollisionOutput;

#define ZV_MAX_SHAPE_TYPE 35
#define ZV_MAX_RESPONSE_TYPE 8
#define ZV_MAX_AGENT2_TYPES 64
#define ZV_MAX_AGENT3_TYPES 18
#define ZV_COLLIDABLE_QUALITY_MAX 10
#define ZV_MAX_COLLISION_QUALITIES 8

typedef int zvpShapeType;

class alignas(16) zvpCollisionDispatcher : public zvReferencedObject
{
public:
    typedef zvpCollisionAgent* (*CreateFunc)(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                             const zvpCollisionInput& input, zvpContactMgr* mgr);
    typedef void (*GetPenetrationsFunc)(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                                        zvpCdBodyPairCollector& collector);
    typedef void (*GetClosestPointsFunc)(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                                         zvpCdPointCollector& collector);
    typedef void (*LinearCastFunc)(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                   const zvpLinearCastCollisionInput& input, zvpCdPointCollector& castCollector,
                                   zvpCdPointCollector* startCollector);

    /// The functions of one agent2 class.
    struct AgentFuncs
    {
        CreateFunc m_createFunc = ZV_NULL;
        GetPenetrationsFunc m_getPenetrationsFunc = ZV_NULL;
        GetClosestPointsFunc m_getClosestPointsFunc = ZV_NULL;
        LinearCastFunc m_linearCastFunc = ZV_NULL;
        /// The record serves the swapped pair through the swapped-body wrappers.
        zvUint8 m_isFlipped = 0;
        zvUint8 m_isPredictive = 0;
    };

    typedef zvpAgentData* (*Agent3CreateFunc)(const zvpAgent3Input& input, zvpAgentEntry* entry, zvpAgentData* data);
    typedef void (*Agent3DestroyFunc)(zvpAgentEntry* entry, zvpAgentData* data, zvpContactMgr* mgr,
                                      zvpConstraintOwner* owner, zvpCollisionDispatcher* dispatcher);
    typedef zvpAgentData* (*Agent3CleanupFunc)(zvpAgentEntry* entry, zvpAgentData* data, zvpContactMgr* mgr,
                                               zvpConstraintOwner* owner);
    typedef void (*Agent3ContactIdFunc)(zvpAgentEntry* entry, zvpAgentData* data, zvUint16 id);
    typedef void (*Agent3UpdateFilterFunc)(zvpAgentEntry* entry, zvpAgentData* data, const zvpCdBody& bodyA,
                                           const zvpCdBody& bodyB, const zvpCollisionInput& input, zvpContactMgr* mgr,
                                           zvpConstraintOwner* owner);
    typedef void (*Agent3InvalidateTimFunc)(zvpAgentEntry* entry, zvpAgentData* data, const zvpCollisionInput& input);
    typedef void (*Agent3WarpTimeFunc)(zvpAgentEntry* entry, zvpAgentData* data, zvReal oldTime, zvReal newTime,
                                       const zvpCollisionInput& input);
    typedef void (*Agent3SepNormalFunc)(const zvpAgent3Input& input, zvpAgentEntry* entry, zvpAgentData* data,
                                        zvVector4f& separatingNormalOut);
    typedef zvpAgentData* (*Agent3ProcessFunc)(const zvpAgent3ProcessInput& input, zvpAgentEntry* entry,
                                               zvpAgentData* data, zvVector4f* separatingNormal,
                                               zvpProcessCollisionOutput& output);

    /// The registration record of an agent3; the optional functions may be null.
    struct alignas(16) Agent3Funcs
    {
        Agent3CreateFunc m_createFunc = ZV_NULL;
        Agent3DestroyFunc m_destroyFunc = ZV_NULL;
        Agent3CleanupFunc m_cleanupFunc = ZV_NULL;
        Agent3ContactIdFunc m_removePointFunc = ZV_NULL;
        Agent3ContactIdFunc m_commitPotentialFunc = ZV_NULL;
        Agent3ContactIdFunc m_createZombieFunc = ZV_NULL;
        Agent3UpdateFilterFunc m_updateFilterFunc = ZV_NULL;
        Agent3InvalidateTimFunc m_invalidateTimFunc = ZV_NULL;
        Agent3WarpTimeFunc m_warpTimeFunc = ZV_NULL;
        /// Entries of agents that have one keep a separating-normal cache.
        Agent3SepNormalFunc m_sepNormalFunc = ZV_NULL;
        Agent3ProcessFunc m_processFunc = ZV_NULL;
        zvUint8 m_isPredictive = 0;
        zvUint8 m_ignoreSymmetricVersion = 0;
        zvUint8 m_reusePreviousEntry = 0;
    };

    enum Symmetric
    {
        IS_NOT_SYMMETRIC = 0,
        /// This record has a swapped partner.
        IS_SYMMETRIC = 1,
        /// This record is the swapped partner and runs its bodies exchanged.
        IS_SYMMETRIC_AND_FLIPPED = 2
    };

    struct alignas(16) Agent3FuncsIntern : public Agent3Funcs
    {
        zvInt32 m_symmetric = IS_NOT_SYMMETRIC;
    };

    /// The registration that filled a cell: types as given (-1 for every type) and its priority.
    struct DebugEntry
    {
        zvInt8 m_typeA;
        zvInt8 m_typeB;
        /// 0 exact, +1 per alternate-type step and per wildcard side; 100 empty.
        zvInt8 m_priority;
    };

    struct ShapeInheritance
    {
        zvInt32 m_primaryType;
        zvInt32 m_alternateType;
    };

    enum CollisionQualityLevel
    {
        COLLISION_QUALITY_INVALID = 0,
        COLLISION_QUALITY_PSI = 1,
        COLLISION_QUALITY_SIMPLIFIED_TOI = 2,
        COLLISION_QUALITY_TOI = 3,
        COLLISION_QUALITY_TOI_HIGHER = 4,
        COLLISION_QUALITY_TOI_FORCED = 5,
        COLLISION_QUALITY_CHARACTER = 6,
        COLLISION_QUALITY_EXPAND_MANIFOLD = 7
    };

    /// The world's settings the quality records follow from.
    struct InitCollisionQualityInfo
    {
        /// 9.81 when the world's gravity is zero.
        zvReal m_gravityLength = 9.81f;
        zvReal m_collisionTolerance = 0.1f;
        zvReal m_minDeltaTime = 1.0f / 30.0f;
        zvReal m_maxLinearVelocity = 200.0f;
        /// Each above 1.
        zvReal m_numToisTillAllowedPenetrationSimplifiedToi = 3.0f;
        zvReal m_numToisTillAllowedPenetrationToi = 3.0f;
        zvReal m_numToisTillAllowedPenetrationToiHigher = 4.0f;
        zvReal m_numToisTillAllowedPenetrationToiForced = 20.0f;
        zvUint16 m_defaultConstraintPriority = 1;
        zvUint16 m_toiConstraintPriority = 3;
        zvUint16 m_toiHigherConstraintPriority = 4;
        zvUint16 m_toiForcedConstraintPriority = 5;
        zvUint8 m_wantContinuousCollisionDetection = 0;
        zvUint8 m_rejectManyContactPoints = 0;
        zvUint8 m_rejectDubiousContactPoints = 0;
        zvUint8 m_enableToiWeldRejection = 0;
    };

    /// defaultCreationFunction is stored for the world; defaultFactory fills every factory cell.
    zvpCollisionDispatcher(CreateFunc defaultCreationFunction, zvpContactMgrFactory* defaultFactory);
    ~zvpCollisionDispatcher() override;

    zvpCollisionDispatcher(const zvpCollisionDispatcher&) = delete;
    zvpCollisionDispatcher& operator=(const zvpCollisionDispatcher&) = delete;

    /// Type primary also counts as alternate. Must precede every agent registration.
    void registerAlternateShapeType(zvpShapeType primary, zvpShapeType alternate);
    /// Agent2 registration that also puts the bridge into the agent3 cells of the pair.
    void registerCollisionAgent(const AgentFuncs& funcs, zvpShapeType typeA, zvpShapeType typeB);
    /// Agent2 registration that leaves the agent3 tables alone.
    void registerCollisionAgent2(const AgentFuncs& funcs, zvpShapeType typeA, zvpShapeType typeB);
    /// The agent3 index used, -1 when refused.
    int registerAgent3(const Agent3Funcs& funcs, zvpShapeType typeA, zvpShapeType typeB);
    void registerContactMgrFactoryForPair(zvpContactMgrFactory* factory, int responseA, int responseB);
    void registerContactMgrFactory(zvpContactMgrFactory* factory, int responseA);

    void initCollisionQualityInfo(const InitCollisionQualityInfo& info);
    /// Switches the override warning of the table fills.
    ZV_FORCE_INLINE void setEnableChecks(bool enabled) { m_checkEnabled = enabled ? 1 : 0; }
    void debugPrintTable();

    // Table readers. Types at or above 35 report and answer record 0.
    ZV_FORCE_INLINE const AgentFuncs& getAgent2Funcs(zvpShapeType typeA, zvpShapeType typeB, bool predictive) const
    {
        if (ZV_UNLIKELY(!isTableType(typeA, typeB)))
            return m_agent2Func[0];
        return m_agent2Func[predictive ? m_agent2TypesPred[typeA][typeB] : m_agent2Types[typeA][typeB]];
    }
    ZV_FORCE_INLINE CreateFunc getCreateFunc(zvpShapeType typeA, zvpShapeType typeB, bool predictive) const
    {
        return getAgent2Funcs(typeA, typeB, predictive).m_createFunc;
    }
    ZV_FORCE_INLINE bool getIsFlipped(zvpShapeType typeA, zvpShapeType typeB) const
    {
        return getAgent2Funcs(typeA, typeB, false).m_isFlipped != 0;
    }
    ZV_FORCE_INLINE int getAgent3Type(zvpShapeType typeA, zvpShapeType typeB, bool predictive) const
    {
        if (ZV_UNLIKELY(!isTableType(typeA, typeB)))
            return 0;
        return predictive ? m_agent3TypesPred[typeA][typeB] : m_agent3Types[typeA][typeB];
    }
    /// Indices beyond the records report and answer record 0.
    ZV_FORCE_INLINE const Agent3FuncsIntern& getAgent3Funcs(int agentType) const
    {
        if (ZV_UNLIKELY(unsigned(agentType) >= unsigned(m_numAgent3Types)))
            return invalidAgent3Type();
        return m_agent3Func[agentType];
    }
    ZV_FORCE_INLINE int getNumAgent2Types() const { return m_numAgent2Types; }
    ZV_FORCE_INLINE int getNumAgent3Types() const { return m_numAgent3Types; }
    zvpContactMgrFactory* getContactMgrFactory(int responseA, int responseB) const;
    ZV_FORCE_INLINE bool hasAlternateType(zvpShapeType type, zvpShapeType alternate) const
    {
        return unsigned(type) < ZV_MAX_SHAPE_TYPE && unsigned(alternate) < ZV_MAX_SHAPE_TYPE &&
               (m_hasAlternateType[type] & (zvUint64(1) << alternate)) != 0;
    }
    /// The collision-quality level of two object quality types (0..9).
    int getCollisionQualityIndex(int qualityA, int qualityB) const;
    ZV_FORCE_INLINE zvpCollisionQualityInfo* getCollisionQualityInfo(int level)
    {
        return &m_collisionQualityInfo[level];
    }
    ZV_FORCE_INLINE const DebugEntry& getDebugEntry(zvpShapeType typeA, zvpShapeType typeB, bool agent3,
                                                    bool predictive) const
    {
        const DebugEntry(*table)[ZV_MAX_SHAPE_TYPE] = agent3
                                                          ? (predictive ? m_debugAgent3TablePred : m_debugAgent3Table)
                                                          : (predictive ? m_debugAgent2TablePred : m_debugAgent2Table);
        return table[typeA][typeB];
    }

    /// A new agent2 for the pair from the plain or predictive table, as the input asks.
    zvpCollisionAgent* getNewCollisionAgent(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                            const zvpCollisionInput& input, zvpContactMgr* mgr) const;

    /// One-shot queries between two shapes at two transforms, through the plain agent2 table.
    void getClosestPoints(const zvpShape* shapeA, const zvTransformf& transformA, const zvpShape* shapeB,
                          const zvTransformf& transformB, zvReal tolerance, zvpCdPointCollector& collector);
    void getPenetrations(const zvpShape* shapeA, const zvTransformf& transformA, const zvpShape* shapeB,
                         const zvTransformf& transformB, zvReal tolerance, zvpCdBodyPairCollector& collector);

public:
    CreateFunc m_defaultCollisionAgent;
    zvpContactMgrFactory* m_contactMgrFactory[ZV_MAX_RESPONSE_TYPE][ZV_MAX_RESPONSE_TYPE];
    /// Bit t of entry s: type s counts as type t. 64 bits wide: 35 types do not fit 32.
    zvUint64 m_hasAlternateType[ZV_MAX_SHAPE_TYPE];
    int m_numAgent2Types;
    zvUint8 m_agent2Types[ZV_MAX_SHAPE_TYPE][ZV_MAX_SHAPE_TYPE];
    zvUint8 m_agent2TypesPred[ZV_MAX_SHAPE_TYPE][ZV_MAX_SHAPE_TYPE];
    AgentFuncs m_agent2Func[ZV_MAX_AGENT2_TYPES];
    int m_numAgent3Types;
    zvUint8 m_agent3Types[ZV_MAX_SHAPE_TYPE][ZV_MAX_SHAPE_TYPE];
    zvUint8 m_agent3TypesPred[ZV_MAX_SHAPE_TYPE][ZV_MAX_SHAPE_TYPE];
    Agent3FuncsIntern m_agent3Func[ZV_MAX_AGENT3_TYPES];
    zvUint8 m_collisionQualityTable[ZV_COLLIDABLE_QUALITY_MAX][ZV_COLLIDABLE_QUALITY_MAX];
    zvpCollisionQualityInfo m_collisionQualityInfo[ZV_MAX_COLLISION_QUALITIES];
    zvUint8 m_agent2Registered;
    zvUint8 m_agent3Registered;
    zvUint8 m_midphaseAgent3Registered;
    zvUint8 m_checkEnabled;
    zvArray<ShapeInheritance> m_shapeInheritance;
    DebugEntry (*m_debugAgent2Table)[ZV_MAX_SHAPE_TYPE];
    DebugEntry (*m_debugAgent2TablePred)[ZV_MAX_SHAPE_TYPE];
    DebugEntry (*m_debugAgent3Table)[ZV_MAX_SHAPE_TYPE];
    DebugEntry (*m_debugAgent3TablePred)[ZV_MAX_SHAPE_TYPE];
    zvReal m_expectedMaxLinearVelocity;
    zvReal m_expectedMinPsiDeltaTime;

private:
    /// Both types index the tables; reports the one that does not.
    ZV_FORCE_INLINE static bool isTableType(zvpShapeType typeA, zvpShapeType typeB)
    {
        if (ZV_LIKELY(unsigned(typeA) < ZV_MAX_SHAPE_TYPE && unsigned(typeB) < ZV_MAX_SHAPE_TYPE))
            return true;
        reportTableTypes(typeA, typeB);
        return false;
    }
    static void reportTableTypes(zvpShapeType typeA, zvpShapeType typeB);
    const Agent3FuncsIntern& invalidAgent3Type() const;
    void resetCreationFunctions();
    void updateHasAlternateType(zvpShapeType primary, int depth);
    void fillTable(zvUint8 (*table)[ZV_MAX_SHAPE_TYPE], int index, zvpShapeType typeA, zvpShapeType typeB,
                   zvpShapeType registeredA, zvpShapeType registeredB, DebugEntry (*debugTable)[ZV_MAX_SHAPE_TYPE],
                   int depth);
    bool checkAgentTypes(zvpShapeType typeA, zvpShapeType typeB) const;
    void storeAgent2(const AgentFuncs& funcs, zvpShapeType typeA, zvpShapeType typeB, bool withBridge);
    int storeAgent3(const Agent3Funcs& funcs, zvInt32 symmetric);
};

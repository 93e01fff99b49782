#include <Rigidsim/Collide/Dispatch/zvpCollisionDispatcher.h>

#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/System/Error/zvError.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpCollidable.h>
#include <Rigidsim/Collide/Agent/ContactMgr/zvpContactMgr.h>
#include <Rigidsim/Collide/Agent/Util/Null/zvpNullAgent.h>
#include <Rigidsim/Collide/Agent/Util/zvpWarnOnce.h>
#include <Rigidsim/Collide/Agent/zvpCollisionAgent.h>
#include <Rigidsim/Collide/Agent/zvpCollisionInput.h>
#include <Rigidsim/Collide/Dispatch/zvpAgent3Bridge.h>
#include <Rigidsim/Collide/Dispatch/zvpShapeTypeName.h>
#include <Rigidsim/Collide/Filter/zvpCollisionFilter.h>
#include <Rigidsim/Collide/Filter/zvpConvexListFilter.h>
#include <Rigidsim/Collide/Shape/zvpShape.h>

#include <cstdio>
#include <cstring>

namespace
{
    typedef zvpCollisionDispatcher::DebugEntry DebugTable[ZV_MAX_SHAPE_TYPE];
    constexpr int DEBUG_TABLE_BYTES =
        int(sizeof(zvpCollisionDispatcher::DebugEntry)) * ZV_MAX_SHAPE_TYPE * ZV_MAX_SHAPE_TYPE;
    constexpr zvInt8 EMPTY_PRIORITY = 100;

    const char* nameOf(zvpShapeType type)
    {
        const char* name = zvpGetShapeTypeName(type);
        return name ? name : "(unnamed type)";
    }

    DebugTable* allocateDebugTable()
    {
        return static_cast<DebugTable*>(zvMemoryRouter::getInstance().debug().allocateBlock(DEBUG_TABLE_BYTES));
    }
    void freeDebugTable(DebugTable* table)
    {
        if (table)
            zvMemoryRouter::getInstance().debug().freeBlock(table, DEBUG_TABLE_BYTES);
    }
    void clearPriorities(DebugTable* table)
    {
        if (!table)
            return;
        for (int a = 0; a < ZV_MAX_SHAPE_TYPE; ++a)
            for (int b = 0; b < ZV_MAX_SHAPE_TYPE; ++b)
                table[a][b] = {-1, -1, EMPTY_PRIORITY};
    }

    zvpAgentData* missingAgent3Create(const zvpAgent3Input& input, zvpAgentEntry* entry, zvpAgentData* data)
    {
        ZVP_WARN_ONCE(0x523361DF,
                      "Have you called zvpAgentRegisterUtil::registerAllAgents? Do not know how to dispatch types "
                          << nameOf(input.m_bodyA->getShape()->getType()) << " vs "
                          << nameOf(input.m_bodyB->getShape()->getType()));
        entry->m_streamCommand = zvAgent3::STREAM_NULL;
        return data;
    }
    void missingAgent3Destroy(zvpAgentEntry*, zvpAgentData*, zvpContactMgr*, zvpConstraintOwner*,
                              zvpCollisionDispatcher*)
    {
    }
    zvpAgentData* missingAgent3Process(const zvpAgent3ProcessInput&, zvpAgentEntry*, zvpAgentData* data, zvVector4f*,
                                       zvpProcessCollisionOutput&)
    {
        return data;
    }

    void setFactory(zvpContactMgrFactory*& cell, zvpContactMgrFactory* factory)
    {
        if (factory)
            factory->addReference();
        if (cell)
            cell->removeReference();
        cell = factory;
    }

} // namespace

zvpCollisionDispatcher::zvpCollisionDispatcher(CreateFunc defaultCreationFunction, zvpContactMgrFactory* defaultFactory)
    : m_defaultCollisionAgent(defaultCreationFunction)
{
    for (AgentFuncs& f : m_agent2Func)
        f.m_isFlipped = f.m_isPredictive = 0;
    for (Agent3FuncsIntern& f : m_agent3Func)
        f = Agent3FuncsIntern();
    m_debugAgent2Table = allocateDebugTable();
    m_debugAgent2TablePred = allocateDebugTable();
    m_debugAgent3Table = allocateDebugTable();
    m_debugAgent3TablePred = allocateDebugTable();
    m_checkEnabled = 1;
    m_agent2Registered = m_agent3Registered = m_midphaseAgent3Registered = 0;
    m_expectedMaxLinearVelocity = 0.0f;
    m_expectedMinPsiDeltaTime = 0.0f;
    std::memset(m_collisionQualityTable, 0, sizeof(m_collisionQualityTable));
    std::memset(static_cast<void*>(m_collisionQualityInfo), 0, sizeof(m_collisionQualityInfo));
    for (auto& row : m_contactMgrFactory)
        for (zvpContactMgrFactory*& cell : row)
        {
            cell = ZV_NULL;
            setFactory(cell, defaultFactory);
        }
    for (int s = 0; s < ZV_MAX_SHAPE_TYPE; ++s)
        m_hasAlternateType[s] = zvUint64(1) << s;
    resetCreationFunctions();
}

zvpCollisionDispatcher::~zvpCollisionDispatcher()
{
    freeDebugTable(m_debugAgent2Table);
    freeDebugTable(m_debugAgent2TablePred);
    freeDebugTable(m_debugAgent3Table);
    freeDebugTable(m_debugAgent3TablePred);
    for (auto& row : m_contactMgrFactory)
        for (zvpContactMgrFactory*& cell : row)
            setFactory(cell, ZV_NULL);
}

void zvpCollisionDispatcher::resetCreationFunctions()
{
    m_numAgent2Types = 1;
    m_numAgent3Types = 1;
    std::memset(m_agent2Types, 0, sizeof(m_agent2Types));
    std::memset(m_agent2TypesPred, 0, sizeof(m_agent2TypesPred));
    std::memset(m_agent3Types, 0, sizeof(m_agent3Types));
    std::memset(m_agent3TypesPred, 0, sizeof(m_agent3TypesPred));
    clearPriorities(m_debugAgent2Table);
    clearPriorities(m_debugAgent2TablePred);
    clearPriorities(m_debugAgent3Table);
    clearPriorities(m_debugAgent3TablePred);

    AgentFuncs& null2 = m_agent2Func[0];
    null2.m_createFunc = zvpNullAgent::createNullAgent;
    null2.m_getPenetrationsFunc = zvpNullAgent::staticGetPenetrations;
    null2.m_getClosestPointsFunc = zvpNullAgent::staticGetClosestPoints;
    null2.m_linearCastFunc = zvpNullAgent::staticLinearCast;
    null2.m_isFlipped = 0;
    null2.m_isPredictive = 1;

    Agent3FuncsIntern& null3 = m_agent3Func[0];
    null3 = Agent3FuncsIntern();
    null3.m_createFunc = missingAgent3Create;
    null3.m_destroyFunc = missingAgent3Destroy;
    null3.m_processFunc = missingAgent3Process;

    const int bridgeId = zvAgent3Bridge::registerAgent3(this);
    ZV_ASSERT(0xF05DAE13, bridgeId == ZV_AGENT_TYPE_BRIDGE, "bridgeId == ZV_AGENT_TYPE_BRIDGE");
    m_agent2Registered = 0;
    m_agent3Registered = 0;
    clearPriorities(m_debugAgent3Table);
    clearPriorities(m_debugAgent3TablePred);
}

void zvpCollisionDispatcher::registerAlternateShapeType(zvpShapeType primary, zvpShapeType alternate)
{
    if (unsigned(primary) >= ZV_MAX_SHAPE_TYPE)
    {
        ZV_ASSERT(0x3B2D0F10, false,
                  "You can only access types between [ZV_FIRST_SHAPE_TYPE ..." << ZV_MAX_SHAPE_TYPE << "]");
        return;
    }
    if (unsigned(alternate) >= ZV_MAX_SHAPE_TYPE)
    {
        ZV_ASSERT(0x549A2997, false,
                  "You can only access types between [ZV_FIRST_SHAPE_TYPE ..." << ZV_MAX_SHAPE_TYPE << "]");
        return;
    }
    if (primary == alternate)
    {
        // A type that is its own alternate would make every table fill recurse forever.
        ZV_ASSERT(0x350560C3, false, "Your primary type must be different from the alternateType");
        return;
    }
    ZV_ASSERT(0x70111344, !m_agent2Registered,
              "You have to register all shapeTypes before call registerCollisionAgent() ");

    for (int i = m_shapeInheritance.getSize() - 1; i >= 0; --i)
    {
        const ShapeInheritance& e = m_shapeInheritance[i];
        if (e.m_primaryType == primary && e.m_alternateType == alternate)
        {
            ZV_WARN(0x3E3A6C67, "Agent registered twice, deleting the original entry");
            m_shapeInheritance.removeAtAndCopy(i);
        }
    }
    m_hasAlternateType[primary] |= m_hasAlternateType[alternate];
    updateHasAlternateType(primary, 0);
    m_shapeInheritance.pushBack({primary, alternate});
}

void zvpCollisionDispatcher::updateHasAlternateType(zvpShapeType primary, int depth)
{
    if (depth > 99)
    {
        ZV_ASSERT(0x33AF9996, false, "Your shape dependency graph contains a cycle");
        return;
    }
    for (int i = 0; i < m_shapeInheritance.getSize(); ++i)
    {
        const ShapeInheritance& e = m_shapeInheritance[i];
        if (e.m_alternateType == primary)
        {
            m_hasAlternateType[e.m_primaryType] |= m_hasAlternateType[primary];
            updateHasAlternateType(e.m_primaryType, depth + 1);
        }
    }
}

bool zvpCollisionDispatcher::checkAgentTypes(zvpShapeType typeA, zvpShapeType typeB) const
{
    if (typeA < zvcdShapeType::ALL_SHAPE_TYPES || typeA >= ZV_MAX_SHAPE_TYPE)
    {
        ZV_ASSERT(0x53270A5C, false,
                  "zvcdShapeType::ALL_SHAPE_TYPES <= typeA && typeA < (zvpShapeType)ZV_MAX_SHAPE_TYPE"
                      << "You can only access types between [zvcdShapeType::ALL_SHAPE_TYPES .." << ZV_MAX_SHAPE_TYPE
                      << "]");
        return false;
    }
    if (typeB < zvcdShapeType::ALL_SHAPE_TYPES || typeB >= ZV_MAX_SHAPE_TYPE)
    {
        ZV_ASSERT(0x328325A1, false,
                  "zvcdShapeType::ALL_SHAPE_TYPES <= typeB && typeB < (zvpShapeType)ZV_MAX_SHAPE_TYPE"
                      << "You can only access types between [zvcdShapeType::ALL_SHAPE_TYPES .." << ZV_MAX_SHAPE_TYPE
                      << "]");
        return false;
    }
    return true;
}

void zvpCollisionDispatcher::fillTable(zvUint8 (*table)[ZV_MAX_SHAPE_TYPE], int index, zvpShapeType typeA,
                                       zvpShapeType typeB, zvpShapeType registeredA, zvpShapeType registeredB,
                                       DebugTable* debugTable, int depth)
{
    if (!checkAgentTypes(typeA, typeB))
        return;
    if (depth > 9)
    {
        ZV_ASSERT(0x76E7DD75, false, "Infinite loop: your alternate shape types have a circular dependency");
        return;
    }
    m_agent2Registered = 1;

    for (int i = 0; i < m_shapeInheritance.getSize(); ++i)
    {
        const ShapeInheritance e = m_shapeInheritance[i];
        if (e.m_alternateType == typeA)
            fillTable(table, index, e.m_primaryType, typeB, registeredA, registeredB, debugTable, depth + 1);
        if (e.m_alternateType == typeB)
            fillTable(table, index, typeA, e.m_primaryType, registeredA, registeredB, debugTable, depth + 1);
    }

    const int priority = depth + (typeA == zvcdShapeType::ALL_SHAPE_TYPES) + (typeB == zvcdShapeType::ALL_SHAPE_TYPES);
    const int beginA = typeA < 0 ? 0 : typeA, endA = typeA < 0 ? ZV_MAX_SHAPE_TYPE : typeA + 1;
    const int beginB = typeB < 0 ? 0 : typeB, endB = typeB < 0 ? ZV_MAX_SHAPE_TYPE : typeB + 1;
    for (int a = beginA; a < endA; ++a)
        for (int b = beginB; b < endB; ++b)
        {
            table[a][b] = zvUint8(index);
            if (!debugTable)
                continue;
            DebugEntry& cell = debugTable[a][b];
            if (m_checkEnabled && cell.m_priority < priority)
            {
                char text[512];
                std::snprintf(
                    text, sizeof(text),
                    "Agent handling types <%s-%s> would override more specialized agent <%s-%s>\nMaybe the order of "
                    "registering your collision agent is wrong, make sure you register your alternate type agents "
                    "first",
                    nameOf(typeA), nameOf(typeB), nameOf(cell.m_typeA), nameOf(cell.m_typeB));
                ZV_WARN(0x62B50E8A, text);
            }
            cell = {zvInt8(registeredA), zvInt8(registeredB), zvInt8(priority)};
        }
}

void zvpCollisionDispatcher::storeAgent2(const AgentFuncs& funcs, zvpShapeType typeA, zvpShapeType typeB,
                                         bool withBridge)
{
    if (m_numAgent2Types >= ZV_MAX_AGENT2_TYPES)
    {
        ZV_ASSERT(0xAD000301, false, "You are running out of agent2 entries");
        return;
    }
    if (!checkAgentTypes(typeA, typeB))
        return;
    const int index = m_numAgent2Types;
    m_agent2Func[index] = funcs;
    if (withBridge)
        fillTable(m_agent3Types, ZV_AGENT_TYPE_BRIDGE, typeA, typeB, typeA, typeB, m_debugAgent3Table, 0);
    fillTable(m_agent2Types, index, typeA, typeB, typeA, typeB, m_debugAgent2Table, 0);
    if (funcs.m_isPredictive)
    {
        if (withBridge)
            fillTable(m_agent3TypesPred, ZV_AGENT_TYPE_BRIDGE, typeA, typeB, typeA, typeB, m_debugAgent3TablePred, 0);
        fillTable(m_agent2TypesPred, index, typeA, typeB, typeA, typeB, m_debugAgent2TablePred, 0);
    }
    m_numAgent2Types = index + 1;
}

void zvpCollisionDispatcher::registerCollisionAgent(const AgentFuncs& funcs, zvpShapeType typeA, zvpShapeType typeB)
{
    storeAgent2(funcs, typeA, typeB, true);
}

void zvpCollisionDispatcher::registerCollisionAgent2(const AgentFuncs& funcs, zvpShapeType typeA, zvpShapeType typeB)
{
    storeAgent2(funcs, typeA, typeB, false);
}

int zvpCollisionDispatcher::storeAgent3(const Agent3Funcs& funcs, zvInt32 symmetric)
{
    if (m_numAgent3Types >= ZV_MAX_AGENT3_TYPES)
    {
        ZV_ASSERT(0xF0180404, false, "You are running out of agent3 entries");
        return -1;
    }
    Agent3FuncsIntern& record = m_agent3Func[m_numAgent3Types];
    static_cast<Agent3Funcs&>(record) = funcs;
    record.m_symmetric = symmetric;
    return m_numAgent3Types++;
}

int zvpCollisionDispatcher::registerAgent3(const Agent3Funcs& funcs, zvpShapeType typeA, zvpShapeType typeB)
{
    m_agent3Registered = 1;
    if (!checkAgentTypes(typeA, typeB))
        return -1;
    if (m_numAgent3Types >= ZV_MAX_AGENT3_TYPES)
    {
        ZV_ASSERT(0xF0180404, false, "You are running out of agent3 entries");
        return -1;
    }

    zvInt32 symmetric = IS_NOT_SYMMETRIC;
    if (typeA != typeB && !funcs.m_ignoreSymmetricVersion)
    {
        ZV_ASSERT(0xF0342354, funcs.m_reusePreviousEntry == false, "f.m_reusePreviousEntry == false");
        // The primary record needs a slot after its swapped partner.
        if (m_numAgent3Types + 1 >= ZV_MAX_AGENT3_TYPES)
        {
            ZV_ASSERT(0xF0180404, false, "You are running out of agent3 entries");
            return -1;
        }
        const int flipped = storeAgent3(funcs, IS_SYMMETRIC_AND_FLIPPED);
        fillTable(m_agent3Types, flipped, typeB, typeA, typeB, typeA, m_debugAgent3Table, 0);
        if (funcs.m_isPredictive)
            fillTable(m_agent3TypesPred, flipped, typeB, typeA, typeB, typeA, m_debugAgent3TablePred, 0);
        symmetric = IS_SYMMETRIC;
    }

    int index;
    if (funcs.m_reusePreviousEntry)
    {
        index = m_numAgent3Types - 1;
        const Agent3FuncsIntern& previous = m_agent3Func[index];
        ZV_ASSERT(0xF0653DE9,
                  previous.m_createFunc == funcs.m_createFunc && previous.m_processFunc == funcs.m_processFunc &&
                      previous.m_isPredictive == funcs.m_isPredictive,
                  "You have to use the same functions again");
    }
    else
        index = storeAgent3(funcs, symmetric);

    fillTable(m_agent3Types, index, typeA, typeB, typeA, typeB, m_debugAgent3Table, 0);
    if (funcs.m_isPredictive)
        fillTable(m_agent3TypesPred, index, typeA, typeB, typeA, typeB, m_debugAgent3TablePred, 0);
    return index;
}

void zvpCollisionDispatcher::registerContactMgrFactoryForPair(zvpContactMgrFactory* factory, int responseA,
                                                              int responseB)
{
    if (unsigned(responseA) >= ZV_MAX_RESPONSE_TYPE)
    {
        ZV_ASSERT(0x14B1AD5B, false,
                  "0 <= responseA && responseA < ZV_MAX_RESPONSE_TYPE"
                      << "Response Type A is outside [ 0 .. " << ZV_MAX_RESPONSE_TYPE << "]");
        return;
    }
    if (unsigned(responseB) >= ZV_MAX_RESPONSE_TYPE)
    {
        ZV_ASSERT(0x154B139D, false,
                  "0 <= responseB && responseB < ZV_MAX_RESPONSE_TYPE"
                      << "Response Type B is outside [ 0 .. " << ZV_MAX_RESPONSE_TYPE << "]");
        return;
    }
    setFactory(m_contactMgrFactory[responseB][responseA], factory);
    setFactory(m_contactMgrFactory[responseA][responseB], factory);
}

void zvpCollisionDispatcher::registerContactMgrFactory(zvpContactMgrFactory* factory, int responseA)
{
    if (unsigned(responseA) >= ZV_MAX_RESPONSE_TYPE)
    {
        ZV_ASSERT(0x478D2D55, false,
                  "responseA < ZV_MAX_RESPONSE_TYPE"
                      << "You can only register types between [0.." << ZV_MAX_RESPONSE_TYPE << "]");
        return;
    }
    for (int b = 0; b < ZV_MAX_RESPONSE_TYPE; ++b)
    {
        setFactory(m_contactMgrFactory[responseA][b], factory);
        setFactory(m_contactMgrFactory[b][responseA], factory);
    }
}

zvpContactMgrFactory* zvpCollisionDispatcher::getContactMgrFactory(int responseA, int responseB) const
{
    if (unsigned(responseA) >= ZV_MAX_RESPONSE_TYPE || unsigned(responseB) >= ZV_MAX_RESPONSE_TYPE)
    {
        ZV_ASSERT(0x14B1AD5C, unsigned(responseA) < ZV_MAX_RESPONSE_TYPE,
                  "unsigned(responseA) < ZV_MAX_RESPONSE_TYPE"
                      << "Response Type A is outside [ 0 .. " << (ZV_MAX_RESPONSE_TYPE - 1) << "]");
        ZV_ASSERT(0x154B139E, unsigned(responseB) < ZV_MAX_RESPONSE_TYPE,
                  "unsigned(responseB) < ZV_MAX_RESPONSE_TYPE"
                      << "Response Type B is outside [ 0 .. " << (ZV_MAX_RESPONSE_TYPE - 1) << "]");
        return ZV_NULL;
    }
    return m_contactMgrFactory[responseA][responseB];
}

void zvpCollisionDispatcher::reportTableTypes(zvpShapeType typeA, zvpShapeType typeB)
{
    ZV_ASSERT(0x76474747, unsigned(typeA) < ZV_MAX_SHAPE_TYPE,
              "unsigned(typeA) < ZV_MAX_SHAPE_TYPE"
                  << "You can only access types between [0.." << (ZV_MAX_SHAPE_TYPE - 1) << "]");
    ZV_ASSERT(0x1921F43F, unsigned(typeB) < ZV_MAX_SHAPE_TYPE,
              "unsigned(typeB) < ZV_MAX_SHAPE_TYPE"
                  << "You can only access types between [0.." << (ZV_MAX_SHAPE_TYPE - 1) << "]");
}

const zvpCollisionDispatcher::Agent3FuncsIntern& zvpCollisionDispatcher::invalidAgent3Type() const
{
    ZV_ASSERT(0xAD873433, false, "Invalid agent type");
    return m_agent3Func[0];
}

int zvpCollisionDispatcher::getCollisionQualityIndex(int qualityA, int qualityB) const
{
    ZV_ASSERT(0xF056AEF3, unsigned(qualityA) < ZV_COLLIDABLE_QUALITY_MAX,
              "unsigned(a) < ZV_COLLIDABLE_QUALITY_MAX"
                  << "You can only use types between [0.." << (ZV_COLLIDABLE_QUALITY_MAX - 1) << "]");
    ZV_ASSERT(0xF056AEF4, unsigned(qualityB) < ZV_COLLIDABLE_QUALITY_MAX,
              "unsigned(b) < ZV_COLLIDABLE_QUALITY_MAX"
                  << "You can only use types between [0.." << (ZV_COLLIDABLE_QUALITY_MAX - 1) << "]");
    // An unset quality type (the handle's -1) must not index the table: such pairs collide as PSI.
    if (unsigned(qualityA) >= ZV_COLLIDABLE_QUALITY_MAX || unsigned(qualityB) >= ZV_COLLIDABLE_QUALITY_MAX)
        return COLLISION_QUALITY_PSI;
    const int index = m_collisionQualityTable[qualityA][qualityB];
    ZV_ASSERT(0xF056AEF5, unsigned(index) < ZV_MAX_COLLISION_QUALITIES,
              "unsigned(index) < ZV_MAX_COLLISION_QUALITIES"
                  << "You can only use types between [0.." << (ZV_MAX_COLLISION_QUALITIES - 1) << "]");
    return index;
}

zvpCollisionAgent* zvpCollisionDispatcher::getNewCollisionAgent(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                                                const zvpCollisionInput& input,
                                                                zvpContactMgr* mgr) const
{
    const CreateFunc create =
        getCreateFunc(bodyA.getShape()->getType(), bodyB.getShape()->getType(), input.m_createPredictiveAgents != 0);
    return create(bodyA, bodyB, input, mgr);
}

void zvpCollisionDispatcher::initCollisionQualityInfo(const InitCollisionQualityInfo& s)
{
    const zvReal t = s.m_collisionTolerance;
    const zvReal v = s.m_maxLinearVelocity;
    const zvReal x = 0.5f * s.m_gravityLength * s.m_minDeltaTime * s.m_minDeltaTime;
    m_expectedMaxLinearVelocity = v;
    m_expectedMinPsiDeltaTime = s.m_minDeltaTime;

    zvpCollisionQualityInfo& psi = m_collisionQualityInfo[COLLISION_QUALITY_PSI];
    psi.m_keepDistance = t;
    psi.m_createDistance = t;
    psi.m_dubiousDistance = s.m_rejectDubiousContactPoints ? -x : t;
    psi.m_rejectManyDistance = s.m_rejectManyContactPoints ? -2.0f * x : t;
    psi.m_continuous = 0;
    psi.m_simplifiedToi = 0;
    psi.m_separationLimit = psi.m_separationLimitPerToi = -5.0e19f;
    psi.m_safeTimeFactor = psi.m_minTimeFactor = 1.0f;
    psi.m_toiSeparationLimit = psi.m_toiSeparationLimitPerToi = -1.0e19f;
    psi.m_toiAccuracyFactor = 5.0e18f;
    psi.m_separationCap = 3.40282e38f;
    psi.m_toiTimeLimit = 1.0f;
    psi.m_constraintPriority = s.m_defaultConstraintPriority;
    psi.m_enableToiWeldRejection = s.m_enableToiWeldRejection;
    psi.m_toiViolationFactor = 1.0f;

    for (int level : {2, 3, 4, 5, 7})
        m_collisionQualityInfo[level] = psi;
    zvpCollisionQualityInfo& expand = m_collisionQualityInfo[COLLISION_QUALITY_EXPAND_MANIFOLD];
    expand.m_keepDistance = expand.m_createDistance = expand.m_dubiousDistance = expand.m_rejectManyDistance = t;

    if (s.m_wantContinuousCollisionDetection)
    {
        struct Toi
        {
            int m_level;
            zvReal m_numTois;
            zvUint16 m_priority;
        };
        const Toi tois[] = {
            {COLLISION_QUALITY_SIMPLIFIED_TOI, s.m_numToisTillAllowedPenetrationSimplifiedToi,
             s.m_toiConstraintPriority},
            {COLLISION_QUALITY_TOI, s.m_numToisTillAllowedPenetrationToi, s.m_toiConstraintPriority},
            {COLLISION_QUALITY_TOI_HIGHER, s.m_numToisTillAllowedPenetrationToiHigher, s.m_toiHigherConstraintPriority},
            {COLLISION_QUALITY_TOI_FORCED, s.m_numToisTillAllowedPenetrationToiForced,
             s.m_toiForcedConstraintPriority}};
        for (const Toi& toi : tois)
        {
            zvpCollisionQualityInfo& q = m_collisionQualityInfo[toi.m_level];
            const zvReal n1 = toi.m_numTois - 1.0f;
            q.m_continuous = 1;
            q.m_constraintPriority = toi.m_priority;
            if (toi.m_level == COLLISION_QUALITY_TOI_FORCED)
            {
                q.m_separationLimit = -0.4f;
                q.m_separationLimitPerToi = -0.6f / n1;
                q.m_toiSeparationLimit = -0.2f;
                q.m_toiSeparationLimitPerToi = -0.42f / n1;
            }
            else
            {
                q.m_separationLimit = -0.5f;
                q.m_separationLimitPerToi = -0.5f / n1;
                q.m_toiSeparationLimit = -0.25f;
                q.m_toiSeparationLimitPerToi = -0.35f / n1;
            }
            q.m_safeTimeFactor = 5.0f / v;
            q.m_minTimeFactor = 0.005f / v;
            q.m_toiAccuracyFactor = -0.3f * q.m_toiSeparationLimitPerToi;
            // Impact contacts are followed before they use up their separation limit.
            q.m_toiViolationFactor = -q.m_separationLimit;
            q.m_separationCap = -q.m_separationLimitPerToi;
            const zvReal k = toi.m_level <= COLLISION_QUALITY_TOI ? 2.0f : 1.0f;
            q.m_toiTimeLimit = k * (-q.m_separationLimitPerToi) / v;
            if (toi.m_level == COLLISION_QUALITY_SIMPLIFIED_TOI)
                q.m_simplifiedToi = 1;
            ZV_ASSERT(0xAD2342DA, q.m_toiTimeLimit > 0.0f && 5.0f / v > 0.0f,
                      "Internal error: incorrect initialization of surface qualities.");
        }
    }

    zvpCollisionQualityInfo& character = m_collisionQualityInfo[COLLISION_QUALITY_CHARACTER];
    character = m_collisionQualityInfo[COLLISION_QUALITY_TOI_FORCED];
    character.m_keepDistance = t;
    character.m_createDistance = 0.01f;
    character.m_dubiousDistance = 0.001f;
    character.m_rejectManyDistance = t;

    static const zvUint8 table[ZV_COLLIDABLE_QUALITY_MAX][ZV_COLLIDABLE_QUALITY_MAX] = {
        {0, 0, 1, 2, 4, 5, 4, 1, 6, 3}, {0, 0, 1, 1, 3, 3, 3, 1, 3, 3}, {1, 1, 1, 1, 1, 1, 3, 1, 1, 1},
        {2, 1, 1, 1, 1, 1, 3, 1, 1, 1}, {4, 3, 1, 1, 1, 3, 3, 1, 3, 3}, {5, 3, 1, 1, 3, 3, 3, 1, 3, 3},
        {4, 3, 3, 3, 3, 3, 3, 1, 3, 3}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {6, 3, 1, 1, 3, 3, 3, 1, 3, 3},
        {3, 3, 1, 1, 3, 3, 3, 1, 3, 3}};
    std::memcpy(m_collisionQualityTable, table, sizeof(table));
}

void zvpCollisionDispatcher::debugPrintTable()
{
    zvError* handler = zvError::getInstancePtr();
    if (handler)
        handler->sectionBegin(0x5E4345E4, "zvpCollisionDispatcher::debugPrintTable");
    if (!m_debugAgent2Table)
    {
        ZV_WARN(0xF0324455, "Debugging disabled, cannot print debug table");
    }
    else
    {
        const struct
        {
            const DebugTable* m_table;
            const char* m_title;
        } tables[] = {{m_debugAgent2TablePred, "\nEntries for (continuous)"},
                      {m_debugAgent2Table, "\nEntries for (discrete)"}};
        for (const auto& t : tables)
            for (int r = 0; r < ZV_MAX_SHAPE_TYPE; ++r)
            {
                ZV_REPORT(-1, t.m_title << nameOf(r));
                for (int c = 0; c < ZV_MAX_SHAPE_TYPE; ++c)
                {
                    const DebugEntry& e = t.m_table[r][c];
                    if (e.m_priority >= EMPTY_PRIORITY)
                        continue;
                    char text[256];
                    std::snprintf(text, sizeof(text), "vs %30s <%i:%s-%s>", nameOf(c), int(e.m_priority),
                                  nameOf(e.m_typeA), nameOf(e.m_typeB));
                    ZV_REPORT(-1, text);
                }
            }
    }
    if (handler)
        handler->sectionEnd();
}

namespace
{
    /// The stack records of a one-shot query between two shapes.
    struct OneShotQuery
    {
        OneShotQuery(zvpCollisionDispatcher* dispatcher, const zvpShape* shapeA, const zvTransformf& transformA,
                     const zvpShape* shapeB, const zvTransformf& transformB, zvReal tolerance)
            : m_bodyA(shapeA, &transformA), m_bodyB(shapeB, &transformB)
        {
            m_input.m_dispatcher = dispatcher;
            m_input.m_tolerance = tolerance;
            m_input.m_filter = &m_filter;
            m_input.m_convexListFilter = &m_convexListFilter;
        }
        zvpNullCollisionFilter m_filter;
        zvpDefaultConvexListFilter m_convexListFilter;
        zvpCollisionInput m_input;
        zvpCollidable m_bodyA, m_bodyB;
    };
} // namespace

namespace
{
    /// Runs one query function of the plain agent2 cell of the two shapes; a missing one is reported.
    template <typename Func, typename Collector>
    void runOneShot(zvpCollisionDispatcher* dispatcher, Func zvpCollisionDispatcher::AgentFuncs::*member, int id,
                    const char* what, const zvpShape* shapeA, const zvTransformf& transformA, const zvpShape* shapeB,
                    const zvTransformf& transformB, zvReal tolerance, Collector& collector)
    {
        OneShotQuery q(dispatcher, shapeA, transformA, shapeB, transformB, tolerance);
        const Func func = dispatcher->getAgent2Funcs(shapeA->getType(), shapeB->getType(), false).*member;
        if (!func)
        {
            ZV_ASSERT(id, false,
                      what << "No collision agent registered between types " << nameOf(shapeA->getType()) << " and "
                           << nameOf(shapeB->getType()));
            return;
        }
        func(q.m_bodyA, q.m_bodyB, q.m_input, collector);
    }
} // namespace

void zvpCollisionDispatcher::getClosestPoints(const zvpShape* shapeA, const zvTransformf& transformA,
                                              const zvpShape* shapeB, const zvTransformf& transformB, zvReal tolerance,
                                              zvpCdPointCollector& collector)
{
    runOneShot(this, &AgentFuncs::m_getClosestPointsFunc, 0xF0FD45ED, "closestPointsFunc", shapeA, transformA, shapeB,
               transformB, tolerance, collector);
}

void zvpCollisionDispatcher::getPenetrations(const zvpShape* shapeA, const zvTransformf& transformA,
                                             const zvpShape* shapeB, const zvTransformf& transformB, zvReal tolerance,
                                             zvpCdBodyPairCollector& collector)
{
    runOneShot(this, &AgentFuncs::m_getPenetrationsFunc, 0xF0FD45EA, "penetrationsFunc", shapeA, transformA, shapeB,
               transformB, tolerance, collector);
}

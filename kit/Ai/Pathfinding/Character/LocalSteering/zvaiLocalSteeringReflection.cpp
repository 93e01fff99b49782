// Class records of the obstacle generators, their obstacles and the
// avoidance pair properties.

#include <Ai/Pathfinding/Character/LocalSteering/zvaiLocalSteeringReflection.h>

#include <Ai/Pathfinding/Character/LocalSteering/Obstacle/zvaiObstacleGenerator.h>
#include <Ai/Pathfinding/Character/LocalSteering/zvaiAvoidanceProperties.h>
#include <Common/Base/Reflection/TypeInfo/zvBaseClassRegistration.h>
#include <Common/Base/Reflection/TypeInfo/zvBaseValueClassRecords.h>
#include <Common/Base/Reflection/zvClassDeclaration.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace
{
    // Short names for the tables and records below, which also spare the macros the nested type
    // names.
    typedef zvaiAvoidancePairProperties Pairs;
    typedef zvaiAvoidancePairProperties::PairData PairData;
    typedef zvaiAvoidanceSolver::SphereObstacle Sphere;
    typedef zvaiAvoidanceSolver::BoundaryObstacle Boundary;
    typedef zvaiObstacleGenerator Generator;
    typedef zvaiSimpleObstacleGenerator SimpleGenerator;

    // Each entry names a member, its type and, for arrays, the element type, with VOID elsewhere.
    // The type tags are written by hand, so changing a member's type in its class means changing
    // its entry here too.
    constexpr zvClassMember s_pairDataMembers[] = {
        ZV_MEMBER(PairData, m_key, UINT32, VOID),
        ZV_MEMBER(PairData, m_weight, REAL, VOID),
        ZV_MEMBER(PairData, m_cosViewAngle, REAL, VOID),
    };
    // Struct elements need the class record of the element as well. Only its address is taken, so
    // the record may be defined further down as long as the header declares it.
    constexpr zvClassMember s_pairsMembers[] = {
        ZV_MEMBER(Pairs, m_avoidancePairDataMap, ARRAY, STRUCT, &zvaiAvoidancePairPropertiesPairDataClass),
    };
    constexpr zvClassMember s_sphereMembers[] = {
        ZV_MEMBER(Sphere, m_sphere, STRUCT, VOID, &zvSphereClass),
        ZV_MEMBER(Sphere, m_velocity, VECTOR4, VOID),
    };
    constexpr zvClassMember s_boundaryMembers[] = {
        ZV_MEMBER(Boundary, m_start, VECTOR4, VOID),
        ZV_MEMBER(Boundary, m_end, VECTOR4, VOID),
    };
    // The two arrays point at the sphere and boundary records, so a reader of this table can go on
    // into the single obstacles.
    constexpr zvClassMember s_generatorMembers[] = {
        ZV_MEMBER(Generator, m_useSpheres, BOOL, VOID),
        ZV_MEMBER(Generator, m_useBoundaries, BOOL, VOID),
        ZV_MEMBER(Generator, m_clipBoundaries, BOOL, VOID),
        ZV_MEMBER(Generator, m_transform, TRANSFORM, VOID),
        ZV_MEMBER(Generator, m_spheres, ARRAY, STRUCT, &zvaiAvoidanceSolverSphereObstacleClass),
        ZV_MEMBER(Generator, m_boundaries, ARRAY, STRUCT, &zvaiAvoidanceSolverBoundaryObstacleClass),
        ZV_MEMBER(Generator, m_userData, ULONG, VOID),
    };
    // Lists only what the class adds; the inherited members are reached through the parent given
    // in its class record.
    constexpr zvClassMember s_simpleGeneratorMembers[] = {
        ZV_MEMBER(SimpleGenerator, m_localAabb, STRUCT, VOID, &zvAabbClass),
    };
} // namespace

// The third argument is the parent record. It is null for the pair data, sphere and boundary,
// which are plain values, while the pair properties and the generator hang below the referenced
// object.
ZV_CLASS_RECORD(zvaiAvoidancePairPropertiesPairData, PairData, ZV_NULL, 1, 0, ZV_NULL, s_pairDataMembers, ZV_NULL);
ZV_CLASS_RECORD(zvaiAvoidancePairProperties, Pairs, &zvReferencedObjectClass, 2, 0, ZV_NULL, s_pairsMembers, ZV_NULL);
ZV_CLASS_RECORD(zvaiAvoidanceSolverSphereObstacle, Sphere, ZV_NULL, 0, 0, ZV_NULL, s_sphereMembers, ZV_NULL);
ZV_CLASS_RECORD(zvaiAvoidanceSolverBoundaryObstacle, Boundary, ZV_NULL, 0, 0, ZV_NULL, s_boundaryMembers, ZV_NULL);
// The parent is the generator record defined just after this one, which works because only its
// address is stored.
ZV_CLASS_RECORD(zvaiSimpleObstacleGenerator, SimpleGenerator, &zvaiObstacleGeneratorClass, 0, 0, ZV_NULL,
                s_simpleGeneratorMembers, ZV_NULL);
ZV_CLASS_RECORD(zvaiObstacleGenerator, Generator, &zvReferencedObjectClass, 0, 0, ZV_NULL, s_generatorMembers, ZV_NULL);

// Plain records: nothing to finish, and a cleanup that runs the destructor in place.
ZV_TYPE_INFO_SCOPED(zvaiAvoidancePairPropertiesPairData, "!zvaiAvoidancePairProperties::PairData", PairData, ZV_NULL,
                    zvCleanupInPlace<PairData>);
ZV_TYPE_INFO_SCOPED(zvaiAvoidanceSolverSphereObstacle, "!zvaiAvoidanceSolver::SphereObstacle", Sphere, ZV_NULL,
                    zvCleanupInPlace<Sphere>);
ZV_TYPE_INFO_SCOPED(zvaiAvoidanceSolverBoundaryObstacle, "!zvaiAvoidanceSolver::BoundaryObstacle", Boundary, ZV_NULL,
                    zvCleanupInPlace<Boundary>);

/// Their virtual tables are filled by the start-up registration of the library's table.
ZV_TYPE_INFO(zvaiAvoidancePairProperties, Pairs, zvaiAvoidancePairProperties_finishCtor,
             zvaiAvoidancePairProperties_cleanup);
ZV_TYPE_INFO(zvaiSimpleObstacleGenerator, SimpleGenerator, zvaiSimpleObstacleGenerator_finishCtor,
             zvaiSimpleObstacleGenerator_cleanup);
ZV_TYPE_INFO(zvaiObstacleGenerator, Generator, zvaiObstacleGenerator_finishCtor, zvaiObstacleGenerator_cleanup);

// Returns the shared static record, which the caller does not own. A derived class that does not
// define its own version reports this record instead of one for itself.
const zvClass* zvaiAvoidancePairProperties::getReflectedClass() const
{
    return &zvaiAvoidancePairPropertiesClass;
}

// Works on an object whose memory is already in place, and hands the flag on unchanged.
void zvaiAvoidancePairProperties_finishCtor(void* object, int finishFlag)
{
    zvFinishInPlace<Pairs>(object, finishFlag);
}

// Ends the object's life where it stands by running its destructor; the memory is not released
// here.
void zvaiAvoidancePairProperties_cleanup(void* object)
{
    zvCleanupInPlace<Pairs>(object);
}

// The type info above is given no virtual table, so the address has to be fetched through a call
// like this at run time.
const void* zvaiAvoidancePairProperties_getVtable()
{
    return zvVtableOf<Pairs>();
}

// Serves plain generators; the simple generator defines its own version below.
const zvClass* zvaiObstacleGenerator::getReflectedClass() const
{
    return &zvaiObstacleGeneratorClass;
}

void zvaiObstacleGenerator_finishCtor(void* object, int finishFlag)
{
    zvFinishInPlace<Generator>(object, finishFlag);
}

void zvaiObstacleGenerator_cleanup(void* object)
{
    zvCleanupInPlace<Generator>(object);
}

const void* zvaiObstacleGenerator_getVtable()
{
    return zvVtableOf<Generator>();
}

const zvClass* zvaiSimpleObstacleGenerator::getReflectedClass() const
{
    return &zvaiSimpleObstacleGeneratorClass;
}

// The base finish first (its parts of the object), then the class's own table over it.
void zvaiSimpleObstacleGenerator_finishCtor(void* object, int finishFlag)
{
    zvaiObstacleGenerator_finishCtor(object, finishFlag);
    // Has to come last: in the reverse order the object would keep the base table, and virtual
    // calls on a simple generator would end up in the base class.
    zvFinishInPlace<SimpleGenerator>(object, finishFlag);
}

// One call is enough, unlike in the finish function, because the derived destructor runs the base
// destructor itself. Calling the generator's cleanup as well would destroy the base part twice.
void zvaiSimpleObstacleGenerator_cleanup(void* object)
{
    zvCleanupInPlace<SimpleGenerator>(object);
}

const void* zvaiSimpleObstacleGenerator_getVtable()
{
    return zvVtableOf<SimpleGenerator>();
}

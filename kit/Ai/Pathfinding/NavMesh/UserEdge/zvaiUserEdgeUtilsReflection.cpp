// Class records of the user-edge pairs, their box setups and the containers that store them.

#include <Ai/Pathfinding/NavMesh/UserEdge/zvaiUserEdgeUtils.h>
#include <Common/Base/Reflection/TypeInfo/zvBaseClassRegistration.h>
#include <Common/Base/Reflection/zvClassDeclaration.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace
{
    // Short names for the nested types, used as the class argument of the member, record and
    // type-info macros below.
    typedef zvaiUserEdgeUtils Util;
    typedef zvaiUserEdgeUtils::Obb Obb;
    typedef zvaiUserEdgeUtils::UserEdgeSetup Setup;
    typedef zvaiUserEdgeUtils::UserEdgePair Pair;

    // Items of the enum that m_direction refers to in both the setup and the pair. An enumerator
    // added to the class needs a row here too, or the record will not list it.
    constexpr zvClassEnum::Item s_directionItems[] = {
        ZV_ENUM_ITEM(Util, USER_EDGE_BLOCKED),
        ZV_ENUM_ITEM(Util, USER_EDGE_A_TO_B),
        ZV_ENUM_ITEM(Util, USER_EDGE_B_TO_A),
        ZV_ENUM_ITEM(Util, USER_EDGE_BIDIRECTIONAL),
    };
    // Items for m_space, which the setup has and the pair table does not.
    constexpr zvClassEnum::Item s_spaceItems[] = {
        ZV_ENUM_ITEM(Util, USER_EDGE_SPACE_WORLD),
        ZV_ENUM_ITEM(Util, USER_EDGE_SPACE_LOCAL),
    };
    // The order matters: the member tables point into this array by position, 0 for the direction
    // and 1 for the space. Swapping the rows would tie each enum field to the wrong items without
    // any compile error.
    constexpr zvClassEnum s_utilEnums[] = {
        ZV_ENUM("UserEdgeDirection", s_directionItems),
        ZV_ENUM("UserEdgeSetupSpace", s_spaceItems),
    };

    constexpr zvClassMember s_obbMembers[] = {
        ZV_MEMBER(Obb, m_transform, TRANSFORM, VOID),
        ZV_MEMBER(Obb, m_halfExtents, VECTOR4, VOID),
    };
    // Both boxes refer to the Obb record by address only. The address of a static object is a
    // constant even ahead of its definition, so this table can be constexpr and stand before the
    // records.
    constexpr zvClassMember s_setupMembers[] = {
        ZV_MEMBER(Setup, m_obbA, STRUCT, VOID, &zvaiUserEdgeUtilsObbClass),
        ZV_MEMBER(Setup, m_obbB, STRUCT, VOID, &zvaiUserEdgeUtilsObbClass),
        ZV_MEMBER(Setup, m_userDataA, UINT32, VOID),
        ZV_MEMBER(Setup, m_userDataB, UINT32, VOID),
        ZV_MEMBER(Setup, m_costAtoB, REAL, VOID),
        ZV_MEMBER(Setup, m_costBtoA, REAL, VOID),
        ZV_MEMBER(Setup, m_worldUpA, VECTOR4, VOID),
        ZV_MEMBER(Setup, m_worldUpB, VECTOR4, VOID),
        // Fixed up to the enums of the utility's record, which declares them.
        ZV_MEMBER(Setup, m_direction, ENUM, UINT8, ZV_NULL, &s_utilEnums[0]),
        ZV_MEMBER(Setup, m_space, ENUM, UINT8, ZV_NULL, &s_utilEnums[1]),
        ZV_MEMBER(Setup, m_forceAlign, BOOL, VOID),
    };
    // Fields that share a name with the setup's do not share its storage: costs are HALF here and
    // REAL there, user data is INT32 here and UINT32 there. Moving values between the two needs a
    // conversion, not a raw copy of bytes.
    constexpr zvClassMember s_pairMembers[] = {
        ZV_MEMBER(Pair, m_x, VECTOR4, VOID),
        ZV_MEMBER(Pair, m_y, VECTOR4, VOID),
        ZV_MEMBER(Pair, m_z, VECTOR4, VOID),
        ZV_MEMBER(Pair, m_instanceUidA, UINT32, VOID),
        ZV_MEMBER(Pair, m_instanceUidB, UINT32, VOID),
        ZV_MEMBER(Pair, m_faceA, INT32, VOID),
        ZV_MEMBER(Pair, m_faceB, INT32, VOID),
        ZV_MEMBER(Pair, m_userDataA, INT32, VOID),
        ZV_MEMBER(Pair, m_userDataB, INT32, VOID),
        ZV_MEMBER(Pair, m_costAtoB, HALF, VOID),
        ZV_MEMBER(Pair, m_costBtoA, HALF, VOID),
        ZV_MEMBER(Pair, m_direction, ENUM, UINT8, ZV_NULL, &s_utilEnums[0]),
    };
    // ARRAY of STRUCT does not say what the elements are, so the entry also names the element's
    // record.
    constexpr zvClassMember s_pairArrayMembers[] = {
        ZV_MEMBER(zvaiUserEdgePairArray, m_edgePairs, ARRAY, STRUCT, &zvaiUserEdgeUtilsUserEdgePairClass),
    };
    constexpr zvClassMember s_setupArrayMembers[] = {
        ZV_MEMBER(zvaiUserEdgeSetupArray, m_edgeSetups, ARRAY, STRUCT, &zvaiUserEdgeUtilsUserEdgeSetupClass),
    };
} // namespace

ZV_CLASS_RECORD(zvaiUserEdgePairArray, zvaiUserEdgePairArray, &zvReferencedObjectClass, 0, 0, ZV_NULL,
                s_pairArrayMembers, ZV_NULL);
// The parent record stands for the inherited part, so the member table lists just the field this
// class adds.
ZV_CLASS_RECORD(zvaiUserEdgeSetupArray, zvaiUserEdgeSetupArray, &zvReferencedObjectClass, 0, 0, ZV_NULL,
                s_setupArrayMembers, ZV_NULL);
// The three structures from here on have no parent record, unlike the two containers above.
ZV_CLASS_RECORD(zvaiUserEdgeUtilsObb, Obb, ZV_NULL, 0, 0, ZV_NULL, s_obbMembers, ZV_NULL);
ZV_CLASS_RECORD(zvaiUserEdgeUtilsUserEdgeSetup, Setup, ZV_NULL, 2, 0, ZV_NULL, s_setupMembers, ZV_NULL);
ZV_CLASS_RECORD(zvaiUserEdgeUtilsUserEdgePair, Pair, ZV_NULL, 1, 0, ZV_NULL, s_pairMembers, ZV_NULL);
// Owns the enum array and lists no members. The setup and pair tables point into that same array,
// so the enums are described once.
ZV_CLASS_RECORD(zvaiUserEdgeUtils, Util, ZV_NULL, 0, 0, s_utilEnums, ZV_NULL, ZV_NULL);

/// Their virtual tables are filled by the start-up registration of the library's table.
ZV_TYPE_INFO(zvaiUserEdgePairArray, zvaiUserEdgePairArray, zvaiUserEdgePairArray_finishCtor,
             zvaiUserEdgePairArray_cleanup);
// Ties the type to the two free functions defined further down, which finish and clean up an
// object known only by its address.
ZV_TYPE_INFO(zvaiUserEdgeSetupArray, zvaiUserEdgeSetupArray, zvaiUserEdgeSetupArray_finishCtor,
             zvaiUserEdgeSetupArray_cleanup);

// Plain structures: nothing to finish, and a cleanup that runs the destructor in place.
ZV_TYPE_INFO_SCOPED(zvaiUserEdgeUtilsObb, "!zvaiUserEdgeUtils::Obb", Obb, ZV_NULL, zvCleanupInPlace<Obb>);
// The scoped name is given as text because "::" cannot be part of an identifier; the first
// argument is the form usable in code.
ZV_TYPE_INFO_SCOPED(zvaiUserEdgeUtilsUserEdgeSetup, "!zvaiUserEdgeUtils::UserEdgeSetup", Setup, ZV_NULL,
                    zvCleanupInPlace<Setup>);
ZV_TYPE_INFO_SCOPED(zvaiUserEdgeUtilsUserEdgePair, "!zvaiUserEdgeUtils::UserEdgePair", Pair, ZV_NULL,
                    zvCleanupInPlace<Pair>);
ZV_TYPE_INFO_CONSTANT(zvaiUserEdgeUtils, Util, ZV_NULL, zvCleanupInPlace<Util>);

// Answers with the static record defined above. It is shared by every instance, so callers must
// not free it.
const zvClass* zvaiUserEdgePairArray::getReflectedClass() const
{
    return &zvaiUserEdgePairArrayClass;
}

const zvClass* zvaiUserEdgeSetupArray::getReflectedClass() const
{
    return &zvaiUserEdgeSetupArrayClass;
}

// The untyped signature lets finishers of different types be stored alike. The type is restored by
// the template argument alone, so object must really point to a zvaiUserEdgePairArray; nothing
// here checks it.
void zvaiUserEdgePairArray_finishCtor(void* object, int finishFlag)
{
    zvFinishInPlace<zvaiUserEdgePairArray>(object, finishFlag);
}

// Has the same precondition on object as the finisher, and ends the object's life where it lies.
void zvaiUserEdgePairArray_cleanup(void* object)
{
    zvCleanupInPlace<zvaiUserEdgePairArray>(object);
}

// Gives the virtual table's address without the caller having to supply an object.
const void* zvaiUserEdgePairArray_getVtable()
{
    return zvVtableOf<zvaiUserEdgePairArray>();
}

// Counterpart for the setup container. The two sets of functions differ in the template argument
// only, and a mix-up would still compile because object is untyped.
void zvaiUserEdgeSetupArray_finishCtor(void* object, int finishFlag)
{
    zvFinishInPlace<zvaiUserEdgeSetupArray>(object, finishFlag);
}

void zvaiUserEdgeSetupArray_cleanup(void* object)
{
    zvCleanupInPlace<zvaiUserEdgeSetupArray>(object);
}

const void* zvaiUserEdgeSetupArray_getVtable()
{
    return zvVtableOf<zvaiUserEdgeSetupArray>();
}

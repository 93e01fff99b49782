#include <Geometry/Internal/DataStructures/DynamicTree/zvcdDynamicTreeRecords.h>
#include <Common/Base/Reflection/zvClassDeclaration.h>
#include <Geometry/Internal/DataStructures/DynamicTree/zvcdDynamicAabbTree.h>

#include <Common/Base/Reflection/TypeInfo/zvBaseClassRegistration.h>
#include <Common/Base/Reflection/TypeInfo/zvBaseValueClassRecords.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>

#include <cstddef>

// The storages derive from classes with data and the wrapper has a virtual
// table; their offsets are still the compiler's.
#pragma GCC diagnostic ignored "-Winvalid-offsetof"

using namespace zvcdDynamicTree;
using zvcdTreeRecords::memberRecord;
using zvcdTreeRecords::plainRecord;

typedef CodecRaw<zvUint32> RawUint;
typedef CodecRaw<unsigned long> RawUlong;
typedef DynamicStorage0<AnisotropicMetric, Codec32> Storage0Codec32;
typedef DynamicStorage0<AnisotropicMetric, CodecInt16> Storage0CodecInt16;
typedef DynamicStorage0<AnisotropicMetric, CodecRawUint> Storage0CodecRawUint;
typedef DynamicStorage0<AnisotropicMetric, CodecRawUlong> Storage0CodecRawUlong;
typedef DefaultDynamicStorage<Codec32> DefaultStorageCodec32;
typedef DefaultDynamicStorage<CodecInt16> DefaultStorageCodecInt16;
typedef DefaultDynamicStorage<CodecRawUint> DefaultStorageCodecRawUint;
typedef DefaultDynamicStorage<CodecRawUlong> DefaultStorageCodecRawUlong;
typedef Tree<DynamicStorage16> Tree16;
typedef Tree<DynamicStorage32> Tree32;
typedef Tree<DynamicStorageInt16> TreeInt16;
typedef Tree<DynamicStoragePtr> TreePtr;

namespace
{
    typedef zvClassMember M;

    /// Integer member type of a link or counter of type T.
    template <typename T> constexpr M::Type linkType()
    {
        return sizeof(T) == 2 ? M::TYPE_UINT16 : sizeof(T) == 4 ? M::TYPE_UINT32 : M::TYPE_ULONG;
    }

    // The node layer: its node array and free-list head.
    template <typename S, const zvClass* NODE_CLASS>
    constexpr zvClassMember s_storageMembers[] = {
        ZV_MEMBER(S, m_nodes, ARRAY, STRUCT, NODE_CLASS),
        zvClassMember{"firstFree", ZV_NULL, ZV_NULL, zvUint8(linkType<typename S::Index>()), zvUint8(M::TYPE_VOID), 0,
                      0, ZV_REFLECT_OFFSET(S, m_firstFree), ZV_NULL},
    };

    // The tree layer's counters.
    template <typename T>
    constexpr zvClassMember s_treeMembers[] = {
        ZV_MEMBER(T, m_numLeaves, UINT32, VOID),
        ZV_MEMBER(T, m_path, UINT32, VOID),
        zvClassMember{"root", ZV_NULL, ZV_NULL, zvUint8(linkType<decltype(T::m_root)>()), zvUint8(M::TYPE_VOID), 0, 0,
                      ZV_REFLECT_OFFSET(T, m_root), ZV_NULL},
    };

    // The raw nodes: full box and links of the codec's width.
    template <typename T>
    constexpr zvClassMember s_rawMembers[] = {
        ZV_MEMBER(T, m_aabb, STRUCT, VOID, &zvAabbClass),
        zvClassMember{"parent", ZV_NULL, ZV_NULL, zvUint8(linkType<typename T::Index>()), zvUint8(M::TYPE_VOID), 0, 0,
                      ZV_REFLECT_OFFSET(T, m_parent), ZV_NULL},
        zvClassMember{"children", ZV_NULL, ZV_NULL, zvUint8(linkType<typename T::Index>()), zvUint8(M::TYPE_VOID), 2, 0,
                      ZV_REFLECT_OFFSET(T, m_children), ZV_NULL},
    };

    constexpr zvClassMember s_codec18Members[] = {
        ZV_MEMBER(Codec18, m_aabb, STRUCT, VOID, &zvAabbHalfClass),
        ZV_MEMBER(Codec18, m_parent, UINT16, VOID),
    };
    constexpr zvClassMember s_codec32Members[] = {
        ZV_MEMBER(Codec32, m_aabb, STRUCT, VOID, &zvAabbClass),
    };
    constexpr zvClassMember s_codecInt16Members[] = {
        ZV_MEMBER(CodecInt16, m_aabb, STRUCT, VOID, &zvcdDynamicTreeCodecInt16IntAabbClass),
        ZV_MEMBER(CodecInt16, m_parent, UINT32, VOID),
        ZV_MEMBER(CodecInt16, m_children, UINT32, VOID),
        ZV_MEMBER(CodecInt16, m_pad, UINT32, VOID),
    };

    constexpr zvClassMember s_aabbTreeMembers[] = {
        ZV_MEMBER(zvcdDynamicAabbTree, m_shouldDeleteTree, BOOL, VOID, ZV_NULL, ZV_NULL, M::SERIALIZE_IGNORED),
        ZV_MEMBER(zvcdDynamicAabbTree, m_treePtr, POINTER, STRUCT, &zvcdDynamicTreeDefaultTree48StorageClass),
    };

    /// Cleanup of a storage: its node array is released, owned storage only.
    template <typename S> void releaseNodeArray(void* object)
    {
        if (object)
        {
            static_cast<S*>(object)->m_nodes.clearAndDeallocate();
        }
    }
} // namespace

// Records in link order.

constinit const zvClass zvcdDynamicTreeDefaultTree32StorageClass =
    plainRecord("zvcdDynamicTreeDefaultTree32Storage", &zvcdDynamicTreeTreezvcdDynamicTreeDynamicStorage16Class,
                sizeof(DefaultTree32Storage));
constinit const zvClass zvcdDynamicTreeDefaultTree48StorageClass =
    plainRecord("zvcdDynamicTreeDefaultTree48Storage", &zvcdDynamicTreeTreezvcdDynamicTreeDynamicStorage32Class,
                sizeof(DefaultTree48Storage));
constinit const zvClass zvcdDynamicTreeDefaultTreeInt16StorageClass =
    plainRecord("zvcdDynamicTreeDefaultTreeInt16Storage", &zvcdDynamicTreeTreezvcdDynamicTreeDynamicStorageInt16Class,
                sizeof(DefaultTreeInt16Storage));
constinit const zvClass zvcdDynamicTreeDefaultTreePtrStorageClass =
    plainRecord("zvcdDynamicTreeDefaultTreePtrStorage", &zvcdDynamicTreeTreezvcdDynamicTreeDynamicStoragePtrClass,
                sizeof(DefaultTreePtrStorage));

constinit const zvClass zvcdDynamicTreeTreezvcdDynamicTreeDynamicStorage16Class =
    memberRecord("zvcdDynamicTreeTreezvcdDynamicTreeDynamicStorage16", &zvcdDynamicTreeDynamicStorage16Class,
                 sizeof(Tree16), s_treeMembers<Tree16>);
constinit const zvClass zvcdDynamicTreeTreezvcdDynamicTreeDynamicStorage32Class =
    memberRecord("zvcdDynamicTreeTreezvcdDynamicTreeDynamicStorage32", &zvcdDynamicTreeDynamicStorage32Class,
                 sizeof(Tree32), s_treeMembers<Tree32>);
constinit const zvClass zvcdDynamicTreeTreezvcdDynamicTreeDynamicStorageInt16Class =
    memberRecord("zvcdDynamicTreeTreezvcdDynamicTreeDynamicStorageInt16", &zvcdDynamicTreeDynamicStorageInt16Class,
                 sizeof(TreeInt16), s_treeMembers<TreeInt16>);
constinit const zvClass zvcdDynamicTreeTreezvcdDynamicTreeDynamicStoragePtrClass =
    memberRecord("zvcdDynamicTreeTreezvcdDynamicTreeDynamicStoragePtr", &zvcdDynamicTreeDynamicStoragePtrClass,
                 sizeof(TreePtr), s_treeMembers<TreePtr>);

constinit const zvClass zvcdDynamicTreeDefaultDynamicStoragezvcdDynamicTreeCodec32Class =
    plainRecord("zvcdDynamicTreeDefaultDynamicStoragezvcdDynamicTreeCodec32",
                &zvcdDynamicTreeDynamicStorage0zvcdDynamicTreeAnisotropicMetriczvcdDynamicTreeCodec32Class,
                sizeof(DefaultStorageCodec32));
constinit const zvClass zvcdDynamicTreeDefaultDynamicStoragezvcdDynamicTreeCodecInt16Class =
    plainRecord("zvcdDynamicTreeDefaultDynamicStoragezvcdDynamicTreeCodecInt16",
                &zvcdDynamicTreeDynamicStorage0zvcdDynamicTreeAnisotropicMetriczvcdDynamicTreeCodecInt16Class,
                sizeof(DefaultStorageCodecInt16));
constinit const zvClass zvcdDynamicTreeDefaultDynamicStoragezvcdDynamicTreeCodecRawUintClass =
    plainRecord("zvcdDynamicTreeDefaultDynamicStoragezvcdDynamicTreeCodecRawUint",
                &zvcdDynamicTreeDynamicStorage0zvcdDynamicTreeAnisotropicMetriczvcdDynamicTreeCodecRawUintClass,
                sizeof(DefaultStorageCodecRawUint));
constinit const zvClass zvcdDynamicTreeDefaultDynamicStoragezvcdDynamicTreeCodecRawUlongClass =
    plainRecord("zvcdDynamicTreeDefaultDynamicStoragezvcdDynamicTreeCodecRawUlong",
                &zvcdDynamicTreeDynamicStorage0zvcdDynamicTreeAnisotropicMetriczvcdDynamicTreeCodecRawUlongClass,
                sizeof(DefaultStorageCodecRawUlong));

constinit const zvClass zvcdDynamicTreeDynamicStorage0zvcdDynamicTreeAnisotropicMetriczvcdDynamicTreeCodec32Class =
    memberRecord("zvcdDynamicTreeDynamicStorage0zvcdDynamicTreeAnisotropicMetriczvcdDynamicTreeCodec32",
                 &zvcdDynamicTreeAnisotropicMetricClass, sizeof(Storage0Codec32),
                 s_storageMembers<Storage0Codec32, &zvcdDynamicTreeCodec32Class>);
constinit const zvClass zvcdDynamicTreeDynamicStorage0zvcdDynamicTreeAnisotropicMetriczvcdDynamicTreeCodecInt16Class =
    memberRecord("zvcdDynamicTreeDynamicStorage0zvcdDynamicTreeAnisotropicMetriczvcdDynamicTreeCodecInt16",
                 &zvcdDynamicTreeAnisotropicMetricClass, sizeof(Storage0CodecInt16),
                 s_storageMembers<Storage0CodecInt16, &zvcdDynamicTreeCodecInt16Class>);
constinit const zvClass zvcdDynamicTreeDynamicStorage0zvcdDynamicTreeAnisotropicMetriczvcdDynamicTreeCodecRawUintClass =
    memberRecord("zvcdDynamicTreeDynamicStorage0zvcdDynamicTreeAnisotropicMetriczvcdDynamicTreeCodecRawUint",
                 &zvcdDynamicTreeAnisotropicMetricClass, sizeof(Storage0CodecRawUint),
                 s_storageMembers<Storage0CodecRawUint, &zvcdDynamicTreeCodecRawUintClass>);
constinit const zvClass
    zvcdDynamicTreeDynamicStorage0zvcdDynamicTreeAnisotropicMetriczvcdDynamicTreeCodecRawUlongClass =
        memberRecord("zvcdDynamicTreeDynamicStorage0zvcdDynamicTreeAnisotropicMetriczvcdDynamicTreeCodecRawUlong",
                     &zvcdDynamicTreeAnisotropicMetricClass, sizeof(Storage0CodecRawUlong),
                     s_storageMembers<Storage0CodecRawUlong, &zvcdDynamicTreeCodecRawUlongClass>);

constinit const zvClass zvcdDynamicTreeDynamicStorage16Class =
    plainRecord("zvcdDynamicTreeDynamicStorage16", &zvcdDynamicTreeDefaultDynamicStoragezvcdDynamicTreeCodec32Class,
                sizeof(DynamicStorage16));
constinit const zvClass zvcdDynamicTreeDynamicStorage32Class =
    plainRecord("zvcdDynamicTreeDynamicStorage32",
                &zvcdDynamicTreeDefaultDynamicStoragezvcdDynamicTreeCodecRawUintClass, sizeof(DynamicStorage32));
constinit const zvClass zvcdDynamicTreeDynamicStorageInt16Class =
    plainRecord("zvcdDynamicTreeDynamicStorageInt16",
                &zvcdDynamicTreeDefaultDynamicStoragezvcdDynamicTreeCodecInt16Class, sizeof(DynamicStorageInt16));
constinit const zvClass zvcdDynamicTreeDynamicStoragePtrClass =
    plainRecord("zvcdDynamicTreeDynamicStoragePtr",
                &zvcdDynamicTreeDefaultDynamicStoragezvcdDynamicTreeCodecRawUlongClass, sizeof(DynamicStoragePtr));

constinit const zvClass zvcdDynamicTreeCodec18Class =
    memberRecord("zvcdDynamicTreeCodec18", ZV_NULL, sizeof(Codec18), s_codec18Members);
constinit const zvClass zvcdDynamicTreeCodec32Class =
    memberRecord("zvcdDynamicTreeCodec32", ZV_NULL, sizeof(Codec32), s_codec32Members);
constinit const zvClass zvcdDynamicTreeCodecInt16IntAabbClass =
    plainRecord("zvcdDynamicTreeCodecInt16IntAabb", &zvAabb16Class, sizeof(CodecInt16::IntAabb));
constinit const zvClass zvcdDynamicTreeCodecInt16Class =
    memberRecord("zvcdDynamicTreeCodecInt16", ZV_NULL, sizeof(CodecInt16), s_codecInt16Members);
constinit const zvClass zvcdDynamicTreeCodecRawUintClass =
    plainRecord("zvcdDynamicTreeCodecRawUint", &zvcdDynamicTreeCodecRawunsignedintClass, sizeof(CodecRawUint));
constinit const zvClass zvcdDynamicTreeCodecRawUlongClass =
    plainRecord("zvcdDynamicTreeCodecRawUlong", &zvcdDynamicTreeCodecRawunsignedlongClass, sizeof(CodecRawUlong));
constinit const zvClass zvcdDynamicTreeCodecRawunsignedintClass =
    memberRecord("zvcdDynamicTreeCodecRawunsignedint", ZV_NULL, sizeof(RawUint), s_rawMembers<RawUint>);
constinit const zvClass zvcdDynamicTreeCodecRawunsignedlongClass =
    memberRecord("zvcdDynamicTreeCodecRawunsignedlong", ZV_NULL, sizeof(RawUlong), s_rawMembers<RawUlong>);

constinit const zvClass zvcdDynamicTreeAnisotropicMetricClass =
    plainRecord("zvcdDynamicTreeAnisotropicMetric", ZV_NULL, sizeof(AnisotropicMetric));
constinit const zvClass zvcdDynamicTreeBalanceMetricClass =
    plainRecord("zvcdDynamicTreeBalanceMetric", ZV_NULL, sizeof(BalanceMetric));
constinit const zvClass zvcdDynamicTreeCentroidMetricClass =
    plainRecord("zvcdDynamicTreeCentroidMetric", ZV_NULL, sizeof(CentroidMetric));

constinit const zvClass zvcdDynamicAabbTreeClass =
    memberRecord("zvcdDynamicAabbTree", &zvReferencedObjectClass, sizeof(zvcdDynamicAabbTree), s_aabbTreeMembers, 1);

// Type infos and glue. Records without a virtual table have nothing to
// restore after loading: their finish functions are empty.

#define ZV_TREE_GLUE(FLAT, TYPE, SCOPED, CLEANUP)                                                                      \
    const zvClass* FLAT##_staticClass()                                                                                \
    {                                                                                                                  \
        return &FLAT##Class;                                                                                           \
    }                                                                                                                  \
    void FLAT##_finishCtor(void*, int) {}                                                                              \
    void FLAT##_cleanup(void* object)                                                                                  \
    {                                                                                                                  \
        CLEANUP(object);                                                                                               \
    }                                                                                                                  \
    constinit const zvTypeInfo FLAT##TypeInfo(#FLAT, SCOPED, FLAT##_finishCtor, FLAT##_cleanup, ZV_NULL,               \
                                              int(sizeof(TYPE)));
#define ZV_TREE_STORAGE_GLUE(FLAT, TYPE, SCOPED) ZV_TREE_GLUE(FLAT, TYPE, SCOPED, releaseNodeArray<TYPE>)
#define ZV_TREE_VALUE_GLUE(FLAT, TYPE, SCOPED) ZV_TREE_GLUE(FLAT, TYPE, SCOPED, zvBaseValue_cleanupNothing)

ZV_TREE_STORAGE_GLUE(zvcdDynamicTreeDefaultTreeInt16Storage, DefaultTreeInt16Storage,
                     "!zvcdDynamicTree::DefaultTreeInt16Storage")
ZV_TREE_STORAGE_GLUE(zvcdDynamicTreeDefaultTreePtrStorage, DefaultTreePtrStorage,
                     "!zvcdDynamicTree::DefaultTreePtrStorage")
ZV_TREE_STORAGE_GLUE(zvcdDynamicTreeTreezvcdDynamicTreeDynamicStorage16, Tree16,
                     "!zvcdDynamicTreeTreezvcdDynamicTreeDynamicStorage16_typename")
ZV_TREE_STORAGE_GLUE(zvcdDynamicTreeTreezvcdDynamicTreeDynamicStorage32, Tree32,
                     "!zvcdDynamicTreeTreezvcdDynamicTreeDynamicStorage32_typename")
ZV_TREE_STORAGE_GLUE(zvcdDynamicTreeTreezvcdDynamicTreeDynamicStorageInt16, TreeInt16,
                     "!zvcdDynamicTreeTreezvcdDynamicTreeDynamicStorageInt16_typename")
ZV_TREE_STORAGE_GLUE(zvcdDynamicTreeTreezvcdDynamicTreeDynamicStoragePtr, TreePtr,
                     "!zvcdDynamicTreeTreezvcdDynamicTreeDynamicStoragePtr_typename")
ZV_TREE_STORAGE_GLUE(zvcdDynamicTreeDefaultDynamicStoragezvcdDynamicTreeCodec32, DefaultStorageCodec32,
                     "!zvcdDynamicTreeDefaultDynamicStoragezvcdDynamicTreeCodec32_typename")
ZV_TREE_STORAGE_GLUE(zvcdDynamicTreeDefaultDynamicStoragezvcdDynamicTreeCodecInt16, DefaultStorageCodecInt16,
                     "!zvcdDynamicTreeDefaultDynamicStoragezvcdDynamicTreeCodecInt16_typename")
ZV_TREE_STORAGE_GLUE(zvcdDynamicTreeDefaultDynamicStoragezvcdDynamicTreeCodecRawUint, DefaultStorageCodecRawUint,
                     "!zvcdDynamicTreeDefaultDynamicStoragezvcdDynamicTreeCodecRawUint_typename")
ZV_TREE_STORAGE_GLUE(zvcdDynamicTreeDefaultDynamicStoragezvcdDynamicTreeCodecRawUlong, DefaultStorageCodecRawUlong,
                     "!zvcdDynamicTreeDefaultDynamicStoragezvcdDynamicTreeCodecRawUlong_typename")
ZV_TREE_STORAGE_GLUE(zvcdDynamicTreeDynamicStorage0zvcdDynamicTreeAnisotropicMetriczvcdDynamicTreeCodec32,
                     Storage0Codec32,
                     "!zvcdDynamicTreeDynamicStorage0zvcdDynamicTreeAnisotropicMetriczvcdDynamicTreeCodec32_typename")
ZV_TREE_STORAGE_GLUE(
    zvcdDynamicTreeDynamicStorage0zvcdDynamicTreeAnisotropicMetriczvcdDynamicTreeCodecInt16, Storage0CodecInt16,
    "!zvcdDynamicTreeDynamicStorage0zvcdDynamicTreeAnisotropicMetriczvcdDynamicTreeCodecInt16_typename")
ZV_TREE_STORAGE_GLUE(
    zvcdDynamicTreeDynamicStorage0zvcdDynamicTreeAnisotropicMetriczvcdDynamicTreeCodecRawUint, Storage0CodecRawUint,
    "!zvcdDynamicTreeDynamicStorage0zvcdDynamicTreeAnisotropicMetriczvcdDynamicTreeCodecRawUint_typename")
ZV_TREE_STORAGE_GLUE(
    zvcdDynamicTreeDynamicStorage0zvcdDynamicTreeAnisotropicMetriczvcdDynamicTreeCodecRawUlong, Storage0CodecRawUlong,
    "!zvcdDynamicTreeDynamicStorage0zvcdDynamicTreeAnisotropicMetriczvcdDynamicTreeCodecRawUlong_typename")
ZV_TREE_STORAGE_GLUE(zvcdDynamicTreeDynamicStorage16, DynamicStorage16, "!zvcdDynamicTree::DynamicStorage16")
ZV_TREE_STORAGE_GLUE(zvcdDynamicTreeDynamicStorage32, DynamicStorage32, "!zvcdDynamicTree::DynamicStorage32")
ZV_TREE_STORAGE_GLUE(zvcdDynamicTreeDynamicStorageInt16, DynamicStorageInt16, "!zvcdDynamicTree::DynamicStorageInt16")
ZV_TREE_STORAGE_GLUE(zvcdDynamicTreeDynamicStoragePtr, DynamicStoragePtr, "!zvcdDynamicTree::DynamicStoragePtr")

ZV_TREE_VALUE_GLUE(zvcdDynamicTreeCodec18, Codec18, "!zvcdDynamicTree::Codec18")
ZV_TREE_VALUE_GLUE(zvcdDynamicTreeCodec32, Codec32, "!zvcdDynamicTree::Codec32")
ZV_TREE_VALUE_GLUE(zvcdDynamicTreeCodecInt16, CodecInt16, "!zvcdDynamicTree::CodecInt16")
ZV_TREE_VALUE_GLUE(zvcdDynamicTreeCodecRawUint, CodecRawUint, "!zvcdDynamicTree::CodecRawUint")
ZV_TREE_VALUE_GLUE(zvcdDynamicTreeCodecRawUlong, CodecRawUlong, "!zvcdDynamicTree::CodecRawUlong")
ZV_TREE_VALUE_GLUE(zvcdDynamicTreeCodecRawunsignedint, RawUint, "!zvcdDynamicTreeCodecRawunsignedint_typename")
ZV_TREE_VALUE_GLUE(zvcdDynamicTreeCodecRawunsignedlong, RawUlong, "!zvcdDynamicTreeCodecRawunsignedlong_typename")
ZV_TREE_VALUE_GLUE(zvcdDynamicTreeAnisotropicMetric, AnisotropicMetric, "!zvcdDynamicTree::AnisotropicMetric")
ZV_TREE_VALUE_GLUE(zvcdDynamicTreeBalanceMetric, BalanceMetric, "!zvcdDynamicTree::BalanceMetric")
ZV_TREE_VALUE_GLUE(zvcdDynamicTreeCentroidMetric, CentroidMetric, "!zvcdDynamicTree::CentroidMetric")

#undef ZV_TREE_VALUE_GLUE
#undef ZV_TREE_STORAGE_GLUE
#undef ZV_TREE_GLUE

// A box record: nothing to finish.
ZV_TYPE_INFO_SCOPED(zvcdDynamicTreeCodecInt16IntAabb, "!zvcdDynamicTree::CodecInt16::IntAabb", CodecInt16::IntAabb,
                    ZV_NULL, zvcdDynamicTreeCodecInt16IntAabb_cleanup);
const zvClass* zvcdDynamicTreeCodecInt16IntAabb_staticClass()
{
    return &zvcdDynamicTreeCodecInt16IntAabbClass;
}
void zvcdDynamicTreeCodecInt16IntAabb_cleanup(void*) {}

// The storages with operations (the one every dynamic AABB tree points at,
// and the broadphase's): checked once loaded, before any link is followed.
#define ZV_CHECKED_STORAGE_GLUE(FLAT, TYPE, SCOPED)                                                                    \
    constinit const zvTypeInfo FLAT##TypeInfo(#FLAT, SCOPED, FLAT##_finishCtor, FLAT##_cleanup, ZV_NULL,               \
                                              int(sizeof(TYPE)));                                                      \
    const zvClass* FLAT##_staticClass()                                                                                \
    {                                                                                                                  \
        return &FLAT##Class;                                                                                           \
    }                                                                                                                  \
    void FLAT##_finishCtor(void* object, int finishFlag)                                                               \
    {                                                                                                                  \
        if (object && finishFlag)                                                                                      \
        {                                                                                                              \
            static_cast<TYPE*>(object)->checkLoadedNodes();                                                            \
        }                                                                                                              \
    }                                                                                                                  \
    void FLAT##_cleanup(void* object)                                                                                  \
    {                                                                                                                  \
        releaseNodeArray<TYPE>(object);                                                                                \
    }

ZV_CHECKED_STORAGE_GLUE(zvcdDynamicTreeDefaultTree48Storage, DefaultTree48Storage,
                        "!zvcdDynamicTree::DefaultTree48Storage")
ZV_CHECKED_STORAGE_GLUE(zvcdDynamicTreeDefaultTree32Storage, DefaultTree32Storage,
                        "!zvcdDynamicTree::DefaultTree32Storage")
#undef ZV_CHECKED_STORAGE_GLUE

ZV_TYPE_INFO(zvcdDynamicAabbTree, zvcdDynamicAabbTree, zvcdDynamicAabbTree_finishCtor, zvcdDynamicAabbTree_cleanup);
const zvClass* zvcdDynamicAabbTree_staticClass()
{
    return &zvcdDynamicAabbTreeClass;
}
ZV_DEFINE_TREE_VIRTUAL_HOOKS(zvcdDynamicAabbTree, zvcdDynamicAabbTree)

static_assert(sizeof(Codec18) == 18 && sizeof(Codec32) == 32 && sizeof(CodecInt16) == 32 && sizeof(RawUint) == 48 &&
                  sizeof(RawUlong) == 64,
              "stored codec sizes (64-bit)");
static_assert(sizeof(zvcdDynamicAabbTree) == 24, "vptr, reference word, flag, storage pointer (64-bit)");

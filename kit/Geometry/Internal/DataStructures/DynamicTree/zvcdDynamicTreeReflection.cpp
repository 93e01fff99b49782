/*
 * Describes the memory layout of the dynamic tree types as constant records, so that stored trees
 * can be read back and finished in place. The records are chained through their base classes: the
 * lowest storage layer contributes the node array and free-list head, the tree layer the counters
 * and root, and the layers between add no members. Each type info ties a record to a finish and a
 * clean-up function. Storages release their node array on clean-up, while nodes and metrics
 * release nothing. The two storages that have tree operations also check their links when
 * finished, before anything walks them.
 */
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

// Plain nodes with 4-byte links. The 32-byte box, one parent and two children make 32 + 4 + 8 = 44
// bytes, which the box's 16-byte alignment rounds up to the 48 asserted at the end.
typedef CodecRaw<zvUint32> RawUint;
// The same node with 8-byte links on a 64-bit platform: 32 + 8 + 16 = 56 bytes, rounded up to 64.
typedef CodecRaw<unsigned long> RawUlong;
// These short names are needed as well as handy: the comma between the two template arguments
// would make the preprocessor split the type into two arguments of the record and glue macros.
typedef DynamicStorage0<AnisotropicMetric, Codec32> Storage0Codec32;
typedef DynamicStorage0<AnisotropicMetric, CodecInt16> Storage0CodecInt16;
typedef DynamicStorage0<AnisotropicMetric, CodecRawUint> Storage0CodecRawUint;
typedef DynamicStorage0<AnisotropicMetric, CodecRawUlong> Storage0CodecRawUlong;
typedef DefaultDynamicStorage<Codec32> DefaultStorageCodec32;
typedef DefaultDynamicStorage<CodecInt16> DefaultStorageCodecInt16;
typedef DefaultDynamicStorage<CodecRawUint> DefaultStorageCodecRawUint;
typedef DefaultDynamicStorage<CodecRawUlong> DefaultStorageCodecRawUlong;
// The number follows the storage, not the node size. Tree16 sits on DynamicStorage16, whose nodes
// are 32 bytes, and Tree32 on DynamicStorage32, whose nodes are 48 bytes.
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
        // The choice rests on size alone, so one member table serves each link width. A zvUint32
        // fails the 2-byte test and passes the 4-byte one, giving TYPE_UINT32; an 8-byte unsigned
        // long fails both and becomes TYPE_ULONG.
        return sizeof(T) == 2 ? M::TYPE_UINT16 : sizeof(T) == 4 ? M::TYPE_UINT32 : M::TYPE_ULONG;
    }

    // The node layer: its node array and free-list head.
    template <typename S, const zvClass* NODE_CLASS>
    constexpr zvClassMember s_storageMembers[] = {
        ZV_MEMBER(S, m_nodes, ARRAY, STRUCT, NODE_CLASS),
        zvReflect::member<decltype(S::m_firstFree)>("m_firstFree", offsetof(S, m_firstFree),
                                                    linkType<typename S::Index>(), M::TYPE_VOID),
    };

    // The tree layer's counters.
    template <typename T>
    constexpr zvClassMember s_treeMembers[] = {
        ZV_MEMBER(T, m_numLeaves, UINT32, VOID),
        ZV_MEMBER(T, m_path, UINT32, VOID),
        zvReflect::member<decltype(T::m_root)>("m_root", offsetof(T, m_root), linkType<decltype(T::m_root)>(),
                                               M::TYPE_VOID),
    };

    // The raw nodes: full box and links of the codec's width.
    template <typename T>
    constexpr zvClassMember s_rawMembers[] = {
        ZV_MEMBER(T, m_aabb, STRUCT, VOID, &zvAabbClass),
        zvReflect::member<decltype(T::m_parent)>("m_parent", offsetof(T, m_parent), linkType<typename T::Index>(),
                                                 M::TYPE_VOID),
        zvReflect::member<decltype(T::m_children)>("m_children", offsetof(T, m_children), linkType<typename T::Index>(),
                                                   M::TYPE_VOID),
    };

    // The 16-bit parent takes 2 of the 18 bytes asserted below, which leaves 16 for the
    // half-precision box. There is no member for children.
    constexpr zvClassMember s_codec18Members[] = {
        ZV_MEMBER(Codec18, m_aabb, STRUCT, VOID, &zvAabbHalfClass),
        ZV_MEMBER(Codec18, m_parent, UINT16, VOID),
    };
    // The box alone fills the 32 bytes of this node. The links have no member of their own and
    // share the box's bytes, so loading the box loads them too.
    constexpr zvClassMember s_codec32Members[] = {
        ZV_MEMBER(Codec32, m_aabb, STRUCT, VOID, &zvAabbClass),
    };
    // The box is described by the IntAabb record, which builds on zvAabb16. Parent and children
    // are 32-bit here, and the padding word is listed like any other member.
    constexpr zvClassMember s_codecInt16Members[] = {
        ZV_MEMBER(CodecInt16, m_aabb, STRUCT, VOID, &zvcdDynamicTreeCodecInt16IntAabbClass),
        ZV_MEMBER(CodecInt16, m_parent, UINT32, VOID),
        ZV_MEMBER(CodecInt16, m_children, UINT32, VOID),
        ZV_MEMBER(CodecInt16, m_pad, UINT32, VOID),
    };

    // Whether the wrapper must delete its storage depends on how the object came to exist, so the
    // flag is marked as not serialized and is set again when a loaded object is finished. The
    // pointer is typed to DefaultTree48Storage, which makes that the one storage a stored wrapper
    // can refer to.
    constexpr zvClassMember s_aabbTreeMembers[] = {
        ZV_MEMBER(zvcdDynamicAabbTree, m_shouldDeleteTree, BOOL, VOID, ZV_NULL, ZV_NULL, M::SERIALIZE_IGNORED),
        ZV_MEMBER(zvcdDynamicAabbTree, m_treePtr, POINTER, STRUCT, &zvcdDynamicTreeDefaultTree48StorageClass),
    };

    /// Cleanup of a storage: its node array is released, owned storage only.
    template <typename S> void releaseNodeArray(void* object)
    {
        if (object)
        {
            // The void pointer has lost its type, so S must be the type the type info was made
            // for; the glue macros pass the same TYPE to both. Root, leaf count and free-list head
            // keep their old values, so the object is no longer a usable tree afterwards.
            static_cast<S*>(object)->m_nodes.clearAndDeallocate();
        }
    }
} // namespace

// Records in link order.

ZV_CONST_CLASS_RECORD(zvcdDynamicTreeDefaultTree32Storage, DefaultTree32Storage,
                      &zvcdDynamicTreeTreezvcdDynamicTreeDynamicStorage16Class, 0, 0, ZV_NULL, ZV_NULL, ZV_NULL);
// The base chain runs through Tree32, DynamicStorage32, DefaultStorageCodecRawUint and
// Storage0CodecRawUint to AnisotropicMetric. This record has no members of its own: leaf count,
// path and root come from Tree32, node array and free-list head from Storage0CodecRawUint.
ZV_CONST_CLASS_RECORD(zvcdDynamicTreeDefaultTree48Storage, DefaultTree48Storage,
                      &zvcdDynamicTreeTreezvcdDynamicTreeDynamicStorage32Class, 0, 0, ZV_NULL, ZV_NULL, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvcdDynamicTreeDefaultTreeInt16Storage, DefaultTreeInt16Storage,
                      &zvcdDynamicTreeTreezvcdDynamicTreeDynamicStorageInt16Class, 0, 0, ZV_NULL, ZV_NULL, ZV_NULL);
// Same layering as above, but ending in nodes with unsigned long links, 64 bytes each.
ZV_CONST_CLASS_RECORD(zvcdDynamicTreeDefaultTreePtrStorage, DefaultTreePtrStorage,
                      &zvcdDynamicTreeTreezvcdDynamicTreeDynamicStoragePtrClass, 0, 0, ZV_NULL, ZV_NULL, ZV_NULL);

// The tree layer is where m_numLeaves, m_path and m_root enter the chain. The two counters are
// recorded as 32-bit for each tree type, while the width of the root is taken from its declared
// type.
ZV_CONST_CLASS_RECORD(zvcdDynamicTreeTreezvcdDynamicTreeDynamicStorage16, Tree16, &zvcdDynamicTreeDynamicStorage16Class,
                      0, 0, ZV_NULL, s_treeMembers<Tree16>, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvcdDynamicTreeTreezvcdDynamicTreeDynamicStorage32, Tree32, &zvcdDynamicTreeDynamicStorage32Class,
                      0, 0, ZV_NULL, s_treeMembers<Tree32>, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvcdDynamicTreeTreezvcdDynamicTreeDynamicStorageInt16, TreeInt16,
                      &zvcdDynamicTreeDynamicStorageInt16Class, 0, 0, ZV_NULL, s_treeMembers<TreeInt16>, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvcdDynamicTreeTreezvcdDynamicTreeDynamicStoragePtr, TreePtr,
                      &zvcdDynamicTreeDynamicStoragePtrClass, 0, 0, ZV_NULL, s_treeMembers<TreePtr>, ZV_NULL);

// A layer without members still needs its record, because the chain of base records has to mirror
// the C++ inheritance; skipping it would make a base lookup miss this class.
ZV_CONST_CLASS_RECORD(zvcdDynamicTreeDefaultDynamicStoragezvcdDynamicTreeCodec32, DefaultStorageCodec32,
                      &zvcdDynamicTreeDynamicStorage0zvcdDynamicTreeAnisotropicMetriczvcdDynamicTreeCodec32Class, 0, 0,
                      ZV_NULL, ZV_NULL, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvcdDynamicTreeDefaultDynamicStoragezvcdDynamicTreeCodecInt16, DefaultStorageCodecInt16,
                      &zvcdDynamicTreeDynamicStorage0zvcdDynamicTreeAnisotropicMetriczvcdDynamicTreeCodecInt16Class, 0,
                      0, ZV_NULL, ZV_NULL, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvcdDynamicTreeDefaultDynamicStoragezvcdDynamicTreeCodecRawUint, DefaultStorageCodecRawUint,
                      &zvcdDynamicTreeDynamicStorage0zvcdDynamicTreeAnisotropicMetriczvcdDynamicTreeCodecRawUintClass,
                      0, 0, ZV_NULL, ZV_NULL, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvcdDynamicTreeDefaultDynamicStoragezvcdDynamicTreeCodecRawUlong, DefaultStorageCodecRawUlong,
                      &zvcdDynamicTreeDynamicStorage0zvcdDynamicTreeAnisotropicMetriczvcdDynamicTreeCodecRawUlongClass,
                      0, 0, ZV_NULL, ZV_NULL, ZV_NULL);

// The parentheses keep the comma inside the template arguments from being read as a macro argument
// separator. The node class given here must match the codec of the storage, as it tells a reader
// how to interpret the elements of m_nodes.
ZV_CONST_CLASS_RECORD(zvcdDynamicTreeDynamicStorage0zvcdDynamicTreeAnisotropicMetriczvcdDynamicTreeCodec32,
                      Storage0Codec32, &zvcdDynamicTreeAnisotropicMetricClass, 0, 0, ZV_NULL,
                      (s_storageMembers<Storage0Codec32, &zvcdDynamicTreeCodec32Class>), ZV_NULL);
ZV_CONST_CLASS_RECORD(zvcdDynamicTreeDynamicStorage0zvcdDynamicTreeAnisotropicMetriczvcdDynamicTreeCodecInt16,
                      Storage0CodecInt16, &zvcdDynamicTreeAnisotropicMetricClass, 0, 0, ZV_NULL,
                      (s_storageMembers<Storage0CodecInt16, &zvcdDynamicTreeCodecInt16Class>), ZV_NULL);
// Elements are described by CodecRawUint, whose data is the 48-byte raw node, so node 3 of the
// array begins 3 * 48 = 144 bytes in.
ZV_CONST_CLASS_RECORD(zvcdDynamicTreeDynamicStorage0zvcdDynamicTreeAnisotropicMetriczvcdDynamicTreeCodecRawUint,
                      Storage0CodecRawUint, &zvcdDynamicTreeAnisotropicMetricClass, 0, 0, ZV_NULL,
                      (s_storageMembers<Storage0CodecRawUint, &zvcdDynamicTreeCodecRawUintClass>), ZV_NULL);
ZV_CONST_CLASS_RECORD(zvcdDynamicTreeDynamicStorage0zvcdDynamicTreeAnisotropicMetriczvcdDynamicTreeCodecRawUlong,
                      Storage0CodecRawUlong, &zvcdDynamicTreeAnisotropicMetricClass, 0, 0, ZV_NULL,
                      (s_storageMembers<Storage0CodecRawUlong, &zvcdDynamicTreeCodecRawUlongClass>), ZV_NULL);

// The 16-bit storage uses the 32-byte Codec32 node. DefaultTree32Storage inherits its nodes from
// here.
ZV_CONST_CLASS_RECORD(zvcdDynamicTreeDynamicStorage16, DynamicStorage16,
                      &zvcdDynamicTreeDefaultDynamicStoragezvcdDynamicTreeCodec32Class, 0, 0, ZV_NULL, ZV_NULL,
                      ZV_NULL);
// The 32-bit storage uses the raw node with 32-bit links, the 48-byte node of
// DefaultTree48Storage.
ZV_CONST_CLASS_RECORD(zvcdDynamicTreeDynamicStorage32, DynamicStorage32,
                      &zvcdDynamicTreeDefaultDynamicStoragezvcdDynamicTreeCodecRawUintClass, 0, 0, ZV_NULL, ZV_NULL,
                      ZV_NULL);
ZV_CONST_CLASS_RECORD(zvcdDynamicTreeDynamicStorageInt16, DynamicStorageInt16,
                      &zvcdDynamicTreeDefaultDynamicStoragezvcdDynamicTreeCodecInt16Class, 0, 0, ZV_NULL, ZV_NULL,
                      ZV_NULL);
ZV_CONST_CLASS_RECORD(zvcdDynamicTreeDynamicStoragePtr, DynamicStoragePtr,
                      &zvcdDynamicTreeDefaultDynamicStoragezvcdDynamicTreeCodecRawUlongClass, 0, 0, ZV_NULL, ZV_NULL,
                      ZV_NULL);

ZV_CONST_CLASS_RECORD(zvcdDynamicTreeCodec18, Codec18, ZV_NULL, 0, 0, ZV_NULL, s_codec18Members, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvcdDynamicTreeCodec32, Codec32, ZV_NULL, 0, 0, ZV_NULL, s_codec32Members, ZV_NULL);
// Adds nothing to zvAabb16 except its own identity, so the inherited members are the whole layout.
ZV_CONST_CLASS_RECORD(zvcdDynamicTreeCodecInt16IntAabb, CodecInt16::IntAabb, &zvAabb16Class, 0, 0, ZV_NULL, ZV_NULL,
                      ZV_NULL);
ZV_CONST_CLASS_RECORD(zvcdDynamicTreeCodecInt16, CodecInt16, ZV_NULL, 0, 0, ZV_NULL, s_codecInt16Members, ZV_NULL);
// CodecRawUint and the template instance it derives from are two classes with two records. The box
// and links are listed once, in the record of the instance, and reach this one through the base
// pointer.
ZV_CONST_CLASS_RECORD(zvcdDynamicTreeCodecRawUint, CodecRawUint, &zvcdDynamicTreeCodecRawunsignedintClass, 0, 0,
                      ZV_NULL, ZV_NULL, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvcdDynamicTreeCodecRawUlong, CodecRawUlong, &zvcdDynamicTreeCodecRawunsignedlongClass, 0, 0,
                      ZV_NULL, ZV_NULL, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvcdDynamicTreeCodecRawunsignedint, RawUint, ZV_NULL, 0, 0, ZV_NULL, s_rawMembers<RawUint>,
                      ZV_NULL);
ZV_CONST_CLASS_RECORD(zvcdDynamicTreeCodecRawunsignedlong, RawUlong, ZV_NULL, 0, 0, ZV_NULL, s_rawMembers<RawUlong>,
                      ZV_NULL);

// The metrics have no data to describe; their records give them an identity. This one is also the
// last base in the chain of each storage, so it has to exist for those chains to resolve.
ZV_CONST_CLASS_RECORD(zvcdDynamicTreeAnisotropicMetric, AnisotropicMetric, ZV_NULL, 0, 0, ZV_NULL, ZV_NULL, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvcdDynamicTreeBalanceMetric, BalanceMetric, ZV_NULL, 0, 0, ZV_NULL, ZV_NULL, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvcdDynamicTreeCentroidMetric, CentroidMetric, ZV_NULL, 0, 0, ZV_NULL, ZV_NULL, ZV_NULL);

// The reference word is covered by the base record, and the table adds the flag and the storage
// pointer. The virtual table pointer is not a member, which is why finishing has to restore it.
ZV_CONST_CLASS_RECORD(zvcdDynamicAabbTree, zvcdDynamicAabbTree, &zvReferencedObjectClass, 1, 0, ZV_NULL,
                      s_aabbTreeMembers, ZV_NULL);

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
    ZV_TYPE_INFO_SCOPED(FLAT, SCOPED, TYPE, FLAT##_finishCtor, FLAT##_cleanup);
// For types that contain a node array: clean-up is bound to the instance of releaseNodeArray for
// exactly this type.
#define ZV_TREE_STORAGE_GLUE(FLAT, TYPE, SCOPED) ZV_TREE_GLUE(FLAT, TYPE, SCOPED, releaseNodeArray<TYPE>)
// For nodes and metrics, which hold no heap memory. Nodes live as elements of a storage's array
// and go away with that array, so a clean-up of their own has nothing to do.
#define ZV_TREE_VALUE_GLUE(FLAT, TYPE, SCOPED) ZV_TREE_GLUE(FLAT, TYPE, SCOPED, zvBaseValue_cleanupNothing)

// DefaultTree32Storage and DefaultTree48Storage are absent from this list because their finish
// functions do real work; they get the checking glue further down. Adding them here as well would
// define their functions twice.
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
// Written out by hand because the type info above passes a null finish function, whereas the
// shared glue would define an empty one.
const zvClass* zvcdDynamicTreeCodecInt16IntAabb_staticClass()
{
    return &zvcdDynamicTreeCodecInt16IntAabbClass;
}
// Must exist although it does nothing, since the type info above takes its address. A box of
// integers owns nothing to release.
void zvcdDynamicTreeCodecInt16IntAabb_cleanup(void*) {}

// The storages with operations (the one every dynamic AABB tree points at,
// and the broadphase's): checked once loaded, before any link is followed.
#define ZV_CHECKED_STORAGE_GLUE(FLAT, TYPE, SCOPED)                                                                    \
    ZV_TYPE_INFO_SCOPED(FLAT, SCOPED, TYPE, FLAT##_finishCtor, FLAT##_cleanup);                                        \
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

// With a null object or a zero flag the finish function returns at once. The result of
// checkLoadedNodes can be dropped because an unsound tree has already been reported and emptied
// when the call returns. The check is instantiated for the trees on DynamicStorage32 and
// DynamicStorage16, the bases of these two types, so giving another storage this glue also needs
// an instantiation there.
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
// Supplies the finish and clean-up functions whose addresses the type info above takes, along with
// the table access that a class with virtual functions needs when it is loaded.
ZV_DEFINE_TREE_VIRTUAL_HOOKS(zvcdDynamicAabbTree, zvcdDynamicAabbTree)

static_assert(sizeof(Codec18) == 18 && sizeof(Codec32) == 32 && sizeof(CodecInt16) == 32 && sizeof(RawUint) == 48 &&
                  sizeof(RawUlong) == 64,
              "stored codec sizes (64-bit)");
// The virtual table pointer takes 8 bytes, the reference word and the flag share the next 8, and
// the storage pointer takes the last 8. A new member that changes this sum stops the build instead
// of silently misreading stored objects.
static_assert(sizeof(zvcdDynamicAabbTree) == 24, "vptr, reference word, flag, storage pointer (64-bit)");

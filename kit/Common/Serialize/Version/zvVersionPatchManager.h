#pragma once

// The version patch registry: static patch records that take one class from
// one version to the next (or bring it into being, or remove it), ordered
// once after registration and applied to loaded data worlds so that their
// classes reach the current versions.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Container/PointerMap/zvMap.h>
#include <Common/Base/Container/StringMap/zvStringMap.h>
#include <Common/Base/Object/zvSingleton.h>
#include <Common/Base/Thread/CriticalSection/zvCriticalSection.h>

class zvClassNameRegistry;
class zvDataClassImpl;
class zvDataObject;
class zvDataWorld;
class zvDataWorldDict;

/// oldVersion of a patch that creates its class.
#define ZV_CLASS_ADDED (-1)
/// newVersion of a patch that deletes its class.
#define ZV_CLASS_REMOVED (-1)

class zvVersionPatchManager : public zvReferencedObject, public zvSingleton<zvVersionPatchManager>
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvVersionPatchManager)

    enum PatchType
    {
        PATCH_INVALID = 0,
        PATCH_MEMBER_ADDED = 1,
        PATCH_MEMBER_REMOVED = 2,
        PATCH_MEMBER_RENAMED = 3,
        PATCH_MEMBER_DEFAULT_CHANGED = 4,
        PATCH_FUNCTION = 5,
        PATCH_CAST = 6,
        PATCH_DEPENDS = 7,
        PATCH_SET_PARENT = 8
    };

    struct MemberAddedPatch
    {
        const char* name;
        /// A zvLegacyType code.
        zvInt32 type;
        /// Class name of class and pointer codes, or null.
        const char* typeName;
        /// Count for the tuple flag.
        zvInt32 tuples;
        /// Read in place for the life of the world; null for zero.
        const void* defaultPtr;
    };
    /// The removed member's former type, to derive older definitions.
    struct MemberRemovedPatch
    {
        const char* name;
        zvInt32 type;
        const char* typeName;
        zvInt32 tuples;
    };
    struct MemberRenamedPatch
    {
        const char* oldName;
        const char* newName;
    };
    struct DefaultChangedPatch
    {
        const char* name;
        const void* defaultPtr;
    };
    struct FunctionPatch
    {
        /// Used in messages.
        const char* name;
        void (*function)(zvDataObject& obj);
    };
    struct CastPatch
    {
        /// The class the objects are filed under.
        const char* name;
    };
    /// The patch runs while the named class is at the version (ordering only).
    struct DependsPatch
    {
        const char* name;
        zvInt32 version;
    };
    struct SetParentPatch
    {
        const char* oldParent;
        const char* newParent;
    };

    /// A static record; the registry keeps its address and never changes it.
    struct PatchInfo
    {
        struct Component
        {
            zvInt32 type;
            /// The record of the kind.
            const void* patch;
        };

        /// Null for a class-adding patch.
        const char* oldName;
        /// Null when the class keeps its name or is removed.
        const char* newName;
        zvInt32 oldVersion;
        zvInt32 newVersion;
        const Component* components;
        zvInt32 numComponents;
    };

    /// Class names numbered in the order of their first use, by content.
    class UidFromClassVersion
    {
    public:
        ZV_DECLARE_CLASS_ALLOCATOR(UidFromClassVersion)

        UidFromClassVersion();
        ~UidFromClassVersion();
        UidFromClassVersion(const UidFromClassVersion&) = delete;
        UidFromClassVersion& operator=(const UidFromClassVersion&) = delete;

        zvStringMap<zvInt32> m_indexFromName;
        zvArray<const char*> m_names;
        /// Name to the table's own copy; both other members use the copy.
        zvStringMap<char*> m_cachedNames;
        zvMemoryAllocator* m_allocator;
    };

    /// Supplies current class definitions to a world that lacks them.
    class ClassWrapper : public zvReferencedObject
    {
    public:
        ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(ClassWrapper)

        /// The class of the name in the world, added from the current
        /// definitions when the world lacks it; null when there is none.
        virtual zvDataClassImpl* wrapClass(zvDataWorld& world, const char* className) = 0;
    };

    zvVersionPatchManager();
    ~zvVersionPatchManager() override;

    /// Validates and appends the record; the order must be computed again.
    void addPatch(const PatchInfo* patch);
    /// Forgets every patch and every UID.
    void clearPatches();
    /// Removes the patches whose newName begins with the text (removal
    /// patches stay); the remaining order changes and every UID is forgotten.
    void removePatches(const char* classNamePrefix);
    /// Validates the whole set and sorts it so that every patch follows the
    /// patches it needs; fills the source map getPatchIndex reads.
    zvResult recomputePatchDependencies();
    /// Brings the world's classes to their current versions. With
    /// usePatchesForWorldClassesOnly false every registered patch is applied
    /// in order (a class-adding patch then fails on a class the world holds).
    zvResult applyPatches(zvDataWorld& world, ClassWrapper* wrapper = ZV_NULL,
                          bool usePatchesForWorldClassesOnly = true);

    /// The name's index in the manager's table, with the version; the name index is NO_NAME_INDEX when
    /// the heap refused the name a place in the table.
    zvUint64 getUid(const char* className, int version);
    /// getUid for a caller that files or looks up by the UID: a name refused a place shares its UID with
    /// every refused name of the version, so it is reported as out of memory and false is returned.
    bool getNamedUid(const char* className, int version, zvUint64& uidOut);
    static const zvUint32 NO_NAME_INDEX = 0xFFFFFFFFu;
    /// Null for a UID whose name index the table does not hold.
    const char* getClassName(zvUint64 uid) const;
    static ZV_FORCE_INLINE int getVersion(zvUint64 uid) { return int(zvUint32(uid >> 32)); }
    /// The patch whose source is the UID, or -1 (also before the order is computed).
    int getPatchIndex(zvUint64 uid) const;
    ZV_FORCE_INLINE int getNumPatches() const { return m_patchInfos.getSize(); }
    ZV_FORCE_INLINE const PatchInfo* getPatch(int index) const { return m_patchInfos[index]; }

    /// True for one of the three shapes (add, remove, update); components are not examined.
    static bool validatePatch(const PatchInfo* patch);

    /// The singleton's creation function.
    static zvReferencedObject* create();
    /// Links the singleton's node on the module's singleton list (once).
    static void registerSingleton();

    UidFromClassVersion* m_uidFromClassVersion;
    zvArray<const PatchInfo*> m_patchInfos;
    /// Source UID of every update and remove patch to its index; empty
    /// until the order has been computed.
    zvPointerMap<zvUint64, zvInt32> m_patchIndexFromUid;
    zvCriticalSection m_criticalSection;

private:
    int findEndingPatch(zvUint64 uid);
    zvResult prepareWorld(zvDataWorld& world, ClassWrapper& wrapper, zvArray<const PatchInfo*>& patchInfosOut);
    zvResult applyPatchList(zvDataWorld& world, const zvArray<const PatchInfo*>& patchInfos);
};

/// Current definitions from a class-name registry's reflected classes.
class zvDefaultClassWrapper : public zvVersionPatchManager::ClassWrapper
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvDefaultClassWrapper)

    /// Null takes the built-in type registry's class-name registry.
    explicit zvDefaultClassWrapper(zvClassNameRegistry* nameReg = ZV_NULL);
    ~zvDefaultClassWrapper() override;

    zvDataClassImpl* wrapClass(zvDataWorld& world, const char* className) override;

    zvClassNameRegistry* m_nameReg;
};

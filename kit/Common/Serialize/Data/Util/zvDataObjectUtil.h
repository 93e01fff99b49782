#pragma once

// Data world types of reflected members.

#include <Common/Base/Reflection/zvClassMember.h>
#include <Common/Serialize/Data/Util/zvDataHandleMap.h>
#include <Common/Serialize/Data/Util/zvDataObjectToNative.h>
#include <Common/Serialize/TypeManager/zvTypeManager.h>
#include <Common/Serialize/Util/zvSerializeMultiMap.h>

class zvClass;
class zvClassNameRegistry;
class zvDataWorld;
class zvObjectResource;
class zvPackfileData;
class zvTypeInfoRegistry;

namespace zvDataObjectUtil
{
    /// The type of a member type that needs no sub type (not an array, enum
    /// or flags); null with a report otherwise.
    zvTypeManager::Type* getBasicType(zvTypeManager& typeManager, zvClassMember::Type type, const char* className);

    /// The type of a member: its type, sub type, class name (struct or
    /// pointer target, may be null) and fixed array count (0 for none);
    /// null when the heap refused a record of the type.
    zvTypeManager::Type* getTypeFromMemberType(zvTypeManager& typeManager, zvClassMember::Type type,
                                               zvClassMember::Type subType, const char* className, int fixedArrayCount);

    /// As getTypeFromMemberType with the class's name, or none for a null class.
    zvTypeManager::Type* getTypeFromMemberClass(zvTypeManager& typeManager, zvClassMember::Type type,
                                                zvClassMember::Type subType, const zvClass* cls, int fixedArrayCount);

    /// Live, reference-counted objects of the graph reachable from obj, the
    /// top object held by the resource; null when the graph cannot be made.
    /// With clearSourceObjects each data object's members are released once
    /// it is converted.
    zvObjectResource* toObjectResource(const zvDataObject& obj, const zvClassNameRegistry* classReg,
                                       const zvTypeInfoRegistry* typeReg, bool clearSourceObjects = false);
    /// As above with the built-in registries.
    zvObjectResource* toObjectResource(const zvDataObject& obj, bool clearSourceObjects = false);
    /// Objects whose blocks the packfile data owns, finished on its first typed access.
    zvPackfileData* toPackfileData(const zvDataObject& obj, const zvClassNameRegistry* classReg,
                                   bool clearSourceObjects = false);
    zvPackfileData* toPackfileData(const zvDataObject& obj, bool clearSourceObjects = false);
    /// Copies the contents of src, and everything they reach, into the empty world dst.
    zvResult deepCopyWorld(zvDataWorld& dst, const zvDataWorld& src);

    /// A pointer or variant slot waiting for its target.
    struct PointerPatch
    {
        void* m_addr;
        zvUint8 m_isVariant;
        zvUint8 m_isOwning;
    };

    /// A native object made during a conversion.
    struct CreatedObject
    {
        void* m_object;
        const zvClass* m_class;
        /// Owning references so far; 0 for classes without counting.
        zvInt32 m_refCount;
        /// The object's own block, -1 when not recorded.
        zvInt32 m_allocSize;
        /// On the path of the walk: an owning reference to it closes a cycle.
        zvInt32 m_inProgress;
    };

    /// The state of one conversion of an object graph.
    class NativeConverter
    {
    public:
        NativeConverter(const zvClassNameRegistry* registry, bool allocatedOnHeap, bool clearSourceObjects);
        ~NativeConverter();
        NativeConverter(const NativeConverter&) = delete;
        NativeConverter& operator=(const NativeConverter&) = delete;

        /// The top object converted with everything it owns; both words null on failure.
        zvVariant convertGraph(const zvDataObject& top);
        /// Writes the patch now when the target exists, else schedules the target.
        zvResult requestObject(const PointerPatch& patch, const zvDataObject::Handle& handle);
        zvResult resolvePatches(const zvDataObject::Handle& handle, const zvVariant& native, int blockSize);
        zvResult absorbCopyInfo(const zvDataObjectToNative::CopyInfoOut& info);
        /// False, with nothing tracked, when the finishing order was refused.
        bool trackObjects();
        /// Sets the counts and finishes every object; ZV_FAILURE when a class
        /// with a virtual table has no type info (nothing is finished then).
        zvResult finishObjects(const zvTypeInfoRegistry& typeReg);
        void callPostFinish();
        void detachMemory();

        zvObjectResource* makeObjectResource(const zvDataObject& obj, const zvTypeInfoRegistry* typeReg);
        zvPackfileData* makePackfileData(const zvDataObject& obj);

    private:
        struct PendingPatch
        {
            PointerPatch m_patch;
            /// The second word of the target handle; the map is keyed on the first.
            void* m_p1;
        };

        void abandon();
        int numPendingFor(const zvDataObject::Handle& handle, bool& anyOwningOut) const;
        /// Indices of the created objects, every object after the objects it points at (a cycle is cut
        /// where the walk meets it): a finish step may read what its object points at.
        /// False when the heap refused the order's room.
        bool finishingOrder(zvArray<int>& orderOut) const;

        zvArray<zvDataObject::Handle> m_todos;
        zvSerializeMultiMap<void*, PendingPatch> m_pointerPatchesFromHandle;
        /// Distinct handles with patches filed.
        zvInt32 m_numPendingHandles;
        zvDataHandleMap<CreatedObject> m_createdObjects;
        zvArray<zvDataObject::Handle> m_inProgress;
        /// Pairs of handles: an object, then an object it points at.
        zvArray<zvDataObject::Handle> m_references;
        zvArray<zvVariant> m_postFinish;
        const zvClassNameRegistry* m_registry;
        zvPackfileData* m_trackedData;
        zvInt32 m_allocatedOnHeap;
        zvInt32 m_clearSourceObjects;
    };
} // namespace zvDataObjectUtil

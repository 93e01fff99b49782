/*
 * Describes the resource classes to the reflection system, so that container trees and root-level
 * files can be saved and loaded. Member tables feed the class records, and the records name their
 * parent record and each other. Type infos then tie the loadable classes to a finish function, run
 * over loaded bytes, and a clean-up function. Finishing does extra work only for the memory
 * container, whose children need their parent pointers again. The registration unit at the end
 * walks the list from the header to supply the virtual tables, which are not known as constant
 * data.
 */
#include <Common/Serialize/Resource/zvSerializeClassRecords.h>

#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/Reflection/TypeInfo/zvBaseClassRegistration.h>
#include <Common/Base/Reflection/zvClassDeclaration.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>
#include <Common/Serialize/Resource/zvRootLevelContainer.h>
#include <Common/Serialize/ResourceDatabase/zvMemoryResourceContainer.h>

// The resource classes have virtual tables; their offsets are still the compiler's.
#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace
{
    typedef zvMemoryResourceHandle Handle;
    typedef zvMemoryResourceHandle::ExternalLink Link;
    typedef zvMemoryResourceContainer Container;
    typedef zvRootLevelContainer::NamedVariant NamedVariant;

    constexpr zvClassEnum::Item s_typeItems[] = {
        ZV_ENUM_ITEM(zvResourceBase, TYPE_RESOURCE),
        ZV_ENUM_ITEM(zvResourceBase, TYPE_CONTAINER),
    };
    // constinit makes the compiler reject run-time initialisation, so the table is complete before
    // start-up code can read it.
    constinit const zvClassEnum s_resourceBaseEnums[] = {ZV_ENUM("Type", s_typeItems)};

    constexpr zvClassMember s_linkMembers[] = {
        ZV_MEMBER(Link, m_memberName, STRINGPTR, VOID),
        ZV_MEMBER(Link, m_externalId, STRINGPTR, VOID),
    };
    // The variant is described as one pointer to a zvReferencedObject, so the table carries no
    // class for the object. The links are ARRAY of STRUCT, meaning the elements lie in the array
    // itself and are described by their own record.
    constexpr zvClassMember s_handleMembers[] = {
        ZV_MEMBER(Handle, m_variant, POINTER, STRUCT, &zvReferencedObjectClass),
        ZV_MEMBER(Handle, m_name, STRINGPTR, VOID),
        ZV_MEMBER(Handle, m_references, ARRAY, STRUCT, &zvMemoryResourceHandleExternalLinkClass),
    };
    // Handles and children are ARRAY of POINTER, unlike the links of a handle: each element is a
    // separate object, which is finished on its own.
    constexpr zvClassMember s_containerMembers[] = {
        ZV_MEMBER(Container, m_name, STRINGPTR, VOID),
        // Rebuilt when a loaded container is finished.
        ZV_MEMBER(Container, m_parent, POINTER, STRUCT, &zvMemoryResourceContainerClass, ZV_NULL,
                  zvClassMember::SERIALIZE_IGNORED),
        ZV_MEMBER(Container, m_resourceHandles, ARRAY, POINTER, &zvMemoryResourceHandleClass),
        ZV_MEMBER(Container, m_children, ARRAY, POINTER, &zvMemoryResourceContainerClass),
    };
    // Unlike a handle, an entry stores the class name as a string beside the object pointer.
    constexpr zvClassMember s_namedVariantMembers[] = {
        ZV_MEMBER(NamedVariant, m_name, STRINGPTR, VOID),
        ZV_MEMBER(NamedVariant, m_className, STRINGPTR, VOID),
        ZV_MEMBER(NamedVariant, m_variant, POINTER, STRUCT, &zvReferencedObjectClass),
    };
    constexpr zvClassMember s_rootLevelContainerMembers[] = {
        ZV_MEMBER(zvRootLevelContainer, m_namedVariants, ARRAY, STRUCT, &zvRootLevelContainerNamedVariantClass),
    };
} // namespace

// The third argument is the parent record. Here the chain runs from zvMemoryResourceContainer
// through zvResourceContainer and zvResourceBase to zvReferencedObject; the plain records pass
// null and have no parent.
ZV_CLASS_RECORD(zvMemoryResourceContainer, Container, &zvResourceContainerClass, 1, 0, ZV_NULL, s_containerMembers,
                ZV_NULL);
ZV_CLASS_RECORD(zvMemoryResourceHandleExternalLink, Link, ZV_NULL, 1, 0, ZV_NULL, s_linkMembers, ZV_NULL);
ZV_CLASS_RECORD(zvMemoryResourceHandle, Handle, &zvResourceHandleClass, 3, 0, ZV_NULL, s_handleMembers, ZV_NULL);
ZV_CLASS_RECORD(zvResourceBase, zvResourceBase, &zvReferencedObjectClass, 0, 0, s_resourceBaseEnums, ZV_NULL, ZV_NULL);
ZV_CLASS_RECORD(zvResourceContainer, zvResourceContainer, &zvResourceBaseClass, 0, 0, ZV_NULL, ZV_NULL, ZV_NULL);
ZV_CLASS_RECORD(zvResourceHandle, zvResourceHandle, &zvResourceBaseClass, 0, 0, ZV_NULL, ZV_NULL, ZV_NULL);
ZV_CLASS_RECORD(zvRootLevelContainerNamedVariant, NamedVariant, ZV_NULL, 1, 0, ZV_NULL, s_namedVariantMembers, ZV_NULL);
ZV_CLASS_RECORD(zvRootLevelContainer, zvRootLevelContainer, ZV_NULL, 0, 0, ZV_NULL, s_rootLevelContainerMembers,
                ZV_NULL);

// KIND is ignored, because every listed class gets this accessor, interfaces included. For
// example, the entry zvResourceBase, NONE yields zvResourceBase_staticClass(), which returns
// &zvResourceBaseClass.
#define ZV_SERIALIZE_STATIC_CLASS(NAME, KIND)                                                                          \
    const zvClass* NAME##_staticClass()                                                                                \
    {                                                                                                                  \
        return &NAME##Class;                                                                                           \
    }
ZV_SERIALIZE_CLASS_RECORDS(ZV_SERIALIZE_STATIC_CLASS)

void zvMemoryResourceContainer_finishCtor(void* object, int finishFlag)
{
    zvFinishInPlace<Container>(object, finishFlag);
    // The order matters: adoptChildren() reads m_children of this object, so the object must be
    // finished first. With a zero flag or a null object the children are left untouched.
    if (object != ZV_NULL && finishFlag != 0)
    {
        static_cast<Container*>(object)->adoptChildren();
    }
}

void zvMemoryResourceContainer_cleanup(void* object)
{
    zvCleanupInPlace<Container>(object);
}

// Only the classes listed as TYPE_INFO have such a function; the address is fetched at run time
// and put into the type info by the registration unit.
const void* zvMemoryResourceContainer_getVtable()
{
    return zvVtableOf<Container>();
}

void zvMemoryResourceHandle_finishCtor(void* object, int finishFlag)
{
    zvFinishInPlace<Handle>(object, finishFlag);
}

void zvMemoryResourceHandle_cleanup(void* object)
{
    zvCleanupInPlace<Handle>(object);
}

const void* zvMemoryResourceHandle_getVtable()
{
    return zvVtableOf<Handle>();
}

// Plain records: finishing keeps the loaded strings and arrays as they are.
void zvMemoryResourceHandleExternalLink_finishCtor(void*, int) {}

void zvMemoryResourceHandleExternalLink_cleanup(void* object)
{
    zvCleanupInPlace<Link>(object);
}

// An entry has no virtual functions, so there is no table pointer to restore in the loaded bytes
// and nothing is left to do.
void zvRootLevelContainerNamedVariant_finishCtor(void*, int) {}

void zvRootLevelContainerNamedVariant_cleanup(void* object)
{
    zvCleanupInPlace<NamedVariant>(object);
}

// Does not visit the entries: they are embedded structs whose own finish function is empty as
// well.
void zvRootLevelContainer_finishCtor(void*, int) {}

void zvRootLevelContainer_cleanup(void* object)
{
    zvCleanupInPlace<zvRootLevelContainer>(object);
}

// This type info and the one for the handle are declared non-const in the header, since their
// virtual table is written at start-up.
ZV_TYPE_INFO(zvMemoryResourceContainer, Container, zvMemoryResourceContainer_finishCtor,
             zvMemoryResourceContainer_cleanup);
ZV_TYPE_INFO(zvMemoryResourceHandle, Handle, zvMemoryResourceHandle_finishCtor, zvMemoryResourceHandle_cleanup);
// The scoped form takes the class name as a string, because the nested C++ name contains "::" and
// cannot be part of an identifier such as the record's name.
ZV_TYPE_INFO_SCOPED(zvMemoryResourceHandleExternalLink, "!zvMemoryResourceHandle::ExternalLink", Link,
                    zvMemoryResourceHandleExternalLink_finishCtor, zvMemoryResourceHandleExternalLink_cleanup);
ZV_TYPE_INFO_SCOPED(zvRootLevelContainerNamedVariant, "!zvRootLevelContainer::NamedVariant", NamedVariant,
                    zvRootLevelContainerNamedVariant_finishCtor, zvRootLevelContainerNamedVariant_cleanup);
ZV_TYPE_INFO_CONSTANT(zvRootLevelContainer, zvRootLevelContainer, zvRootLevelContainer_finishCtor,
                      zvRootLevelContainer_cleanup);

// Uses the same list as the declarations, so a class newly listed as TYPE_INFO is covered here
// without a change, provided its _getVtable function exists.
ZV_REGISTRATION_UNIT(zvCommonSerializeTypeInfos, 100)
{
    ZV_SERIALIZE_CLASS_RECORDS(ZV_SET_LISTED_VTABLE)
}

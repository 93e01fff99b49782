#pragma once

// A small database of named objects: handles hold one counted object each
// with links (pointer members to be filled later with other named objects),
// containers hold handles and child containers, and a resource map finds
// objects by name across a tree so that the links can be resolved.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Object/zvReferencedObject.h>
#include <Common/Base/Reflection/zvClassMemberAccessor.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>
#include <Common/Base/Types/zvRefVariant.h>

#include <cstring>
#include <new>

class zvClass;
class zvResourceMap;
class zvStringBuf;

/// Reflected records of the three interfaces (no type info: they are never loaded themselves).
extern zvClass zvResourceBaseClass;
extern zvClass zvResourceHandleClass;
extern zvClass zvResourceContainerClass;

class zvResourceBase : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvResourceBase)

    enum Type
    {
        TYPE_RESOURCE = 0,
        TYPE_CONTAINER = 1
    };

    zvResourceBase() {}
    explicit zvResourceBase(zvFinishFlag) {}

    virtual Type getType() const = 0;
    /// The object's name. buffer is scratch an implementation may compose a
    /// name in; the memory implementations return their stored names.
    virtual const char* getName(zvStringBuf& buffer) const = 0;
};

class zvResourceHandle : public zvResourceBase
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvResourceHandle)

    /// A link found in the handle's object: the pointer member it fills and
    /// the name of the object it is filled with.
    struct Link
    {
        /// The final component of the stored member path; not owned.
        const char* m_memberName;
        /// The stored external id; not owned.
        const char* m_externalId;
        /// The linked member inside the handle's object.
        zvClassMemberAccessor m_memberAccessor;
    };

    zvResourceHandle() {}
    explicit zvResourceHandle(zvFinishFlag f) : zvResourceBase(f) {}

    Type getType() const override { return TYPE_RESOURCE; }
    /// Stores a copy.
    virtual void setName(const char* name) = 0;
    virtual void* getObject() const = 0;
    /// The held object's class from the virtual-table registry; null without object.
    virtual const zvClass* getClass() const = 0;
    /// The object must be counted and registered; the handle takes a reference.
    virtual void setObject(void* object, const zvClass* klass) = 0;
    /// memberName may be a "."-separated path through embedded struct members.
    virtual void addExternalLink(const char* memberName, const char* externalId) = 0;
    /// Removes the first link of that member name (the last link moves into its place).
    virtual void removeExternalLink(const char* memberName) = 0;
    /// Replaces linksOut by the links whose members exist, each reported otherwise.
    virtual void getExternalLinks(zvArray<Link>& linksOut) = 0;
    virtual void clearExternalLinks() = 0;
    /// Writes every object the map finds, of a matching class, into its linked
    /// pointer member and drops the resolved single-member links.
    virtual void tryToResolveLinks(zvResourceMap& map);
};

class zvResourceContainer : public zvResourceBase
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvResourceContainer)

    zvResourceContainer() {}
    explicit zvResourceContainer(zvFinishFlag f) : zvResourceBase(f) {}

    Type getType() const override { return TYPE_CONTAINER; }
    /// A new handle holding the object, owned by the container; names need not be unique.
    virtual zvResourceHandle* createResource(const char* name, void* object, const zvClass* klass) = 0;
    /// Releases a handle of this container, keeping the order of the others.
    virtual void destroyResource(zvResourceHandle* handle) = 0;
    virtual int getNumResources() const = 0;
    /// The first handle after previous (null: from the start) with that name
    /// (null: any) whose class is klass or derives from it (null: any class).
    virtual zvResourceHandle* findResourceByName(const char* name, const zvClass* klass,
                                                 const zvResourceHandle* previous) const = 0;
    virtual zvResourceContainer* getParent() const = 0;
    /// The child of that name, created when there is none.
    virtual zvResourceContainer* createContainer(const char* name) = 0;
    /// Releases a child; the last child takes its place.
    virtual void destroyContainer(zvResourceContainer* container) = 0;
    virtual int getNumContainers() const = 0;
    /// The first child after previous with that name (null: any child).
    virtual zvResourceContainer* findContainerByName(const char* name, const zvResourceContainer* previous) const = 0;
    /// Moves this container under newParent; refused when that would make a cycle.
    virtual zvResult parentTo(zvResourceContainer* newParent) = 0;
    /// Resolves the links of every handle of the tree.
    virtual void tryToResolveLinks(zvResourceMap& map);

    /// Every handle of the tree: each child's handles (recursively) before the container's own.
    void getAllResourcesRecursively(zvArray<zvResourceHandle*>& resourcesOut) const;
    /// This container, then each child's tree in order.
    void getAllContainersRecursively(zvArray<zvResourceContainer*>& containersOut);
};

/// False for an object of a loaded block (see zvReferencedObject::isCounted).
inline bool zvResourceIsCounted(const void* object)
{
    return zvReferencedObject::isCounted(object);
}

/// Empties v without a call on its object when that object is not counted, so
/// that v's destructor leaves it alone.
inline void zvResourceForgetUncounted(zvRefVariant& v)
{
    if (v.getObject() != ZV_NULL && !zvResourceIsCounted(v.getObject()))
    {
        ::new (static_cast<void*>(&v)) zvRefVariant();
    }
}

/// Finds objects by name; not reference counted.
class zvResourceMap
{
public:
    /// The object of that name with its class in classOut (both null when none).
    virtual void* findObjectByName(const char* name, const zvClass** classOut) const = 0;
    virtual ~zvResourceMap() {}
};

/*
 * Implements a tree of containers on plain arrays that are searched linearly, in entry order.
 * Ownership runs downwards: a list entry holds one reference, while m_parent is an uncounted
 * pointer back up. Code that changes m_children therefore has to keep m_parent and the reference
 * count in step. The find methods resume after the entry passed as previous, so feeding back each
 * result walks through the matches. Moving a container first checks the parent chain, because a
 * circle of counted children would never be released.
 */
#include <Common/Serialize/ResourceDatabase/zvMemoryResourceContainer.h>

#include <Common/Base/Container/String/zvStringBuf.h>
#include <Common/Base/Reflection/zvClass.h>
#include <Common/Base/System/Error/zvError.h>

#include <cstddef>
#include <cstring>

namespace
{
    // T and U differ so that a pointer to the base interface can be looked up among entries of the
    // derived class.
    template <typename T, typename U> int indexOfEntry(const zvArray<T*>& entries, const U* entry)
    {
        for (int i = 0; i < entries.getSize(); ++i)
        {
            if (entries[i] == entry)
            {
                return i;
            }
        }
        return -1;
    }

    /// Where a search after previous starts: 0 without one, -1 when it is not an entry.
    template <typename T, typename U> int startAfter(const zvArray<T*>& entries, const U* previous)
    {
        if (previous == ZV_NULL)
        {
            return 0;
        }
        // With three entries, the second as previous gives 2; the third gives 3, the array size,
        // so the caller's loop ends at once.
        const int i = indexOfEntry(entries, previous);
        return i < 0 ? -1 : i + 1;
    }

    /// True when target is on the parent chain of from (from included), or
    /// when the chain runs in a circle, which only a damaged loaded tree has.
    bool reachesUp(const zvResourceContainer* from, const zvResourceContainer* target)
    {
        // Two pointers climb at different speeds; in a circle the fast one must meet the slow one,
        // so the loop ends even when no null parent exists.
        const zvResourceContainer* slow = from;
        const zvResourceContainer* fast = from;
        while (fast != ZV_NULL)
        {
            // The target is tested before each single step, not each double one, so no container
            // on the chain is skipped.
            for (int step = 0; step < 2 && fast != ZV_NULL; ++step)
            {
                if (fast == target)
                {
                    return true;
                }
                fast = fast->getParent();
            }
            // Cannot be null here: the slow pointer only visits containers the fast one has
            // already passed.
            slow = slow->getParent();
            if (fast != ZV_NULL && fast == slow)
            {
                return true;
            }
        }
        return false;
    }
} // namespace

zvMemoryResourceContainer::zvMemoryResourceContainer(const char* name)
{
    m_name = name;
}

zvMemoryResourceContainer::~zvMemoryResourceContainer()
{
    for (int i = m_children.getSize() - 1; i >= 0; --i)
    {
        zvMemoryResourceContainer* child = m_children[i];
        // References are dropped only for entries that zvResourceIsCounted accepts; the others are
        // just forgotten with the array.
        if (child != ZV_NULL && zvResourceIsCounted(child))
        {
            // A child kept alive elsewhere must not point to this container any more.
            if (child->m_parent == this)
            {
                child->m_parent = ZV_NULL;
            }
            child->removeReference();
        }
    }
    m_children.clearAndDeallocate();
    for (int i = m_resourceHandles.getSize() - 1; i >= 0; --i)
    {
        if (m_resourceHandles[i] != ZV_NULL && zvResourceIsCounted(m_resourceHandles[i]))
        {
            m_resourceHandles[i]->removeReference();
        }
    }
    m_resourceHandles.clearAndDeallocate();
}

const char* zvMemoryResourceContainer::getName(zvStringBuf&) const
{
    return m_name.cString();
}

// The reference from creation becomes the list's, so the returned pointer carries none of its own
// for the caller.
zvResourceHandle* zvMemoryResourceContainer::createResource(const char* name, void* object, const zvClass* klass)
{
    zvMemoryResourceHandle* handle = new zvMemoryResourceHandle();
    handle->setName(name);
    handle->setObject(object, klass);
    m_resourceHandles.pushBack(handle);
    return handle;
}

void zvMemoryResourceContainer::destroyResource(zvResourceHandle* handle)
{
    if (handle == ZV_NULL)
    {
        return;
    }
    // Keeps the handle valid until the last line, whatever the list's reference was worth. A
    // listed handle with count 1 goes to 2, then 1, then 0; one that is not listed ends with its
    // count unchanged.
    handle->addReference();
    const int i = indexOfEntry(m_resourceHandles, handle);
    if (i >= 0)
    {
        m_resourceHandles.removeAtAndCopy(i);
        handle->removeReference();
    }
    handle->removeReference();
}

zvResourceHandle* zvMemoryResourceContainer::findResourceByName(const char* name, const zvClass* klass,
                                                                const zvResourceHandle* previous) const
{
    const int first = startAfter(m_resourceHandles, previous);
    zvStringBuf buffer;
    // A previous that is not an entry gives -1, which is turned into the array size, so the search
    // finds nothing instead of starting over.
    for (int i = first < 0 ? m_resourceHandles.getSize() : first; i < m_resourceHandles.getSize(); ++i)
    {
        zvMemoryResourceHandle* handle = m_resourceHandles[i];
        if (handle == ZV_NULL || (name != ZV_NULL && std::strcmp(handle->getName(buffer), name) != 0))
        {
            continue;
        }
        if (klass == ZV_NULL)
        {
            return handle;
        }
        const zvClass* handleClass = handle->getClass();
        // Objects of classes derived from klass are accepted too.
        if (handleClass != ZV_NULL && klass->isSuperClass(*handleClass))
        {
            return handle;
        }
        // With a name given, the first handle of that name decides: a wrong class ends the search,
        // even if a later handle has the same name and a fitting class. Without a name, handles of
        // other classes are simply passed over.
        if (name != ZV_NULL)
        {
            ZV_WARN(0xF034ED22, "Class mismatch, cannot resolve link: "
                                    << klass->getName()
                                    << " != " << (handleClass != ZV_NULL ? handleClass->getName() : ZV_NULL));
            return ZV_NULL;
        }
    }
    return ZV_NULL;
}

zvResourceContainer* zvMemoryResourceContainer::createContainer(const char* name)
{
    // Names are kept unique among the children made here. A null name matches any child, so it
    // returns the first existing one and creates a container only when there is none.
    if (zvResourceContainer* existing = findContainerByName(name, ZV_NULL))
    {
        return existing;
    }
    zvMemoryResourceContainer* child = new zvMemoryResourceContainer(name);
    m_children.pushBack(child);
    child->m_parent = this;
    return child;
}

void zvMemoryResourceContainer::destroyContainer(zvResourceContainer* container)
{
    // Only direct children are found; a container deeper in the tree is left alone.
    const int i = indexOfEntry(m_children, container);
    if (i < 0)
    {
        return;
    }
    zvMemoryResourceContainer* child = m_children[i];
    m_children.removeAt(i);
    // Done before the release, since the child may live on through other references and must not
    // keep pointing here.
    if (child->m_parent == this)
    {
        child->m_parent = ZV_NULL;
    }
    child->removeReference();
}

zvResourceContainer* zvMemoryResourceContainer::findContainerByName(const char* name,
                                                                    const zvResourceContainer* previous) const
{
    const int first = startAfter(m_children, previous);
    for (int i = first < 0 ? m_children.getSize() : first; i < m_children.getSize(); ++i)
    {
        zvMemoryResourceContainer* child = m_children[i];
        if (child == ZV_NULL)
        {
            continue;
        }
        // An unnamed child matches only a search with a null name.
        if (name == ZV_NULL || (child->m_name.cString() != ZV_NULL && std::strcmp(child->m_name.cString(), name) == 0))
        {
            return child;
        }
    }
    return ZV_NULL;
}

zvResult zvMemoryResourceContainer::parentTo(zvResourceContainer* newParent)
{
    zvMemoryResourceContainer* parent = dynamic_cast<zvMemoryResourceContainer*>(newParent);
    ZV_ASSERT(0xABBA4555, parent != ZV_NULL, "newParent must be a zvMemoryResourceContainer");
    if (parent == ZV_NULL)
    {
        return ZV_FAILURE;
    }
    // Checked before anything changes, so a refused move leaves both lists as they were. A
    // container is also refused as its own parent, because the chain includes its starting point.
    if (reachesUp(parent, this))
    {
        ZV_WARN(0xABBA4554, "Cannot parent '" << m_name << "' to '" << parent->m_name
                                              << "' as this would create a circular dependency ");
        return ZV_FAILURE;
    }
    // Guards against destruction between the two lists, as the old parent may hold the only
    // reference. In that case the count goes 1, 2, 1 on removal, then 2 for the new entry and back
    // to 1.
    addReference();
    if (m_parent != ZV_NULL)
    {
        const int i = indexOfEntry(m_parent->m_children, this);
        if (i >= 0)
        {
            m_parent->m_children.removeAtAndCopy(i);
            removeReference();
        }
    }
    // Moving to the present parent is allowed and puts the container at the end of its list.
    parent->m_children.pushBack(this);
    addReference();
    m_parent = parent;
    removeReference();
    return ZV_SUCCESS;
}

void zvMemoryResourceContainer::adoptChildren()
{
    // Loaded objects are finished in any order: a child may still be raw
    // bytes, so its slot is written as bytes, which its own finishing keeps.
    const std::ptrdiff_t slot = reinterpret_cast<const char*>(&m_parent) - reinterpret_cast<const char*>(this);
    // A named copy of the pointer is needed because memcpy takes the address of its source.
    zvMemoryResourceContainer* self = this;
    for (int i = 0; i < m_children.getSize(); ++i)
    {
        if (m_children[i] != ZV_NULL)
        {
            std::memcpy(reinterpret_cast<char*>(m_children[i]) + slot, &self, sizeof(self));
        }
    }
}

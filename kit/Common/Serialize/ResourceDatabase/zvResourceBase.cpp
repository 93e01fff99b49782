#include <Common/Serialize/ResourceDatabase/zvResourceBase.h>

#include <Common/Base/Container/PointerMap/zvMap.h>
#include <Common/Base/Reflection/zvClass.h>
#include <Common/Base/Reflection/zvClassMember.h>
#include <Common/Base/System/Error/zvError.h>

void zvResourceHandle::tryToResolveLinks(zvResourceMap& map)
{
    zvArray<Link> links;
    getExternalLinks(links);
    // Removing a link frees its strings, which later links of the list may
    // point into (links sharing a member name); the removals wait until the
    // walk is done and name the members by their records' static names.
    zvArray<const char*> resolved;
    for (int i = links.getSize() - 1; i >= 0; --i)
    {
        const Link& link = links[i];
        const zvClass* foundClass = ZV_NULL;
        void* found = map.findObjectByName(link.m_externalId, &foundClass);
        if (found == ZV_NULL)
        {
            continue;
        }
        const zvClassMember& member = link.m_memberAccessor.getClassMember();
        // Only a pointer slot takes the object: a struct or array member of
        // the found class would have its bytes overwritten by the address.
        if (member.getType() != zvClassMember::TYPE_POINTER)
        {
            ZV_WARN(0xF034ED21, "Cannot resolve link: member " << member.getName() << " is not a pointer");
            continue;
        }
        const zvClass* memberClass = member.getClass();
        if (memberClass == ZV_NULL || foundClass == ZV_NULL || !memberClass->isSuperClass(*foundClass))
        {
            ZV_WARN(0xF034ED21, "Class mismatch, cannot resolve link: "
                                    << (foundClass != ZV_NULL ? foundClass->getName() : ZV_NULL)
                                    << " != " << (memberClass != ZV_NULL ? memberClass->getName() : ZV_NULL));
            continue;
        }
        if (found == getObject())
        {
            ZV_WARN(0xAF12E113, "Circular dependency in linked object!");
            break;
        }
        // The whole pointer, not only its first 32 bits.
        link.m_memberAccessor.asPointer() = found;
        resolved.pushBack(member.getName());
    }
    for (int i = 0; i < resolved.getSize(); ++i)
    {
        removeExternalLink(resolved[i]);
    }
}

void zvResourceContainer::tryToResolveLinks(zvResourceMap& map)
{
    zvArray<zvResourceHandle*> handles;
    getAllResourcesRecursively(handles);
    for (int i = 0; i < handles.getSize(); ++i)
    {
        handles[i]->tryToResolveLinks(map);
    }
}

namespace
{
    // The walks of a tree visit each container and handle once: a loaded tree
    // may repeat an entry or hold a cycle, and iterating after a repeated
    // entry would find its first copy again and never end.
    struct TreeWalk
    {
        struct Frame
        {
            const zvResourceContainer* m_container;
            const zvResourceContainer* m_lastChild;
        };

        /// True the first time p is met.
        bool firstVisit(const void* p)
        {
            if (m_seen.hasKey(p))
            {
                return false;
            }
            m_seen.insert(p, 1);
            return true;
        }

        /// The child after the frame's last one, null at the end of the list or at a repeated entry.
        const zvResourceContainer* nextChild(Frame& f)
        {
            const zvResourceContainer* c = f.m_container->findContainerByName(ZV_NULL, f.m_lastChild);
            f.m_lastChild = c;
            return (c != ZV_NULL && firstVisit(c)) ? c : ZV_NULL;
        }

        zvPointerMap<const void*, int> m_seen;
        zvArray<Frame> m_stack;
    };
} // namespace

void zvResourceContainer::getAllResourcesRecursively(zvArray<zvResourceHandle*>& resourcesOut) const
{
    TreeWalk walk;
    walk.firstVisit(this);
    walk.m_stack.pushBack({this, ZV_NULL});
    while (!walk.m_stack.isEmpty())
    {
        TreeWalk::Frame& f = walk.m_stack.back();
        if (const zvResourceContainer* child = walk.nextChild(f))
        {
            walk.m_stack.pushBack({child, ZV_NULL});
            continue;
        }
        // Every child's handles came first; now the container's own.
        for (zvResourceHandle* h = f.m_container->findResourceByName(ZV_NULL, ZV_NULL, ZV_NULL);
             h != ZV_NULL && walk.firstVisit(h); h = f.m_container->findResourceByName(ZV_NULL, ZV_NULL, h))
        {
            resourcesOut.pushBack(h);
        }
        walk.m_stack.popBack();
    }
}

void zvResourceContainer::getAllContainersRecursively(zvArray<zvResourceContainer*>& containersOut)
{
    TreeWalk walk;
    walk.firstVisit(this);
    containersOut.pushBack(this);
    walk.m_stack.pushBack({this, ZV_NULL});
    while (!walk.m_stack.isEmpty())
    {
        if (const zvResourceContainer* child = walk.nextChild(walk.m_stack.back()))
        {
            containersOut.pushBack(const_cast<zvResourceContainer*>(child));
            walk.m_stack.pushBack({child, ZV_NULL});
        }
        else
        {
            walk.m_stack.popBack();
        }
    }
}

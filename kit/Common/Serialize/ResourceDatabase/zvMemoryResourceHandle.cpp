/*
 * Keeps one object, its name and its external links, and turns the links' textual member paths
 * into places in that object. Links are stored as plain strings and resolved only in
 * getExternalLinks(), against the object and class held at that moment. A link may therefore be
 * added before setObject(), and a wrong path shows up as a warning at resolution, not when it is
 * added.
 */
#include <Common/Serialize/ResourceDatabase/zvMemoryResourceHandle.h>

#include <Common/Base/Reflection/zvClass.h>
#include <Common/Base/Reflection/zvClassMember.h>
#include <Common/Base/System/Error/zvError.h>

#include <cstring>

namespace
{
    /// Longest member name a path component may hold.
    constexpr int MAX_COMPONENT = 511;
} // namespace

zvMemoryResourceHandle::~zvMemoryResourceHandle()
{
    clearExternalLinks();
    m_references.clearAndDeallocate();
    // Must stay in the body: the members are destroyed after it, m_name before m_variant, so the
    // variant still holds its object here.
    zvResourceForgetUncounted(m_variant);
}

const char* zvMemoryResourceHandle::getName(zvStringBuf&) const
{
    // Never null, which lets the container's name search pass the result straight to strcmp. As a
    // consequence, a search for "null" also matches unnamed handles.
    return m_name.cString() != ZV_NULL ? m_name.cString() : "null";
}

void zvMemoryResourceHandle::setName(const char* name)
{
    m_name = name;
}

void* zvMemoryResourceHandle::getObject() const
{
    return const_cast<zvReferencedObject*>(m_variant.getObject());
}

const zvClass* zvMemoryResourceHandle::getClass() const
{
    return m_variant.getClass();
}

void zvMemoryResourceHandle::setObject(void* object, const zvClass* klass)
{
    // A cast from void* adjusts nothing, so object must be the address of its zvReferencedObject
    // part.
    m_variant.set(static_cast<const zvReferencedObject*>(object), klass);
}

void zvMemoryResourceHandle::addExternalLink(const char* memberName, const char* externalId)
{
    // An empty link is appended first and then filled in place. Duplicates are not checked for.
    m_references.pushBack(ExternalLink());
    ExternalLink& link = m_references.back();
    link.m_memberName = memberName;
    link.m_externalId = externalId;
}

void zvMemoryResourceHandle::removeExternalLink(const char* memberName)
{
    for (int i = 0; i < m_references.getSize(); ++i)
    {
        const char* stored = m_references[i].m_memberName.cString();
        if (stored != ZV_NULL && memberName != ZV_NULL && std::strcmp(stored, memberName) == 0)
        {
            // Only the first link with this member name goes; a second one of the same name needs
            // another call.
            m_references.removeAt(i);
            return;
        }
    }
}

void zvMemoryResourceHandle::getExternalLinks(zvArray<Link>& linksOut)
{
    linksOut.clear();
    linksOut.reserve(m_references.getSize());
    for (int i = 0; i < m_references.getSize(); ++i)
    {
        const char* component = m_references[i].m_memberName.cString();
        if (component == ZV_NULL)
        {
            ZV_WARN(0xF032EDF1, "Cannot find member : " << component);
            continue;
        }
        // For the path "a.b", with a at offset 16, the loop finds a, moves the address on by 16,
        // switches to the class of a and leaves "b" for the final lookup.
        char* address = static_cast<char*>(getObject());
        const zvClass* klass = getClass();
        bool found = true;
        // Every component before the last names an embedded struct to step into.
        for (const char* dot = std::strchr(component, '.'); dot != ZV_NULL; dot = std::strchr(component, '.'))
        {
            const zvClassMember* member = ZV_NULL;
            const int length = int(dot - component);
            // A component of 511 characters plus its terminator just fills the buffer; a longer
            // one counts as not found.
            if (length <= MAX_COMPONENT && klass != ZV_NULL)
            {
                char name[MAX_COMPONENT + 1];
                std::memcpy(name, component, size_t(length));
                name[length] = 0;
                member = klass->getMemberByName(name);
                if (member != ZV_NULL && member->getType() != zvClassMember::TYPE_STRUCT)
                {
                    ZV_WARN(0xF032EDFE, "Member is not of type struct : " << name);
                    member = ZV_NULL;
                }
            }
            if (member == ZV_NULL)
            {
                ZV_WARN(0xF032EDF1, "Cannot find member : " << dot + 1);
                found = false;
                break;
            }
            klass = member->getClass();
            address += member->getOffset();
            component = dot + 1;
        }
        if (!found)
        {
            continue;
        }
        // The last component may be of any type, so no struct check is made here.
        const zvClassMember* last = klass != ZV_NULL ? klass->getMemberByName(component) : ZV_NULL;
        if (last == ZV_NULL || address == ZV_NULL)
        {
            ZV_WARN(0xF032EDF1, "Cannot find member : " << component);
            continue;
        }
        // Links that fail to resolve are skipped, so the output can be shorter than m_references
        // and its indices need not match.
        linksOut.pushBack({component, m_references[i].m_externalId.cString(), zvClassMemberAccessor(address, last)});
    }
}

void zvMemoryResourceHandle::clearExternalLinks()
{
    while (m_references.getSize() > 0)
    {
        m_references.popBack();
    }
}

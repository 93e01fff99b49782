/*
 * Keeps one class description as a list of the members the class declares itself, plus a counted
 * reference to its parent. A full member index counts from the root ancestor down, so calls that
 * take one walk the parent chain and subtract list sizes, while the declared calls look only at
 * this class's own list. Name lookup starts here and moves up, so the nearest declaration wins.
 * Addresses of list elements are handed out as member handles, so a change to the list can make
 * earlier handles wrong.
 */
#include <Common/Serialize/Data/Dict/zvDataWorldDict.h>

#include <Common/Base/System/Error/zvError.h>

zvDataClassDict::zvDataClassDict(zvDataWorldDict* world, const char* name, int version)
    : m_world(world), m_name(ZV_NULL), m_version(version), m_parent(ZV_NULL)
{
    // Both branches leave m_name pointing at a holder, so clear() and the destructor can release
    // it without a null test.
    ZV_ASSERT(0x5D1C0201, m_world, "m_world");
    if (m_world)
    {
        m_name = m_world->m_tracker->getClassNameHolder(name);
    }
    else
    {
        m_name = &InternedStringRefCounted::getEmpty();
        m_name->addReference();
    }
}

zvDataClassDict::~zvDataClassDict()
{
    // clear() swaps the name for the shared empty string and takes a reference on it. The last
    // line here drops that reference, so it has to come after clear().
    clear();
    setParent(ZV_NULL);
    m_name->removeReference();
}

zvDataWorld* zvDataClassDict::getWorld() const
{
    return m_world;
}

// Walks up from other, so the answer is true when this class is other itself or one of its
// ancestors. If B derives from A, A.isSuperClass(B) is true and B.isSuperClass(A) is false. A null
// other gives false.
bool zvDataClassDict::isSuperClass(const zvDataClassImpl* other) const
{
    for (const zvDataClassImpl* c = other; c; c = c->getParent())
    {
        if (c->getName() == getName())
        {
            return true;
        }
    }
    return false;
}

// Searches this class's own list only and expects a name already interned by the world.
// getDeclaredMemberIndexByName does the interning for callers with plain text.
int zvDataClassDict::findDeclaredIndex(const char* internedName) const
{
    return zvDictFindByName(m_decls, internedName);
}

void zvDataClassDict::getDeclaredMemberInfo(int index, zvDataClass::MemberInfo& infoOut) const
{
    if (!m_decls.isIndex(index))
    {
        ZV_ASSERT(0x5D1C0202, false, "index >= 0 && index < m_decls.getSize()");
        infoOut = zvDataClass::MemberInfo();
        return;
    }
    const zvDataMemberDeclDict& d = m_decls[index];
    infoOut.m_name = d.m_name;
    infoOut.m_owner = this;
    infoOut.m_type = d.m_type;
    infoOut.m_valuePtr = d.m_default;
}

int zvDataClassDict::getDeclaredMemberIndexByName(const char* name) const
{
    return findDeclaredIndex(m_world->intern(name));
}

int zvDataClassDict::getNumMembers() const
{
    int n = 0;
    for (const zvDataClassDict* c = this; c; c = c->m_parent)
    {
        n += c->m_decls.getSize();
    }
    return n;
}

const zvDataMemberDeclDict* zvDataClassDict::getMemberHandle(int memberIndex) const
{
    const int numMembers = getNumMembers();
    if (memberIndex < 0 || memberIndex >= numMembers)
    {
        // A bad index reads nothing rather than memory past the list.
        ZV_ASSERT(0x5D1C0203, false, "memberIndex >= 0 && memberIndex < numMembers");
        return ZV_NULL;
    }
    // first is the full index at which c's own members begin. With 3 members in the root and 2
    // here, index 4 stops at once with first = 3 and gives element 1 of this class; index 1 goes
    // on to the root, where first = 0, and gives its element 1.
    int first = numMembers;
    for (const zvDataClassDict* c = this; c; c = c->m_parent)
    {
        first -= c->m_decls.getSize();
        if (memberIndex >= first)
        {
            return &c->m_decls[memberIndex - first];
        }
    }
    ZV_ASSERT(0x5D1C0204, false, "notreached");
    return ZV_NULL;
}

void zvDataClassDict::getMemberInfo(int index, zvDataClass::MemberInfo& infoOut) const
{
    const zvDataMemberDeclDict* d = getMemberHandle(index);
    // Reset before the test, so a bad index hands back an empty info and not the caller's old
    // contents.
    infoOut = zvDataClass::MemberInfo();
    if (!d)
    {
        return;
    }
    for (const zvDataClassDict* c = this; c; c = c->m_parent)
    {
        // A declaration does not record its class, so the owner is found by checking whose list
        // the address lies in.
        if (d >= c->m_decls.m_data && d < c->m_decls.m_data + c->m_decls.getSize())
        {
            infoOut.m_owner = c;
        }
    }
    infoOut.m_name = d->m_name;
    infoOut.m_type = d->m_type;
    infoOut.m_valuePtr = d->m_default;
}

int zvDataClassDict::getMemberIndexByName(const char* name) const
{
    const char* interned = m_world->intern(name);
    for (const zvDataClassDict* c = this; c; c = c->m_parent)
    {
        const int i = c->findDeclaredIndex(interned);
        if (i >= 0)
        {
            // Members above c come first in the full numbering. With 3 in the root and 2 here,
            // element 1 of this class is 5 - 2 + 1 = 4.
            return c->getNumMembers() - c->m_decls.getSize() + i;
        }
    }
    return -1;
}

void zvDataClassDict::getAllMemberInfo(zvArrayBase<zvDataClass::MemberInfo>& infoOut) const
{
    if (infoOut.getSize() != getNumMembers())
    {
        ZV_ASSERT(0x5D1C0205, false, "infos.getSize() == getNumMembers()");
        return;
    }
    // The chain runs from derived to root but the output runs from root to derived, so the array
    // is filled from its end. This gives the same order as the indices of getMemberHandle, and cur
    // must land on 0.
    int cur = infoOut.getSize();
    for (const zvDataClassDict* c = this; c; c = c->m_parent)
    {
        for (int i = c->m_decls.getSize() - 1; i >= 0; i--)
        {
            zvDataClass::MemberInfo& info = infoOut[--cur];
            info.m_name = c->m_decls[i].m_name;
            info.m_owner = this;
            info.m_type = c->m_decls[i].m_type;
            info.m_valuePtr = c->m_decls[i].m_default;
        }
    }
    ZV_ASSERT(0x5D1C0206, cur == 0, "infos.begin() == curInfos");
}

void zvDataClassDict::getAllMemberHandles(zvArrayBase<zvDataObject::MemberHandle>& handles) const
{
    if (handles.getSize() != getNumMembers())
    {
        ZV_ASSERT(0x5D1C0207, false, "handles.getSize() == getNumMembers()");
        return;
    }
    int cur = handles.getSize();
    for (const zvDataClassDict* c = this; c; c = c->m_parent)
    {
        for (int i = c->m_decls.getSize() - 1; i >= 0; i--)
        {
            handles[--cur] = reinterpret_cast<zvDataObject::MemberHandle>(&c->m_decls[i]);
        }
    }
    ZV_ASSERT(0x5D1C0208, cur == 0, "handles.begin() == curHandle");
}

void zvDataClassDict::setParent(zvDataClassDict* parent)
{
    // The new parent is referenced before the old one is released, so passing the current parent
    // again cannot destroy it in between.
    if (parent)
    {
        parent->addReference();
    }
    if (m_parent)
    {
        m_parent->removeReference();
    }
    m_parent = parent;
}

bool zvDataClassDict::addMember(const char* internedName, zvTypeManager::Type* type, const void* valuePtr)
{
    if (internedName == ZV_NULL)
    {
        return false;
    }
    if (findDeclaredIndex(internedName) >= 0)
    {
        // A duplicate is reported but still counts as success, and the existing declaration keeps
        // its type and default. Only this class's list is checked, so a name used by a parent can
        // be declared again and then hides the parent's.
        ZV_ASSERT(0x5D1C0209, false, "already have member");
        return true;
    }
    zvDataMemberDeclDict* d = m_decls.expandOne(m_world->allocator());
    if (!d)
    {
        return false;
    }
    // The name and default pointers are stored as given, so both must outlive the declaration.
    d->m_name = internedName;
    d->m_type = type;
    d->m_default = valuePtr;
    return true;
}

bool zvDataClassDict::removeMember(const char* internedName)
{
    const int i = findDeclaredIndex(internedName);
    if (i < 0)
    {
        ZV_ASSERT(0x5D1C020A, false, "dont have member to remove");
    }
    else
    {
        m_decls.removeAtAndCopy(i);
    }
    // The result tells whether the name still resolves after the removal, which happens when an
    // ancestor declares it too.
    return findDeclaration(internedName) != ZV_NULL;
}

void zvDataClassDict::renameMember(const char* oldName, const char* newName)
{
    const int idx = findDeclaredIndex(oldName);
    if (idx < 0)
    {
        ZV_ASSERT(0x5D1C020B, false, "idx >= 0");
        return;
    }
    // Only the declaration changes. Objects key their entries by name, so their entries need
    // zvDataObjectDict::renameEntry as well.
    m_decls[idx].m_name = newName;
}

void zvDataClassDict::setMemberDefault(const char* internedName, const void* valuePtr)
{
    const int idx = findDeclaredIndex(internedName);
    if (idx < 0)
    {
        ZV_ASSERT(0x5D1C020C, false, "idx >= 0");
        return;
    }
    // Objects that already hold an entry for this member keep their value, because the default is
    // consulted only when an entry is missing.
    m_decls[idx].m_default = valuePtr;
}

const zvDataMemberDeclDict* zvDataClassDict::findDeclaration(const char* internedName) const
{
    for (const zvDataClassDict* c = this; c; c = c->m_parent)
    {
        const int i = c->findDeclaredIndex(internedName);
        if (i >= 0)
        {
            return &c->m_decls[i];
        }
    }
    return ZV_NULL;
}

void zvDataClassDict::clear()
{
    if (m_world)
    {
        // The list was allocated from the world's allocator, so it has to be freed while the world
        // is still reachable.
        m_decls.freeAll(m_world->allocator());
    }
    InternedStringRefCounted* old = m_name;
    m_name = &InternedStringRefCounted::getEmpty();
    m_name->addReference();
    old->removeReference();
}

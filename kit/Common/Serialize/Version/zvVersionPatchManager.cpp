/*
 * Holds the registered class version patches and sorts them so that each one runs after the
 * patches it builds on, as far as the dependencies allow. A class name and version are packed into
 * one 64-bit uid through a table of numbered names, and the uid of a patch's source class leads to
 * its position in the list. Adding or removing patches empties that position index, so
 * recomputePatchDependencies has to run before lookups find anything again. At the end, a class
 * wrapper finds data classes by name, first in the given world and then in a name registry.
 */
#include <Common/Serialize/Version/zvVersionPatchManager.h>

#include <Common/Base/Container/String/zvString.h>
#include <Common/Base/Container/String/zvStringBuf.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/Reflection/Registry/zvDynamicClassNameRegistry.h>
#include <Common/Serialize/Data/Dict/zvDataWorldDict.h>
#include <Common/Serialize/Util/zvBuiltinTypeRegistry.h>
#include <Common/Serialize/Util/zvSerializeMultiMap.h>

#include <cstring>

namespace
{
    // Ties the create function to the address of the typed instance pointer, passed as void**.
    // registerSingleton links this node.
    zvSingletonInitNode s_patchManagerNode("zvVersionPatchManager", zvVersionPatchManager::create,
                                           reinterpret_cast<void**>(&zvSingleton<zvVersionPatchManager>::s_instance));

    ZV_FORCE_INLINE bool isAdding(const zvVersionPatchManager::PatchInfo* p)
    {
        return p->oldVersion == ZV_CLASS_ADDED;
    }
    ZV_FORCE_INLINE bool isRemoving(const zvVersionPatchManager::PatchInfo* p)
    {
        return p->newVersion == ZV_CLASS_REMOVED;
    }
    /// An update that gives the class another name.
    ZV_FORCE_INLINE bool isRenaming(const zvVersionPatchManager::PatchInfo* p)
    {
        return p->oldName && p->newName && std::strcmp(p->oldName, p->newName) != 0;
    }
    /// The class a patch leaves behind.
    ZV_FORCE_INLINE const char* destinationName(const zvVersionPatchManager::PatchInfo* p)
    {
        // An update may leave newName null, which means the class keeps its name.
        return p->newName ? p->newName : p->oldName;
    }
} // namespace

// Name table

zvVersionPatchManager::UidFromClassVersion::UidFromClassVersion() : m_allocator(&zvMemoryRouter::getInstance().heap())
{
}

zvVersionPatchManager::UidFromClassVersion::~UidFromClassVersion()
{
    // Key and value of an entry are the same string, and m_names points at these strings too, so
    // each is freed once, through the value. The containers are emptied afterwards because their
    // pointers no longer lead anywhere.
    for (auto it = m_cachedNames.getIterator(); m_cachedNames.isValid(it); it = m_cachedNames.getNext(it))
    {
        zvMemoryRouter::easyFree(*m_allocator, m_cachedNames.getValue(it));
    }
    m_cachedNames.clear();
    m_indexFromName.clear();
    m_names.clearAndDeallocate();
}

// Registry

zvVersionPatchManager::zvVersionPatchManager() : m_uidFromClassVersion(new UidFromClassVersion()) {}

zvVersionPatchManager::~zvVersionPatchManager()
{
    delete m_uidFromClassVersion;
}

zvReferencedObject* zvVersionPatchManager::create()
{
    return new zvVersionPatchManager();
}

void zvVersionPatchManager::registerSingleton()
{
    s_patchManagerNode.link();
}

// Stores the pointer and not a copy, so the PatchInfo and its strings must outlive their
// registration. An invalid patch is reported and left out. Duplicates are not looked for here;
// recomputePatchDependencies finds them.
void zvVersionPatchManager::addPatch(const PatchInfo* patch)
{
    if (!validatePatch(patch))
    {
        return;
    }
    m_patchInfos.pushBack(patch);
    // The index describes a sorted list, and the new patch has no place in that order yet.
    m_patchIndexFromUid.clear();
}

void zvVersionPatchManager::clearPatches()
{
    m_patchInfos.clear();
    m_patchIndexFromUid.clear();
    delete m_uidFromClassVersion;
    m_uidFromClassVersion = new UidFromClassVersion();
}

// Matches on the new name only, so a patch without one stays registered. An empty prefix removes
// all patches that have a new name.
void zvVersionPatchManager::removePatches(const char* classNamePrefix)
{
    const int n = zvString::strLen(classNamePrefix);
    // Going downwards means a removal does not disturb the positions still to be visited.
    for (int i = m_patchInfos.getSize() - 1; i >= 0; i--)
    {
        const PatchInfo* p = m_patchInfos[i];
        if (p->newName && std::strncmp(p->newName, classNamePrefix, n) == 0)
        {
            m_patchInfos.removeAt(i);
        }
    }
    m_patchIndexFromUid.clear();
    // Starting a new name table frees the old strings and restarts the numbering. Uids and name
    // pointers obtained before this call must not be used after it.
    delete m_uidFromClassVersion;
    m_uidFromClassVersion = new UidFromClassVersion();
}

// Puts the version in the upper 32 bits and the name's number in the lower 32: version 3 of the
// name numbered 5 gives 0x0000000300000005. A name seen for the first time is copied and numbered,
// so a lookup can grow the table. When memory runs out, the lower half is NO_NAME_INDEX.
zvUint64 zvVersionPatchManager::getUid(const char* className, int version)
{
    const zvUint64 unnamed = (zvUint64(zvUint32(version)) << 32) | NO_NAME_INDEX;
    if (m_uidFromClassVersion == ZV_NULL)
    {
        return unnamed;
    }
    UidFromClassVersion& t = *m_uidFromClassVersion;
    ZV_ASSERT(0x345E3567, t.m_indexFromName.getSize() == t.m_names.getSize(),
              "m_indexFromName.getSize() == m_names.getSize()");
    if (!className)
    {
        ZV_ASSERT(0x5E0C0A01, false, "className");
        className = "";
    }
    // The table keeps its own copy, so the caller's string may go away after the call.
    char* copy = t.m_cachedNames.getWithDefault(className, ZV_NULL);
    if (!copy)
    {
        copy = zvString::strDup(className, *t.m_allocator);
        if (copy == ZV_NULL)
        {
            return unnamed;
        }
        if (t.m_cachedNames.insert(copy, copy) != ZV_SUCCESS)
        {
            zvMemoryRouter::easyFree(*t.m_allocator, copy);
            return unnamed;
        }
    }
    // A copy can exist without a number when an earlier call failed between the two steps; that
    // call's work is then finished here.
    zvInt32 index = t.m_indexFromName.getWithDefault(copy, -1);
    if (index < 0)
    {
        index = t.m_names.getSize();
        t.m_names.pushBack(copy);
        // An unchanged size means the array could not grow.
        if (t.m_names.getSize() == index)
        {
            return unnamed;
        }
        if (t.m_indexFromName.insert(copy, index) != ZV_SUCCESS)
        {
            // Takes the name back out so that the list and the map keep equal sizes, which the
            // check at the top of this method expects.
            t.m_names.popBack();
            return unnamed;
        }
    }
    return (zvUint64(zvUint32(version)) << 32) | zvUint32(index);
}

// Two different names that both failed to get a number would share a uid at the same version and
// pass for one class. Callers that order patches therefore stop on false instead of using the uid.
bool zvVersionPatchManager::getNamedUid(const char* className, int version, zvUint64& uidOut)
{
    uidOut = getUid(className, version);
    if (zvUint32(uidOut) != NO_NAME_INDEX)
    {
        return true;
    }
    ZV_WARN(0x30173B38, "Out of memory: class " << (className ? className : "")
                                                << " has no place in the version patch manager's name table; the "
                                                   "patches were neither ordered nor run.");
    return false;
}

const char* zvVersionPatchManager::getClassName(zvUint64 uid) const
{
    // A number too large for int turns negative here and is caught by the range check below.
    const int index = int(zvUint32(uid));
    if (zvUint32(uid) == NO_NAME_INDEX || m_uidFromClassVersion == ZV_NULL)
    {
        return ZV_NULL;
    }
    const zvArray<const char*>& names = m_uidFromClassVersion->m_names;
    if (index < 0 || index >= names.getSize())
    {
        // Reported, then nothing is read past the table.
        ZV_ASSERT(0x5E0C0A02, false, "index >= 0 && index < m_names.getSize()");
        return ZV_NULL;
    }
    return names[index];
}

int zvVersionPatchManager::getPatchIndex(zvUint64 uid) const
{
    // Gives -1 for an unknown uid, and for all uids while the index is empty. During
    // recomputePatchDependencies the positions are first those of registration, then those of the
    // sorted list.
    return m_patchIndexFromUid.getWithDefault(uid, -1);
}

// Accepts three shapes: an addition has only a new name, a removal has only an old name, and an
// update needs an old name while its new name is optional. The ordering code reads names by these
// shapes without testing them again.
bool zvVersionPatchManager::validatePatch(const PatchInfo* p)
{
    if (!p)
    {
        ZV_ASSERT(0x5E0C0A03, false, "pinfo");
        return false;
    }
    if (p->oldVersion == ZV_CLASS_ADDED)
    {
        if (p->oldName)
        {
            ZV_ASSERT(0x21BE641E, false,
                      "false\nFound incorrectly defined patch. Add new class patch (ZV_CLASS_ADDED) has 'source' class "
                      "name  set to '"
                          << p->oldName << "', but must be ZV_NULL.");
            return false;
        }
        if (p->newVersion == ZV_CLASS_REMOVED)
        {
            ZV_ASSERT(0x66920794, false,
                      "Found incorrectly defined patch. Add new class patch (ZV_CLASS_ADDED) has 'destination' class "
                      "version set to ZV_CLASS_REMOVED.");
            return false;
        }
        if (!p->newName)
        {
            ZV_ASSERT(0x60DC0F50, false,
                      "Found incorrectly defined patch. Add new class patch (ZV_CLASS_ADDED) has 'destination' class "
                      "name set to null.");
            return false;
        }
        return true;
    }
    if (p->newVersion == ZV_CLASS_REMOVED)
    {
        if (!p->oldName)
        {
            ZV_ASSERT(0x7178F8CF, false,
                      "Found incorrectly defined patch. Remove class patch (ZV_CLASS_REMOVED) has 'source' class name "
                      "set to null.");
            return false;
        }
        if (p->newName)
        {
            ZV_ASSERT(0x69E2D0B3, false,
                      "false\nFound incorrectly defined patch. Remove class patch (ZV_CLASS_REMOVED) has "
                      "'destination' class name  set to '"
                          << p->newName << "', but must be ZV_NULL.");
            return false;
        }
        return true;
    }
    if (!p->oldName)
    {
        ZV_ASSERT(0x42F53922, false,
                  "Found incorrectly defined patch. Update class patch has 'source' class name set to ZV_NULL.");
        return false;
    }
    return true;
}

// Order

int zvVersionPatchManager::findEndingPatch(zvUint64 uid)
{
    // A chain never visits more patches than exist; a longer walk is a
    // cycle of versions and ends with no patch found.
    for (int steps = 0; steps <= m_patchInfos.getSize(); steps++)
    {
        const int index = getPatchIndex(uid);
        if (index < 0)
        {
            return -1;
        }
        const PatchInfo* p = m_patchInfos[index];
        if (!p || !p->oldName)
        {
            ZV_ASSERT(0x7F2CD63E, false, "p && p->oldName");
            return -1;
        }
        if (isRemoving(p) || isRenaming(p))
        {
            return index;
        }
        uid = getUid(destinationName(p), p->newVersion);
    }
    return -1;
}

namespace
{
    typedef zvSerializeMultiMap<int, int> Graph;

    /// True when b is reached from a along the graph's edges.
    bool dependsOn(const Graph& after, int a, int b, zvArray<zvUint8>& visited)
    {
        for (zvUint8& v : visited)
        {
            v = 0;
        }
        zvArray<int> stack;
        stack.pushBack(a);
        visited[a] = 1;
        while (!stack.isEmpty())
        {
            const int cur = stack.back();
            stack.popBack();
            if (cur == b)
            {
                return true;
            }
            for (int i = after.getFirstIndex(cur); i >= 0; i = after.getNextIndex(i))
            {
                const int next = after.getValue(i);
                if (!visited[next])
                {
                    // Marked when pushed rather than when popped, so no patch is on the stack
                    // twice.
                    visited[next] = 1;
                    stack.pushBack(next);
                }
            }
        }
        return false;
    }

    // Numbers the patches depth first: a patch gets its place only after those it must follow have
    // theirs. In order, -1 means not reached, -2 means on the current path, and 0 or more is the
    // final place. The graph and the patch list are held by reference and must outlive the walk.
    struct OrderWalk
    {
        OrderWalk(const Graph& a, const zvArray<const zvVersionPatchManager::PatchInfo*>& p)
            : after(a), patches(p), counter(0)
        {
            order.setSize(patches.getSize());
            for (int& o : order)
            {
                o = -1;
            }
        }

        const Graph& after;
        const zvArray<const zvVersionPatchManager::PatchInfo*>& patches;
        zvArray<int> order;
        zvArray<int> path;
        int counter;

        void reportCycle()
        {
            zvStringBuf text("Circular: ");
            for (int k : path)
            {
                const zvVersionPatchManager::PatchInfo* p = patches[k];
                const bool adding = isAdding(p);
                // An addition has no old name, so its new name and version are printed instead.
                text.appendPrintf("%s(%x)...", adding ? p->newName : p->oldName,
                                  unsigned(adding ? p->newVersion : p->oldVersion));
            }
            ZV_ASSERT(0x6171E278, false, "false\n" << text.cString());
        }

        void visit(int k)
        {
            if (order[k] != -1)
            {
                return;
            }
            order[k] = -2;
            path.pushBack(k);
            for (int i = after.getFirstIndex(k); i >= 0; i = after.getNextIndex(i))
            {
                const int b = after.getValue(i);
                // Meeting a patch that is still on the path closes a cycle. It is reported and the
                // edge is passed over, so the walk still gives each patch a place. Pushing b again
                // makes the text end on the patch where the cycle began.
                if (order[b] == -2)
                {
                    path.pushBack(b);
                    reportCycle();
                    path.popBack();
                }
                else if (order[b] == -1)
                {
                    visit(b);
                }
            }
            path.popBack();
            // Numbered on the way out, so everything visited through its edges already holds a
            // lower place.
            order[k] = counter++;
        }
    };
} // namespace

// Builds a graph of which patch must follow which, then rewrites m_patchInfos in that order and
// rebuilds the uid index. An edge from a to b means that a runs after b. The failing returns all
// come before the list is touched, so a failed run leaves the patches as they were registered.
zvResult zvVersionPatchManager::recomputePatchDependencies()
{
    m_patchIndexFromUid.clear();
    const int n = m_patchInfos.getSize();
    if (n == 0)
    {
        return ZV_SUCCESS;
    }
    // A failed order leaves no source index behind: a partly filled one would
    // pass for computed and send a later run to the wrong patches.
    struct ClearUnlessOrdered
    {
        zvPointerMap<zvUint64, zvInt32>& m_index;
        bool m_ordered = false;
        ~ClearUnlessOrdered()
        {
            if (!m_ordered)
            {
                m_index.clear();
            }
        }
    } guard{m_patchIndexFromUid};

    zvPointerMap<zvUint64, zvInt32> newClassIndex;
    zvSerializeMultiMap<zvUint64, int> patchesByDestination;
    // Keyed by the name's number, not its address: tables of different
    // libraries spell the same name in strings of their own.
    zvSerializeMultiMap<zvUint32, int> endingPatchesByName;
    zvStringMap<zvInt32> survivingAddedClass;
    Graph after;
    // Edges that are wished for but may be dropped. They join the real graph only where they do
    // not close a cycle.
    Graph softAfter;

    for (int i = 0; i < n; i++)
    {
        const PatchInfo* p = m_patchInfos[i];
        if (!validatePatch(p))
        {
            return ZV_FAILURE;
        }
        if (isAdding(p))
        {
            zvUint64 uid;
            if (!getNamedUid(p->newName, p->newVersion, uid))
            {
                return ZV_FAILURE;
            }
            if (newClassIndex.hasKey(uid))
            {
                ZV_ASSERT(0x6B12698F, false,
                          "false\nFound duplicated patch for new class '"
                              << p->newName << "' (version " << p->newVersion
                              << ").\nMake sure you register the new class patch once with zvVersionPatchManager.");
                return ZV_FAILURE;
            }
            newClassIndex.insert(uid, i);
        }
        else
        {
            zvUint64 uid;
            if (!getNamedUid(p->oldName, p->oldVersion, uid))
            {
                return ZV_FAILURE;
            }
            // The index holds one patch per source version, so two patches starting from the same
            // class version cannot both be kept.
            if (m_patchIndexFromUid.hasKey(uid))
            {
                ZV_ASSERT(0x6A12698E, false,
                          "false\nFound duplicated patch for class '"
                              << p->oldName << "' (version " << p->oldVersion
                              << ").\nMake sure you register the patch once with zvVersionPatchManager.");
                return ZV_FAILURE;
            }
            m_patchIndexFromUid.insert(uid, i);
            if (isRemoving(p) || isRenaming(p))
            {
                // The lower half of the uid is the name's number, so this groups the removals and
                // renames of a name across all its versions.
                endingPatchesByName.insert(zvUint32(uid), i);
            }
        }
        if (!isRemoving(p))
        {
            zvUint64 destination;
            if (!getNamedUid(destinationName(p), p->newVersion, destination))
            {
                return ZV_FAILURE;
            }
            patchesByDestination.insert(destination, i);
        }
    }

    for (int j = 0; j < n; j++)
    {
        const PatchInfo* p = m_patchInfos[j];
        if (!isAdding(p))
        {
            // Every name a patch itself carries has its place from the loop above: only a dependency's can be refused.
            const zvUint64 source = getUid(p->oldName, p->oldVersion);
            // A patch runs after whatever produces its source: 2 to 3 follows 1 to 2.
            for (int e = patchesByDestination.getFirstIndex(source); e >= 0; e = patchesByDestination.getNextIndex(e))
            {
                after.insert(j, patchesByDestination.getValue(e));
            }
        }
        for (int c = 0; c < p->numComponents; c++)
        {
            if (p->components[c].type != PATCH_DEPENDS || !p->components[c].patch)
            {
                continue;
            }
            const DependsPatch* dp = static_cast<const DependsPatch*>(p->components[c].patch);
            if (!dp->name)
            {
                continue;
            }
            zvUint64 g;
            if (!getNamedUid(dp->name, dp->version, g))
            {
                return ZV_FAILURE;
            }
            // The named class must be at exactly this version while patch j runs. If j depends on
            // version 2, the patch from 2 to 3 goes after j and the patch from 1 to 2 goes before
            // it.
            const int h = getPatchIndex(g);
            if (h >= 0)
            {
                after.insert(h, j);
            }
            for (int e = patchesByDestination.getFirstIndex(g); e >= 0; e = patchesByDestination.getNextIndex(e))
            {
                after.insert(j, patchesByDestination.getValue(e));
            }
        }
        // When a name is added that other patches remove or rename away, the old holder of the
        // name should be gone first. The patch that ends this added class itself is left out,
        // since it has to run later.
        const zvUint64 added = isAdding(p) ? getUid(p->newName, p->newVersion) : 0;
        if (isAdding(p) && endingPatchesByName.getFirstIndex(zvUint32(added)) >= 0)
        {
            const int ending = findEndingPatch(added);
            if (ending == -1)
            {
                // No patch ends this added class, so it keeps the name. Only one added version can
                // do that, and a second one is a conflict.
                const int k = survivingAddedClass.getWithDefault(p->newName, -1);
                if (k >= 0 && k != j)
                {
                    ZV_ASSERT(0x4A21C0FC, false,
                              "false\nFound conflict in registered patches for class '"
                                  << p->newName << "'.\nThe class patch for version " << m_patchInfos[k]->newVersion
                                  << " conflicts with patch for new class version " << p->newVersion << ".");
                    return ZV_FAILURE;
                }
                survivingAddedClass.insert(p->newName, j);
            }
            // A surviving class must wait for the others to go. One that ends later may come
            // before or after them, so its edges are only wishes.
            Graph& into = ending == -1 ? after : softAfter;
            for (int e = endingPatchesByName.getFirstIndex(zvUint32(added)); e >= 0;
                 e = endingPatchesByName.getNextIndex(e))
            {
                const int r = endingPatchesByName.getValue(e);
                if (r != ending)
                {
                    into.insert(j, r);
                }
            }
        }
    }

    {
        zvArray<zvUint8> visited;
        visited.setSize(n);
        for (auto it = softAfter.getKeyIterator(); softAfter.isValid(it); it = softAfter.getNextKey(it))
        {
            const int v = softAfter.getKey(it);
            for (int e = softAfter.getFirstIndexAt(it); e >= 0; e = softAfter.getNextIndex(e))
            {
                const int w = softAfter.getValue(e);
                // Suppose X is added and removed at version 1, and again at version 2. Each
                // addition wishes to follow the other's removal, which cannot both hold. The first
                // wish tested enters the graph; the second would then close a cycle and is
                // dropped.
                if (!dependsOn(after, w, v, visited))
                {
                    after.insert(v, w);
                }
            }
        }
    }

    zvArray<const PatchInfo*> working;
    // Leaves m_patchInfos empty while the walk reads the old order from working.
    working.swap(m_patchInfos);
    OrderWalk walk(after, working);
    // Starting in registration order means that patches with no edges between them at all come out
    // as they were registered.
    for (int k = 0; k < n; k++)
    {
        walk.visit(k);
    }
    m_patchInfos.setSize(n);
    for (int k = 0; k < n; k++)
    {
        // The places are the numbers 0 to n - 1, each given once, so every slot is filled.
        m_patchInfos[walk.order[k]] = working[k];
    }

    // The first pass stored registration positions, which the sort has made stale.
    m_patchIndexFromUid.clear();
    for (int j = 0; j < n; j++)
    {
        const PatchInfo* p = m_patchInfos[j];
        if (p->oldName)
        {
            const zvUint64 uid = getUid(p->oldName, p->oldVersion);
            ZV_ASSERT(0x6C12698E, m_patchIndexFromUid.hasKey(uid) == false, "m_patchIndexFromUid.hasKey(uid) == false");
            m_patchIndexFromUid.insert(uid, j);
        }
        else
        {
            ZV_ASSERT(0x3754C508, p->newName, "p->newName");
        }
    }
    // Set only here, so each earlier return lets the guard empty the index.
    guard.m_ordered = true;
    return ZV_SUCCESS;
}

// Class wrappers

zvDefaultClassWrapper::zvDefaultClassWrapper(zvClassNameRegistry* nameReg) : m_nameReg(nameReg)
{
    // Without a registry from the caller, the built-in one is used if its singleton exists. The
    // reference taken below is given back in the destructor under the same null test.
    if (!m_nameReg)
    {
        if (zvBuiltinTypeRegistry* builtin = zvBuiltinTypeRegistry::getInstancePtr())
        {
            m_nameReg = builtin->getClassNameRegistry();
        }
    }
    ZV_ASSERT(0x324324B4, m_nameReg, "nameReg");
    if (m_nameReg)
    {
        m_nameReg->addReference();
    }
}

zvDefaultClassWrapper::~zvDefaultClassWrapper()
{
    if (m_nameReg)
    {
        m_nameReg->removeReference();
    }
}

zvDataClassImpl* zvDefaultClassWrapper::wrapClass(zvDataWorld& world, const char* className)
{
    // A class the world already knows is returned as it is, so it is not wrapped a second time.
    if (zvDataClassImpl* found = world.findClass(className))
    {
        return found;
    }
    const zvClass* klass = m_nameReg ? m_nameReg->getClassByName(className) : ZV_NULL;
    // The type check is what makes the downcast valid. In any other kind of world, or for a name
    // the registry does not know, the result is null.
    if (klass && world.getType() == zvDataWorld::TYPE_DICTIONARY)
    {
        return static_cast<zvDataWorldDict&>(world).wrapClass(*klass);
    }
    return ZV_NULL;
}

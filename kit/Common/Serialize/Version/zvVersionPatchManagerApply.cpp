// Applying the registered patches to a data world: choosing the patches the
// world's classes need, deriving their old definitions from the current ones
// as a check, and carrying each patch out on the world.

#include <Common/Serialize/Version/zvVersionPatchManager.h>

#include <Common/Base/Container/String/zvStringBuf.h>
#include <Common/Base/Memory/Router/zvAllocationWatch.h>
#include <Common/Base/System/Error/zvError.h>
#include <Common/Serialize/Data/Dict/zvDataWorldDict.h>

#include <cstdio>
#include <cstring>

// Carries the registered patches out on a loaded data world, in two passes. The first,
// prepareWorld, starts from the classes the world holds, follows patches from version to version
// through a queue ordered by patch index, and builds the current definitions in a separate local
// world. It then undoes the chosen patches there, last to first, to compare the derived older
// classes with the loaded ones and to copy over those the world lacks. The second, applyPatchList,
// runs the chosen patches forward on the real world. Both rely on the manager's patches having
// been sorted beforehand, because patch indices serve as the order of work.
typedef zvVersionPatchManager::PatchInfo PatchInfo;

namespace
{
    // A class version waiting in the queue, together with the patch that has to be handled next
    // for it.
    struct QueueEntry
    {
        zvUint64 uid;
        // Index into the manager's sorted patches: the adding patch while the class still has to
        // be created, otherwise the patch that leaves this version. It is -1 when no patch leads
        // on, which means the version should be the current one.
        zvInt32 patchIndex;
    };

    // Name and version of a loaded class as they were before patching. Classes with a negative
    // version are not recorded.
    struct WorldClass
    {
        const char* name;
        zvInt32 version;
    };

    /// Per-run state of choosing the patches a world needs.
    struct PatchQueue
    {
        PatchQueue(zvVersionPatchManager& m, const zvDataWorld& w) : manager(m), world(w) {}

        zvVersionPatchManager& manager;
        const zvDataWorld& world;
        // UID of each class version that a patch creates, to the index of that adding patch. It is
        // filled from the whole registry before the first class is queued, because
        // enqueueClassVersion decides by it.
        zvPointerMap<zvUint64, zvInt32> localNewClass;
        // State by UID: absent or 0 is untouched, 1 means the adding patch has been chosen but the
        // way onward has not been looked at, 2 means the version is finished.
        zvPointerMap<zvUint64, zvInt32> patchesDone;
        // UIDs that are in the queue now. A key leaves when its entry is popped, so a version just
        // added can be queued a second time for the patch that leaves it.
        zvPointerMap<zvUint64, zvInt32> queued;
        // Sorted by ascending patchIndex, so entries with -1 come first and patches are taken in
        // registry order.
        zvArray<QueueEntry> queue;
        /// A name was refused a place in the manager's table, or an entry its room in the queue or the marks;
        /// the run stops, said by the caller's check of the heap.
        bool refused = false;

        /// Marks the class version; false when the heap refused the mark.
        bool markDone(zvUint64 uid, int state)
        {
            patchesDone.insert(uid, state);
            // The mark is read back instead of trusting the result of the insertion, since the key
            // may already be there when a state goes from 1 to 2.
            refused = refused || patchesDone.getWithDefault(uid, 0) != state;
            return !refused;
        }

        // Queues a class version with its next patch, then does the same for the versions that
        // patch depends on. Suppose the world holds A at version 1 and the sorted patches are 0: A
        // 1 to 2, 1: add B at 0, 2: A 2 to 3 depending on B 0. A 1 is queued with 0; once that is
        // taken, A 2 is queued with 2 and pulls in B 0 with 1, which goes ahead of it. The patches
        // are chosen as 0, 1, 2.
        void enqueueClassVersion(const char* name, int version)
        {
            zvUint64 u;
            if (refused || !manager.getNamedUid(name, version, u))
            {
                refused = true;
                return;
            }
            const zvDataClassImpl* held = world.findClass(name);
            // A version the world already holds needs no adding patch, so the lookup is made only
            // for other versions. A version that no patch adds also gives -1 here.
            int p = held && held->getVersion() == version ? -1 : localNewClass.getWithDefault(u, -1);
            const int done = patchesDone.getWithDefault(u, 0);
            // With nothing to add, or with the adding patch already chosen (state 1), the next
            // step is the patch whose source is this version. That lookup may give -1 again, and
            // the entry then stands for a final version.
            if (p == -1 || done == 1)
            {
                p = manager.getPatchIndex(u);
            }
            if (done == 2 || queued.hasKey(u))
            {
                // Dependencies were followed when the entry went in: following
                // them again would never end on patches depending on each other.
                return;
            }
            int at = 0;
            // Equal indices keep their order of arrival. With indices -1, 2, 5 in the queue, a new
            // 3 goes to position 2 and another -1 goes to position 1, behind the first.
            while (at < queue.getSize() && queue[at].patchIndex <= p)
            {
                at++;
            }
            // A dropped entry would leave its patch out of the order, which undoing the patches then trips on.
            const int queueSize = queue.getSize();
            queue.insertAt(at, QueueEntry{u, p});
            // The key was found absent above, so an insertion that does not report one new key
            // counts as a refusal.
            if (queue.getSize() != queueSize + 1 || queued.insert(u, 1) != 1)
            {
                refused = true;
                return;
            }
            if (p < 0)
            {
                return;
            }
            const PatchInfo* info = manager.getPatch(p);
            // This runs after the entry and its mark are in place, so a chain of dependencies that
            // comes back to this version stops at the queued check.
            for (int c = info->numComponents - 1; c >= 0; c--)
            {
                const PatchInfo::Component& comp = info->components[c];
                if (comp.type == zvVersionPatchManager::PATCH_DEPENDS && comp.patch)
                {
                    const zvVersionPatchManager::DependsPatch* dp =
                        static_cast<const zvVersionPatchManager::DependsPatch*>(comp.patch);
                    if (dp->name)
                    {
                        enqueueClassVersion(dp->name, dp->version);
                    }
                }
            }
        }
    };

    bool isAdding(const PatchInfo* p)
    {
        return p->oldVersion == ZV_CLASS_ADDED;
    }

    bool isRenaming(const PatchInfo* p)
    {
        // A null on either side means the class is added, removed or keeps its name, and equal
        // text under two pointers is no rename either.
        return p->oldName && p->newName && std::strcmp(p->oldName, p->newName) != 0;
    }

    /// Whether a class of the world and its definition derived from the
    /// current one agree; answers are cached under the world class's name.
    bool sameClassDefinition(const zvDataClassImpl* a, const zvDataClassImpl* b, zvStringMap<zvInt32>& cache)
    {
        const int cached = cache.getWithDefault(a->getName(), -1);
        if (cached >= 0)
        {
            return cached != 0;
        }
        const zvDataClassImpl* pa = a->getParent();
        const zvDataClassImpl* pb = b->getParent();
        if (pa || pb)
        {
            // Reached when at least one side has a parent, so a missing parent on the other side
            // is a difference in itself.
            if (!pa || !pb || std::strcmp(pa->getName(), pb->getName()) != 0)
            {
                cache.insert(a->getName(), 0);
                return false;
            }
            if (!sameClassDefinition(pa, pb, cache))
            {
                return false;
            }
        }
        auto nonVoidCount = [](const zvDataClassImpl* c)
        {
            int n = 0;
            for (int i = 0; i < c->getNumDeclaredMembers(); i++)
            {
                zvDataClass::MemberInfo info;
                c->getDeclaredMemberInfo(i, info);
                n += info.m_type && !info.m_type->isVoid();
            }
            return n;
        };
        // Equal counts make the one-way search below sufficient: a member present only in the
        // derived class would otherwise go unnoticed.
        bool same = nonVoidCount(a) == nonVoidCount(b);
        for (int i = 0; same && i < a->getNumDeclaredMembers(); i++)
        {
            zvDataClass::MemberInfo info;
            a->getDeclaredMemberInfo(i, info);
            if (!info.m_type || info.m_type->isVoid())
            {
                continue;
            }
            const int j = b->getDeclaredMemberIndexByName(info.m_name);
            if (j < 0)
            {
                same = false;
                break;
            }
            zvDataClass::MemberInfo other;
            b->getDeclaredMemberInfo(j, other);
            same = other.m_type && info.m_type->isEqual(other.m_type);
        }
        cache.insert(a->getName(), same ? 1 : 0);
        return same;
    }

    /// Whether a class other than the named one derives from it or has a
    /// member whose values are of it (held, pointed at, or in an array).
    bool heldByAnotherClass(const zvDataWorld& world, const char* name)
    {
        zvArray<zvDataClassImpl*> all;
        world.getAllClasses(all);
        for (const zvDataClassImpl* c : all)
        {
            // A class that refers to itself, such as a list node pointing at its own kind, does
            // not count as held by another.
            if (std::strcmp(c->getName(), name) == 0)
            {
                continue;
            }
            if (c->getParent() && std::strcmp(c->getParent()->getName(), name) == 0)
            {
                return true;
            }
            for (int i = 0; i < c->getNumDeclaredMembers(); i++)
            {
                zvDataClass::MemberInfo info;
                c->getDeclaredMemberInfo(i, info);
                // The terminal type is what remains beneath pointers and arrays, so an array of
                // pointers to the class is recognised as well.
                const zvTypeManager::Type* t = info.m_type ? info.m_type->findTerminal() : ZV_NULL;
                if (t && t->isClass() && t->getTypeName() && std::strcmp(t->getTypeName(), name) == 0)
                {
                    return true;
                }
            }
        }
        return false;
    }

    /// Undoes one patch on the world of current definitions; false when the heap refused part of it, which
    /// would leave an older class that is neither version.
    bool undoPatch(zvDataWorldDict& localWorld, const PatchInfo* p, const zvArray<WorldClass>& classes,
                   bool& alreadyReported)
    {
        // The local world stands at the state after the patch, so the class is looked up under its
        // later name; that is the old name when the class keeps it or is removed.
        const char* n = p->newName ? p->newName : p->oldName;
        if (!localWorld.findClass(n))
        {
            if (p->newVersion != ZV_CLASS_REMOVED)
            {
                ZV_ASSERT(0x1A158D75, false,
                          "Patches are out of order, probably because of missing dependencies\n.Check that the order "
                          "of the local variable patchInfos is correct.");
            }
            // After a removal patch the class does not exist, so undoing it starts with an empty
            // class at the old version. The removed-member components below then give it back its
            // members.
            zvDataClass::Cinfo cinfo;
            cinfo.name = n;
            cinfo.version = p->oldVersion;
            if (localWorld.newClass(cinfo) == ZV_NULL)
            {
                return false;
            }
            ZV_ASSERT(0x415EE5A6, localWorld.findClass(cinfo.name), "localWorld.findClass( cinfo.name )");
        }
        zvDataClass cls(localWorld.findClass(n));
        if (cls.isNull())
        {
            return false;
        }
        // If the loaded world already has the class at the version this patch leads to, patching
        // would arrive at a version that is present from the start. It is reported once per run
        // and the undoing goes on.
        for (const WorldClass& wc : classes)
        {
            if (!alreadyReported && wc.version == p->newVersion && std::strcmp(wc.name, n) == 0)
            {
                alreadyReported = true;
                ZV_ASSERT(0x7EA4BEBF, false,
                          "classes.indexOf(tmp) == -1\nzvVersionPatchManager is trying to patch "
                              << n << " to version " << p->newVersion
                              << " but it is already in the world. Either the loaded asset or the patches are "
                                 "inconsistent.");
            }
        }
        zvTypeManager& types = localWorld.getTypeManager();
        // Components are undone last to first, the mirror of the forward run, since a later one
        // may build on an earlier one, for instance by renaming a member that was just added.
        for (int c = p->numComponents - 1; c >= 0; c--)
        {
            const PatchInfo::Component& comp = p->components[c];
            if (!comp.patch)
            {
                ZV_ASSERT(0x5E0C0A10, false, "component.patch");
                continue;
            }
            switch (comp.type)
            {
            case zvVersionPatchManager::PATCH_MEMBER_ADDED:
            {
                const auto* mp = static_cast<const zvVersionPatchManager::MemberAddedPatch*>(comp.patch);
                localWorld.removeClassMember(cls, mp->name);
                break;
            }
            case zvVersionPatchManager::PATCH_MEMBER_REMOVED:
            {
                const auto* mp = static_cast<const zvVersionPatchManager::MemberRemovedPatch*>(comp.patch);
                // The former type comes from the patch record, because the current definition no
                // longer has the member. No default is given, as only names and types are compared
                // afterwards.
                zvTypeManager::Type* t = types.getTypeFromLegacyCode(mp->type, mp->typeName, mp->tuples);
                if (t != ZV_NULL)
                {
                    localWorld.addClassMember(cls, mp->name, t, ZV_NULL);
                }
                if (t == ZV_NULL || cls.getMemberIndexByName(mp->name) < 0)
                {
                    return false;
                }
                break;
            }
            case zvVersionPatchManager::PATCH_MEMBER_RENAMED:
            {
                const auto* mp = static_cast<const zvVersionPatchManager::MemberRenamedPatch*>(comp.patch);
                // Only a member that was there and is gone under either name was lost to a refusal.
                const bool held = cls.getMemberIndexByName(mp->newName) >= 0;
                localWorld.renameClassMember(cls, mp->newName, mp->oldName);
                if (held && cls.getMemberIndexByName(mp->oldName) < 0)
                {
                    return false;
                }
                break;
            }
            // These three change defaults or objects but not the names and types of the class's
            // members, so there is nothing to undo in a definition.
            case zvVersionPatchManager::PATCH_MEMBER_DEFAULT_CHANGED:
            case zvVersionPatchManager::PATCH_FUNCTION:
            case zvVersionPatchManager::PATCH_CAST:
                break;
            case zvVersionPatchManager::PATCH_DEPENDS:
            {
                const auto* dp = static_cast<const zvVersionPatchManager::DependsPatch*>(comp.patch);
                const zvDataClassImpl* k = dp->name ? localWorld.findClass(dp->name) : ZV_NULL;
                if (!k)
                {
                    ZV_ASSERT(0x415EE5A6, false, (dp->name ? dp->name : ""));
                    break;
                }
                // Later patches are already undone at this point, so the other class should stand
                // at exactly the version it has when this patch runs forward.
                ZV_ASSERT(0x2EAA1FBB, k->getVersion() == dp->version, "k.getVersion() == dp->version");
                break;
            }
            case zvVersionPatchManager::PATCH_SET_PARENT:
            {
                const auto* sp = static_cast<const zvVersionPatchManager::SetParentPatch*>(comp.patch);
                // The way back attaches the old parent; a null name gives a null class, for a
                // class that had no parent before.
                zvDataClass parent(sp->oldParent ? localWorld.findClass(sp->oldParent) : ZV_NULL);
                localWorld.setClassParent(cls, parent);
                break;
            }
            default:
                ZV_ASSERT(0x5D5F8550, false, "0");
                break;
            }
        }
        if (isAdding(p))
        {
            ZV_ASSERT(0x1458D69B, !p->oldName, "!oldClassName");
            // Before its adding patch the class did not exist, so the whole class goes and the
            // function returns without setting an older version.
            if (localWorld.removeClass(cls) != ZV_SUCCESS)
            {
                return false;
            }
            ZV_ASSERT(0x243646E8, localWorld.findClass(n) == ZV_NULL,
                      "localWorld.findClass( newClassName ) == ZV_NULL");
            return true;
        }
        if (p->newName && isRenaming(p))
        {
            ZV_ASSERT(0x223FEDDA, p->oldName, "oldClassName");
            ZV_ASSERT(0x415EE5A7, localWorld.findClass(p->oldName) == ZV_NULL,
                      "localWorld.findClass( oldClassName ) == ZV_NULL");
            // The name goes back after the components, while the forward run renames before them,
            // so in both directions the components work on the class under its new name.
            localWorld.renameClass(cls, p->oldName);
            ZV_ASSERT(0x415EE5A8, localWorld.findClass(n) == ZV_NULL,
                      "localWorld.findClass( newClassName ) == ZV_NULL");
        }
        localWorld.setClassVersion(cls, p->oldVersion);
        return true;
    }
} // namespace

// Chooses the patches the world needs and fills patchInfosOut in the order to run them. The given
// world is changed only near the end, by copying in missing classes, so a failure before that
// leaves it as it was. A missing or outdated current class fails the run, while a mismatch between
// a loaded class and its derived definition only warns.
zvResult zvVersionPatchManager::prepareWorld(zvDataWorld& world, ClassWrapper& wrapper,
                                             zvArray<const PatchInfo*>& patchInfosOut)
{
    // Made first, so that the local world takes its blocks through it too; it outlives that world.
    const zvAllocationWatch heap;
    zvArray<WorldClass> classes;
    {
        zvArray<zvDataClassImpl*> all;
        world.getAllClasses(all);
        for (const zvDataClassImpl* c : all)
        {
            if (c->getVersion() < 0)
            {
                ZV_WARN(0x34A667CA, "Loading class "
                                        << c->getName()
                                        << " which is marked as under development (negative version "
                                           "number). It will bypass versioning and may not load correctly");
                // Left out of the list, the class is not queued on its own account, so no patch is
                // looked up for the version it has.
                continue;
            }
            classes.pushBack(WorldClass{c->getName(), c->getVersion()});
        }
    }

    zvDataWorldDict* localWorld = new zvDataWorldDict();
    if (localWorld == ZV_NULL || !localWorld->isOk())
    {
        // The heap refused the world the older classes are derived in.
        if (localWorld != ZV_NULL)
        {
            localWorld->removeReference();
        }
        return ZV_FAILURE;
    }
    PatchQueue q(*this, world);
    zvResult result = ZV_SUCCESS;
    // The whole registry is checked, not only the patches this world needs, so one invalid record
    // or a class version added twice stops the run before anything is chosen.
    for (int i = 0; i < m_patchInfos.getSize() && result == ZV_SUCCESS; i++)
    {
        const PatchInfo* p = m_patchInfos[i];
        if (!validatePatch(p))
        {
            result = ZV_FAILURE;
        }
        else if (isAdding(p))
        {
            zvUint64 uid;
            if (!getNamedUid(p->newName, p->newVersion, uid))
            {
                result = ZV_FAILURE;
            }
            else if (q.localNewClass.hasKey(uid))
            {
                ZV_ASSERT(0x24F1E017, false,
                          "false\nFound duplicated patch for new class '"
                              << p->newName << "' (version " << p->newVersion
                              << ").\nMake sure you register the new class patch once with zvVersionPatchManager.");
                result = ZV_FAILURE;
            }
            else if (q.localNewClass.insert(uid, i) != 1)
            {
                // Refused: the class's adding patch would be missed; said by the caller's check of the heap.
                result = ZV_FAILURE;
            }
        }
    }
    if (result != ZV_SUCCESS)
    {
        localWorld->removeReference();
        return result;
    }

    for (const WorldClass& wc : classes)
    {
        q.enqueueClassVersion(wc.name, wc.version);
    }

    // The lowest patch index is handled first. Each chosen patch queues the version it leads to,
    // so a class moves on step by step until no patch leaves its version.
    while (!q.queue.isEmpty() && !q.refused)
    {
        const QueueEntry top = q.queue[0];
        q.queue.removeAtAndCopy(0);
        // The key has to go before the entry is handled: an added class is queued again under the
        // same UID below, and a key left behind would make that call return at once.
        q.queued.removeKey(top.uid);
        const char* name = getClassName(top.uid);
        const int version = getVersion(top.uid);
        if (top.patchIndex < 0)
        {
            if (!q.markDone(top.uid, 2))
            {
                break;
            }
            // Version -1 is what a removal patch leads to, so there is no current definition to
            // fetch for it.
            if (version == -1 || !name)
            {
                continue;
            }
            // No patch leads further, so this version has to be the current one. Its definition
            // goes into the local world as the starting point for the undoing.
            const zvDataClassImpl* current = wrapper.wrapClass(*localWorld, name);
            if (!current && heap.failed())
            {
                // The class may well be registered, its name or a record refused the local world: the run fails
                // as out of memory, said by the caller.
                q.refused = true;
                break;
            }
            if (!current)
            {
                ZV_WARN(0x3F79DDB0, "Class " << name
                                             << " is not registered. If this is a Zentov class, make sure the class's "
                                                "product reflection is enabled near where zvProductFeatures is "
                                                "included. Otherwise, check your own class registration.");
                // The failure is only recorded and the loop goes on, so one run can warn about
                // further classes with missing registrations or patches.
                result = ZV_FAILURE;
            }
            else if (current->getVersion() != version)
            {
                ZV_WARN(0x3F79DDB1, "Source contains " << name << " version " << version << ", but  "
                                                       << current->getVersion() << " is the current version.\n"
                                                       << "Make sure required patches are registered to update this "
                                                          "class.");
                result = ZV_FAILURE;
            }
            continue;
        }
        const PatchInfo* p = m_patchInfos[top.patchIndex];
        if (isAdding(p))
        {
            ZV_ASSERT(0x21D618C5, q.patchesDone.getWithDefault(top.uid, 0) != 2,
                      "patchesDone.getWithDefault(top.uid, 0) != 2");
        }
        const int numChosen = patchInfosOut.getSize();
        patchInfosOut.pushBack(p);
        // An adding patch gets state 1, because the patch that leaves the new version is still to
        // be found; the enqueue call below does that under the same UID. An update or removal has
        // used up its source version and gets state 2.
        if (!q.markDone(top.uid, isAdding(p) ? 1 : 2) || patchInfosOut.getSize() != numChosen + 1)
        {
            q.refused = true;
            break;
        }
        q.enqueueClassVersion(p->newName ? p->newName : p->oldName, p->newVersion);
    }
    if (q.refused)
    {
        result = ZV_FAILURE;
    }
    if (result != ZV_SUCCESS)
    {
        localWorld->removeReference();
        return result;
    }

    bool alreadyReported = false;
    // From here patchInfosOut is walked backwards, taking the local world from the current
    // definitions to those of the loaded data. Removing an entry at i does not disturb the entries
    // still to be visited, which have lower indices.
    for (int i = patchInfosOut.getSize() - 1; i >= 0; i--)
    {
        const PatchInfo* p = patchInfosOut[i];
        if (isAdding(p) && heldByAnotherClass(*localWorld, p->newName))
        {
            // A class the run keeps at an older version still derives from or
            // holds the class: the class stays, and the forward run does not
            // add it.
            patchInfosOut.removeAtAndCopy(i);
            continue;
        }
        if (!undoPatch(*localWorld, p, classes, alreadyReported))
        {
            localWorld->removeReference();
            return ZV_FAILURE;
        }
    }

    // Derived classes by name. Those that match a loaded class are taken out below, so what
    // remains are the classes the world lacks.
    zvStringMap<zvDataClassImpl*> derived;
    {
        zvArray<zvDataClassImpl*> local;
        localWorld->getAllClasses(local);
        for (zvDataClassImpl* c : local)
        {
            derived.insert(c->getName(), c);
        }
    }
    const int numLocal = derived.getSize();
    zvArray<zvDataClassImpl*> worldClasses;
    world.getAllClasses(worldClasses);
    zvStringMap<zvInt32> cache;
    for (const zvDataClassImpl* c : worldClasses)
    {
        const zvDataClassImpl* b = derived.getWithDefault(c->getName(), ZV_NULL);
        if (b)
        {
            if (!sameClassDefinition(c, b, cache))
            {
                ZV_WARN(0x265CC0F9, "The class " << c->getName()
                                                 << " when run through the patching system does not match the "
                                                    "currrent class. The most likely cause is changes to the current "
                                                    "class without a corresponding patch");
            }
            derived.removeKey(c->getName());
        }
        else if (c->getVersion() >= 0)
        {
            // Such a class has no partner in the local world. Classes with a negative version are
            // passed over, as they were not queued from the world's list.
            ZV_WARN(0x39EDB60C, "Class " << c->getName() << " is not found in the reverse-engineered class list.");
        }
    }
    int copied = 0;
    for (auto it = derived.getIterator(); derived.isValid(it); it = derived.getNext(it))
    {
        // What is copied includes a class whose adding patch was dropped above: the forward run
        // will not create it, yet another class needs it.
        world.copyClassFromWorld(derived.getKey(it), *localWorld);
        copied++;
    }
    // The sum fits only if every loaded class found its partner. With 5 local and 3 loaded classes
    // all matched, 2 are copied and 2 + 3 is 5; with only 2 matched, 3 are copied and 3 + 3 is 6,
    // which warns.
    if (copied + worldClasses.getSize() != numLocal)
    {
        ZV_WARN(0x13821FCE, "The number of reverse-engineered classes is different from number of original classes. "
                            "This may because of missing patches, intermediate versions or missing patch "
                            "dependencies.");
    }
    // Released only now, because the map's values are classes of the local world and the copying
    // reads from it.
    localWorld->removeReference();
    return ZV_SUCCESS;
}

namespace
{
    /// A component the heap refused part of leaves the class part patched: what follows, a function patch
    /// above all, would run on a world that is neither version.
    zvResult partPatched(const char* className)
    {
        ZV_WARN(0x30173B39,
                "Out of memory applying the version patches of class " << className << "; the patching fails.");
        return ZV_FAILURE;
    }
} // namespace

// Runs the given patches in order on the world. For each one the dependencies are checked first,
// then the class is created or found and renamed, then the components run in their listed order,
// and the version or the removal comes last. There is no way back: a failure midway leaves the
// patches already run in place, so the caller must not go on using the world as a patched one.
zvResult zvVersionPatchManager::applyPatchList(zvDataWorld& world, const zvArray<const PatchInfo*>& patchInfos)
{
    // Lists and records of the patching itself come from the thread's heap; the world's own may not, so what a
    // component changes in the world is checked after it.
    const zvAllocationWatch heap;
    zvTypeManager& types = world.getTypeManager();
    for (const PatchInfo* p : patchInfos)
    {
        if (!p)
        {
            ZV_ASSERT(0x33FA6B07, false, "pinfo");
            continue;
        }
        // A separate pass ahead of all changes, so that a missing dependency is found before this
        // patch has touched its class. Presence is tested by name; the version appears in the
        // message.
        for (int c = 0; c < p->numComponents; c++)
        {
            if (p->components[c].type != PATCH_DEPENDS)
            {
                continue;
            }
            const DependsPatch* dp = static_cast<const DependsPatch*>(p->components[c].patch);
            if (!dp)
            {
                ZV_ASSERT(0x101762D2, false, "dpatch");
                continue;
            }
            if (!dp->name || dp->version == -1)
            {
                ZV_ASSERT(0x4B25D1A1, false, "dpatch->name && dpatch->version != -1");
                continue;
            }
            if (!world.findClass(dp->name))
            {
                zvStringBuf text;
                text.printf("Could not find patch dependency %s v%d when updating %s v%d to %s v%d", dp->name,
                            dp->version, p->oldName ? p->oldName : "(null)", p->oldVersion,
                            p->newName ? p->newName : "(null)", p->newVersion);
                zvError::messageReport(0, text.cString(), ZV_NULL, 0);
                ZV_ASSERT(0x217729AA, false,
                          "Patches are out of order or invalid. Did you call "
                          "zvVersionPatchManager::recomputePatchDependencies()?");
                return ZV_FAILURE;
            }
        }

        // An adding patch has no old name, so its new one is used; the others find their class by
        // the name it has before the patch.
        const char* k = p->oldName ? p->oldName : p->newName;
        if (isAdding(p))
        {
            if (world.findClass(k))
            {
                char version[16];
                // Eight hexadecimal digits and the terminator fit the 16 characters; version 10 is
                // printed as 0000000A.
                std::snprintf(version, sizeof(version), "%08X", unsigned(p->newVersion));
                ZV_ASSERT(0x437782DB, false,
                          "false\nUnable to apply 'ZV_CLASS_ADDED' patch for class '"
                              << k << "', version " << version << ".\nThe class '" << k
                              << "' exists in the provided world.\nYou probably should call "
                                 "zvVersionPatchManager::applyPatches() with 'usePatchesForWorldClassesOnly' set to "
                                 "true.");
                return ZV_FAILURE;
            }
            zvDataClass::Cinfo cinfo;
            cinfo.name = k;
            cinfo.version = p->newVersion;
            if (!world.newClass(cinfo))
            {
                // The world refused the class its room: nothing of it was made.
                return partPatched(k);
            }
        }
        zvDataClass cls(world.findClass(k));
        if (cls.isNull())
        {
            // Every component would act on a class that is not there.
            ZV_ASSERT(0x437582DB, false, "worldToUpdate.findClass(className) != ZV_NULL\nCannot find class " << k);
            return ZV_FAILURE;
        }
        if (isRenaming(p))
        {
            world.renameClass(cls, p->newName);
            // Function, cast and parent components look up objects by this name, so it has to
            // follow the rename.
            k = p->newName;
        }

        for (int c = 0; c < p->numComponents; c++)
        {
            const PatchInfo::Component& comp = p->components[c];
            if (!comp.patch && comp.type != PATCH_DEPENDS)
            {
                ZV_ASSERT(0x5E0C0A11, false, "component.patch");
                continue;
            }
            switch (comp.type)
            {
            case PATCH_MEMBER_ADDED:
            {
                // The new member takes its default from the patch record, unlike in the undoing,
                // since existing objects need a value for it.
                const auto* mp = static_cast<const MemberAddedPatch*>(comp.patch);
                // A known code has a type unless the heap refused one of its records.
                zvTypeManager::Type* t = types.getTypeFromLegacyCode(mp->type, mp->typeName, mp->tuples);
                if (t != ZV_NULL)
                {
                    world.addClassMember(cls, mp->name, t, mp->defaultPtr);
                }
                if (t == ZV_NULL || cls.getMemberIndexByName(mp->name) < 0)
                {
                    return partPatched(k);
                }
                break;
            }
            case PATCH_MEMBER_REMOVED:
                world.removeClassMember(cls, static_cast<const MemberRemovedPatch*>(comp.patch)->name);
                break;
            case PATCH_MEMBER_RENAMED:
            {
                const auto* mp = static_cast<const MemberRenamedPatch*>(comp.patch);
                // A rename of a member that is not there is let through. Only one that was present
                // before and cannot be found under the new name afterwards counts as refused.
                const bool held = cls.getMemberIndexByName(mp->oldName) >= 0;
                world.renameClassMember(cls, mp->oldName, mp->newName);
                if (held && cls.getMemberIndexByName(mp->newName) < 0)
                {
                    return partPatched(k);
                }
                break;
            }
            case PATCH_MEMBER_DEFAULT_CHANGED:
            {
                const auto* mp = static_cast<const DefaultChangedPatch*>(comp.patch);
                world.setClassMemberDefault(cls, mp->name, mp->defaultPtr);
                break;
            }
            case PATCH_FUNCTION:
            {
                const auto* fp = static_cast<const FunctionPatch*>(comp.patch);
                if (!fp->function)
                {
                    ZV_ASSERT(0x5E0C0A12, false, "fpatch->function");
                    break;
                }
                zvArray<zvDataObjectImpl*> objects;
                world.findObjectsByBaseClass(k, objects);
                // Checked before the first call: with an incomplete list some objects would be
                // converted and others not.
                if (heap.failed())
                {
                    return partPatched(k);
                }
                for (zvDataObjectImpl* o : objects)
                {
                    zvDataObject obj(o);
                    fp->function(obj);
                }
                break;
            }
            case PATCH_CAST:
            {
                const zvDataClass target(world.findClass(static_cast<const CastPatch*>(comp.patch)->name));
                zvArray<zvDataObjectImpl*> objects;
                // Only objects of exactly this class are cast, not those of derived classes. The
                // list is complete before the first cast, so refiling an object under another
                // class does not disturb the walk.
                world.findObjectsByExactClass(k, objects);
                for (zvDataObjectImpl* o : objects)
                {
                    zvDataObject obj(o);
                    world.castObject(obj, target);
                }
                break;
            }
            case PATCH_DEPENDS:
                break;
            case PATCH_SET_PARENT:
            {
                const auto* sp = static_cast<const SetParentPatch*>(comp.patch);
                zvDataClass parent(sp->newParent ? world.findClass(sp->newParent) : ZV_NULL);
                ZV_ASSERT(0x4DCF113B, !sp->newParent || !parent.isNull(), "worldToUpdate.findClass(spp->newParent)");
                // The old parent's members are taken out of the objects before the class is
                // attached to its new parent, while the old definition can still name them.
                if (sp->oldParent)
                {
                    const zvDataClass oldParent(world.findClass(sp->oldParent));
                    if (!oldParent.isNull())
                    {
                        zvArray<zvDataClass::MemberInfo> members;
                        members.setSize(oldParent.getNumMembers());
                        oldParent.getAllMemberInfo(members);
                        zvArray<zvDataObjectImpl*> objects;
                        world.findObjectsByBaseClass(k, objects);
                        for (zvDataObjectImpl* o : objects)
                        {
                            const zvDataObject obj(o);
                            for (const zvDataClass::MemberInfo& m : members)
                            {
                                obj.removeMember(m.m_name);
                            }
                        }
                    }
                }
                world.setClassParent(cls, parent);
                break;
            }
            default:
                ZV_ASSERT(0x7D3A3D97, false, "0");
                break;
            }
        }

        // Removal comes after the components, since they still act on the class and its objects.
        if (p->newVersion == ZV_CLASS_REMOVED)
        {
            if (world.removeClass(cls) != ZV_SUCCESS)
            {
                return partPatched(k);
            }
        }
        else if (!isAdding(p) && p->newVersion != p->oldVersion)
        {
            world.setClassVersion(cls, p->newVersion);
        }
    }
    // Catches refusals not checked on the spot, such as those while collecting objects for a cast
    // or a change of parent.
    if (heap.failed())
    {
        ZV_WARN(0x30173B3A, "Out of memory applying the version patches; the patching fails.");
        return ZV_FAILURE;
    }
    return ZV_SUCCESS;
}

// Without the restriction to the world's classes the full sorted list runs directly, with neither
// wrapper nor prepareWorld. Otherwise the patches are chosen first and run only if the choice
// succeeded. A wrapper passed in stays the caller's, while one made here is released before
// returning.
zvResult zvVersionPatchManager::applyPatches(zvDataWorld& world, ClassWrapper* wrapper,
                                             bool usePatchesForWorldClassesOnly)
{
    if (m_uidFromClassVersion == ZV_NULL)
    {
        // The heap refused the manager's name table: no class can be numbered.
        ZV_WARN(0x30173B37, "Out of memory: the version patch manager has no class table; nothing was patched.");
        return ZV_FAILURE;
    }
    // Patches without source entries are taken as a sign that recomputePatchDependencies has not
    // run since the last change to the set.
    const bool uncomputed = m_patchInfos.getSize() > 0 && m_patchIndexFromUid.getSize() == 0;
    if (!usePatchesForWorldClassesOnly)
    {
        ZV_ASSERT(0x30173B36, !uncomputed,
                  "Patches exist, but patch dependencies are not computed. Did you call "
                  "recomputePatchDependencies()?");
        return applyPatchList(world, m_patchInfos);
    }
    zvDefaultClassWrapper* localWrapper = wrapper ? ZV_NULL : new zvDefaultClassWrapper();
    if (wrapper == ZV_NULL && localWrapper == ZV_NULL)
    {
        return ZV_FAILURE;
    }
    ZV_ASSERT(0x30173B35, !uncomputed,
              "Patches exist, but patch dependencies are not computed. Did you call recomputePatchDependencies()?");
    zvResult result = ZV_FAILURE;
    {
        // Choosing patches can number new names in the manager's shared table, and the chosen list
        // points at registered records, so the lock is held through both the choosing and the
        // applying.
        zvCriticalSectionLock lock(&m_criticalSection);
        zvArray<const PatchInfo*> patchInfos;
        {
            // A refused list of the world's classes or of the patches to run would pick too few patches.
            const zvAllocationWatch heap;
            result = prepareWorld(world, wrapper ? *wrapper : *localWrapper, patchInfos);
            // A refusal overrides even a successful result, because the list may then be too short
            // without any other sign of it.
            if (heap.failed())
            {
                ZV_WARN(0x30173B3B, "Out of memory choosing the version patches to apply; nothing was patched.");
                result = ZV_FAILURE;
            }
        }
        if (result == ZV_SUCCESS)
        {
            result = applyPatchList(world, patchInfos);
        }
    }
    if (localWrapper != ZV_NULL)
    {
        localWrapper->removeReference();
    }
    return result;
}

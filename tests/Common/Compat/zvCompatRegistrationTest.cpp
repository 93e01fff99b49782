/*
 * Checks the table of patch registration functions and the records they hand to a
 * zvVersionPatchManager: the table's order and totals, repeated registration, the combined
 * start-up call, and the stored form of chosen defaults. The helpers in the anonymous namespace do
 * the reading: they list a manager's patches, look one up by class name and old version, pick a
 * member record inside it, and turn records into bytes for comparison. Tests share no state; one
 * that needs records makes its own manager, fills it, and gives it up with removeReference once
 * the last record has been read.
 */
#include <Common/Compat/zvCompat.h>

#include <Common/Compat/Patches/zvPatchSets.h>
#include <Common/Serialize/TypeManager/zvTypeManager.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
    typedef zvVersionPatchManager::PatchInfo PatchInfo;
    typedef zvCompatPatchRegistration R;

    // Copies pointers in index order, not records, so two lists are equal when they hold the same
    // addresses in the same order. A start at or past the patch count gives an empty list.
    std::vector<const PatchInfo*> recordsOf(const zvVersionPatchManager& man, int from = 0)
    {
        std::vector<const PatchInfo*> out;
        for (int i = from; i < man.getNumPatches(); i++)
        {
            out.push_back(man.getPatch(i));
        }
        return out;
    }

    /// Every byte of the records and of the component entries they point at.
    std::string snapshot(const std::vector<const PatchInfo*>& records)
    {
        std::string s;
        for (const PatchInfo* p : records)
        {
            s.append(reinterpret_cast<const char*>(p), sizeof(*p));
            s.append(reinterpret_cast<const char*>(p->components), sizeof(PatchInfo::Component) * p->numComponents);
        }
        return s;
    }

    /// The patch from the version (-1: the one creating the class).
    const PatchInfo* findPatch(const zvVersionPatchManager& man, const char* oldName, int oldVersion)
    {
        for (const PatchInfo* p : recordsOf(man))
        {
            const char* name = p->oldName ? p->oldName : p->newName;
            if (std::strcmp(name, oldName) == 0 && p->oldVersion == oldVersion)
            {
                return p;
            }
        }
        return ZV_NULL;
    }

    // T has to be the record struct that belongs to kind, since nothing checks the cast at run
    // time. A null p skips the loop, so the result of findPatch can be passed straight in; a
    // missing patch and a missing member both come back as ZV_NULL, which callers assert on.
    template <typename T> const T* findComponent(const PatchInfo* p, int kind, const char* name)
    {
        for (int c = 0; p && c < p->numComponents; c++)
        {
            // The cast comes before the kind is known, but rec->name is read only after the kind
            // has matched, because && stops at the first false operand.
            const T* rec = static_cast<const T*>(p->components[c].patch);
            if (p->components[c].type == kind && std::strcmp(rec->name, name) == 0)
            {
                return rec;
            }
        }
        return ZV_NULL;
    }
} // namespace

TEST(zvCompatRegistrationTest, TheOrderTableRunsSetBySetCommonGeometryAiPhysics)
{
    int count = 0;
    const R* regs = zvCompatGetPatchRegistrations(count);
    // Asserted rather than expected, so a table of another length ends the test before its rows
    // are walked.
    ASSERT_EQ(59, count);
    std::string names;
    int total = 0;
    for (int i = 0; i < count; i++)
    {
        names += std::string(i ? " " : "") + regs[i].name;
        total += regs[i].numPatches;
        if (i > 0)
        {
            // The pair of set and library may not fall from one row to the next. A higher set may
            // start again at any library, and equal pairs pass, so one set can hold two functions
            // of the same library.
            EXPECT_TRUE(regs[i].set > regs[i - 1].set ||
                        (regs[i].set == regs[i - 1].set && regs[i].library >= regs[i - 1].library))
                << regs[i].name;
        }
    }
    EXPECT_EQ(
        "registerCommonPatchesSet01 registerGeometryPatchesSet01 registerAiPatchesSet01 registerPhysicsPatchesSet01 "
        "registerCommonPatchesSet02 registerGeometryPatchesSet02 registerAiPatchesSet02 registerPhysicsPatchesSet02 "
        "registerCommonPatchesSet03 registerGeometryPatchesSet03 registerAiPatchesSet03 registerPhysicsPatchesSet03 "
        "registerCommonPatchesSet04 registerGeometryPatchesSet04 registerAiPatchesSet04 registerPhysicsPatchesSet04 "
        "registerCommonPatchesSet05 registerGeometryPatchesSet05 registerAiPatchesSet05 registerPhysicsPatchesSet05 "
        "registerCommonPatchesSet06 registerGeometryPatchesSet06 registerAiPatchesSet06 "
        "registerPhysicsPatchesSet06 registerCommonPatchesSet07 registerGeometryPatchesSet07 "
        "registerAiPatchesSet07 registerPhysicsPatchesSet07 registerCommonPatchesSet08 "
        "registerGeometryPatchesSet08 registerAiPatchesSet08 registerPhysicsPatchesSet08 "
        "registerCommonPatchesSet09 registerGeometryPatchesSet09 registerAiPatchesSet09 "
        "registerPhysicsPatchesSet09 "
        "registerCommonPatchesSet10 registerGeometryPatchesSet10 registerAiPatchesSet10 "
        "registerPhysicsPatchesSet10 registerCommonPatchesSet11 registerGeometryPatchesSet11 "
        "registerAiPatchesSet11 registerPhysicsPatchesSet11 registerCommonPatchesSet12 "
        "registerGeometryPatchesSet12 registerAiPatchesSet12 registerPhysicsPatchesSet12 "
        "registerPhysicsPatchesSet12b registerCommonPatchesSet13 registerGeometryPatchesSet13 "
        "registerAiPatchesSet13 registerPhysicsPatchesSet13 registerPhysicsPatchesSet13b "
        "registerCommonPatchesSet14 registerGeometryPatchesSet14 registerAiPatchesSet14 "
        "registerPhysicsPatchesSet14 registerPhysicsPatchesSet14b",
        names);
    // This adds up the numbers the table declares; the next test compares each of them with what
    // its function really registers.
    EXPECT_EQ(1187, total);
}

TEST(zvCompatRegistrationTest, EachFunctionHandsOverItsRowsSilentlyAndTheSameAgainAfterAClear)
{
    int count = 0;
    const R* regs = zvCompatGetPatchRegistrations(count);
    // One manager serves all the rows, so it has to be empty when a round starts. The clearPatches
    // call that ends the loop body keeps that rule, and the counts below rely on it.
    zvVersionPatchManager* man = new zvVersionPatchManager();
    for (int i = 0; i < count; i++)
    {
        SCOPED_TRACE(regs[i].name);
        zvTest::MessageCapture cap;
        regs[i].function(*man);
        const std::vector<const PatchInfo*> first = recordsOf(*man);
        EXPECT_EQ(regs[i].numPatches, int(first.size()));
        EXPECT_TRUE(cap.lines().empty()) << cap.text();
        // Copied out before the manager is cleared, so the later comparison is against the earlier
        // content and not against the same memory read twice.
        const std::string bytes = snapshot(first);
        for (const PatchInfo* p : first)
        {
            EXPECT_TRUE(zvVersionPatchManager::validatePatch(p));
            for (int c = 0; c < p->numComponents; c++)
            {
                const int kind = p->components[c].type;
                EXPECT_TRUE(kind >= 1 && kind <= 8 && kind != 6) << kind;
                EXPECT_NE(ZV_NULL, p->components[c].patch);
            }
            // Records with just one name are passed over, since there is no pair of names to
            // compare.
            if (p->oldName && p->newName && p->oldVersion == p->newVersion)
            {
                EXPECT_STRNE(p->oldName, p->newName); // a same-version patch only renames
            }
        }

        // A second call without a clear appends and drops no duplicates. A function with 5 rows
        // leaves 10 entries, and entries 5 to 9 must be the same pointers as 0 to 4, so it hands
        // over the same records again and not new copies.
        regs[i].function(*man);
        const std::vector<const PatchInfo*> both = recordsOf(*man);
        // Has to hold before the next line, which steps first.size() entries into the list and
        // would run past the end of a shorter one.
        ASSERT_EQ(2 * first.size(), both.size());
        EXPECT_EQ(first, std::vector<const PatchInfo*>(both.begin() + first.size(), both.end()));

        // The pointers in first are only compared after the clear, not followed; the bytes are
        // read through the newly registered list.
        man->clearPatches();
        regs[i].function(*man);
        EXPECT_EQ(first, recordsOf(*man));
        EXPECT_EQ(bytes, snapshot(recordsOf(*man)));
        man->clearPatches();
    }
    man->removeReference();
}

TEST(zvCompatRegistrationTest, TheStartUpSequenceEmptiesRegistersAndOrdersWithAndWithoutAi)
{
    int count = 0;
    const R* regs = zvCompatGetPatchRegistrations(count);
    for (bool withAi : {true, false})
    {
        SCOPED_TRACE(withAi ? "with AI" : "without AI");
        int expected = 0;
        int functions = 0;
        for (int i = 0; i < count; i++)
        {
            const bool runs = withAi || regs[i].library != R::LIBRARY_AI;
            expected += runs ? regs[i].numPatches : 0;
            functions += runs ? 1 : 0;
        }
        // The differences are the AI share: 1187 - 558 = 629 patches, from 59 - 45 = 14 functions,
        // one for each of the 14 sets.
        EXPECT_EQ(withAi ? 1187 : 558, expected);
        EXPECT_EQ(withAi ? 59 : 45, functions);
        zvVersionPatchManager* man = new zvVersionPatchManager();
        // What an earlier start-up left is dropped, not doubled.
        registerCommonPatchesSet10(*man);
        // Starts after the call that seeds the manager, so only messages from the start-up
        // sequence are counted.
        zvTest::MessageCapture cap;
        EXPECT_EQ(ZV_SUCCESS, zvCompatRegisterVersionPatches(*man, withAi));
        EXPECT_TRUE(cap.lines().empty()) << cap.text();
        EXPECT_EQ(expected, man->getNumPatches());
        const std::string once = snapshot(recordsOf(*man));

        // Running the sequence on a full manager must replace its content: with AI the count stays
        // at 1187 and does not become 2374.
        EXPECT_EQ(ZV_SUCCESS, zvCompatRegisterVersionPatches(*man, withAi));
        EXPECT_EQ(expected, man->getNumPatches());
        EXPECT_EQ(once, snapshot(recordsOf(*man)));
        // A negative index means that the uid is not registered. The first class is expected only
        // when the AI sets ran, the second one in both rounds.
        EXPECT_EQ(withAi, man->getPatchIndex(man->getUid("zvaiNavMesh", 13)) >= 0);
        EXPECT_LE(0, man->getPatchIndex(man->getUid("zvxLight", 2)));
        man->removeReference();
    }
}

TEST(zvCompatRegistrationTest, DefaultsAreStoredInTheFormOfTheirMemberType)
{
    zvVersionPatchManager* man = new zvVersionPatchManager();
    zvCompatRegisterPatchSets(*man, true);
    typedef zvVersionPatchManager::MemberAddedPatch Added;
    typedef zvVersionPatchManager::MemberRemovedPatch Removed;

    // A byte default is the 8-byte integer.
    const Added* repair = findComponent<Added>(findPatch(*man, "zvaiPathFollowingProperties", 4),
                                               zvVersionPatchManager::PATCH_MEMBER_ADDED, "repairPaths");
    ASSERT_NE(ZV_NULL, repair);
    EXPECT_EQ(zvInt32(LEGACY_TYPE_BYTE), repair->type);
    // Eight bytes are compared, so the 1 must sit in the lowest byte with the other seven at zero;
    // a default stored in a single byte would not be enough.
    const unsigned char one[8] = {1, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(one, repair->defaultPtr, 8));

    // A tuple of three ints.
    const Removed* upOld = findComponent<Removed>(findPatch(*man, "zvaiNavMeshPathSearchParameters", 10),
                                                  zvVersionPatchManager::PATCH_MEMBER_REMOVED, "upOld");
    ASSERT_NE(ZV_NULL, upOld);
    EXPECT_EQ(0x22, upOld->type);
    EXPECT_EQ(3, upOld->tuples);

    // Reals, real tuples and members without a default.
    const Added* threshold =
        findComponent<Added>(findPatch(*man, "zvaiRigidBodySilhouetteGeneratorBase", -1),
                             zvVersionPatchManager::PATCH_MEMBER_ADDED, "linearVelocityAndThreshold");
    ASSERT_NE(ZV_NULL, threshold);
    // memcmp compares bits, so a stored -0.0 would fail here although it equals 0.0 as a number.
    const zvReal velocity[4] = {0.0f, 0.0f, 0.0f, 3.0f};
    EXPECT_EQ(0, std::memcmp(velocity, threshold->defaultPtr, sizeof(velocity)));
    const Added* hint = findComponent<Added>(findPatch(*man, "zvxVertexDescriptionElementDecl", 2),
                                             zvVersionPatchManager::PATCH_MEMBER_ADDED, "hint");
    ASSERT_NE(ZV_NULL, hint);
    // No default is a null pointer, which is different from a pointer to a stored zero.
    EXPECT_EQ(ZV_NULL, hint->defaultPtr);
    const Added* radius = findComponent<Added>(findPatch(*man, "zvaiAvoidanceSolverMovementProperties", 5),
                                               zvVersionPatchManager::PATCH_MEMBER_ADDED, "leftTurnRadius");
    ASSERT_NE(ZV_NULL, radius);
    EXPECT_EQ(-1.0f, *static_cast<const zvReal*>(radius->defaultPtr));

    // The largest real the nav-volume path length defaults to is the stored bit pattern.
    const Added* length = findComponent<Added>(findPatch(*man, "zvaiNavVolumePathSearchParameters", 4),
                                               zvVersionPatchManager::PATCH_MEMBER_ADDED, "maximumPathLength");
    ASSERT_NE(ZV_NULL, length);
    zvUint32 bits;
    std::memcpy(&bits, length->defaultPtr, 4);
    // This is 17 steps below 0x7F7FFFFF, the largest finite IEEE single, so a comparison with
    // FLT_MAX would fail.
    EXPECT_EQ(0x7F7FFFEEu, bits);
    man->removeReference();
}

TEST(zvCompatRegistrationTest, TheMiddleSetsStoreTheirRowsAsWritten)
{
    zvVersionPatchManager* man = new zvVersionPatchManager();
    zvCompatRegisterPatchSets(*man, true);
    typedef zvVersionPatchManager::MemberAddedPatch Added;

    // An unsigned all-ones uid is the 64-bit 4294967295, not -1.
    for (const char* cls : {"zvaiDirectedGraphInstance", "zvaiStreamingSet"})
    {
        const PatchInfo* p = findPatch(*man, cls, -1);
        // strcmp gives 0 for equal names, so zvaiStreamingSet takes "thisUid" and the graph
        // instance takes "sectionUid".
        const Added* uid = findComponent<Added>(p, zvVersionPatchManager::PATCH_MEMBER_ADDED,
                                                std::strcmp(cls, "zvaiStreamingSet") ? "sectionUid" : "thisUid");
        ASSERT_NE(ZV_NULL, uid) << cls;
        EXPECT_EQ(zvInt64(4294967295LL), *static_cast<const zvInt64*>(uid->defaultPtr));
    }

    // The largest real of the catalogue is one bit pattern everywhere.
    const Added* length = findComponent<Added>(findPatch(*man, "zvaiNavMeshPathSearchParameters", 4),
                                               zvVersionPatchManager::PATCH_MEMBER_ADDED, "maximumPathLength");
    const Added* impulse = findComponent<Added>(findPatch(*man, "zvpSetupStabilizationAtom", 1),
                                                zvVersionPatchManager::PATCH_MEMBER_ADDED, "maxLinImpulse");
    for (const Added* a : {length, impulse})
    {
        ASSERT_NE(ZV_NULL, a);
        zvUint32 bits;
        std::memcpy(&bits, a->defaultPtr, 4);
        EXPECT_EQ(0x7F7FFFEEu, bits);
    }

    // The blob class is created directly at version 1.
    const PatchInfo* blob = findPatch(*man, "zvxBlob", -1);
    ASSERT_NE(ZV_NULL, blob);
    EXPECT_EQ(1, blob->newVersion);
    EXPECT_EQ(ZV_NULL, blob->oldName);

    // The new shape base names its old parent, which a created class lacks.
    const PatchInfo* shapeBase = findPatch(*man, "zvpShapeBase", -1);
    ASSERT_NE(ZV_NULL, shapeBase);
    // The kind must be settled before the cast below, which would accept any record. Index 0 also
    // makes the parent change the first component of the patch.
    ASSERT_EQ(zvVersionPatchManager::PATCH_SET_PARENT, shapeBase->components[0].type);
    const zvVersionPatchManager::SetParentPatch* parent =
        static_cast<const zvVersionPatchManager::SetParentPatch*>(shapeBase->components[0].patch);
    EXPECT_STREQ("zvReferencedObject", parent->oldParent);
    EXPECT_STREQ("zvcdShape", parent->newParent);

    // The two cost modifiers point at a stored null pointer.
    for (const char* member : {"costModifier", "volumeCostModifier"})
    {
        const Added* a = findComponent<Added>(findPatch(*man, "zvaiCharacter", 22),
                                              zvVersionPatchManager::PATCH_MEMBER_ADDED, member);
        ASSERT_NE(ZV_NULL, a) << member;
        // Two levels are checked: defaultPtr itself must be set, as null would mean that the
        // member has no default, and the pointer stored where it leads must be null.
        ASSERT_NE(ZV_NULL, a->defaultPtr);
        EXPECT_EQ(ZV_NULL, *static_cast<const void* const*>(a->defaultPtr));
    }
    man->removeReference();
}

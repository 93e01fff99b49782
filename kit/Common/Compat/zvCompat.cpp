/*
 * Holds the version patch catalogue as one constant table and feeds it to a patch manager. Each
 * row pairs a registration function with its set number, its library, its name and the number of
 * records it adds. The start-up call empties the manager, walks the table from top to bottom and
 * then has the manager work out the dependencies; that last result is what the caller gets. The
 * table is constant, so the only state that changes is in the manager passed in. A program without
 * the AI library takes the same walk with the AI rows passed over.
 */
#include <Common/Compat/zvCompat.h>

#include <Common/Compat/Patches/zvPatchSets.h>

// The records are constant tables laid out as the manager reads them.
static_assert(sizeof(zvVersionPatchManager::PatchInfo) == 40, "names, versions, components, count (64-bit)");
// A change to the size of either struct stops the build here, before the constant tables of the
// patch sets could be read with another layout.
static_assert(sizeof(zvVersionPatchManager::PatchInfo::Component) == 16, "kind and record (64-bit)");

namespace
{
    // Rows are filled by position: set, library, name, function, record count. The first row thus
    // reads as set 1, common library, 36 records. Rows with a count of 0 are listed and called
    // like the others, and no function here reads the count.
    typedef zvCompatPatchRegistration R;

    // Registration order is not application order (the manager orders the
    // catalogue itself), but every program walks this one table so that
    // their catalogues agree record for record.
    const R s_registrations[] = {
        {1, R::LIBRARY_COMMON, "registerCommonPatchesSet01", registerCommonPatchesSet01, 36},
        {1, R::LIBRARY_GEOMETRY, "registerGeometryPatchesSet01", registerGeometryPatchesSet01, 0},
        {1, R::LIBRARY_AI, "registerAiPatchesSet01", registerAiPatchesSet01, 40},
        {1, R::LIBRARY_PHYSICS, "registerPhysicsPatchesSet01", registerPhysicsPatchesSet01, 53},
        {2, R::LIBRARY_COMMON, "registerCommonPatchesSet02", registerCommonPatchesSet02, 66},
        {2, R::LIBRARY_GEOMETRY, "registerGeometryPatchesSet02", registerGeometryPatchesSet02, 0},
        {2, R::LIBRARY_AI, "registerAiPatchesSet02", registerAiPatchesSet02, 69},
        {2, R::LIBRARY_PHYSICS, "registerPhysicsPatchesSet02", registerPhysicsPatchesSet02, 46},
        {3, R::LIBRARY_COMMON, "registerCommonPatchesSet03", registerCommonPatchesSet03, 2},
        {3, R::LIBRARY_GEOMETRY, "registerGeometryPatchesSet03", registerGeometryPatchesSet03, 0},
        {3, R::LIBRARY_AI, "registerAiPatchesSet03", registerAiPatchesSet03, 38},
        {3, R::LIBRARY_PHYSICS, "registerPhysicsPatchesSet03", registerPhysicsPatchesSet03, 2},
        {4, R::LIBRARY_COMMON, "registerCommonPatchesSet04", registerCommonPatchesSet04, 22},
        {4, R::LIBRARY_GEOMETRY, "registerGeometryPatchesSet04", registerGeometryPatchesSet04, 0},
        {4, R::LIBRARY_AI, "registerAiPatchesSet04", registerAiPatchesSet04, 42},
        {4, R::LIBRARY_PHYSICS, "registerPhysicsPatchesSet04", registerPhysicsPatchesSet04, 21},
        {5, R::LIBRARY_COMMON, "registerCommonPatchesSet05", registerCommonPatchesSet05, 7},
        {5, R::LIBRARY_GEOMETRY, "registerGeometryPatchesSet05", registerGeometryPatchesSet05, 0},
        {5, R::LIBRARY_AI, "registerAiPatchesSet05", registerAiPatchesSet05, 65},
        {5, R::LIBRARY_PHYSICS, "registerPhysicsPatchesSet05", registerPhysicsPatchesSet05, 18},
        {6, R::LIBRARY_COMMON, "registerCommonPatchesSet06", registerCommonPatchesSet06, 13},
        {6, R::LIBRARY_GEOMETRY, "registerGeometryPatchesSet06", registerGeometryPatchesSet06, 45},
        {6, R::LIBRARY_AI, "registerAiPatchesSet06", registerAiPatchesSet06, 55},
        {6, R::LIBRARY_PHYSICS, "registerPhysicsPatchesSet06", registerPhysicsPatchesSet06, 14},
        {7, R::LIBRARY_COMMON, "registerCommonPatchesSet07", registerCommonPatchesSet07, 5},
        {7, R::LIBRARY_GEOMETRY, "registerGeometryPatchesSet07", registerGeometryPatchesSet07, 10},
        {7, R::LIBRARY_AI, "registerAiPatchesSet07", registerAiPatchesSet07, 36},
        {7, R::LIBRARY_PHYSICS, "registerPhysicsPatchesSet07", registerPhysicsPatchesSet07, 25},
        {8, R::LIBRARY_COMMON, "registerCommonPatchesSet08", registerCommonPatchesSet08, 9},
        {8, R::LIBRARY_GEOMETRY, "registerGeometryPatchesSet08", registerGeometryPatchesSet08, 5},
        {8, R::LIBRARY_AI, "registerAiPatchesSet08", registerAiPatchesSet08, 59},
        {8, R::LIBRARY_PHYSICS, "registerPhysicsPatchesSet08", registerPhysicsPatchesSet08, 8},
        {9, R::LIBRARY_COMMON, "registerCommonPatchesSet09", registerCommonPatchesSet09, 16},
        {9, R::LIBRARY_GEOMETRY, "registerGeometryPatchesSet09", registerGeometryPatchesSet09, 7},
        {9, R::LIBRARY_AI, "registerAiPatchesSet09", registerAiPatchesSet09, 53},
        {9, R::LIBRARY_PHYSICS, "registerPhysicsPatchesSet09", registerPhysicsPatchesSet09, 23},
        {10, R::LIBRARY_COMMON, "registerCommonPatchesSet10", registerCommonPatchesSet10, 6},
        {10, R::LIBRARY_GEOMETRY, "registerGeometryPatchesSet10", registerGeometryPatchesSet10, 3},
        {10, R::LIBRARY_AI, "registerAiPatchesSet10", registerAiPatchesSet10, 44},
        {10, R::LIBRARY_PHYSICS, "registerPhysicsPatchesSet10", registerPhysicsPatchesSet10, 3},
        {11, R::LIBRARY_COMMON, "registerCommonPatchesSet11", registerCommonPatchesSet11, 25},
        {11, R::LIBRARY_GEOMETRY, "registerGeometryPatchesSet11", registerGeometryPatchesSet11, 2},
        {11, R::LIBRARY_AI, "registerAiPatchesSet11", registerAiPatchesSet11, 47},
        {11, R::LIBRARY_PHYSICS, "registerPhysicsPatchesSet11", registerPhysicsPatchesSet11, 4},
        {12, R::LIBRARY_COMMON, "registerCommonPatchesSet12", registerCommonPatchesSet12, 13},
        {12, R::LIBRARY_GEOMETRY, "registerGeometryPatchesSet12", registerGeometryPatchesSet12, 4},
        {12, R::LIBRARY_AI, "registerAiPatchesSet12", registerAiPatchesSet12, 32},
        {12, R::LIBRARY_PHYSICS, "registerPhysicsPatchesSet12", registerPhysicsPatchesSet12, 6},
        {12, R::LIBRARY_PHYSICS, "registerPhysicsPatchesSet12b", registerPhysicsPatchesSet12b, 7},
        {13, R::LIBRARY_COMMON, "registerCommonPatchesSet13", registerCommonPatchesSet13, 5},
        {13, R::LIBRARY_GEOMETRY, "registerGeometryPatchesSet13", registerGeometryPatchesSet13, 0},
        {13, R::LIBRARY_AI, "registerAiPatchesSet13", registerAiPatchesSet13, 19},
        {13, R::LIBRARY_PHYSICS, "registerPhysicsPatchesSet13", registerPhysicsPatchesSet13, 1},
        {13, R::LIBRARY_PHYSICS, "registerPhysicsPatchesSet13b", registerPhysicsPatchesSet13b, 3},
        {14, R::LIBRARY_COMMON, "registerCommonPatchesSet14", registerCommonPatchesSet14, 9},
        {14, R::LIBRARY_GEOMETRY, "registerGeometryPatchesSet14", registerGeometryPatchesSet14, 12},
        {14, R::LIBRARY_AI, "registerAiPatchesSet14", registerAiPatchesSet14, 30},
        {14, R::LIBRARY_PHYSICS, "registerPhysicsPatchesSet14", registerPhysicsPatchesSet14, 1},
        {14, R::LIBRARY_PHYSICS, "registerPhysicsPatchesSet14b", registerPhysicsPatchesSet14b, 1},
    };
} // namespace

// Hands out the table itself, not a copy: the caller must not free it, and it stays valid for the
// whole run. AI rows are included, so a caller without that library has to filter by the library
// field as the loop below does.
const zvCompatPatchRegistration* zvCompatGetPatchRegistrations(int& countOut)
{
    // Taken from the array's size, so a new row is counted without a second edit.
    countOut = int(sizeof(s_registrations) / sizeof(s_registrations[0]));
    return s_registrations;
}

// Neither empties the manager first nor computes dependencies afterwards, so a caller that uses
// this directly has to do both around it.
void zvCompatRegisterPatchSets(zvVersionPatchManager& man, bool withAi)
{
    for (const R& r : s_registrations)
    {
        // Without AI the order of the remaining rows is unchanged. In set 1 the counts 36, 0 and
        // 53 still go in, 89 records, while the 40 of the AI row are left out.
        if (withAi || r.library != R::LIBRARY_AI)
        {
            r.function(man);
        }
    }
}

// Can be called again on the same manager, with the same or another withAi, because the old
// patches are dropped before the new ones go in.
zvResult zvCompatRegisterVersionPatches(zvVersionPatchManager& man, bool withAi)
{
    zvCompatFeatureHook();
    if (man.getNumPatches() > 0)
    {
        man.clearPatches();
    }
    zvCompatRegisterPatchSets(man, withAi);
    // Has to come last, as dependencies can only be worked out over the complete catalogue. The
    // result is passed on unchanged and is the only sign of failure, since the registration
    // functions return nothing.
    return man.recomputePatchDependencies();
}

void zvCompatFeatureHook() {}

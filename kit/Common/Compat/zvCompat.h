#pragma once

// The version patch catalogue: which registration functions exist, the one
// order every program runs them in, and the start-up sequence around them.

#include <Common/Serialize/Version/zvVersionPatchManager.h>

/// One registration function of the catalogue.
struct zvCompatPatchRegistration
{
    enum Library
    {
        LIBRARY_COMMON = 0,
        LIBRARY_GEOMETRY = 1,
        LIBRARY_AI = 2,
        LIBRARY_PHYSICS = 3
    };

    zvInt32 set;
    Library library;
    const char* name;
    void (*function)(zvVersionPatchManager& man);
    /// Records the function hands to the manager.
    zvInt32 numPatches;
};

/// The registration functions in call order (set by set; common, geometry,
/// AI, physics within a set); countOut receives their number.
const zvCompatPatchRegistration* zvCompatGetPatchRegistrations(int& countOut);

/// Runs the registration functions in order; a program without the AI
/// library leaves the AI functions out.
void zvCompatRegisterPatchSets(zvVersionPatchManager& man, bool withAi);

/// The start-up sequence: empties a manager that already holds patches,
/// registers the catalogue and has the manager validate and order it.
zvResult zvCompatRegisterVersionPatches(zvVersionPatchManager& man, bool withAi);

/// The library's product-feature hook; it does nothing.
void zvCompatFeatureHook();

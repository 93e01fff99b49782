/*
 * Declares the entry points through which a caller fills a patch manager, by set and by library,
 * without seeing the record tables. The manager is passed by reference, so its forward declaration
 * is enough here. Each set has a common, a geometry, a navigation and a physics function, and sets
 * 12 to 14 add a second physics function. The empty geometry functions let a caller treat the sets
 * alike.
 */
#pragma once

// The registration functions of the patch sets: each hands its set's records
// of one library to the manager in table order and does nothing else.

class zvVersionPatchManager;

// The set 1 functions are defined in the units of the Legacy folder.
void registerCommonPatchesSet01(zvVersionPatchManager& man);
/// Empty: the set changes no geometry class.
void registerGeometryPatchesSet01(zvVersionPatchManager& man);
void registerAiPatchesSet01(zvVersionPatchManager& man);
void registerPhysicsPatchesSet01(zvVersionPatchManager& man);

void registerCommonPatchesSet02(zvVersionPatchManager& man);
/// Empty: the set changes no geometry class.
void registerGeometryPatchesSet02(zvVersionPatchManager& man);
// This function and the physics one below are defined in the 660 folder, so a set's number need
// not match its folder's name.
void registerAiPatchesSet02(zvVersionPatchManager& man);
void registerPhysicsPatchesSet02(zvVersionPatchManager& man);

void registerCommonPatchesSet03(zvVersionPatchManager& man);
/// Empty: the set changes no geometry class.
void registerGeometryPatchesSet03(zvVersionPatchManager& man);
void registerAiPatchesSet03(zvVersionPatchManager& man);
void registerPhysicsPatchesSet03(zvVersionPatchManager& man);

void registerCommonPatchesSet04(zvVersionPatchManager& man);
/// Empty: the set changes no geometry class.
void registerGeometryPatchesSet04(zvVersionPatchManager& man);
void registerAiPatchesSet04(zvVersionPatchManager& man);
void registerPhysicsPatchesSet04(zvVersionPatchManager& man);

void registerCommonPatchesSet05(zvVersionPatchManager& man);
/// Empty: the set changes no geometry class.
void registerGeometryPatchesSet05(zvVersionPatchManager& man);
void registerAiPatchesSet05(zvVersionPatchManager& man);
// The constraint-data patches of this set run functions that set 6 defines, so a program that
// links this set needs set 6 as well.
void registerPhysicsPatchesSet05(zvVersionPatchManager& man);

void registerCommonPatchesSet06(zvVersionPatchManager& man);
// Unlike the geometry functions of sets 1 to 5, this one is not marked as empty.
void registerGeometryPatchesSet06(zvVersionPatchManager& man);
void registerAiPatchesSet06(zvVersionPatchManager& man);
void registerPhysicsPatchesSet06(zvVersionPatchManager& man);

// The functions of sets 7 and 8 are defined in folders that carry the set's number.
void registerCommonPatchesSet07(zvVersionPatchManager& man);
void registerGeometryPatchesSet07(zvVersionPatchManager& man);
void registerAiPatchesSet07(zvVersionPatchManager& man);
void registerPhysicsPatchesSet07(zvVersionPatchManager& man);

void registerCommonPatchesSet08(zvVersionPatchManager& man);
void registerGeometryPatchesSet08(zvVersionPatchManager& man);
void registerAiPatchesSet08(zvVersionPatchManager& man);
void registerPhysicsPatchesSet08(zvVersionPatchManager& man);

void registerCommonPatchesSet09(zvVersionPatchManager& man);
void registerGeometryPatchesSet09(zvVersionPatchManager& man);
void registerAiPatchesSet09(zvVersionPatchManager& man);
// The stiff-spring patches of this set call functions declared in zvPatchFunctions.h.
void registerPhysicsPatchesSet09(zvVersionPatchManager& man);

void registerCommonPatchesSet10(zvVersionPatchManager& man);
void registerGeometryPatchesSet10(zvVersionPatchManager& man);
void registerAiPatchesSet10(zvVersionPatchManager& man);
void registerPhysicsPatchesSet10(zvVersionPatchManager& man);

void registerCommonPatchesSet11(zvVersionPatchManager& man);
void registerGeometryPatchesSet11(zvVersionPatchManager& man);
void registerAiPatchesSet11(zvVersionPatchManager& man);
void registerPhysicsPatchesSet11(zvVersionPatchManager& man);

void registerCommonPatchesSet12(zvVersionPatchManager& man);
void registerGeometryPatchesSet12(zvVersionPatchManager& man);
void registerAiPatchesSet12(zvVersionPatchManager& man);
void registerPhysicsPatchesSet12(zvVersionPatchManager& man);
// A second physics function for set 12. A caller that wants all of the set's physics records has
// to call this one too.
void registerPhysicsPatchesSet12b(zvVersionPatchManager& man);

void registerCommonPatchesSet13(zvVersionPatchManager& man);
/// Empty: the set changes no geometry class.
void registerGeometryPatchesSet13(zvVersionPatchManager& man);
void registerAiPatchesSet13(zvVersionPatchManager& man);
void registerPhysicsPatchesSet13(zvVersionPatchManager& man);
// Set 13 splits its physics records in the same way.
void registerPhysicsPatchesSet13b(zvVersionPatchManager& man);

void registerCommonPatchesSet14(zvVersionPatchManager& man);
void registerGeometryPatchesSet14(zvVersionPatchManager& man);
void registerAiPatchesSet14(zvVersionPatchManager& man);
void registerPhysicsPatchesSet14(zvVersionPatchManager& man);
// Set 14 has two physics functions as well, so registering its physics takes both calls.
void registerPhysicsPatchesSet14b(zvVersionPatchManager& man);

#pragma once

// Patch functions and helpers that more than one set uses or that callers
// outside their unit reach.

#include <Common/Serialize/Data/zvDataObject.h>

// The constraint-data patches of set 5 run these; set 6 defines them.
void commonConstraintDataAtomsStabilityUpgrade(zvDataObject& obj);
void zvpDisplayBindingDataRigidBody_1_to_2(zvDataObject& obj);

/// The index of the element of `sets` (zvaiStreamingSet structs) with the two
/// uids, appended when there is none; -1 when the set class does not fit.
int findOrAddStreamingSet(const zvDataArray& sets, zvInt32 thisUid, zvInt32 oppositeUid);

// Set 9's stiff-spring patches call these.
void zvpStiffSpringConstraintAtom_0_to_1(zvDataObject& obj);
void zvpStiffSpringConstraintDataAtoms_0_to_1(zvDataObject& obj);

/// Resizes array member dst to the size of array member src of structs and
/// copies each element's `data` integer into it.
void copyStructDataToArray(zvDataObject& obj, const char* src, const char* dst);
/// The wall-following angle, radians, of an old wall-following factor.
zvReal wallFollowingAngleFromFactor(zvReal factor);

/// Writes the two byte limits into a zvaiSearchParametersBufferSizes struct.
void setSearchBufferSizes(zvDataObject& sizes, int maxOpenSetSizeBytes, int maxSearchStateSizeBytes);

/// Elements 0 to 3 of the object's `data` tuple.
void writeDataQuad(zvDataObject& obj, const zvInt32 (&v)[4]);
void readDataQuad(zvDataObject& obj, zvInt32 (&out)[4]);

/// Copies the translation and rotation of struct member oldMember
/// (zvQTransformf) into struct member newMember (zvQTransform).
void copyQTransformMember(zvDataObject& obj, const char* newMember, const char* oldMember);
/// The same for arrays of such structs.
void copyQTransformArray(zvDataObject& obj, const char* newMember, const char* oldMember);
/// Wraps each volume of `carversOld` into a new zvaiCarver of `carvers`.
void wrapVolumesInCarvers(zvDataObject& obj);

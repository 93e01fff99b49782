/*
 * Declares, without defining them, the class and type records for the search parameters, the two
 * find-path inputs and the cluster settings, plus untyped helper functions for the inputs. Forward
 * declarations of zvClass and zvTypeInfo are enough, since an extern object may have an incomplete
 * type; only code that looks inside a record needs the full class.
 */
#pragma once

// Class records of the path-finding inputs, their search parameters and the
// clustering settings.

class zvClass;
class zvTypeInfo;

extern zvClass zvaiSearchParametersBufferSizesClass;
extern zvClass zvaiSearchParametersSearchBuffersClass;
extern zvClass zvaiSearchParametersClass;
extern zvClass zvaiNavMeshPathSearchParametersClass;
extern zvClass zvaiNavVolumePathSearchParametersClass;
extern zvClass zvaiPathfindingUtilFindPathInputClass;
extern zvClass zvaiVolumePathfindingUtilFindPathInputClass;
extern zvClass zvaiHierarchyUtilsClusterSettingsClass;
extern zvClass zvaiHierarchyUtilsClass;

extern const zvTypeInfo zvaiSearchParametersBufferSizesTypeInfo;
extern const zvTypeInfo zvaiSearchParametersSearchBuffersTypeInfo;
extern const zvTypeInfo zvaiSearchParametersTypeInfo;
extern const zvTypeInfo zvaiNavMeshPathSearchParametersTypeInfo;
extern const zvTypeInfo zvaiNavVolumePathSearchParametersTypeInfo;
// These two type infos are declared without const, unlike the others here; a definition must
// match, or the declarations conflict.
extern zvTypeInfo zvaiPathfindingUtilFindPathInputTypeInfo;
extern zvTypeInfo zvaiVolumePathfindingUtilFindPathInputTypeInfo;
extern const zvTypeInfo zvaiHierarchyUtilsClusterSettingsTypeInfo;
extern const zvTypeInfo zvaiHierarchyUtilsTypeInfo;

// The object arrives as void*, so the compiler cannot catch a mismatch: the caller must pass an
// object of the class named in the function.
void zvaiPathfindingUtilFindPathInput_finishCtor(void* object, int finishFlag);
void zvaiPathfindingUtilFindPathInput_cleanup(void* object);
const void* zvaiPathfindingUtilFindPathInput_getVtable();
void zvaiVolumePathfindingUtilFindPathInput_finishCtor(void* object, int finishFlag);
void zvaiVolumePathfindingUtilFindPathInput_cleanup(void* object);
const void* zvaiVolumePathfindingUtilFindPathInput_getVtable();

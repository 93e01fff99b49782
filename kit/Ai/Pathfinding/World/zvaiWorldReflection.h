#pragma once

// Class records of the AI world, of its queued requests and of the recorded
// form of a character step.

class zvClass;
class zvClassEnum;
class zvTypeInfo;

extern zvClass zvaiNavMeshPathRequestInfoClass;
extern zvClass zvaiNavVolumePathRequestInfoClass;
extern zvClass zvaiWorldClass;
extern zvClass zvaiWorldCharacterStepSerializableContextClass;
/// StepThreading, CharacterCallbackType, PathType: records elsewhere name them too.
extern const zvClassEnum zvaiWorldEnums[3];

extern zvTypeInfo zvaiNavMeshPathRequestInfoTypeInfo;
extern zvTypeInfo zvaiNavVolumePathRequestInfoTypeInfo;
extern zvTypeInfo zvaiWorldTypeInfo;
extern zvTypeInfo zvaiWorldCharacterStepSerializableContextTypeInfo;

void zvaiNavMeshPathRequestInfo_finishCtor(void* object, int finishFlag);
void zvaiNavMeshPathRequestInfo_cleanup(void* object);
const void* zvaiNavMeshPathRequestInfo_getVtable();
void zvaiNavVolumePathRequestInfo_finishCtor(void* object, int finishFlag);
void zvaiNavVolumePathRequestInfo_cleanup(void* object);
const void* zvaiNavVolumePathRequestInfo_getVtable();
void zvaiWorld_finishCtor(void* object, int finishFlag);
void zvaiWorld_cleanup(void* object);
const void* zvaiWorld_getVtable();
void zvaiWorldCharacterStepSerializableContext_finishCtor(void* object, int finishFlag);
void zvaiWorldCharacterStepSerializableContext_cleanup(void* object);
const void* zvaiWorldCharacterStepSerializableContext_getVtable();

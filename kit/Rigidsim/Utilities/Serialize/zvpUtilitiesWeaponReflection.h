/*
 * Declares, without defining, the reflection symbols for a fixed list of classes. One list macro
 * names the classes and a second macro turns a name into five declarations, so applying the first
 * to the second yields the whole set. Each name declared here needs one definition elsewhere
 * before it can be linked against.
 */
#pragma once

// Class records, type infos and loader hooks of the sample guns and the
// trigger volume.

#include <Common/Base/Reflection/zvClass.h>
#include <Common/Base/Reflection/zvTypeInfo.h>

// The classes are passed to whatever macro X is, so a new entry here reaches each expansion of the
// list.
#define ZVP_UTILITIES_WEAPONS(X)                                                                                       \
    X(zvpFirstPersonGun)                                                                                               \
    X(zvpBallGun)                                                                                                      \
    X(zvpMountedBallGun)                                                                                               \
    X(zvpGravityGun)                                                                                                   \
    X(zvpProjectileGun)                                                                                                \
    X(zvpTriggerVolume)

// Token pasting builds the names: zvpBallGun gives zvpBallGunClass, zvpBallGunTypeInfo and
// zvpBallGun_getVtable.
#define ZVP_DECLARE_UTILITIES_WEAPON_RECORD(CLASS)                                                                     \
    extern const zvClass CLASS##Class;                                                                                 \
    extern zvTypeInfo CLASS##TypeInfo;                                                                                 \
    void CLASS##_finishLoadedObject(void* object, int finishFlag);                                                     \
    void CLASS##_cleanupLoadedObject(void* object);                                                                    \
    const void* CLASS##_getVtable();

ZVP_UTILITIES_WEAPONS(ZVP_DECLARE_UTILITIES_WEAPON_RECORD)

/// A plain record: class record only.
extern const zvClass zvpTriggerVolumeEventInfoClass;

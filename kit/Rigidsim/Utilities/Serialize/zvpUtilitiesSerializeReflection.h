#pragma once

// Class records, type infos and loader hooks of the saved-scene records:
// physics data, display records and bindings, character set-ups.

#include <Common/Base/Reflection/zvClass.h>
#include <Common/Base/Reflection/zvTypeInfo.h>

/// Classes with a type info, by stored name.
#define ZVP_UTILITIES_SERIALIZE_CLASSES(X)                                                                             \
    X(zvpSerializedDisplayRbTransforms)                                                                                \
    X(zvpSerializedDisplayMarkerList)                                                                                  \
    X(zvpSerializedDisplayMarker)                                                                                      \
    X(zvpPhysicsSystemWithContacts)                                                                                    \
    X(zvpPhysicsData)                                                                                                  \
    X(zvpDisplayBindingDataRigidBody)                                                                                  \
    X(zvpDisplayBindingDataPhysicsSystem)                                                                              \
    X(zvpDisplayBindingData)                                                                                           \
    X(zvpCharacterRigidBodyCinfo)                                                                                      \
    X(zvpCharacterProxyCinfo)                                                                                          \
    X(zvpCharacterControllerCinfo)

#define ZVP_DECLARE_UTILITIES_SERIALIZE_RECORD(CLASS)                                                                  \
    extern const zvClass CLASS##Class;                                                                                 \
    extern zvTypeInfo CLASS##TypeInfo;                                                                                 \
    const zvClass* CLASS##_staticClass();                                                                              \
    void CLASS##_finishLoadedObject(void* object, int finishFlag);                                                     \
    void CLASS##_cleanupLoadedObject(void* object);                                                                    \
    const void* CLASS##_getVtable();

ZVP_UTILITIES_SERIALIZE_CLASSES(ZVP_DECLARE_UTILITIES_SERIALIZE_RECORD)

/// The plain element of the rigid-body display transforms.
extern const zvClass zvpSerializedDisplayRbTransformsDisplayTransformPairClass;
const zvClass* zvpSerializedDisplayRbTransformsDisplayTransformPair_staticClass();

/// Start-up: the type infos get their virtual tables.
void zvpUtilitiesSerializeReflection_setVtables();

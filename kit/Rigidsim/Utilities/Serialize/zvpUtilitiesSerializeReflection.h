#pragma once

// Class records, type infos and loader hooks of the saved-scene records:
// physics data, display records and bindings, character set-ups.

#include <Rigidsim/Utilities/Serialize/zvpUtilitiesLoaderHooks.h>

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

ZVP_UTILITIES_SERIALIZE_CLASSES(ZVP_DECLARE_UTILITIES_RECORD)

/// The plain element of the rigid-body display transforms.
extern const zvClass zvpSerializedDisplayRbTransformsDisplayTransformPairClass;
const zvClass* zvpSerializedDisplayRbTransformsDisplayTransformPair_staticClass();

#pragma once

// Loader entry points of the internal collide library's classes, and the
// library's feature hooks that a program's product-features function runs.

#include <Rigidsim/Collide/Shape/Reflection/zvpCollideShapeReflection.h>

ZVP_DECLARE_SHAPE_HOOKS(zvpTazuCode)

/// The type-info records of the library's classes (the Tazu code above and
/// the convex piece stream data, whose hooks sit with the convex piece mesh's),
/// filled on the first call
/// (start-up), null-terminated, ready for zvTypeInfoRegistry::registerList.
const zvTypeInfo* const* zvpGetInternalCollideTypeInfos();

/// Registration hooks of the library; they do nothing yet but keep their
/// place in the start-up sequence.
void zvpInternalFeatureStubA();
void zvpInternalFeatureStubB();
void zvpInternalFeatureStubC();
void zvpInternalFeatureStubD();

typedef void (*zvpFeatureHook)();
/// The hooks in the order zvpInitInternalCollideFeatures runs them
/// (D, C, B, A), null-terminated.
const zvpFeatureHook* zvpGetInternalCollideFeatureHooks();
/// Runs every hook once, in the order above; called from the program's
/// product-features function (zvBaseSystem::setProductFeaturesFunction).
void zvpInitInternalCollideFeatures();

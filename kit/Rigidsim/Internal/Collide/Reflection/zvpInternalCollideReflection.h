#pragma once

// Loader entry points of the internal collide library's classes, and the
// library's feature hooks that a program's product-features function runs.

#include <Rigidsim/Collide/Shape/Reflection/zvpCollideShapeReflection.h>

ZVP_DECLARE_SHAPE_HOOKS(zvpStaticCompoundShape)
ZVP_DECLARE_SHAPE_HOOKS(zvpTazuCode)
ZVP_DECLARE_SHAPE_HOOKS(zvpBvCompressedMeshShape)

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

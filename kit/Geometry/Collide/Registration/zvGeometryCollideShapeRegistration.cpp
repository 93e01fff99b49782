// Start-up part of the geometry collide library's shape root: its tracker
// layouts and its enum holders' in scope "zvcdCollide", after the planar
// ones, and the scope's packed colour. The shape root's virtual table is
// filled with the library's other listed type infos.

#include <Geometry/Internal/Types/zvcdShape.h>
#include <Geometry/Internal/Types/zvcdShapeReflection.h>

#include <Common/Base/Memory/Tracker/zvMemoryTracker.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/Reflection/zvClassDeclaration.h>
#include <Common/Base/Reflection/zvTypeInfo.h>
#include <Common/Base/Types/Color/zvColor.h>

zvUint32 zvcdCollideTrackerColor;

namespace
{
    const char s_collideScope[] = "zvcdCollide";

    // The enum holders are namespaces here; as types they are empty, one byte.
    struct Holder
    {
    };

    constexpr zvMemoryTracker::ClassDefinition s_collideRows[] = {
        zvReflect::basicLayoutRow<Holder>("zvcdShapeType", s_collideScope),
        zvReflect::basicLayoutRow<Holder>("zvcdShapeDispatchType", s_collideScope),
        zvReflect::basicLayoutRow<Holder>("zvcdShapeInfoCodecType", s_collideScope),
        zvReflect::classLayout<zvcdShape>("zvcdShape", s_collideScope, "zvReferencedObject", true),
    };
    zvMemoryTracker::zvTypeRegistrationNode s_collideNodes[ZV_COUNT_OF(s_collideRows)];
} // namespace

ZV_REGISTRATION_UNIT(zvGeometryCollideTrackerLayouts, 230)
{
    zvReflect::registerLayouts(s_collideNodes, s_collideRows);
    zvcdCollideTrackerColor = zvColor::rgbaToUint32(255, 255, 255, 0x70);
}

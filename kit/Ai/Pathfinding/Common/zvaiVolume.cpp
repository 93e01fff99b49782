#include <Ai/Pathfinding/Common/zvaiVolume.h>

#include <Common/Base/Reflection/TypeInfo/zvBaseClassRegistration.h>
#include <Common/Base/Reflection/zvClassDeclaration.h>

ZV_CLASS_RECORD(zvaiVolume, zvaiVolume, &zvReferencedObjectClass, 0, 0, ZV_NULL, ZV_NULL, ZV_NULL);

const zvClass* zvaiVolume::getReflectedClass() const
{
    return &zvaiVolumeClass;
}

bool zvaiVolume::containsTriangle(const zvVector4f&, const zvVector4f&, const zvVector4f&) const
{
    return false;
}

bool zvaiVolume::containsAabb(const zvAabb&) const
{
    return false;
}

bool zvaiVolume::mayOverlapAabb(const zvAabb&) const
{
    return true;
}

#pragma once

// The reference-counted material that mesh sections refer to. Sections hold a
// reference; the material's own operations are added by the classes that
// implement materials.

#include <Common/Base/Object/zvReferencedObject.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>

class zvMeshMaterial : public zvReferencedObject
{
public:
    zvMeshMaterial() {}
    explicit zvMeshMaterial(zvFinishFlag) {}
};

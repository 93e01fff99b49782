#pragma once

// A mesh material with a name.

#include <Rigidsim/Collide/Shape/Compound/Collection/ExtendedMeshShape/zvpMeshMaterial.h>
#include <Common/Base/Container/String/zvStringPtr.h>
#include <Common/Base/Memory/Allocator/zvMemoryAllocator.h>

class zvClass;

struct zvpNamedMeshMaterial : public zvpMeshMaterial
{
    ZV_DECLARE_CLASS_ALLOCATOR(zvpNamedMeshMaterial)

    zvpNamedMeshMaterial() : m_name("Default") {}
    zvpNamedMeshMaterial(zvUint32 filterInfo, const char* name) : m_name(name) { m_filterInfo = filterInfo; }

    /// The class record a mesh's m_materialClass is compared with.
    static const zvClass& staticClass();

    zvStringPtr m_name;
};
static_assert(sizeof(zvpNamedMeshMaterial) == 16, "zvpNamedMeshMaterial layout (64-bit)");

/// Loader entry points of the plain record: finishing keeps the loaded name
/// word (borrowed text stays borrowed); cleanup frees an owned name.
void zvpNamedMeshMaterial_finishCtor(void* object, int finishFlag);
void zvpNamedMeshMaterial_cleanup(void* object);

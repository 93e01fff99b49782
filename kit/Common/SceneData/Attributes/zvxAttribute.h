#pragma once

// A named, possibly animated value of a scene object, and the value classes
// the typed readers understand. Values hold key after key, the first at
// element 0; the readers take key 0.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Container/String/zvStringPtr.h>
#include <Common/Base/Object/zvReferencedObject.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>

class zvClass;

/// Names inside scene data: ASCII case-insensitive, and a null name never matches.
bool zvxNamesMatch(const char* a, const char* b);

/// Releases every counted pointer of an array, last first, and frees the storage it owns.
template <typename T> void zvxReleaseAll(zvArray<T*>& objects)
{
    for (int i = objects.getSize() - 1; i >= 0; --i)
    {
        if (objects[i] != ZV_NULL)
            objects[i]->removeReference();
    }
    objects.clearAndDeallocate();
}

/// Swaps a counted pointer for another, the new reference taken first.
template <typename T> void zvxSetReference(T*& slot, T* object)
{
    if (object != ZV_NULL)
        object->addReference();
    if (slot != ZV_NULL)
        slot->removeReference();
    slot = object;
}

struct zvxAttribute
{
    enum Hint
    {
        HINT_NONE = 0,
        HINT_IGNORE = 1,
        HINT_TRANSFORM = 2,
        HINT_SCALE = 4,
        HINT_TRANSFORM_AND_SCALE = 6,
        HINT_FLIP = 8
    };

    ZV_DECLARE_CLASS_ALLOCATOR(zvxAttribute)

    zvxAttribute() {}
    explicit zvxAttribute(zvFinishFlag) {}
    /// Copies the name and takes a reference to the value.
    zvxAttribute(const zvxAttribute& other);
    zvxAttribute& operator=(const zvxAttribute& other);
    ~zvxAttribute();

    zvStringPtr m_name;
    zvReferencedObject* m_value = ZV_NULL;
};

#define ZVX_VALUE_CLASS_BODY(CLASS)                                                                                    \
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(CLASS)                                                                       \
    CLASS() {}                                                                                                         \
    explicit CLASS(zvFinishFlag) {}                                                                                    \
    CLASS(const CLASS&) = delete;                                                                                      \
    CLASS& operator=(const CLASS&) = delete;

class zvxAnimatedFloat : public zvReferencedObject
{
public:
    ZVX_VALUE_CLASS_BODY(zvxAnimatedFloat)
    const zvClass* getReflectedClass() const override;

    zvArray<zvFloat32> m_floats;
    zvUint8 m_hint = zvxAttribute::HINT_NONE;
};

class zvxAnimatedVector : public zvReferencedObject
{
public:
    ZVX_VALUE_CLASS_BODY(zvxAnimatedVector)

    /// Four reals per key.
    zvArray<zvFloat32> m_vectors;
    zvUint8 m_hint = zvxAttribute::HINT_NONE;
};

class zvxAnimatedQuaternion : public zvReferencedObject
{
public:
    ZVX_VALUE_CLASS_BODY(zvxAnimatedQuaternion)

    /// Four reals (x, y, z, w) per key.
    zvArray<zvFloat32> m_quaternions;
};

class zvxAnimatedMatrix : public zvReferencedObject
{
public:
    ZVX_VALUE_CLASS_BODY(zvxAnimatedMatrix)

    /// Sixteen reals per key, four columns.
    zvArray<zvFloat32> m_matrices;
    zvUint8 m_hint = zvxAttribute::HINT_NONE;
};

class zvxSparselyAnimatedBool : public zvReferencedObject
{
public:
    ZVX_VALUE_CLASS_BODY(zvxSparselyAnimatedBool)

    zvArray<bool> m_bools;
    zvArray<zvFloat32> m_times;
};

class zvxSparselyAnimatedInt : public zvReferencedObject
{
public:
    ZVX_VALUE_CLASS_BODY(zvxSparselyAnimatedInt)

    zvArray<zvInt32> m_ints;
    zvArray<zvFloat32> m_times;
};

class zvxSparselyAnimatedString : public zvReferencedObject
{
public:
    ZVX_VALUE_CLASS_BODY(zvxSparselyAnimatedString)
    ~zvxSparselyAnimatedString() override;

    zvArray<zvStringPtr> m_strings;
    zvArray<zvFloat32> m_times;
};

/*
 * Declares a plain struct, a two-level class chain on zvReferencedObject, access to their
 * descriptions, and a helper that reads a vtable address.
 */
#pragma once

// Small reflected classes shared by the reflection tests.

#include <Common/Base/Object/zvReferencedObject.h>
#include <Common/Base/Reflection/zvClass.h>

namespace zvReflTest
{
    struct Point
    {
        zvInt32 m_x;
        zvReal m_y;
    };

    class Shape : public zvReferencedObject
    {
    public:
        ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvReflTest::Shape)
        zvInt32 m_id = 0;
        Point m_origin = {0, 0.0f};
    };

    class Circle : public Shape
    {
    public:
        ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvReflTest::Circle)
        zvReal m_radius = 1.0f;
    };

    extern const zvClass& pointClass();
    extern const zvClass& referencedClass();
    extern const zvClass& shapeClass();
    extern const zvClass& circleClass();

    // Reads the first pointer-sized word of a temporary T, so T needs a default constructor and
    // its vtable pointer at offset 0. The result outlives the temporary because vtables are static
    // data.
    template <typename T> const void* vtableOf()
    {
        T t;
        return *reinterpret_cast<const void* const*>(&t);
    }
} // namespace zvReflTest

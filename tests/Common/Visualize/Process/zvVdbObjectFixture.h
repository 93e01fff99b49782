#pragma once

// Counted, reflected objects for the object-transfer and inspection tests,
// registered in the module's registry singletons while a test runs.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Math/Matrix/zvTransformf.h>
#include <Common/Base/Reflection/TypeInfo/zvBaseClassRegistration.h>
#include <Common/Base/Reflection/zvClassDeclaration.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>

#include <gtest/gtest.h>

namespace zvVdbObjects
{
    /// An object with a pointer to another, an array and a transform.
    class Node : public zvReferencedObject
    {
    public:
        ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(Node)
        Node() { m_transform.setIdentity(); }
        explicit Node(zvFinishFlag) {}
        ~Node() override { m_values.clearAndDeallocate(); }
        zvInt32 m_value = 0;
        /// Not counted.
        Node* m_other = ZV_NULL;
        zvArray<zvInt32> m_values;
        zvTransformf m_transform;
    };

    /// Reflected, but not counted.
    struct Plain
    {
        zvInt32 m_a = 0;
        zvInt32 m_b = 0;
    };

    /// A counted object pointing to a plain record.
    class Holder : public zvReferencedObject
    {
    public:
        ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(Holder)
        Holder() = default;
        explicit Holder(zvFinishFlag) {}
        Plain* m_plain = ZV_NULL;
    };

    /// Counted with a virtual table, never registered.
    class Stranger : public zvReferencedObject
    {
    public:
        ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(Stranger)
        zvInt32 m_x = 0;
    };

    extern zvClass zvVdbNodeClass;
    extern zvClass zvVdbPlainClass;
    extern zvClass zvVdbHolderClass;

    /// The module's registries, as after start-up, with the test classes added (loading a
    /// tagfile looks their parents up too).
    class Registered : public ::testing::Test
    {
    protected:
        void SetUp() override;
        void TearDown() override;
    };
} // namespace zvVdbObjects

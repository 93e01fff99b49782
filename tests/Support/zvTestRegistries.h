/*
 * Swaps four registry singletons and the static registration lists for the life of one scope
 * object. The constructor keeps the two current list pointers, installs empty lists and then puts
 * fresh registries in place; the destructor clears those registries first and hands the saved
 * lists back last. In between, a test adds its classes through the builtin type registry.
 */
#pragma once

// Registry singletons that hold only a test's own reflected classes, with the
// module's own put back when the scope ends. Header-only: the support library
// does not link the serialisation library.

#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/Reflection/Registry/zvDefaultClassNameRegistry.h>
#include <Common/Base/Reflection/Registry/zvTypeInfoRegistry.h>
#include <Common/Base/Reflection/Registry/zvVtableClassRegistry.h>
#include <Common/Serialize/Util/zvBuiltinTypeRegistry.h>

namespace zvTest
{
    class ScopedTestRegistries
    {
    public:
        ScopedTestRegistries()
            : m_savedClasses(zvStaticRegistration::getStaticClassList()),
              m_savedInfos(zvStaticRegistration::getStaticTypeInfoList())
        {
            zvStaticRegistration::setStaticLists(m_noClasses, m_noInfos);
            zvDefaultClassNameRegistry::replaceInstance(new zvDefaultClassNameRegistry());
            zvTypeInfoRegistry::replaceInstance(new zvTypeInfoRegistry(1, 1));
            zvVtableClassRegistry::replaceInstance(new zvVtableClassRegistry());
            zvBuiltinTypeRegistry::replaceInstance(new zvDefaultBuiltinTypeRegistry());
        }
        ~ScopedTestRegistries()
        {
            zvBuiltinTypeRegistry::replaceInstance(ZV_NULL);
            zvDefaultClassNameRegistry::replaceInstance(ZV_NULL);
            zvTypeInfoRegistry::replaceInstance(ZV_NULL);
            zvVtableClassRegistry::replaceInstance(ZV_NULL);
            zvStaticRegistration::setStaticLists(m_savedClasses, m_savedInfos);
        }
        // A copy would clear the registries and restore the lists a second time.
        ScopedTestRegistries(const ScopedTestRegistries&) = delete;
        ScopedTestRegistries& operator=(const ScopedTestRegistries&) = delete;

        /// The info must outlive the registries.
        void add(const zvTypeInfo* info, const zvClass* klass)
        {
            zvBuiltinTypeRegistry::getInstance().addType(info, klass);
        }

    private:
        // setStaticLists is given no length, so a lone null entry makes a list that ends at once.
        // The arrays are members because static registration points at them until the destructor
        // restores the saved lists.
        const zvClass* m_noClasses[1] = {ZV_NULL};
        const zvTypeInfo* m_noInfos[1] = {ZV_NULL};
        const zvClass* const* m_savedClasses;
        const zvTypeInfo* const* m_savedInfos;
    };
} // namespace zvTest

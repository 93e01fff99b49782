#pragma once

// A scalar field over space handed to an algorithm (a density, a weight).

#include <Common/Base/Math/Vector/zvVector4f.h>

namespace zvGeometryProcessing
{
    template <typename DOMAIN_TYPE, typename RANGE_TYPE> class IFunction
    {
    public:
        virtual ~IFunction() {}
        virtual RANGE_TYPE evaluate(const DOMAIN_TYPE& x) const = 0;
    };

    /// The same value everywhere.
    template <typename BASE> class ConstFunction : public BASE
    {
    public:
        explicit ConstFunction(const float& value) : m_value(value) {}
        float evaluate(const zvVector4f&) const override { return m_value; }

        float m_value;
    };
} // namespace zvGeometryProcessing

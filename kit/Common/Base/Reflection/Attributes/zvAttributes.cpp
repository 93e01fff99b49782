#include <Common/Base/Reflection/Attributes/zvAttributes.h>
#include <Common/Base/System/Error/zvError.h>

zvRangeInt32Attribute::zvRangeInt32Attribute(zvInt32 absmin, zvInt32 absmax, zvInt32 softmin, zvInt32 softmax)
    : m_absmin(absmin), m_absmax(absmax), m_softmin(softmin), m_softmax(softmax)
{
    ZV_ASSERT(0x2B6E9A01, absmin <= absmax, "Make sure that absmin is less or equal than absmax.");
    ZV_ASSERT(0x2B6E9A02, softmin <= softmax, "Make sure that softmin is less or equal than softmax.");
    ZV_ASSERT(0x2B6E9A03, absmin <= softmin && softmax <= absmax,
              "Make sure that softmin and softmax are within [absmin,absmax] range.");
}

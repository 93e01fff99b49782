#pragma once

// Root of every polymorphic kit class: no data, a virtual destructor and one
// reserved slot so the virtual-table layout of every kit class starts alike.

#include <Common/Base/Types/zvBaseTypes.h>

class zvBaseObject
{
public:
    virtual ~zvBaseObject() {}
    virtual void reservedVirtual() {}
};

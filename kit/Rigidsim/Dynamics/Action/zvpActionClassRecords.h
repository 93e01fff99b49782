#pragma once

// Class records of the action bases, which the stored actions derive from.

#include <Common/Base/Reflection/zvClass.h>

extern const zvClass zvpActionClass;
extern const zvClass zvpUnaryActionClass;
extern const zvClass zvpBinaryActionClass;
extern const zvClass zvpArrayActionClass;

#pragma once

// Solver-side properties of a contact point; the continuous step hands a
// cleared record with only the solver distance set to the contact manager.

#include <Common/Base/Types/zvBaseTypes.h>

struct zvpContactPointProperties
{
    zvUint8 m_leading[16];
    zvReal m_solverDistance;
    zvUint8 m_trailing[28];
};
static_assert(sizeof(zvpContactPointProperties) == 48);

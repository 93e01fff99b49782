#pragma once

// A contact atom block for builder tests: points along x with upward normals
// 1 cm from the surface, plain properties with friction 0.5.

#include <Physics/Constraint/Contact/zvpSimpleContactConstraintAtom.h>

namespace zvpTest
{
    struct Contact
    {
        alignas(16) unsigned char m_bytes[48 + 16 * 32 + 16 * 48] = {};
        zvpSimpleContactConstraintAtom& m_atom = *reinterpret_cast<zvpSimpleContactConstraintAtom*>(m_bytes);

        explicit Contact(int n, int reserved = 16)
        {
            m_atom.m_type = zvpConstraintAtom::TYPE_CONTACT;
            m_atom.m_numContactPoints = zvUint16(n);
            m_atom.m_numReservedContactPoints = zvUint16(reserved);
            m_atom.m_contactPointPropertiesStriding = 20;
            for (int k = 0; k < reserved; k++)
            {
                point(k) =
                    zvContactPoint(zvVector4f(0.2f * zvReal(k), 0.0f, 0.0f), zvVector4f(0.0f, 1.0f, 0.0f, -0.01f));
                props(k).m_friction = 0.5f;
            }
        }
        zvContactPoint& point(int k) { return m_atom.getContactPoints()[k]; }
        zvpContactPointProperties& props(int k) { return *m_atom.getContactPointProperties(k); }
        /// Friction budget from last step's impulses.
        void pushed(zvReal impulse)
        {
            for (int k = 0; k < m_atom.m_numContactPoints; k++)
                props(k).m_impulseApplied = impulse;
        }
    };
} // namespace zvpTest

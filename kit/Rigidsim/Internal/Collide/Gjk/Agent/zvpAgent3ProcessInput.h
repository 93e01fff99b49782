#pragma once

// The pair record handed to the GSK agent steps.

#include <Common/Base/Math/Matrix/zvTransformf.h>

class zvpCdBody;
class zvpContactMgr;
struct zvpProcessCollisionInput;

struct zvpAgent3ProcessInput
{
    const zvpCdBody* m_bodyA;
    const zvpCdBody* m_bodyB;
    const zvpProcessCollisionInput* m_input;
    zvpContactMgr* m_contactMgr;
    /// B relative to A.
    zvTransformf m_aTb;
};

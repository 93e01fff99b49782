/*
 * Sets up a new code with zero info and no build type.
 */
#include <Rigidsim/Internal/Collide/Tazu/zvpTazuCode.h>

zvpTazuCode::zvpTazuCode() : m_buildType(BUILD_NOT_SET)
{
    m_info.m_offset.setZero();
}

zvpTazuCode::~zvpTazuCode() {}

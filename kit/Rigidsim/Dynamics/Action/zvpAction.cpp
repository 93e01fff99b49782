/*
 * Starts an action with no world or island and reports no phantoms.
 */
#include <Rigidsim/Dynamics/Action/zvpAction.h>

zvpAction::zvpAction(zvUlong userData) : m_world(ZV_NULL), m_island(ZV_NULL), m_userData(userData), m_name() {}

zvpAction::~zvpAction() {}

void zvpAction::getPhantoms(zvArray<zvpPhantom*>&) {}

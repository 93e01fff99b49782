#include <Rigidsim/Dynamics/Action/zvpAction.h>

#include <Rigidsim/Dynamics/Entity/Util/zvpEntityCallbackUtil.h>

namespace
{
    // The entity's removal pass tells its actions through this.
    struct InstallEntityRemoved
    {
        InstallEntityRemoved()
        {
            zvpEntityCallbackUtil::s_actionEntityRemoved = [](zvpAction* action, zvpEntity* entity)
            { action->entityRemovedCallback(entity); };
        }
    } s_installEntityRemoved;
} // namespace

zvpAction::zvpAction(zvUlong userData) : m_world(ZV_NULL), m_island(ZV_NULL), m_userData(userData), m_name() {}

zvpAction::~zvpAction() {}

void zvpAction::getPhantoms(zvArray<zvpPhantom*>&) {}

#include <Common/Serialize/Version/zvVersionUtil.h>
#include <Common/Base/Reflection/zvClass.h>
#include <Common/Base/Reflection/zvClassMemberAccessor.h>
#include <Common/Base/Reflection/zvClassUpdate.h>
#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/System/Io/Writer/Buffered/zvBufferedStreamWriter.h>
#include <Common/Serialize/Util/zvStructureLayout.h>

#include <cstring>

const char* zvVersionUtil::getCurrentVersion()
{
    return "zv_2014.1.0-r1";
}

void zvVersionUtil::copyMember(const zvVariant& oldObj, const char* oldName, const zvVariant& newObj,
                               const char* newName)
{
    // Looked up first: the accessor reports a missing member, and a member the
    // old class lacks is the ordinary case of an upgrade.
    const zvClassMember* oldMember =
        oldObj.m_class != ZV_NULL && oldName != ZV_NULL ? oldObj.m_class->getMemberByName(oldName) : ZV_NULL;
    const zvClassMember* newMember =
        newObj.m_class != ZV_NULL && newName != ZV_NULL ? newObj.m_class->getMemberByName(newName) : ZV_NULL;
    if (oldMember == ZV_NULL || newMember == ZV_NULL || oldObj.m_object == ZV_NULL || newObj.m_object == ZV_NULL)
    {
        return;
    }
    zvClassMemberAccessor oldAccess(oldObj.m_object, oldMember);
    zvClassMemberAccessor newAccess(newObj.m_object, newMember);
    const int oldSize = oldAccess.getClassMember().getSizeInBytes();
    const int newSize = newAccess.getClassMember().getSizeInBytes();
    ZV_ASSERT(0x2912EFC3, oldSize == newSize,
              "oldMember.getClassMember().getSizeInBytes() == newMember.getClassMember().getSizeInBytes()");
    // The smaller size: the new member's could read past a smaller old member.
    const int n = zvMin2(oldSize, newSize);
    if (n > 0)
    {
        std::memmove(newAccess.getAddress(), oldAccess.getAddress(), size_t(n));
    }
}

void zvVersionUtil::writeNewMemberDefaults(void* object, const zvClass& oldClass, const zvClass& newClass)
{
    zvBufferedStreamWriter writer(object, newClass.getObjectSize(), false);
    for (int i = 0; i < newClass.getNumMembers(); i++)
    {
        const zvClassMember& m = newClass.getMember(i);
        if (oldClass.getMemberByName(m.getName()) != ZV_NULL)
        {
            continue;
        }
        writer.seek(m.getOffset(), zvStreamWriter::STREAM_SET);
        newClass.getDefault(i, &writer);
    }
    writer.flush();
}

void zvVersionUtil::updateClassDescriptions(zvClass* const* classes, int classVersion)
{
    ZV_ASSERT(0x67B28C08, classVersion > 0, "classVersion > 0");
    zvClassUpdate::updateClasses(classes, classVersion);
    zvStructureLayout layout;
    zvStructureLayout::ClassesDone done;
    for (zvClass* const* k = classes; k != ZV_NULL && *k != ZV_NULL; ++k)
    {
        layout.computeLayoutIfNew(**k, done, true);
    }
    done.clearAndDeallocate();
}

#include <Common/Base/Reflection/zvClassEnum.h>
#include <Common/Base/Container/String/zvString.h>
#include <Common/Base/Reflection/Util/zvCrc32StreamWriter.h>
#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/System/Io/OArchive/zvOArchive.h>

const zvClassEnum::Item& zvClassEnum::getItem(int i) const
{
    ZV_ASSERT(0x75C7FFF1, i >= 0 && i < m_numItems, "i >= 0 && i < m_numItems");
    return m_items[i];
}

zvResult zvClassEnum::getNameOfValue(int value, const char** nameOut) const
{
    for (int i = 0; i < m_numItems; ++i)
    {
        if (m_items[i].m_value == value)
        {
            *nameOut = m_items[i].m_name;
            return ZV_SUCCESS;
        }
    }
    return ZV_FAILURE;
}

zvResult zvClassEnum::getValueOfName(const char* name, int* valueOut) const
{
    for (int i = 0; i < m_numItems; ++i)
    {
        if (zvString::strCasecmp(m_items[i].m_name, name) == 0)
        {
            *valueOut = m_items[i].m_value;
            return ZV_SUCCESS;
        }
    }
    return ZV_FAILURE;
}

zvResult zvClassEnum::decomposeFlags(int value, zvArray<const char*>& namesOut, int& bitsOverOut) const
{
    namesOut.setSize(0);
    int remaining = value;
    for (int i = m_numItems - 1; i >= 0 && remaining != 0; --i)
    {
        const int v = m_items[i].m_value;
        if ((remaining & v) == v)
        {
            namesOut.pushBack(m_items[i].m_name);
            remaining &= ~v;
        }
    }
    bitsOverOut = remaining;
    if (remaining != 0)
    {
        for (int i = m_numItems - 1; i >= 0; --i)
        {
            if ((m_items[i].m_value & remaining) != 0)
            {
                ZV_WARN(0x0E7254D4, "Incompletely defined bits - either you have an invalid value or you need to add "
                                    "more flag combinations to the enum declaration.");
            }
        }
        return ZV_FAILURE;
    }
    return ZV_SUCCESS;
}

const zvVariant* zvClassEnum::getAttribute(const char* name) const
{
    return zvCustomAttributes::find(m_attributes, name);
}

void zvClassEnum::writeSignature(zvStreamWriter* writer) const
{
    zvOArchive oa(writer);
    oa.writeRaw(m_name, zvString::strLen(m_name));
    for (int i = 0; i < m_numItems; ++i)
    {
        oa.writeRaw(m_items[i].m_name, zvString::strLen(m_items[i].m_name));
        oa.write32(m_items[i].m_value);
    }
    oa.write32(m_numItems);
}

zvUint32 zvClassEnum::getSignature() const
{
    zvCrc32StreamWriter crc;
    writeSignature(&crc);
    return crc.getCrc();
}

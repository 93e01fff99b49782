/*
 * Tears down the string and enum values and translates between enum values and names by scanning
 * the items from the front, so the first item wins when a value or a name occurs twice.
 */
#include <Common/SceneData/Attributes/zvxSparselyAnimatedEnum.h>

zvxSparselyAnimatedString::~zvxSparselyAnimatedString()
{
    m_times.clearAndDeallocate();
    for (int i = m_strings.getSize() - 1; i >= 0; --i)
    {
        m_strings.popBack();
    }
    m_strings.clearAndDeallocate();
}

zvxEnum::~zvxEnum()
{
    while (m_items.getSize() > 0)
    {
        m_items.popBack();
    }
    m_items.clearAndDeallocate();
}

zvResult zvxEnum::findName(int value, const char*& nameOut) const
{
    for (int i = 0; i < m_items.getSize(); ++i)
    {
        if (m_items[i].m_value == value)
        {
            // The name is lent by the item, so it lasts only as long as the item does.
            nameOut = m_items[i].m_name.cString();
            return ZV_SUCCESS;
        }
    }
    return ZV_FAILURE;
}

zvResult zvxEnum::getValueOfName(const char* name, int& valueOut) const
{
    for (int i = 0; i < m_items.getSize(); ++i)
    {
        if (zvxNamesMatch(m_items[i].m_name.cString(), name))
        {
            valueOut = m_items[i].m_value;
            return ZV_SUCCESS;
        }
    }
    return ZV_FAILURE;
}

zvxSparselyAnimatedEnum::~zvxSparselyAnimatedEnum()
{
    // The destructor gives back one reference, so code that stores m_enum must have taken one.
    if (m_enum != ZV_NULL)
    {
        m_enum->removeReference();
        m_enum = ZV_NULL;
    }
}

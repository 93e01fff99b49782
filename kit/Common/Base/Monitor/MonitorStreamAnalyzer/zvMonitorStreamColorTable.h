#pragma once

// Timer names and the colours the timeline draws them in.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Container/String/zvStringPtr.h>
#include <Common/Base/Object/zvReferencedObject.h>

class zvMonitorStreamColorTable : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvMonitorStreamColorTable)

    struct ColorPair
    {
        /// Owned copy of the timer name.
        zvStringPtr m_colorName;
        /// ARGB.
        zvUint32 m_color;
    };

    zvMonitorStreamColorTable() {}
    const zvClass* getReflectedClass() const override;

    /// Appends a pair with a copy of name.
    void addColor(const char* name, zvUint32 color);
    /// Colour of the first pair named name, else m_defaultColor.
    zvUint32 findColor(const char* name) const;
    /// Index of the first pair named name, -1 when there is none.
    int findColorIndex(const char* name) const;
    /// Fills the table with this kit's own timer names.
    void setupDefaultColors();

    zvArray<ColorPair> m_colorPairs;
    zvUint32 m_defaultColor = 0xFFFFFFFFu;
};

#pragma once

// The attribute classes whose static instances are the values of class and
// member attributes ("zv.RangeReal", "zv.Ui", ...). Plain data: editors and
// tools read them through the class records.

#include <Common/Base/Types/zvBaseTypes.h>

#include <type_traits>

struct zvRangeInt32Attribute
{
    /// Reports bounds that are out of order or soft bounds outside the absolute ones.
    zvRangeInt32Attribute(zvInt32 absmin, zvInt32 absmax, zvInt32 softmin, zvInt32 softmax);

    zvInt32 m_absmin;
    zvInt32 m_absmax;
    zvInt32 m_softmin;
    zvInt32 m_softmax;
};

struct zvRangeRealAttribute
{
    /// Constant data in class records; built at run time, it reports as the integer form does.
    constexpr zvRangeRealAttribute(zvReal absmin, zvReal absmax, zvReal softmin, zvReal softmax)
        : m_absmin(absmin), m_absmax(absmax), m_softmin(softmin), m_softmax(softmax)
    {
        if (!std::is_constant_evaluated())
            checkOrder();
    }

    void checkOrder() const;

    zvReal m_absmin;
    zvReal m_absmax;
    zvReal m_softmin;
    zvReal m_softmax;
};

struct zvDescriptionAttribute
{
    const char* m_string;
};

struct zvDocumentationAttribute
{
    const char* m_docsSectionTag;
};

struct zvDataObjectTypeAttribute
{
    const char* m_typeName;
};

struct zvPostFinishAttribute
{
    void* m_postFinishFunction;
};

struct zvScriptableAttribute
{
};

struct zvArrayTypeAttribute
{
    enum ArrayType
    {
        NONE = 0,
        POINTSOUP = 1,
        ENTITIES = 2
    };
    zvInt8 m_type;
};

struct zvGizmoAttribute
{
    enum GizmoType
    {
        POINT = 0,
        SPHERE = 1,
        PLANE = 2,
        ARROW = 3
    };
    zvBool m_visible;
    const char* m_label;
    zvInt8 m_type;
};

struct zvLinkAttribute
{
    enum Link
    {
        NONE = 0,
        DIRECT_LINK = 1,
        CHILD = 2,
        MESH = 3,
        PARENT_NAME = 4,
        IMGSELECT = 5
    };
    zvInt8 m_type;
};

struct zvModelerNodeTypeAttribute
{
    enum ModelerType
    {
        DEFAULT = 0,
        LOCATOR = 1
    };
    zvInt8 m_type;
};

struct zvSemanticsAttribute
{
    enum Semantics
    {
        UNKNOWN = 0,
        DISTANCE = 1,
        ANGLE = 2,
        NORMAL = 3,
        POSITION = 4,
        COSINE_ANGLE = 5
    };
    zvInt8 m_type;
};

struct zvUiAttribute
{
    /// Bits: where a member is hidden from the user interface.
    enum HideCriteria
    {
        NONE = 0,
        MODELER_IS_MAX = 1,
        MODELER_IS_MAYA = 2,
        UI_SCHEME_A = 4,
        UI_SCHEME_B = 8
    };
    zvBool m_visible;
    zvBool m_editable;
    zvInt8 m_hideCriteria;
    const char* m_label;
    const char* m_group;
    const char* m_hideBaseClassMembers;
    zvBool m_endGroup;
    zvBool m_endGroup2;
    zvBool m_advanced;
};

static_assert(sizeof(zvScriptableAttribute) == 1 && sizeof(zvRangeInt32Attribute) == 16);

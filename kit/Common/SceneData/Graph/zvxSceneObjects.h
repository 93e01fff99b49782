/*
 * Declares plain records with public fields that a scene holds by counted pointer; there is no
 * logic here beyond construction and release. Cameras, lights and splines hold only values, while
 * skin bindings and selection sets also hold references to other scene objects, which their
 * destructors give back.
 */
#pragma once

// The data-only objects a scene lists: cameras, lights, splines, skin
// bindings and node selection sets. Members are released in reverse order.

#include <Common/Base/Math/Matrix/zvMatrix4f.h>
#include <Common/SceneData/Attributes/zvxAttributeGroup.h>

// Only pointers to these two classes are stored, so forward declarations are enough. The
// destructors that release them are in zvxScene.cpp, where the full types are included.
class zvxMesh;
class zvxNode;

class zvxCamera : public zvReferencedObject
{
public:
    ZVX_VALUE_CLASS_BODY(zvxCamera)

    zvVector4f m_from;
    zvVector4f m_focus;
    zvVector4f m_up;
    zvFloat32 m_fov = 0.0f;
    zvFloat32 m_far = 0.0f;
    zvFloat32 m_near = 0.0f;
    bool m_leftHanded = false;
};

class zvxLight : public zvReferencedObject
{
public:
    ZVX_VALUE_CLASS_BODY(zvxLight)

    enum LightType
    {
        POINT_LIGHT = 0,
        DIRECTIONAL_LIGHT = 1,
        SPOT_LIGHT = 2
    };

    zvInt8 m_type = POINT_LIGHT;
    zvVector4f m_position;
    zvVector4f m_direction;
    zvUint32 m_color = 0;
    zvFloat32 m_angle = 0.0f;
    zvFloat32 m_range = 0.0f;
    zvFloat32 m_fadeStart = 0.0f;
    zvFloat32 m_fadeEnd = 0.0f;
    zvInt16 m_decayRate = 0;
    zvFloat32 m_intensity = 0.0f;
    bool m_shadowCaster = false;
};

class zvxSpline : public zvReferencedObject
{
public:
    ZVX_VALUE_CLASS_BODY(zvxSpline)

    enum ControlType
    {
        BEZIER_SMOOTH = 0,
        BEZIER_CORNER = 1,
        LINEAR = 2,
        CUSTOM = 3
    };

    struct ControlPoint
    {
        zvVector4f m_position;
        zvVector4f m_tangentIn;
        zvVector4f m_tangentOut;
        // Neither type byte has an initial value, unlike the fields of the classes around it, so
        // code that makes a point must set both.
        zvUint8 m_inType;
        zvUint8 m_outType;
    };

    zvArray<ControlPoint> m_controlPoints;
    bool m_isClosed = false;
};

class zvxSkinBinding : public zvReferencedObject
{
public:
    ZVX_VALUE_CLASS_BODY(zvxSkinBinding)
    ~zvxSkinBinding() override;

    // A counted reference: assign it through zvxSetReference, since the destructor gives one
    // reference back.
    zvxMesh* m_mesh = ZV_NULL;
    zvArray<zvStringPtr> m_nodeNames;
    zvArray<zvMatrix4f> m_bindPose;
    zvMatrix4f m_initSkinTransform;
};

class zvxNodeSelectionSet : public zvxAttributeHolder
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvxNodeSelectionSet)
    zvxNodeSelectionSet() {}
    explicit zvxNodeSelectionSet(zvFinishFlag f) : zvxAttributeHolder(f) {}
    ~zvxNodeSelectionSet() override;

    // Each entry must own a reference, because the destructor releases the whole list.
    zvArray<zvxNode*> m_selectedNodes;
    zvStringPtr m_name;
};

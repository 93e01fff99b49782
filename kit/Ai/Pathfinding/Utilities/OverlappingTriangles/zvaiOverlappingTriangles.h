#pragma once

// The overlapping-triangle fixer's settings record; the generation settings
// embed it.

#include <Common/Base/Types/zvBaseTypes.h>

class zvClass;
class zvTypeInfo;

class zvaiOverlappingTriangles
{
public:
    enum WalkableTriangleSettings
    {
        ONLY_FIX_WALKABLE = 0,
        PREFER_WALKABLE = 1,
        PREFER_UNWALKABLE = 2
    };

    struct Settings
    {
        Settings()
            : m_coplanarityTolerance(0.001f), m_raycastLengthMultiplier(5.0f),
              m_walkableTriangleSettings(PREFER_WALKABLE)
        {
        }

        /// Distance below which triangles count as coplanar.
        zvReal m_coplanarityTolerance;
        /// Length factor of the rays that decide between overlapping triangles.
        zvReal m_raycastLengthMultiplier;
        /// WalkableTriangleSettings.
        zvUint8 m_walkableTriangleSettings;
    };
};

extern zvClass zvaiOverlappingTrianglesSettingsClass;
extern zvClass zvaiOverlappingTrianglesClass;
extern const zvTypeInfo zvaiOverlappingTrianglesSettingsTypeInfo;
extern const zvTypeInfo zvaiOverlappingTrianglesTypeInfo;

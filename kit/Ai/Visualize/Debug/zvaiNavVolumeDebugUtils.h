#pragma once

// Debug drawing of navigation volumes: cells as solid or outlined boxes with
// labels and connections, and the boundary geometry between the free cells
// and the blocked space inside a volume's box, built by exact rectangle
// subtraction. Everything goes to the process-wide debug display.

#include <Common/Base/Container/BitField/zvBitField.h>
#include <Common/Base/Container/Set/zvSet.h>
#include <Common/Base/Math/Aabb/zvAabb.h>
#include <Common/Base/Object/zvReferencedObject.h>

class zvClass;
class zvTypeInfo;
class zvGeometry;
class zvaiNavVolume;
class zvaiNavVolumeInstance;
class zvaiStreamingCollection;

class zvaiNavVolumeDebugUtils
{
public:
    struct DebugInfo
    {
        DebugInfo();

        /// Multiplies the alpha of cell colours.
        zvReal m_transparency;
        /// Boxes drawn at 0.7 of their size around their centre.
        zvBool m_shrinkCells;
        zvVector4f m_displayOffset;
        zvBool m_showCells;
        zvBool m_showCellBorders;
        zvBool m_showAabb;
        zvBool m_labelEdges;
        zvBool m_labelCells;
        zvBool m_showEdgeConnections;
        zvBool m_colorCellsRandomly;
        zvBool m_colorRegions;
        /// Borrowed; used when its size equals the cell count.
        const zvArray<int>* m_regionMap;
        zvInt32 m_numMaterialColors;
        /// Borrowed; m_numMaterialColors colours, chosen by the cell's data word.
        const zvUint32* m_materialColors;
        zvBool m_showCellData;
        zvUint32 m_cellColor;
        zvUint32 m_cellBorderColor;
        zvUint32 m_internalEdgeColor;
        zvUint32 m_externalEdgeColor;
        zvInt32 m_showSingleRegionIndex;
        zvInt32 m_showSingleSliceIndex;
        /// 0 x, 1 y, 2 z.
        zvInt32 m_sliceAxis;
        /// A section below the bit count whose bit is clear is not drawn.
        zvBitField m_instanceEnabled;
    };

    /// Which cells take part in the boundary geometry.
    class GeometryBuildFilter : public zvReferencedObject
    {
    public:
        ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(GeometryBuildFilter)
        virtual bool isCellEnabled(const zvaiNavVolume& volume, int cellIndex) const = 0;
    };

    /// Cells whose data word equals m_material.
    class MaterialFilter : public GeometryBuildFilter
    {
    public:
        ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(MaterialFilter)
        explicit MaterialFilter(int material = 0) : m_material(material) {}
        bool isCellEnabled(const zvaiNavVolume& volume, int cellIndex) const override;
        zvInt32 m_material;
    };

    /// Cells whose index is in m_allowedCells.
    class SetFilter : public GeometryBuildFilter
    {
    public:
        ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(SetFilter)
        bool isCellEnabled(const zvaiNavVolume& volume, int cellIndex) const override;
        zvSetUint32 m_allowedCells;
    };

    struct GeomteryBuildSettings
    {
        GeomteryBuildSettings() : m_skipBoundingFaces(true), m_filter(ZV_NULL) {}
        /// Faces on the volume's box are left to the closing walls.
        zvBool m_skipBoundingFaces;
        /// Borrowed; null: every cell.
        const GeometryBuildFilter* m_filter;
    };

    struct GeomteryDisplaySettings
    {
        GeomteryDisplaySettings();
        void setSorted(zvUint32 color, const zvVector4f& sortDirection, zvUint32 lineColor);
        void setColorAndVariance(zvUint32 color, zvReal colorVariance);

        zvUint32 m_color;
        zvBool m_drawLines;
        zvUint32 m_lineColor;
        /// Each channel of each quad moves by up to this much; the quads are then opaque.
        zvReal m_colorVariance;
        zvBool m_sortGeometry;
        zvVector4f m_sortDirection;
        zvVector4f m_displayOffset;
    };

    static void showNavVolumes(const DebugInfo& settings, const zvaiStreamingCollection& collection);
    static void showNavVolumeInstance(const DebugInfo& settings, const zvaiNavVolumeInstance& instance);
    static void showNavVolume(const DebugInfo& settings, const zvaiNavVolume& volume);
    static void drawCell(const DebugInfo& settings, const zvaiNavVolume& volume, int cellIndex, zvUint32 color);
    static void drawCellCentre(const zvaiNavVolume& volume, int cellIndex, const zvVector4f& offset);

    /// Appends the boundary quads to geometry (null: computed and dropped) and welds it.
    static void buildGeometry(const GeomteryBuildSettings& settings, const zvaiNavVolume& volume, zvGeometry* geometry);
    /// Draws quad geometry (pairs of triangles sharing a diagonal) as lit triangles and outlines.
    static void displayGeometry(const GeomteryDisplaySettings& settings, const zvGeometry& geometry);
    static void buildAndDisplayGeometry(const GeomteryBuildSettings& buildSettings,
                                        const GeomteryDisplaySettings& displaySettings, const zvaiNavVolume& volume);
    static void reportMemoryUsed(const zvaiNavVolume& volume);

    /// u0, v0, u1, v1 in the two free axes of a box face.
    struct Rectangle
    {
        zvReal m_u0, m_v0, m_u1, m_v1;
    };
    /// What is left of r after removing each rectangle of the list in turn.
    static void subtractRectangles(const Rectangle& r, const zvArrayBase<Rectangle>& list, zvArray<Rectangle>& out);
};

extern zvClass zvaiNavVolumeDebugUtilsDebugInfoClass;
extern zvClass zvaiNavVolumeDebugUtilsGeomteryBuildSettingsClass;
extern zvClass zvaiNavVolumeDebugUtilsGeomteryDisplaySettingsClass;
extern const zvTypeInfo zvaiNavVolumeDebugUtilsDebugInfoTypeInfo;
extern const zvTypeInfo zvaiNavVolumeDebugUtilsGeomteryBuildSettingsTypeInfo;
extern const zvTypeInfo zvaiNavVolumeDebugUtilsGeomteryDisplaySettingsTypeInfo;

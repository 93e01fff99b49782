#pragma once

// Turns a collision shape into one triangle soup in the shape's own space,
// through the shape display builder:
// boxes by their corners, convex vertex shapes by their hull, round shapes
// tessellated, meshes by their triangles, containers and wrappers by their
// children, anything else by its bounding box.

class zvGeometry;
class zvpShape;

class zvpShapeConverter
{
public:
    /// A new geometry with one reference that the caller owns, or null (with a warning) when nothing came out.
    static zvGeometry* convertShapeToGeometry(const zvpShape* shape);
    /// A new geometry with copies of the vertices and triangles; null when out of memory.
    static zvGeometry* cloneGeometry(const zvGeometry& geometry);
};

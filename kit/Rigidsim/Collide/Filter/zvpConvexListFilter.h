#pragma once

// Decides how a convex-list shape collides with another body.

#include <Common/Base/Object/zvReferencedObject.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>

class zvpCdBody;
struct zvpCollisionInput;

class zvpConvexListFilter : public zvReferencedObject
{
public:
    enum ConvexListCollisionType
    {
        TREAT_CONVEX_LIST_AS_NORMAL = 0,
        TREAT_CONVEX_LIST_AS_LIST = 1,
        TREAT_CONVEX_LIST_AS_CONVEX = 2
    };

    virtual ConvexListCollisionType getConvexListCollisionType(const zvpCdBody& convexListBody,
                                                               const zvpCdBody& otherBody,
                                                               const zvpCollisionInput& input) const = 0;
};

/// A list against a tree shape collides as a list, against anything else normally.
class zvpDefaultConvexListFilter : public zvpConvexListFilter
{
public:
    zvpDefaultConvexListFilter() = default;
    /// Finishing a loaded filter: the table only.
    explicit zvpDefaultConvexListFilter(zvFinishFlag) {}

    ConvexListCollisionType getConvexListCollisionType(const zvpCdBody& convexListBody, const zvpCdBody& otherBody,
                                                       const zvpCollisionInput& input) const override;
};

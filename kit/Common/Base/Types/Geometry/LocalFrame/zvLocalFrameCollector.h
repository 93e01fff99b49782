#pragma once

// Receives the frames that a proximity query finds.

#include <Common/Base/Object/zvReferencedObject.h>

class zvLocalFrame;

class zvLocalFrameCollector : public zvReferencedObject
{
public:
    virtual void addFrame(const zvLocalFrame* frame, zvReal distance) = 0;
};

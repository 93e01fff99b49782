/*
 * Builds the one random generator that zvUuid draws from. registerSingleton links a node that
 * carries create and the address of the instance pointer.
 */
#include <Common/Base/Types/Uuid/zvUuidPseudoRandomGenerator.h>

#include <ctime>

namespace
{
    zvSingletonInitNode s_node("zvUuidPseudoRandomGenerator", zvUuidPseudoRandomGenerator::create,
                               reinterpret_cast<void**>(&zvSingleton<zvUuidPseudoRandomGenerator>::s_instance));
}

zvUuidPseudoRandomGenerator::zvUuidPseudoRandomGenerator(zvUint32 seed)
{
    m_generator.init(seed);
}

zvUuidPseudoRandomGenerator::~zvUuidPseudoRandomGenerator()
{
    m_generator.release();
}

zvReferencedObject* zvUuidPseudoRandomGenerator::create()
{
    void* p = zvMemoryAllocator::allocateReferencedObject(int(sizeof(zvUuidPseudoRandomGenerator)),
                                                          "zvUuidPseudoRandomGenerator::getTypeIdentifier");
    if (p == ZV_NULL)
    {
        return ZV_NULL;
    }
    // Mixing in the processor clock lets two starts within the same second get different seeds.
    const zvUint32 seed = zvUint32(std::time(ZV_NULL)) ^ zvUint32(std::clock());
    // Constructs in the block obtained above, so no second allocation is made for the object.
    return new (p) zvUuidPseudoRandomGenerator(seed);
}

void zvUuidPseudoRandomGenerator::registerSingleton()
{
    s_node.link();
}

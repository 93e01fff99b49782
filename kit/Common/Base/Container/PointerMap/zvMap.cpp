/*
 * Instantiates both map bases here because the header declares them extern template.
 */
#include <Common/Base/Container/PointerMap/zvMap.h>
#include <Common/Base/Container/PointerMap/zvMap.inl>

template class zvMapBase<zvUint32, zvUint32, zvMapOperations<zvUint32>>;
template class zvMapBase<zvUint64, zvUint64, zvMapOperations<zvUint64>>;

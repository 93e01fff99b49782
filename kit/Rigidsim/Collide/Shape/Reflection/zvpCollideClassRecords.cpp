/*
 * Expands the collide record list into one NAME_staticClass function per row.
 */
#include <Rigidsim/Collide/Shape/Reflection/zvpCollideClassRecords.h>
#include <Rigidsim/Collide/Shape/Reflection/zvpClassRecordMacros.h>

ZVP_COLLIDE_CLASS_RECORDS(ZVP_DEFINE_LISTED_ACCESSOR)

# find_package(ZvKit) of an installed kit: the ZvKit:: library targets and
# zv_kit_module, the registration unit every program linking them needs.
include(CMakeFindDependencyMacro)
# The base library links the thread library.
find_dependency(Threads)
include(${CMAKE_CURRENT_LIST_DIR}/ZvKitTargets.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/ZvKitRegistration.cmake)

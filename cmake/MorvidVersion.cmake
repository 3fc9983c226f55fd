# The one project version (project(... VERSION ...)) as a header for every
# program and library: the INTERFACE target morvid_version gives
# "morvid/version.h".
set(MORVID_VERSION_INCLUDE ${CMAKE_BINARY_DIR}/generated/version)
configure_file(${CMAKE_CURRENT_LIST_DIR}/templates/version.h.in ${MORVID_VERSION_INCLUDE}/morvid/version.h @ONLY)
add_library(morvid_version INTERFACE)
target_include_directories(morvid_version INTERFACE ${MORVID_VERSION_INCLUDE})

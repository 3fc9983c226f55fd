# Warnings, sanitizers and platform-wide definitions shared by every target.
add_library(morvid_options INTERFACE)
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  target_compile_options(morvid_options INTERFACE -Wall -Wextra -Wno-unused-parameter)
endif()
if(WIN32)
  # ANSI Win32 interfaces, no min/max macros.
  target_compile_definitions(morvid_options INTERFACE NOMINMAX WIN32_LEAN_AND_MEAN _WIN32_WINNT=0x0601)
  # Only system DLLs may be imported: libstdc++, libgcc and winpthread are linked in.
  target_link_options(morvid_options INTERFACE -static)
endif()

if(MORVID_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(MORVID_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# Adds every sub-folder of the current folder that has a CMakeLists.txt, in
# name order: a component joins its parent folder by existing.
macro(morvid_add_child_folders)
  file(GLOB _children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT _children)
  foreach(_child IN LISTS _children)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_child}/CMakeLists.txt)
      add_subdirectory(${_child})
    endif()
  endforeach()
endmacro()

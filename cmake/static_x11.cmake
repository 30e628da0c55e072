# uqarn_x11_static: the client libraries beneath FLTK (X11, Xft, fontconfig, freetype and what they
# need in turn: xcb, Xau, Xdmcp, expat, png, brotli, zlib), linked from their static archives, so
# that a program that can show windows still starts on a machine with the C library alone. The
# list comes from pkg-config --static; the C library's own parts (m, pthread, dl, rt) stay shared,
# and the archives are linked as one group, so that their order does not matter.
if(TARGET uqarn_x11_static)
  return()
endif()
find_package(PkgConfig REQUIRED)
pkg_check_modules(UQARN_X11 REQUIRED x11 xext xft xrender xcursor xinerama xfixes fontconfig freetype2)

set(names ${UQARN_X11_STATIC_LIBRARIES})
list(REMOVE_ITEM names m pthread dl rt c)
list(REMOVE_DUPLICATES names)
set(archives)
foreach(name IN LISTS names)
  find_library(UQARN_STATIC_${name} NAMES lib${name}.a PATHS ${UQARN_X11_STATIC_LIBRARY_DIRS})
  if(NOT UQARN_STATIC_${name})
    message(FATAL_ERROR "lib${name}.a is missing: install its -dev package (scripts/packages.txt)")
  endif()
  list(APPEND archives ${UQARN_STATIC_${name}})
endforeach()

add_library(uqarn_x11_static INTERFACE)
if(UQARN_SANITIZE)
  # A sanitized build links them shared: the caches that fontconfig and Xft never free are then
  # told from our leaks by their libraries' names (cmake/sanitizer_defaults.cpp), which a stripped
  # program that holds them has lost.
  target_link_libraries(uqarn_x11_static INTERFACE ${UQARN_X11_LINK_LIBRARIES} m ${CMAKE_DL_LIBS})
  return()
endif()
string(REPLACE ";" "," grouped "${archives}")
target_link_libraries(uqarn_x11_static INTERFACE "$<LINK_GROUP:RESCAN,${grouped}>" m ${CMAKE_DL_LIBS})

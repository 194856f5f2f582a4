# Fails when a source file includes a header from a folder above its own.
#
# The folders are layers in the order the top CMakeLists.txt adds them (lowest first); a file may
# include headers of its own folder and of the folders below it. An upward include is a cycle
# waiting to happen, which a separate library would only hide.
#
# cmake -DSOURCE_DIR=<the source tree> -P CheckIncludeLayers.cmake

file(STRINGS "${SOURCE_DIR}/CMakeLists.txt" subdirectories REGEX "^add_subdirectory\\([a-z]+\\)")
set(layers "")
foreach(line IN LISTS subdirectories)
  string(REGEX REPLACE "^add_subdirectory\\(([a-z]+)\\).*" "\\1" layer "${line}")
  list(APPEND layers "${layer}")
endforeach()
if(NOT layers)
  message(FATAL_ERROR "no layers found in ${SOURCE_DIR}/CMakeLists.txt")
endif()

set(violations "")
foreach(layer IN LISTS layers)
  list(FIND layers "${layer}" own_rank)
  file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}"
       "${SOURCE_DIR}/${layer}/*.h" "${SOURCE_DIR}/${layer}/*.cpp" "${SOURCE_DIR}/${layer}/*.c")
  foreach(source IN LISTS sources)
    file(STRINGS "${SOURCE_DIR}/${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]+\"[a-z]+/")
    foreach(include IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]+\"([a-z]+)/.*" "\\1" target "${include}")
      list(FIND layers "${target}" target_rank)
      if(target_rank GREATER own_rank)
        string(STRIP "${include}" include)
        list(APPEND violations "${source}: ${include} (${layer} is below ${target})")
      endif()
    endforeach()
  endforeach()
endforeach()

if(violations)
  list(JOIN violations "\n  " text)
  message(FATAL_ERROR "Includes that run upward between folders:\n  ${text}")
endif()
list(JOIN layers " < " order)
message(STATUS "No upward includes: ${order}")

# Compiles a target's sources in batches of ORIVEL_BATCH_SIZE files, one generated source per
# batch that includes its members (a unity build): the Qt, Boost and QCoro headers are then parsed
# once a batch instead of once a file, about a quarter of the CPU time of a plain build.
#
# CMake's own unity build (CMAKE_UNITY_BUILD) writes absolute paths into its batch files, so a
# second work tree never finds its objects in ccache. These batches name their members relative
# to the source root (found through -I<source root>), so two trees produce identical batches.
#
# A file-local name (a function or class in an anonymous namespace, a constant) must therefore be
# unique within its target. A file listed in ORIVEL_BATCH_SKIP_<target> compiles on its own.
function(orivel_batch_sources target)
  if(NOT ORIVEL_UNITY)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  get_target_property(target_source_dir ${target} SOURCE_DIR)
  set(members "")
  foreach(source ${sources})
    if(NOT source MATCHES "\\.cpp$")
      continue()
    endif()
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${target_source_dir} OUTPUT_VARIABLE path)
    cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${path}" NORMALIZE under_source)
    if(NOT under_source OR path IN_LIST ORIVEL_BATCH_SKIP_${target})
      continue()
    endif()
    list(APPEND members ${path})
  endforeach()
  list(LENGTH members count)
  if(count LESS 2)
    return()
  endif()
  set(batch_dir ${CMAKE_CURRENT_BINARY_DIR}/batches)
  set(index 0)
  set(batch 0)
  set(content "")
  foreach(path ${members})
    cmake_path(RELATIVE_PATH path BASE_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE relative)
    string(APPEND content "#include \"${relative}\"\n")
    set_source_files_properties(${path} PROPERTIES HEADER_FILE_ONLY ON)
    math(EXPR index "${index} + 1")
    math(EXPR in_batch "${index} % ${ORIVEL_BATCH_SIZE}")
    if(in_batch EQUAL 0 OR index EQUAL count)
      set(file ${batch_dir}/${target}_${batch}.cpp)
      # Written only when the list changes, so a reconfigure rebuilds nothing.
      file(CONFIGURE OUTPUT ${file} CONTENT "/* generated: a batch of ${target} */\n${content}")
      target_sources(${target} PRIVATE ${file})
      math(EXPR batch "${batch} + 1")
      set(content "")
    endif()
  endforeach()
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
endfunction()

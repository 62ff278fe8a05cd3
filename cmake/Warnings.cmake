# Applied to every target of ours; third-party headers are included as system headers.
function(voltwing_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(VOLTWING_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  voltwing_use_pch(${target})
  voltwing_use_unity(${target})
endfunction()

# Collects the sources of one folder tree, leaving out the paths that match `exclude_regex`.
function(voltwing_sources out dir)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(ARGC GREATER 2)
    list(FILTER srcs EXCLUDE REGEX "${ARGV2}")
  endif()
  set(${out} ${srcs} PARENT_SCOPE)
endfunction()

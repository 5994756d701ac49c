# One interface target carries the build's habits; every library and program links it.
add_library(vantor_build INTERFACE)
target_compile_options(vantor_build INTERFACE
  -Wall -Wextra -Wpedantic -Wnon-virtual-dtor -Woverloaded-virtual)
if(VANTOR_WERROR)
  target_compile_options(vantor_build INTERFACE -Werror)
endif()
target_compile_definitions(vantor_build INTERFACE
  QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
  QT_NO_KEYWORDS
  VANTOR_VERSION="${PROJECT_VERSION}"
  VANTOR_UPDATE_URL="${VANTOR_UPDATE_URL}"
  VANTOR_UPDATE_PUBLIC_KEY="${VANTOR_UPDATE_PUBLIC_KEY}")
target_include_directories(vantor_build INTERFACE "${PROJECT_SOURCE_DIR}/src")
if(VANTOR_SANITIZE)
  target_compile_options(vantor_build INTERFACE
    -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(vantor_build INTERFACE -fsanitize=address,undefined)
endif()
if(VANTOR_TSAN)
  if(VANTOR_SANITIZE)
    message(FATAL_ERROR "VANTOR_TSAN and VANTOR_SANITIZE cannot be combined")
  endif()
  target_compile_options(vantor_build INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(vantor_build INTERFACE -fsanitize=thread)
endif()

# vantor_library(NAME DEPS...): a static library made of every .cpp/.h in the
# calling folder, so adding a source file needs no CMake edit.
function(vantor_library name)
  file(GLOB _srcs CONFIGURE_DEPENDS
    "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  if(NOT _srcs)
    # A folder that is still empty: an interface target keeps the link lines valid.
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE vantor_build ${ARGN})
    return()
  endif()
  add_library(${name} STATIC ${_srcs})
  target_link_libraries(${name} PUBLIC vantor_build ${ARGN})
endfunction()

# vantor_unit_test(MODULE DEPS...): one test program per folder under tests/unit,
# every GoogleTest case registered with CTest.
function(vantor_test name)
  file(GLOB _srcs CONFIGURE_DEPENDS
    "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  if(NOT _srcs)
    return()
  endif()
  add_executable(${name} ${_srcs})
  target_link_libraries(${name} PRIVATE vantor_build vantor_test_main ${ARGN})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${VANTOR_BIN_DIR}")
  add_dependencies(${name} vantor_resources)
  include(GoogleTest)
  gtest_discover_tests(${name}
    WORKING_DIRECTORY "${VANTOR_BIN_DIR}"
    DISCOVERY_TIMEOUT 120
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# The direction of the link graph. Each library may link only the ones listed
# here (and outside packages); anything else fails the configure step. content
# takes the user's choices from its caller, so it stays beside store; nntp,
# filters and search never link each other (their results pass as values
# through the session).
set(VANTOR_ALLOWED_LINKS
  "vantor_base:"
  "vantor_store:vantor_base"
  "vantor_content:vantor_base"
  "vantor_model:vantor_store,vantor_content"
  "vantor_nntp:vantor_model,vantor_content"
  "vantor_filters:vantor_model,vantor_content"
  "vantor_search:vantor_model"
  "vantor_maintenance:vantor_store"
  "vantor_update:vantor_store"
  "vantor_app:vantor_store,vantor_model,vantor_nntp,vantor_filters,vantor_search,vantor_maintenance,vantor_update")

function(vantor_check_link_graph)
  foreach(entry ${VANTOR_ALLOWED_LINKS})
    string(REPLACE ":" ";" parts "${entry}")
    list(GET parts 0 lib)
    set(allowed "")
    list(LENGTH parts n)
    if(n GREATER 1)
      list(GET parts 1 allowed)
      string(REPLACE "," ";" allowed "${allowed}")
    endif()
    set(_allowed_${lib} ${allowed})
  endforeach()
  foreach(entry ${VANTOR_ALLOWED_LINKS})
    string(REPLACE ":" ";" parts "${entry}")
    list(GET parts 0 lib)
    set(allowed ${_allowed_${lib}})
    if(NOT TARGET ${lib})
      continue()
    endif()
    # The include path is shared, so a header of a library out of reach
    # would compile: a source may include only its own library's headers and
    # those of the libraries it reaches through its links.
    set(reach ${lib})
    set(todo ${allowed})
    while(todo)
      list(POP_FRONT todo next)
      if(NOT next IN_LIST reach)
        list(APPEND reach ${next})
        list(APPEND todo ${_allowed_${next}})
      endif()
    endwhile()
    string(REGEX REPLACE "^vantor_" "" folder "${lib}")
    file(GLOB sources "${PROJECT_SOURCE_DIR}/src/${folder}/*.cpp" "${PROJECT_SOURCE_DIR}/src/${folder}/*.h")
    foreach(source ${sources})
      file(STRINGS "${source}" includes REGEX "^#include \"[a-z_]+/")
      foreach(line ${includes})
        string(REGEX REPLACE "^#include \"([a-z_]+)/.*" "\\1" used "${line}")
        if(NOT "vantor_${used}" IN_LIST reach)
          message(FATAL_ERROR "${source} includes a header of ${used}/, which ${lib} does not link")
        endif()
      endforeach()
    endforeach()
    get_target_property(links ${lib} LINK_LIBRARIES)
    foreach(l ${links})
      if(l MATCHES "^vantor_" AND NOT l STREQUAL "vantor_build" AND NOT l IN_LIST allowed)
        message(FATAL_ERROR "${lib} may not link ${l}: the layers only link downwards")
      endif()
      if(l MATCHES "^Qt6::(Gui|Widgets|PrintSupport)$")
        message(FATAL_ERROR "${lib} may not link ${l}: only the windows use Qt Gui and Widgets")
      endif()
    endforeach()
  endforeach()
endfunction()

# Read-only files the programs open from their own folder: copied there in the
# build (so the build folder is a working program folder) by TARGET, and
# installed under the resource folder. SUBDIR ("" or "name/") is their folder
# beside the programs; the files are paths relative to the calling folder.
function(vantor_program_files target subdir)
  set(outs)
  foreach(f ${ARGN})
    set(to "${VANTOR_BIN_DIR}/${subdir}${f}")
    add_custom_command(OUTPUT "${to}"
      COMMAND ${CMAKE_COMMAND} -E copy_if_different "${CMAKE_CURRENT_SOURCE_DIR}/${f}" "${to}"
      DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${f}")
    list(APPEND outs "${to}")
    get_filename_component(d "${subdir}${f}" DIRECTORY)
    install(FILES "${f}" DESTINATION "${VANTOR_INSTALL_RESOURCES}/${d}")
  endforeach()
  add_custom_target(${target} ALL DEPENDS ${outs})
endfunction()

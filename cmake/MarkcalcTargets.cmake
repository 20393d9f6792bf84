# How markcalc's targets are declared. Included once by the top-level
# CMakeLists.txt; every folder uses these helpers instead of its own variants.
#
# Headers: each library exposes only its own folder.
#   The sources include headers by folder ("calc/frame.h", "texts/join.h").
#   No target puts the source root on the include path; instead
#   markcalc_expose_headers() gives a target an include directory of its own in
#   the build tree, holding one symbolic link named after the folder:
#
#     build/.../calc/include/markcalc_calc/calc -> <source>/calc
#
#   "calc/frame.h" therefore resolves only for markcalc_calc and for the targets
#   that link it (PUBLIC/INTERFACE), and a layer that includes a header of a
#   library it does not link fails to compile. With HEADERS the directory
#   holds links to just those files, for a target that exposes a part of a
#   folder (the platform's interfaces, one header of the window).
#
# Money: markcalc_strict_fp (below) carries the floating-point flags the
#   prices depend on; markcalc_calc links it PUBLIC, so every target that
#   computes with the core is compiled with them.
#
# Tests: markcalc_add_gtest() and markcalc_add_qtest() (below) register a test
#   executable with one call.
#
# Installation: each folder installs what it builds next to where it builds it
#   (`install(TARGETS ...)` in the folder's CMakeLists.txt); a new program adds
#   its own install rule there.

include_guard(GLOBAL)

# markcalc_expose_headers(<target> <PUBLIC|PRIVATE|INTERFACE> [HEADERS <file>...])
# Makes the headers of the current source folder includable as "<folder>/x.h"
# by <target> (PRIVATE), or also by whoever links it (PUBLIC, INTERFACE).
function(markcalc_expose_headers target scope)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "HEADERS")
  cmake_path(GET CMAKE_CURRENT_SOURCE_DIR FILENAME folder)
  set(include_dir ${CMAKE_CURRENT_BINARY_DIR}/include/${target})
  file(REMOVE_RECURSE ${include_dir})
  if(arg_HEADERS)
    file(MAKE_DIRECTORY ${include_dir}/${folder})
    foreach(header IN LISTS arg_HEADERS)
      file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/${header} ${include_dir}/${folder}/${header} SYMBOLIC)
    endforeach()
  else()
    file(MAKE_DIRECTORY ${include_dir})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${include_dir}/${folder} SYMBOLIC)
  endif()
  target_include_directories(${target} ${scope} ${include_dir})
endfunction()

# Prices are exact to the kopeck only under strict IEEE semantics: no fused
# multiply-add, no reassociation, no fast-math shortcuts. Linked PUBLIC by
# markcalc_calc, so the flags travel with the core to everything using it.
add_library(markcalc_strict_fp INTERFACE)
target_compile_options(markcalc_strict_fp INTERFACE -ffp-contract=off -fno-fast-math)

# markcalc_add_gtest(<name> SOURCES <file>... LIBRARIES <target>...
#                    [PREFIX <test name prefix>] [TIMEOUT <seconds>] [ONE_TEST])
# A GoogleTest executable (with gtest_main) whose cases CTest discovers one by
# one; with ONE_TEST, one CTest test named <name> runs them all in one
# process, for cases that share what is costly to set up (a database server).
function(markcalc_add_gtest name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "ONE_TEST" "PREFIX;TIMEOUT" "SOURCES;LIBRARIES")
  add_executable(${name} ${arg_SOURCES})
  target_link_libraries(${name} PRIVATE ${arg_LIBRARIES} GTest::gtest_main)
  if(arg_ONE_TEST)
    add_test(NAME ${name} COMMAND ${name})
    if(arg_TIMEOUT)
      set_tests_properties(${name} PROPERTIES TIMEOUT ${arg_TIMEOUT})
    endif()
    return()
  endif()
  set(properties)
  if(arg_TIMEOUT)
    set(properties PROPERTIES TIMEOUT ${arg_TIMEOUT})
  endif()
  gtest_discover_tests(${name} TEST_PREFIX "${arg_PREFIX}" DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES ${properties})
endfunction()

# markcalc_add_qtest(<name> SOURCES <file>... LIBRARIES <target>...
#                    [RUNS <test name>[:<VAR=value>,...]...])
# A Qt Test executable on Qt's offscreen platform, registered once per entry
# of RUNS with that run's extra environment; without RUNS, once as <name>.
# Example: RUNS window_tests window_tests_comma:LC_ALL=ru_RU.UTF-8
function(markcalc_add_qtest name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;LIBRARIES;RUNS")
  add_executable(${name} ${arg_SOURCES})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  target_link_libraries(${name} PRIVATE ${arg_LIBRARIES} Qt6::Test)
  if(NOT arg_RUNS)
    set(arg_RUNS ${name})
  endif()
  foreach(run IN LISTS arg_RUNS)
    string(REPLACE ":" ";" run "${run}")
    list(POP_FRONT run run_name)
    string(REPLACE "," ";" run_environment "${run}")
    add_test(NAME ${run_name} COMMAND ${name})
    set_tests_properties(${run_name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;${run_environment}")
  endforeach()
endfunction()

# markcalc_check_front_ends(<folder>...)
# The front ends (the command line, the service, the windows) each build on
# the libraries below them and never on one another: what two of them share
# moves below both (orders/, window/). Called once, at the end of the
# top-level CMakeLists.txt, with the front ends' folders; every target a
# folder declares belongs to its front end. Walks each one's LINK_LIBRARIES
# and INTERFACE_LINK_LIBRARIES transitively and stops the configuration,
# naming the path, where one reaches a target of another. (Headers are
# already refused by markcalc_expose_headers: a folder is includable only by
# what links it.)
function(markcalc_check_front_ends)
  get_property(added DIRECTORY ${PROJECT_SOURCE_DIR} PROPERTY SUBDIRECTORIES)
  set(front_ends)
  foreach(folder IN LISTS ARGN)
    if(${PROJECT_SOURCE_DIR}/${folder} IN_LIST added)
      list(APPEND front_ends ${PROJECT_SOURCE_DIR}/${folder})
    endif()
  endforeach()
  foreach(front_end IN LISTS front_ends)
    get_property(queue DIRECTORY ${front_end} PROPERTY BUILDSYSTEM_TARGETS)
    set(seen ${queue})
    foreach(target IN LISTS queue)
      set(path_${target} ${target})
    endforeach()
    while(queue)
      list(POP_FRONT queue current)
      get_target_property(own ${current} LINK_LIBRARIES)
      get_target_property(interface ${current} INTERFACE_LINK_LIBRARIES)
      foreach(item IN LISTS own interface)
        # A PRIVATE dependency of a static library reaches its users as $<LINK_ONLY:...>.
        if(item MATCHES "^\\$<LINK_ONLY:(.+)>$")
          set(item ${CMAKE_MATCH_1})
        endif()
        if(NOT TARGET "${item}")
          continue()  # a system library, a directory marker or another expression
        endif()
        get_target_property(aliased ${item} ALIASED_TARGET)
        if(aliased)
          set(item ${aliased})
        endif()
        get_target_property(imported ${item} IMPORTED)
        if(imported OR item IN_LIST seen)
          continue()
        endif()
        list(APPEND seen ${item})
        set(path_${item} "${path_${current}} -> ${item}")
        get_target_property(folder ${item} SOURCE_DIR)
        if(folder IN_LIST front_ends AND NOT folder STREQUAL front_end)
          file(RELATIVE_PATH from ${PROJECT_SOURCE_DIR} ${front_end})
          file(RELATIVE_PATH to ${PROJECT_SOURCE_DIR} ${folder})
          message(FATAL_ERROR "the front end in ${from}/ builds on the one in ${to}/: ${path_${item}}. "
                              "Move what they share below both instead.")
        endif()
        list(APPEND queue ${item})
      endforeach()
    endwhile()
  endforeach()
endfunction()

# A cross build may use header-only libraries installed for the build machine,
# but not the rest of its /usr/include: the target's C library headers must not
# be shadowed. Each such library gets a folder of its own headers alone and a
# package configuration that find_package() picks up as usual.
#
#   markcalc_host_header_only(<Package> <Target> <folder under /usr/include>)
#
# e.g. markcalc_host_header_only(CLI11 CLI11::CLI11 CLI), after which
# find_package(CLI11 CONFIG REQUIRED) and CLI11::CLI11 work as in a native build.
function(markcalc_host_header_only package target folder)
  set(host_folder /usr/include/${folder})
  if(NOT IS_DIRECTORY ${host_folder})
    message(FATAL_ERROR "${host_folder} is missing: install the Debian package of ${package} (tools/install-deps)")
  endif()
  set(headers ${CMAKE_BINARY_DIR}/host-headers/${package})
  file(MAKE_DIRECTORY ${headers})
  file(CREATE_LINK ${host_folder} ${headers}/${folder} SYMBOLIC)
  set(config_dir ${CMAKE_BINARY_DIR}/host-packages/${package})
  file(WRITE ${config_dir}/${package}Config.cmake
       "if(NOT TARGET ${target})\n"
       "  add_library(${target} INTERFACE IMPORTED)\n"
       "  set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES \"${headers}\")\n"
       "endif()\n")
  set(${package}_DIR ${config_dir} CACHE PATH "Header-only ${package} of the build machine" FORCE)
endfunction()

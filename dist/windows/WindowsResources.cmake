# Windows resources of the programs: the application icon, made in the build
# from the same drawing as the Linux icon; version information from the
# project's version; and the manifest (asInvoker, UTF-8 active code page,
# long paths, per-monitor DPI).
set(MARKCALC_WINDOWS_DIST ${CMAKE_CURRENT_LIST_DIR})
set(MARKCALC_ICON_SOURCE ${PROJECT_SOURCE_DIR}/dist/icons/markcalc.svg)

find_program(RSVG_CONVERT rsvg-convert)
find_program(ICOTOOL icotool)

# markcalc.ico, once per build: the sizes Explorer and the task bar ask for,
# the largest stored as PNG.
function(markcalc_windows_icon out)
  set(icon ${CMAKE_BINARY_DIR}/windows-icon/markcalc.ico)

  if(NOT TARGET markcalc_windows_icon)
    if(NOT RSVG_CONVERT OR NOT ICOTOOL)
      message(FATAL_ERROR "the Windows icon needs rsvg-convert and icotool: install librsvg2-bin and icoutils (tools/install-deps)")
    endif()
    set(pngs)
    set(commands)
    foreach(size 16 24 32 48 64 256)
      set(png ${CMAKE_BINARY_DIR}/windows-icon/markcalc-${size}.png)
      list(APPEND commands COMMAND ${RSVG_CONVERT} --width=${size} --height=${size} --keep-aspect-ratio
                                   --output=${png} ${MARKCALC_ICON_SOURCE})
      if(size EQUAL 256)
        list(APPEND pngs --raw=${png})
      else()
        list(APPEND pngs ${png})
      endif()
    endforeach()
    add_custom_command(OUTPUT ${icon}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/windows-icon
      ${commands}
      COMMAND ${ICOTOOL} --create --output=${icon} ${pngs}
      DEPENDS ${MARKCALC_ICON_SOURCE}
      COMMENT "Making the Windows icon from dist/icons/markcalc.svg"
      VERBATIM)
    add_custom_target(markcalc_windows_icon DEPENDS ${icon})
  endif()
  set(${out} ${icon} PARENT_SCOPE)
endfunction()

# Gives `target` (a program named `program`.exe) its icon, version information
# and manifest; `description` is its FileDescription.
function(markcalc_windows_resources target program description)
  enable_language(RC)
  markcalc_windows_icon(MARKCALC_ICON)
  set(MARKCALC_MANIFEST ${MARKCALC_WINDOWS_DIST}/markcalc.manifest)
  set(MARKCALC_PROGRAM ${program})
  set(MARKCALC_DESCRIPTION ${description})
  set(parts ${PROJECT_VERSION_MAJOR} ${PROJECT_VERSION_MINOR} ${PROJECT_VERSION_PATCH} ${PROJECT_VERSION_TWEAK})
  set(MARKCALC_VERSION_COMMAS)
  foreach(part IN LISTS parts)
    if(part STREQUAL "")
      set(part 0)
    endif()
    list(APPEND MARKCALC_VERSION_COMMAS ${part})
  endforeach()
  list(JOIN MARKCALC_VERSION_COMMAS "," MARKCALC_VERSION_COMMAS)
  add_dependencies(${target} markcalc_windows_icon)
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${program}.rc)
  configure_file(${MARKCALC_WINDOWS_DIST}/markcalc.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
  # The resource compiler reads the icon and the manifest while compiling.
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS "${MARKCALC_ICON};${MARKCALC_MANIFEST}")
endfunction()

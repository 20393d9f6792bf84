# Compiles the Windows shell, automation and HTTP sources with the MinGW-w64 cross
# compiler and links them with the actions into a Windows executable, so that
# code only Windows builds use cannot break unseen on Linux.
# Run as: cmake -DSOURCE_DIR=... -DGENERATED_DIR=... -DOUTPUT=... -P compile_for_windows.cmake
find_program(MINGW_CXX x86_64-w64-mingw32-g++)
if(NOT MINGW_CXX)
  message(FATAL_ERROR "x86_64-w64-mingw32-g++ is missing: install g++-mingw-w64-x86-64 (tools/install-deps)")
endif()

set(sources
  tests/windows_platform_check.cpp
  platform/shell_windows.cpp
  platform/automation_com.cpp
  platform/http_syntax.cpp
  platform/http_client_winhttp.cpp
  actions/order_mail.cpp
  actions/web_links.cpp
  actions/word_export.cpp)
list(TRANSFORM sources PREPEND ${SOURCE_DIR}/)

execute_process(
  COMMAND ${MINGW_CXX} -std=c++20 -Wall -Wextra -Wpedantic -Werror -ffp-contract=off -fno-fast-math
          -I${SOURCE_DIR} -I${GENERATED_DIR} ${sources} -static -o ${OUTPUT}
          -lshell32 -lole32 -loleaut32 -luuid -lwinhttp
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the Windows sources do not build with MinGW-w64")
endif()
message(STATUS "built ${OUTPUT}")

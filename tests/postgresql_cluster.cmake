# The PostgreSQL server of their own that the register's tests and its
# benchmark start (postgresql_cluster.h). Included by tests/ and bench/;
# defined once.
include_guard(GLOBAL)
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBPQ REQUIRED IMPORTED_TARGET libpq)
set(MARKCALC_POSTGRESQL_BIN /usr/lib/postgresql/15/bin CACHE PATH "The PostgreSQL server's programs the tests run")
add_library(markcalc_postgresql_cluster STATIC ${CMAKE_CURRENT_LIST_DIR}/postgresql_cluster.cpp)
target_include_directories(markcalc_postgresql_cluster PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(markcalc_postgresql_cluster PRIVATE PkgConfig::LIBPQ)
target_compile_definitions(markcalc_postgresql_cluster PRIVATE MARKCALC_POSTGRESQL_BIN="${MARKCALC_POSTGRESQL_BIN}")

# kl_library(<name> DIRS <dir>... DEPS <target>...)
# A static library of every .cpp in the given folders. Include paths are rooted at the repository
# ("TriMesh/CTriangleMesh.h"); DEPS are the libraries it links, public to those above it.
function(kl_library name)
  cmake_parse_arguments(KL "" "" "DIRS;DEPS" ${ARGN})
  set(srcs)
  foreach(d ${KL_DIRS})
    file(GLOB s CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${d}/*.cpp)
    list(APPEND srcs ${s})
  endforeach()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${KL_DEPS})
endfunction()

# kl_test(<name> [GUI] DIRS <dir>... DEPS <target>...): one GoogleTest executable.
# GUI tests share the one X server of the test command and read back what it shows, so they run
# one at a time (their windows would otherwise overlap); the computing tests run in parallel.
function(kl_test name)
  cmake_parse_arguments(T "GUI" "" "DIRS;DEPS" ${ARGN})
  set(srcs)
  foreach(d ${T_DIRS})
    file(GLOB s CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${d}/*.cpp)
    list(APPEND srcs ${s})
  endforeach()
  add_executable(${name} ${srcs})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${T_DEPS} GTest::gtest GTest::gmock Threads::Threads)
  if(T_GUI)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES RESOURCE_LOCK x_display)
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
  endif()
endfunction()

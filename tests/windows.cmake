# What only Windows can show (run under Wine by scripts/windows.sh): the batch command as a Windows
# program, tables held by another Windows program, wide paths, the default working folder, the
# console's code page, and the programs' resources and texts as they are handed out.

# Holds a file open as another program would, with the sharing asked for.
add_executable(retenedor retenedor.cpp)
target_link_libraries(retenedor PRIVATE shell32 puentia_warnings)

add_executable(windows_test windows_test.cpp)
target_link_libraries(windows_test PRIVATE puentia_inbound puentia_tables puentia_base
                                           puentia_testing puentia_warnings GTest::gtest_main
                                           version)
# The package's texts, which cmake/windows-package.cmake writes when the build is configured.
target_compile_definitions(windows_test PRIVATE
  PUENTIA_TABLAS_EJEMPLO="${CMAKE_CURRENT_SOURCE_DIR}/datos/instituto"
  PUENTIA_VERSION="${PROJECT_VERSION}" PUENTIA_PAQUETE="${CMAKE_BINARY_DIR}/paquete")
# The programs it runs land beside it.
add_dependencies(windows_test puentia-cli puentia-horario retenedor)
if(TARGET puentia)
  add_dependencies(windows_test puentia)
endif()
puentia_add_gtest(windows_test)

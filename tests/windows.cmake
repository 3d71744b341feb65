# What only Windows can show (run under Wine by scripts/windows.sh): the batch command as a Windows
# program, tables held by another Windows program, wide paths, the default working folder.

# Holds a file open as another program would, with the sharing asked for.
add_executable(retenedor retenedor.cpp)
target_link_libraries(retenedor PRIVATE shell32 puentia_warnings)

add_executable(windows_test windows_test.cpp)
target_link_libraries(windows_test PRIVATE puentia_inbound puentia_tables puentia_base
                                           puentia_testing puentia_warnings GTest::gtest_main)
target_compile_definitions(windows_test PRIVATE
  PUENTIA_TABLAS_EJEMPLO="${CMAKE_CURRENT_SOURCE_DIR}/datos/instituto")
# The programs it runs land beside it.
add_dependencies(windows_test puentia-cli puentia-horario retenedor)
puentia_add_gtest(windows_test)

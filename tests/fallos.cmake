# What the machine can do to a run: a full disk, folders that cannot be written, a table held by
# another process, a vanished or huge document. Runs each command in a child process.
add_executable(fallos_test fallos_test.cpp)
target_link_libraries(fallos_test PRIVATE puentia_ordenes puentia_inbound puentia_outbound puentia_xmldoc
                      puentia_tables puentia_base puentia_testing puentia_warnings
                      GTest::gtest_main)
target_compile_definitions(fallos_test PRIVATE
  PUENTIA_EJEMPLO="${PROJECT_SOURCE_DIR}/examples/instituto.xml"
  PUENTIA_TABLAS_EJEMPLO="${CMAKE_CURRENT_SOURCE_DIR}/datos/instituto")
puentia_add_gtest(fallos_test)

# docs/entradas-erroneas.md: every row run or traced to the test that covers it.
if(PUENTIA_PYTHON3)
  add_test(NAME entradas_erroneas
           COMMAND ${PUENTIA_PYTHON3} ${CMAKE_CURRENT_SOURCE_DIR}/entradas_erroneas.py
                   $<TARGET_FILE:puentia-cli> ${PROJECT_SOURCE_DIR})
  # The 197 not-well-formed documents of James Clark's XML test cases, each refused in Spanish.
  add_test(NAME documentos_mal_formados
           COMMAND ${PUENTIA_PYTHON3} ${CMAKE_CURRENT_SOURCE_DIR}/mal_formados.py
                   $<TARGET_FILE:puentia-cli> ${PROJECT_SOURCE_DIR})
endif()

# The commands running out of memory at any allocation of their own.
add_executable(memoria_test memoria_test.cpp)
target_link_libraries(memoria_test PRIVATE puentia_inbound puentia_outbound puentia_testing
                      puentia_warnings GTest::gtest_main)
target_compile_definitions(memoria_test PRIVATE
  PUENTIA_EJEMPLO="${PROJECT_SOURCE_DIR}/examples/instituto.xml"
  PUENTIA_TABLAS_EJEMPLO="${CMAKE_CURRENT_SOURCE_DIR}/datos/instituto")
# The test replaces operator new and delete with malloc and free, which GCC takes for a mismatch.
target_compile_options(memoria_test PRIVATE -Wno-mismatched-new-delete)
puentia_add_gtest(memoria_test)

# Each system call of whole runs of the batch command failed or killed in turn, with strace. Not
# under the sanitizers: the sweep runs the program a few thousand times.
find_program(PUENTIA_STRACE strace)
if(PUENTIA_PYTHON3 AND PUENTIA_STRACE AND NOT CMAKE_CXX_FLAGS MATCHES "sanitize")
  add_test(NAME llamadas_que_fallan
           COMMAND ${PUENTIA_PYTHON3} ${CMAKE_CURRENT_SOURCE_DIR}/inyeccion.py
                   $<TARGET_FILE:puentia-cli> $<TARGET_FILE:puentia-horario> ${PROJECT_SOURCE_DIR})
  set_tests_properties(llamadas_que_fallan PROPERTIES TIMEOUT 1200)
  # Two runs at one working folder, one held in its commit by strace.
  add_test(NAME turnos
           COMMAND ${PUENTIA_PYTHON3} ${CMAKE_CURRENT_SOURCE_DIR}/turnos.py
                   $<TARGET_FILE:puentia-cli> ${PROJECT_SOURCE_DIR}/examples/instituto.xml)
  set_tests_properties(turnos PROPERTIES TIMEOUT 300)
endif()

# The table codec against independent readers and writers: python3-dbfread and GDAL (gdal-bin).
add_executable(tables_probe tables_probe.cpp)
target_link_libraries(tables_probe PRIVATE puentia_tables puentia_base puentia_warnings)

# Debian's python3 first: python3-dbfread is installed for it, not for other interpreters.
find_program(PUENTIA_SYSTEM_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH)
find_program(PUENTIA_SYSTEM_PYTHON3 python3)
add_test(NAME tables_interop
         COMMAND ${PUENTIA_SYSTEM_PYTHON3} ${CMAKE_CURRENT_SOURCE_DIR}/tables_interop.py
                 $<TARGET_FILE:tables_probe>)

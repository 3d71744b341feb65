# The table codec against independent readers and writers: python3-dbfread and GDAL (gdal-bin).
add_executable(tables_probe tables_probe.cpp)
target_link_libraries(tables_probe PRIVATE puentia_tables puentia_base puentia_warnings)

if(PUENTIA_PYTHON3)
  add_test(NAME tables_interop
           COMMAND ${PUENTIA_PYTHON3} ${CMAKE_CURRENT_SOURCE_DIR}/tables_interop.py
                   $<TARGET_FILE:tables_probe>)
endif()

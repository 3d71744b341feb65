# The outbound round trip on the example school: exportar, the timetable stand-in, importar,
# with the tables read by dbfread and the result document by Python's own XML parser.
if(PUENTIA_PYTHON3)
  add_test(NAME outbound_ida_y_vuelta
           COMMAND ${PUENTIA_PYTHON3} ${CMAKE_CURRENT_SOURCE_DIR}/outbound_roundtrip.py
                   $<TARGET_FILE:puentia-cli> $<TARGET_FILE:puentia-horario>
                   ${PROJECT_SOURCE_DIR}/examples/instituto.xml)
endif()

# A stored timetable against the tables it was made on: random acts of a school (exports of
# changed documents, timetables stored, undos), each importar checked against what the stored
# timetable meant, read by dbfread.
if(PUENTIA_PYTHON3)
  add_test(NAME horario_vigente
           COMMAND ${PUENTIA_PYTHON3} ${CMAKE_CURRENT_SOURCE_DIR}/horario_vigente.py
                   $<TARGET_FILE:puentia-cli> $<TARGET_FILE:puentia-horario>
                   ${PROJECT_SOURCE_DIR}/examples/instituto.xml)
endif()

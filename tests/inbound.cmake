# The inbound command end to end on the example school: the seven tables read back by dbfread
# and compared with the document, and the batch command's exit codes.
if(PUENTIA_PYTHON3)
  add_test(NAME inbound_exportar_instituto
           COMMAND ${PUENTIA_PYTHON3} ${CMAKE_CURRENT_SOURCE_DIR}/inbound_e2e.py
                   $<TARGET_FILE:puentia-cli> ${PROJECT_SOURCE_DIR}/examples/instituto.xml)
endif()

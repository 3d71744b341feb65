# The inbound command end to end on the example school: the seven tables read back by dbfread
# and compared with the document, and the batch command's exit codes.
if(TARGET puentia-cli)
  # dbfread comes as the Debian package python3-dbfread: take the system's python3, which has
  # it, even when another python3 (pyenv, a virtual environment) comes first on PATH.
  find_program(PUENTIA_INBOUND_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
  if(NOT PUENTIA_INBOUND_PYTHON)
    find_program(PUENTIA_INBOUND_PYTHON NAMES python3)
  endif()
  if(PUENTIA_INBOUND_PYTHON)
    add_test(NAME inbound_exportar_instituto
             COMMAND ${PUENTIA_INBOUND_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/inbound_e2e.py
                     $<TARGET_FILE:puentia-cli> ${PROJECT_SOURCE_DIR}/examples/instituto.xml)
  endif()
endif()

# The window as a person meets it: the real program on a virtual screen, driven by real key presses
# and read through the accessibility bus, as a screen reader reads it.
find_program(PUENTIA_DBUS_RUN_SESSION dbus-run-session)
if(TARGET puentia AND PUENTIA_DBUS_RUN_SESSION)
  add_test(NAME ventana_real
           COMMAND ${PUENTIA_DBUS_RUN_SESSION} -- ${PUENTIA_PYTHON3}
                   ${CMAKE_CURRENT_SOURCE_DIR}/ventana_real.py $<TARGET_FILE:puentia>
                   ${PROJECT_SOURCE_DIR}/examples/instituto.xml)
  set_tests_properties(ventana_real PROPERTIES TIMEOUT 300)
endif()

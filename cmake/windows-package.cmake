# The Windows package, dist/puentia-windows-x86_64.zip: the programs and a short LEEME.txt, to be
# unzipped anywhere. cmake --build --preset windows --target paquete
set(package_programs puentia-cli puentia-horario)
set(PUENTIA_LEEME_VENTANA "")
# The window, unless the build leaves it out (PUENTIA_BUILD_APP=OFF).
if(TARGET puentia)
  list(PREPEND package_programs puentia)
  set(PUENTIA_LEEME_VENTANA "  puentia.exe          la ventana: un botón para cada dirección\n")
endif()

set(package_dir ${CMAKE_BINARY_DIR}/paquete)
set(package_zip ${PROJECT_SOURCE_DIR}/dist/puentia-windows-x86_64.zip)
# With Windows line ends, and the UTF-8 mark the template starts with, so that every Notepad
# shows the accents.
configure_file(${PROJECT_SOURCE_DIR}/docs/LEEME-windows.txt ${package_dir}/LEEME.txt @ONLY
               NEWLINE_STYLE WIN32)

set(package_files LEEME.txt)
set(package_copies)
foreach(program IN LISTS package_programs)
  list(APPEND package_copies COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:${program}> .)
  list(APPEND package_files $<TARGET_FILE_NAME:${program}>)
endforeach()
add_custom_target(paquete
  ${package_copies}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_SOURCE_DIR}/dist
  COMMAND ${CMAKE_COMMAND} -E rm -f ${package_zip}
  COMMAND ${CMAKE_COMMAND} -E tar cf ${package_zip} --format=zip ${package_files}
  WORKING_DIRECTORY ${package_dir}
  DEPENDS ${package_programs}
  COMMENT "Empaquetando dist/puentia-windows-x86_64.zip"
  VERBATIM)

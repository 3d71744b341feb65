# What makes the Windows programs look like Windows programs, and the two ways they are handed
# out: each .exe's icon, version and manifest (windows/), the installer
# dist/puentia-<version>-x86_64.msi for IT to deploy, and dist/puentia-windows-x86_64.zip to
# unzip anywhere, with their SHA-256 sums in dist/SHA256SUMS.
#   cmake --build --preset windows --target paquete
set(PUENTIA_EDITOR "Equipo de Puentia")
set(PUENTIA_DERECHOS "2026 Los autores de Puentia")

# Windows wants four numbers for a version; the project's 1.03 is 1.3.0.0 (and 1.10, 1.10.0.0).
string(REPLACE "." ";" version_partes "${PROJECT_VERSION}")
set(version_numeros)
foreach(parte IN LISTS version_partes)
  math(EXPR parte "${parte} + 0")
  list(APPEND version_numeros ${parte})
endforeach()
list(LENGTH version_numeros cuantas)
while(cuantas LESS 4)
  list(APPEND version_numeros 0)
  list(LENGTH version_numeros cuantas)
endwhile()
list(JOIN version_numeros "." PUENTIA_VERSION_WINDOWS)
list(JOIN version_numeros "," PUENTIA_VERSION_RC)
list(SUBLIST version_numeros 0 3 version_msi)
list(JOIN version_msi "." PUENTIA_VERSION_MSI)

set(recursos_dir ${CMAKE_BINARY_DIR}/recursos)

# The icon: the Linux package's picture, drawn at each size Windows asks for.
find_program(PUENTIA_RSVG_CONVERT rsvg-convert REQUIRED)
find_program(PUENTIA_ICOTOOL icotool REQUIRED)
set(icono ${recursos_dir}/puentia.ico)
set(icono_pngs)
foreach(lado 16 20 24 32 40 48 64 256)
  list(APPEND icono_pngs ${recursos_dir}/puentia-${lado}.png)
  add_custom_command(OUTPUT ${recursos_dir}/puentia-${lado}.png
    COMMAND ${PUENTIA_RSVG_CONVERT} -w ${lado} -h ${lado} -o puentia-${lado}.png
            ${PROJECT_SOURCE_DIR}/linux/puentia.svg
    DEPENDS ${PROJECT_SOURCE_DIR}/linux/puentia.svg
    WORKING_DIRECTORY ${recursos_dir}
    VERBATIM)
endforeach()
# The 256-pixel picture stays PNG inside the .ico, as Windows expects at that size.
list(POP_BACK icono_pngs icono_grande)
add_custom_command(OUTPUT ${icono}
  COMMAND ${PUENTIA_ICOTOOL} -c -o ${icono} ${icono_pngs} --raw=${icono_grande}
  DEPENDS ${icono_pngs} ${icono_grande}
  VERBATIM)
add_custom_target(icono DEPENDS ${icono})

# Gives a program its icon, version and manifest, with the description Explorer shows.
function(puentia_recursos_windows target programa descripcion)
  set(PUENTIA_RC_PROGRAMA ${programa})
  set(PUENTIA_RC_DESCRIPCION ${descripcion})
  set(PUENTIA_RC_ICONO ${icono})
  set(PUENTIA_RC_MANIFIESTO ${recursos_dir}/${target}.manifest)
  configure_file(${PROJECT_SOURCE_DIR}/windows/puentia.manifest.in ${PUENTIA_RC_MANIFIESTO} @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/windows/recursos.rc.in ${recursos_dir}/${target}.rc @ONLY)
  target_sources(${target} PRIVATE ${recursos_dir}/${target}.rc)
  set_source_files_properties(${recursos_dir}/${target}.rc TARGET_DIRECTORY ${target}
    PROPERTIES OBJECT_DEPENDS "${icono};${PUENTIA_RC_MANIFIESTO}")
  add_dependencies(${target} icono)
endfunction()

set(package_programs puentia-cli puentia-horario)
puentia_recursos_windows(puentia-cli puentia-cli
  "Puentia: orden por lotes entre Dalmora y Vexlora")
puentia_recursos_windows(puentia-horario puentia-horario
  "Puentia: sustituto de Vexlora para pruebas")
set(PUENTIA_LEEME_VENTANA "")
# The window, unless the build leaves it out (PUENTIA_BUILD_APP=OFF).
if(TARGET puentia)
  list(PREPEND package_programs puentia)
  set(PUENTIA_LEEME_VENTANA "  puentia.exe          la ventana: un botón para cada dirección\n")
  set(descripcion_ventana "Puentia: datos entre Dalmora y Vexlora")
  puentia_recursos_windows(puentia puentia "${descripcion_ventana}")
  # The window's tests run with the window's own manifest: its look and its scaling.
  if(TARGET main_form_win32_test)
    puentia_recursos_windows(main_form_win32_test puentia "${descripcion_ventana}")
  endif()
endif()

set(package_dir ${CMAKE_BINARY_DIR}/paquete)
set(package_zip ${PROJECT_SOURCE_DIR}/dist/puentia-windows-x86_64.zip)
set(package_msi ${PROJECT_SOURCE_DIR}/dist/puentia-${PROJECT_VERSION}-x86_64.msi)

# A text for Windows' Notepad: configured, then every line ended with "\r\n", the lines that
# were substituted in too; the template's UTF-8 mark stays, so that every Notepad shows accents.
function(puentia_texto_windows entrada salida)
  file(READ ${entrada} texto)
  string(CONFIGURE "${texto}" texto @ONLY)
  string(REPLACE "\r\n" "\n" texto "${texto}")
  file(CONFIGURE OUTPUT ${salida} CONTENT "${texto}" @ONLY NEWLINE_STYLE WIN32)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${entrada})
endfunction()
puentia_texto_windows(${PROJECT_SOURCE_DIR}/docs/LEEME-windows.txt ${package_dir}/LEEME.txt)
puentia_texto_windows(${PROJECT_SOURCE_DIR}/windows/LICENCIA.txt ${package_dir}/LICENCIA.txt)

set(package_files LEEME.txt LICENCIA.txt)
set(package_copies)
foreach(program IN LISTS package_programs)
  list(APPEND package_copies COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:${program}> .)
  list(APPEND package_files $<TARGET_FILE_NAME:${program}>)
endforeach()

set(package_msi_commands)
set(package_sums ${package_zip})
if(TARGET puentia)
  list(APPEND package_sums ${package_msi})
  find_program(PUENTIA_WIXL wixl REQUIRED)
  set(package_msi_commands
    COMMAND ${CMAKE_COMMAND} -E rm -f ${package_msi}
    # wixl takes the files it packs by names relative to where it runs.
    COMMAND ${CMAKE_COMMAND} -E copy ${icono} .
    COMMAND ${PUENTIA_WIXL} --arch x64 -o ${package_msi}
            -D Version=${PUENTIA_VERSION_MSI} -D VersionProyecto=${PROJECT_VERSION}
            -D Editor=${PUENTIA_EDITOR} ${PROJECT_SOURCE_DIR}/windows/puentia.wxs)
endif()
add_custom_target(paquete
  ${package_copies}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_SOURCE_DIR}/dist
  COMMAND ${CMAKE_COMMAND} -E rm -f ${package_zip}
  COMMAND ${CMAKE_COMMAND} -E tar cf ${package_zip} --format=zip ${package_files}
  ${package_msi_commands}
  # What IT can check the downloads against, the programs not being signed.
  COMMAND ${CMAKE_COMMAND} -E chdir ${PROJECT_SOURCE_DIR}/dist
          ${CMAKE_COMMAND} "-DARCHIVOS=${package_sums}"
          -P ${PROJECT_SOURCE_DIR}/cmake/sumas-sha256.cmake
  WORKING_DIRECTORY ${package_dir}
  DEPENDS ${package_programs} ${icono} ${PROJECT_SOURCE_DIR}/windows/puentia.wxs
  COMMENT "Empaquetando dist/puentia-windows-x86_64.zip y el instalador"
  VERBATIM)

# Installs, starts, upgrades and uninstalls the installer under Wine (scripts/windows.sh runs it).
# The upgrade is the same installer made again with a higher version: a new product code, the
# same upgrade code, as the next release will be.
if(TARGET puentia)
  set(version_nueva ${version_numeros})
  list(GET version_nueva 2 tercera)
  math(EXPR tercera "${tercera} + 1")
  list(REMOVE_AT version_nueva 2)
  list(INSERT version_nueva 2 ${tercera})
  list(SUBLIST version_nueva 0 3 version_nueva)
  list(JOIN version_nueva "." version_nueva)
  set(msi_nuevo ${CMAKE_BINARY_DIR}/puentia-prueba-${version_nueva}-x86_64.msi)
  add_custom_target(prueba_instalador
    COMMAND ${PUENTIA_WIXL} --arch x64 -o ${msi_nuevo} -D Version=${version_nueva}
            -D VersionProyecto=${version_nueva} -D Editor=${PUENTIA_EDITOR}
            ${PROJECT_SOURCE_DIR}/windows/puentia.wxs
    COMMAND bash ${PROJECT_SOURCE_DIR}/windows/prueba-instalador.sh
            ${CMAKE_BINARY_DIR}/wine-instalador ${package_msi} ${PUENTIA_VERSION_MSI}
            ${PUENTIA_EDITOR} ${msi_nuevo} ${version_nueva}
    WORKING_DIRECTORY ${package_dir}
    VERBATIM)
  add_dependencies(prueba_instalador paquete)
endif()

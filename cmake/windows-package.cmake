# What makes the Windows programs look like Windows programs, and the two ways they are handed
# out: each .exe's icon, version and manifest (windows/), the installer
# dist/puentia-<version>-<arch>.msi for IT to deploy, and dist/puentia-windows-<arch>.zip to
# unzip anywhere (one folder, Puentia-<version>), with their SHA-256 sums in
# dist/SHA256SUMS; <arch> is x86_64 or i686, as the toolchain builds.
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

# The stand-in for the timetabler is a fixture of the tests, and is not handed out.
puentia_recursos_windows(puentia-cli puentia-cli
  "Puentia: orden por lotes entre Dalmora y Vexlora")
puentia_recursos_windows(puentia-horario puentia-horario
  "Puentia: sustituto de Vexlora para pruebas")
set(package_programs puentia-cli)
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

# The machine the programs are for: the names of the files handed out, and the installer's.
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
  set(PUENTIA_ARQUITECTURA x86_64)
  set(PUENTIA_BITS 64)
  set(wixl_arch x64)
  set(msi_plataforma x64)
else()
  set(PUENTIA_ARQUITECTURA i686)
  set(PUENTIA_BITS 32)
  set(wixl_arch x86)
  set(msi_plataforma Intel)
endif()

set(package_dir ${CMAKE_BINARY_DIR}/paquete)
# The zip unpacks into one folder, named after the product and its version.
set(package_top Puentia-${PROJECT_VERSION})
set(package_zip ${PROJECT_SOURCE_DIR}/dist/puentia-windows-${PUENTIA_ARQUITECTURA}.zip)
set(package_msi ${PROJECT_SOURCE_DIR}/dist/puentia-${PROJECT_VERSION}-${PUENTIA_ARQUITECTURA}.msi)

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

# Makes the installer `msi` of version `version` from windows/puentia.wxs with wixl, in the
# package's folder, and finishes it with what wixl cannot write (windows/completar-msi.sh).
function(puentia_comandos_msi salida msi version)
  set(${salida}
    COMMAND ${CMAKE_COMMAND} -E rm -f ${msi}
    # wixl takes the files it packs by names relative to where it runs.
    COMMAND ${PUENTIA_WIXL} --arch ${wixl_arch} -o ${msi} -D Version=${version}
            -D Editor=${PUENTIA_EDITOR} -D Win64=$<IF:$<EQUAL:${PUENTIA_BITS},64>,yes,no>
            -D ProgramFiles=$<IF:$<EQUAL:${PUENTIA_BITS},64>,ProgramFiles64Folder,ProgramFilesFolder>
            ${PROJECT_SOURCE_DIR}/windows/puentia.wxs
    COMMAND bash ${PROJECT_SOURCE_DIR}/windows/completar-msi.sh ${msi} ${PUENTIA_VERSION_WINDOWS}
            ${msi_plataforma}
    PARENT_SCOPE)
endfunction()

set(package_msi_commands)
set(package_sums ${package_zip})
if(TARGET puentia)
  list(APPEND package_sums ${package_msi})
  find_program(PUENTIA_WIXL wixl REQUIRED)
  find_program(PUENTIA_MSIBUILD msibuild REQUIRED)
  puentia_comandos_msi(package_msi_commands ${package_msi} ${PROJECT_VERSION})
  list(PREPEND package_msi_commands COMMAND ${CMAKE_COMMAND} -E copy ${icono} .)
endif()
add_custom_target(paquete
  ${package_copies}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_SOURCE_DIR}/dist
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${package_zip} zip
  COMMAND ${CMAKE_COMMAND} -E make_directory zip/${package_top}
  COMMAND ${CMAKE_COMMAND} -E copy ${package_files} zip/${package_top}
  COMMAND ${CMAKE_COMMAND} -E chdir zip
          ${CMAKE_COMMAND} -E tar cf ${package_zip} --format=zip ${package_top}
  ${package_msi_commands}
  # What IT can check the downloads against, the programs not being signed.
  COMMAND ${CMAKE_COMMAND} -E chdir ${PROJECT_SOURCE_DIR}/dist
          ${CMAKE_COMMAND} "-DARCHIVOS=${package_sums}"
          -P ${PROJECT_SOURCE_DIR}/cmake/sumas-sha256.cmake
  WORKING_DIRECTORY ${package_dir}
  DEPENDS ${package_programs} ${icono} ${PROJECT_SOURCE_DIR}/windows/puentia.wxs
          ${PROJECT_SOURCE_DIR}/windows/completar-msi.sh
  COMMENT "Empaquetando dist/puentia-windows-${PUENTIA_ARQUITECTURA}.zip y el instalador"
  VERBATIM)

# Checks the installer's tables and the zip, then installs, starts, upgrades and uninstalls the
# installer under Wine (scripts/windows.sh runs it). The rebuild is the same installer made
# again: a new product code, the same version; the upgrade, made again with the next version
# (1.03 -> 1.04), as the next release will be.
if(TARGET puentia)
  string(REGEX REPLACE "^([0-9]+)\\.([0-9]+).*" "\\1" version_mayor "${PROJECT_VERSION}")
  string(REGEX REPLACE "^([0-9]+)\\.([0-9]+).*" "\\2" version_menor "${PROJECT_VERSION}")
  string(LENGTH "${version_menor}" cifras)
  math(EXPR version_menor "${version_menor} + 1")
  string(LENGTH "${version_menor}" cifras_nuevas)
  if(cifras_nuevas LESS cifras)
    set(version_menor "0${version_menor}")
  endif()
  set(version_nueva ${version_mayor}.${version_menor})
  set(msi_rehecho ${CMAKE_BINARY_DIR}/puentia-prueba-rehecho-${PUENTIA_ARQUITECTURA}.msi)
  set(msi_nuevo ${CMAKE_BINARY_DIR}/puentia-prueba-${version_nueva}-${PUENTIA_ARQUITECTURA}.msi)
  puentia_comandos_msi(comandos_rehecho ${msi_rehecho} ${PROJECT_VERSION})
  puentia_comandos_msi(comandos_nuevo ${msi_nuevo} ${version_nueva})
  add_custom_target(prueba_instalador
    ${comandos_rehecho}
    ${comandos_nuevo}
    COMMAND bash ${PROJECT_SOURCE_DIR}/windows/prueba-tablas-msi.sh ${package_msi}
            ${PROJECT_VERSION} ${PUENTIA_VERSION_WINDOWS} ${msi_plataforma} ${package_zip}
            ${package_top}
    COMMAND bash ${PROJECT_SOURCE_DIR}/windows/prueba-instalador.sh
            ${CMAKE_BINARY_DIR}/wine-instalador ${package_msi} ${PROJECT_VERSION}
            ${PUENTIA_EDITOR} ${msi_rehecho} ${msi_nuevo} ${version_nueva}
    WORKING_DIRECTORY ${package_dir}
    VERBATIM)
  add_dependencies(prueba_instalador paquete)
endif()

# Installing on Linux, and the Debian package dist/puentia_<version>_amd64.deb made from the same
# rules with CPack (scripts/paquete.sh): the two programs, the window's menu entry and icon, the
# Spanish manual pages, and the package's own copyright and changelog.
include(GNUInstallDirs)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Equipo de Puentia <puentia@example.org>")

set(linux_dir ${PROJECT_SOURCE_DIR}/linux)
set(linux_out ${CMAKE_BINARY_DIR}/linux)

install(TARGETS puentia-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET puentia)
  install(TARGETS puentia RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${linux_dir}/puentia.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${linux_dir}/puentia.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endif()

# Manual pages and the changelog go compressed to the most, without a name or time in the
# header, as Debian asks.
find_program(GZIP gzip REQUIRED)
set(compressed)
foreach(page puentia-cli.1 puentia.1 changelog)
  configure_file(${linux_dir}/${page} ${linux_out}/${page} @ONLY)
  add_custom_command(OUTPUT ${linux_out}/${page}.gz
                     COMMAND ${GZIP} -9nf -k ${page}
                     DEPENDS ${linux_out}/${page}
                     WORKING_DIRECTORY ${linux_out}
                     VERBATIM)
  list(APPEND compressed ${linux_out}/${page}.gz)
endforeach()
add_custom_target(paginas_de_manual ALL DEPENDS ${compressed})
install(FILES ${linux_out}/puentia-cli.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
if(TARGET puentia)
  install(FILES ${linux_out}/puentia.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
configure_file(${linux_dir}/copyright ${linux_out}/copyright @ONLY)
install(FILES ${linux_out}/copyright ${linux_out}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/puentia)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME puentia)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Los autores de Puentia")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "puente entre Dalmora y Vexlora para los horarios de un centro")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window needs Qt's platform plugins, which no library of it names.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
# Qt's own dialogs in Spanish; Vexlora itself runs under Wine.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "wine")
# The summary above is its first line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Puentia lleva los datos de un centro entre su sistema de gestión, Dalmora, y
su programa de horarios, Vexlora: el documento de intercambio de Dalmora a
las siete tablas de trabajo de Vexlora, todas o ninguna, y el horario que
Vexlora guarda en SOLUC.DBF a un documento de resultado para Dalmora.
.
Trae la ventana (puentia) y la orden por lotes (puentia-cli), que además
comprueba un documento sin cambiar nada, deshace la última exportación y
anota cada ejecución en puentia.log.")
include(CPack)

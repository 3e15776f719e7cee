# Debian packages, one per install component:
#   gerencia-processos-host       hostapp, the module, its libraries, the menu entry and icon
#   gerencia-processos-appserver  appserver, its systemd unit and deployment templates
#   gerencia-processos-common     the library both programs load, README and docs
# Build them with `cpack -G DEB` in the build folder (a Release build; the
# binaries are stripped). The dependencies on Debian's libraries come from
# dpkg-shlibdeps; the plugins Qt loads at run time are named here.
set(CPACK_PACKAGE_NAME gerencia-processos)
set(CPACK_PACKAGE_VENDOR "Gerenciamento de Processos da Unidade")
set(CPACK_PACKAGE_CONTACT "Equipe do Gerenciamento de Processos da Unidade <suporte@gerencia-processos.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Gerenciamento de Processos da Unidade")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL host appserver common)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Our own libraries, found where the build put them; the packages' own
# dependencies on each other are declared below.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/bin)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)

set(CPACK_COMPONENT_COMMON_DESCRIPTION
    "Gerenciamento de Processos da Unidade: the shared runtime\n The library of datasets, packets and the wire codec that the host and the\n application server both load, with the README and the documentation.")
set(CPACK_COMPONENT_HOST_DESCRIPTION
    "Gerenciamento de Processos da Unidade: the desktop host and its module\n The MDI host application (hostapp) with the management and filter screens\n of the module KPU51200, its menu entry and icon.")
set(CPACK_COMPONENT_APPSERVER_DESCRIPTION
    "Gerenciamento de Processos da Unidade: the application server\n The JSON-RPC application server (appserver) over SQLite or PostgreSQL, its\n systemd unit appserver@.service and the deployment templates.")
set(CPACK_COMPONENT_HOST_DEPENDS common)
set(CPACK_COMPONENT_APPSERVER_DEPENDS common)
# Loaded by name at run time, so dpkg-shlibdeps cannot see them: the display
# plugins, the SQLite and PostgreSQL drivers and the Portuguese texts of Qt.
set(CPACK_DEBIAN_HOST_PACKAGE_DEPENDS "qt6-qpa-plugins, libqt6sql6-sqlite, libqt6sql6-psql, qt6-translations-l10n")
set(CPACK_DEBIAN_APPSERVER_PACKAGE_DEPENDS "qt6-translations-l10n")
set(CPACK_DEBIAN_HOST_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_APPSERVER_PACKAGE_SECTION net)

# Each package carries its copyright file and changelog, as Debian asks.
foreach(component host appserver common)
  set(doc ${CMAKE_CURRENT_BINARY_DIR}/package-doc/${component})
  configure_file(${CMAKE_CURRENT_SOURCE_DIR}/debian/copyright ${doc}/copyright COPYONLY)
  string(TIMESTAMP changed "%a, %d %b %Y %H:%M:%S +0000" UTC)
  file(WRITE ${doc}/changelog.Debian
       "gerencia-processos-${component} (${PROJECT_VERSION}-1) unstable; urgency=medium\n\n"
       "  * Version ${PROJECT_VERSION}.\n\n"
       " -- ${CPACK_PACKAGE_CONTACT}  ${changed}\n")
  execute_process(COMMAND gzip -9nf ${doc}/changelog.Debian)
  install(FILES ${doc}/copyright ${doc}/changelog.Debian.gz
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/gerencia-processos-${component}
          COMPONENT ${component} EXCLUDE_FROM_ALL)
endforeach()

include(CPack)

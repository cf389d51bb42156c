# Two ways to install, from the same build.
#
# An installation (cmake --install, the default): the programs live in <drive>/QUARN/MIRTEK, so
# install with the root of the drive as the prefix (e.g. cmake --install build --prefix
# /srv/ucto/c); a program lying in QUARN/MIRTEK takes the folder above QUARN as drive C:
# without any setting.
#
# The Debian package (component "deb", left out of a plain cmake --install; cpack in
# scripts/package.sh): the programs and the SQLite extension in /usr/lib/ucto-maintenance, the
# three commands on PATH as links into it, man pages, bash completion, icon and AppStream
# metadata; one copy serves every installation through UCTO_INSTALLATION.
set(UCTO_PACKAGE_NAME ucto-maintenance)
set(UCTO_APP_ID sk.ucto.maintenance)
set(UCTO_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(UCTO_INSTALL_DIR "QUARN/MIRTEK")
set(UCTO_PACKAGE_DIR "lib/${UCTO_PACKAGE_NAME}")
foreach(program reinstaller reindexer ucto-db ucto_sqlite)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${UCTO_INSTALL_DIR} LIBRARY DESTINATION ${UCTO_INSTALL_DIR})
  endif()
endforeach()
install(TARGETS reinstaller reindexer ucto-db RUNTIME DESTINATION ${UCTO_PACKAGE_DIR} COMPONENT deb EXCLUDE_FROM_ALL)
# The extension in a folder of its own: a shared object right below /usr/lib makes the package
# run ldconfig, which has nothing to do with a module loaded by path.
install(TARGETS ucto_sqlite LIBRARY DESTINATION ${UCTO_PACKAGE_DIR}/sqlite COMPONENT deb EXCLUDE_FROM_ALL)

# Desktop entries of the installation; Exec names the installed program by its absolute
# path. (`ucto-db desktop-entry` writes entries named after an installation into a menu.)
set(UCTO_DESKTOP_NAME_reinstaller "Účtovníctvo - Reinštalácia údajov")
set(UCTO_DESKTOP_COMMENT_reinstaller "Prevod údajov účtovníctva z verzie v1.4 do verzie v1.5")
set(UCTO_DESKTOP_NAME_reindexer "Účtovníctvo - Reindexácia")
set(UCTO_DESKTOP_COMMENT_reindexer "Reindexácia súborov účtovníctva")
foreach(program reinstaller reindexer)
  if(TARGET ${program})
    set(UCTO_DESKTOP_PROGRAM ${program})
    set(UCTO_DESKTOP_NAME "${UCTO_DESKTOP_NAME_${program}}")
    set(UCTO_DESKTOP_COMMENT "${UCTO_DESKTOP_COMMENT_${program}}")
    configure_file(${PROJECT_SOURCE_DIR}/cmake/program.desktop.in
                   ${PROJECT_BINARY_DIR}/ucto-${program}.desktop.in @ONLY)
    # The prefix is known only at install time; the file goes below DESTDIR like every other.
    install(CODE "
      file(READ \"${PROJECT_BINARY_DIR}/ucto-${program}.desktop.in\" entry)
      string(REPLACE \"%PREFIX%\" \"\${CMAKE_INSTALL_PREFIX}\" entry \"\${entry}\")
      set(target \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/share/applications/ucto-${program}.desktop\")
      file(WRITE \"\${target}\" \"\${entry}\")
      list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${target}\")
      message(STATUS \"Installing: \${target}\")
    ")
  endif()
endforeach()

# The commands on PATH: relative links from bin into the program folder.
set(UCTO_LINK_DIR ${PROJECT_BINARY_DIR}/package-links)
file(MAKE_DIRECTORY ${UCTO_LINK_DIR})
foreach(program reinstaller reindexer ucto-db)
  file(CREATE_LINK ../${UCTO_PACKAGE_DIR}/${program} ${UCTO_LINK_DIR}/${program} SYMBOLIC)
  install(FILES ${UCTO_LINK_DIR}/${program} DESTINATION bin COMPONENT deb EXCLUDE_FROM_ALL)
endforeach()

# Man pages and the changelog compressed as Debian wants them (gzip -9n: no name, no time).
find_program(UCTO_GZIP gzip REQUIRED)
set(UCTO_COMPRESSED_DIR ${PROJECT_BINARY_DIR}/package-gz)
file(MAKE_DIRECTORY ${UCTO_COMPRESSED_DIR})
set(UCTO_COMPRESSED)
foreach(page reinstaller.1 reindexer.1 ucto-db.1)
  add_custom_command(OUTPUT ${UCTO_COMPRESSED_DIR}/${page}.gz
    COMMAND ${UCTO_GZIP} -9n -c ${UCTO_PACKAGING_DIR}/man/${page} > ${UCTO_COMPRESSED_DIR}/${page}.gz
    DEPENDS ${UCTO_PACKAGING_DIR}/man/${page} VERBATIM)
  list(APPEND UCTO_COMPRESSED ${UCTO_COMPRESSED_DIR}/${page}.gz)
  install(FILES ${UCTO_COMPRESSED_DIR}/${page}.gz DESTINATION share/man/man1 COMPONENT deb EXCLUDE_FROM_ALL)
endforeach()
add_custom_command(OUTPUT ${UCTO_COMPRESSED_DIR}/changelog.gz
  COMMAND ${UCTO_GZIP} -9n -c ${UCTO_PACKAGING_DIR}/changelog > ${UCTO_COMPRESSED_DIR}/changelog.gz
  DEPENDS ${UCTO_PACKAGING_DIR}/changelog VERBATIM)
list(APPEND UCTO_COMPRESSED ${UCTO_COMPRESSED_DIR}/changelog.gz)
add_custom_target(ucto_package_files ALL DEPENDS ${UCTO_COMPRESSED})

set(UCTO_DOC_DIR share/doc/${UCTO_PACKAGE_NAME})
install(FILES ${UCTO_COMPRESSED_DIR}/changelog.gz ${UCTO_PACKAGING_DIR}/copyright DESTINATION ${UCTO_DOC_DIR}
        COMPONENT deb EXCLUDE_FROM_ALL)
install(FILES ${UCTO_PACKAGING_DIR}/ucto-db.bash-completion DESTINATION share/bash-completion/completions
        RENAME ucto-db COMPONENT deb EXCLUDE_FROM_ALL)
install(FILES ${UCTO_PACKAGING_DIR}/${UCTO_APP_ID}.svg DESTINATION share/icons/hicolor/scalable/apps
        COMPONENT deb EXCLUDE_FROM_ALL)
string(TIMESTAMP UCTO_RELEASE_DATE "%Y-%m-%d" UTC)
configure_file(${UCTO_PACKAGING_DIR}/${UCTO_APP_ID}.metainfo.xml.in ${PROJECT_BINARY_DIR}/${UCTO_APP_ID}.metainfo.xml
               @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/${UCTO_APP_ID}.metainfo.xml DESTINATION share/metainfo
        COMPONENT deb EXCLUDE_FROM_ALL)

include(cmake/Package.cmake)

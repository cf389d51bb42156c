# Installation: the programs live in <drive>/QUARN/MIRTEK, so install with the root of the drive
# as the prefix (e.g. cmake --install build --prefix /srv/ucto/c); a program lying in QUARN/MIRTEK
# takes the folder above QUARN as drive C: without any setting.
set(UCTO_INSTALL_DIR "QUARN/MIRTEK")
foreach(program reinstaller reindexer ucto-db ucto_sqlite)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${UCTO_INSTALL_DIR} LIBRARY DESTINATION ${UCTO_INSTALL_DIR})
  endif()
endforeach()

# Desktop entries; Exec names the installed program by its absolute path.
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
    # The prefix is known only at install time.
    install(CODE "
      file(READ \"${PROJECT_BINARY_DIR}/ucto-${program}.desktop.in\" entry)
      string(REPLACE \"%PREFIX%\" \"\${CMAKE_INSTALL_PREFIX}\" entry \"\${entry}\")
      file(WRITE \"\${CMAKE_INSTALL_PREFIX}/share/applications/ucto-${program}.desktop\" \"\${entry}\")
      message(STATUS \"Installing: \${CMAKE_INSTALL_PREFIX}/share/applications/ucto-${program}.desktop\")
    ")
  endif()
endforeach()

# The support tools of ucto-db: migration reconciliation (verify), collation report, backup and
# restore. A library of its own, so that tests reach the same code the commands run.
add_library(ucto_dbtools STATIC
  ${CMAKE_CURRENT_LIST_DIR}/Progress.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ReportLanguage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DesktopEntry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TypedPaths.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VersionLayout.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CollationReport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ArchiveBackup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ArchiveParts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ArchiveRestore.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ArchiveRestorePlan.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Verify.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VerifyFigures.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VerifyReport.cpp)
target_include_directories(ucto_dbtools PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(ucto_dbtools PUBLIC ucto_catalogue ucto_engine ucto_platform
  PRIVATE nlohmann_json::nlohmann_json PkgConfig::LIBARCHIVE OpenSSL::Crypto ucto_warnings)


# The subcommands themselves, in the program.
target_sources(ucto-db PRIVATE ${CMAKE_CURRENT_LIST_DIR}/CommandSupportTools.cpp)
target_link_libraries(ucto-db PRIVATE ucto_dbtools)

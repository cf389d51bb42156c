# The reinstallation preview of ucto-db. It walks the reinstaller's own plan and asks the shared
# unit's conversion rules, so it depends on the reinstaller's window-free core and on the shared
# unit explicitly (and on nothing of the reindexer).
add_library(ucto_preview STATIC
  ${CMAKE_CURRENT_LIST_DIR}/Preview.cpp ${CMAKE_CURRENT_LIST_DIR}/PreviewSteps.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PreviewUnseen.cpp ${CMAKE_CURRENT_LIST_DIR}/PreviewReport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PreviewHtml.cpp ${CMAKE_CURRENT_LIST_DIR}/ShownPath.cpp)
target_include_directories(ucto_preview PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(ucto_preview PUBLIC reinstaller_core ucto_common ucto_dbtools
  PRIVATE nlohmann_json::nlohmann_json ucto_warnings)

target_sources(ucto-db PRIVATE ${CMAKE_CURRENT_LIST_DIR}/CommandPreview.cpp)
target_link_libraries(ucto-db PRIVATE ucto_preview)

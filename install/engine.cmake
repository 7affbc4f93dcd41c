# The install engine: the worker run, registration (settings file, shortcuts, uninstall
# entry) and the outcome messages. Included from install/CMakeLists.txt.
add_library(install_engine STATIC
  ${CMAKE_CURRENT_LIST_DIR}/InstallWorker.cpp
  ${CMAKE_CURRENT_LIST_DIR}/InstallOutcome.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Registration.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DistributionTag.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VersionBlock.cpp)
target_include_directories(install_engine PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(install_engine PUBLIC unzip_package support shell32 ole32 uuid)

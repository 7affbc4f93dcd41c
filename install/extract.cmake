# Payload extraction: unpacks the archive held in memory into the install folder.
add_library(unzip_package STATIC ${CMAKE_CURRENT_LIST_DIR}/UnzipPackage.cpp)
target_include_directories(unzip_package PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(unzip_package PUBLIC zipreader support)

# Writes the small product tree that the install tests pack into their payload archives.
# cmake -DOUT=<folder> -P MakePayloadTree.cmake
if(NOT OUT)
  message(FATAL_ERROR "OUT is required")
endif()
file(REMOVE_RECURSE "${OUT}")
file(MAKE_DIRECTORY "${OUT}/drivers/x86" "${OUT}/drivers/64bit" "${OUT}/drivers/32bit")
string(REPEAT "kavro main program image; " 400 main_program)
file(WRITE "${OUT}/kavro.exe" "MZ${main_program}")
file(WRITE "${OUT}/unins000.exe" "MZ uninstaller image")
file(WRITE "${OUT}/unins000.dat" "uninstaller data\r\n")
file(WRITE "${OUT}/drivers/x86/tap.inf" "[Version]\r\nSignature=\"$Windows NT$\"\r\n")
string(REPEAT "driver " 64 driver_body)
file(WRITE "${OUT}/drivers/64bit/tap.sys" "${driver_body}")
file(WRITE "${OUT}/readme.txt" "")
# A file larger than the extraction's 16 KiB chunks, in and out: its data is read and written in
# several pieces (text of random letters, so that it stays large when deflated).
string(RANDOM LENGTH 40000 RANDOM_SEED 7 resources_body)
file(WRITE "${OUT}/resources.pak" "${resources_body}")

# The skin check: every skin the build packs is checked as the installer's windows will use it
# (ui/SkinCheck.h, run by tools/skincheck/skin_check.cpp under Wine), and a skin that fails
# fails the build with "file:line: what" for each fault. Included by resources/CMakeLists.txt
# once SKIN_ZIP, SKIN_DIR, SKIN_PASSWORD_FILE and the target setup_archives exist.
#
# The check is a Windows program of the toolkit's own code. The x86_64 tree builds it like its
# other programs and runs it in its own Wine prefix. The i686 tree's programs run under
# emulation here, about a minute per start: it builds the same program for x86_64 in a
# sub-build of its own (SKIN_CHECK_ONLY, the layers the program links and nothing else) and
# runs it in a 64-bit prefix of its own ("prefix-tools", made in seconds, cmake/wine-exec.in).
# It needs no display. It names every fault it finds: should it ever end with a failure and not
# a word, that is no verdict on the skin, and it runs once more (cmake/wine-exec.in).
set(SKIN_CHECK_STAMP "${RES_OUT}/skin.checked")
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(SKIN_CHECK_EXE $<TARGET_FILE:skin-check>)
  set(SKIN_CHECK_BUILT skin-check)
  set(SKIN_CHECK_RUN ${CMAKE_COMMAND} -E env --unset=DISPLAY WINE_EXEC_WORDLESS_AGAIN=1 ${CMAKE_BINARY_DIR}/wine-exec)
else()
  include(ExternalProject)
  set(SKIN_CHECK_TREE "${CMAKE_BINARY_DIR}/skin-check-x86_64")
  set(SKIN_CHECK_EXE "${SKIN_CHECK_TREE}/bin/skin-check.exe")
  ExternalProject_Add(skin_check_x86_64
    SOURCE_DIR ${CMAKE_SOURCE_DIR}
    BINARY_DIR ${SKIN_CHECK_TREE}
    CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/cmake/toolchain-x86_64.cmake
               -DCMAKE_BUILD_TYPE=Release -DSKIN_CHECK_ONLY=ON
    BUILD_COMMAND ${CMAKE_COMMAND} --build ${SKIN_CHECK_TREE} --target skin-check
    INSTALL_COMMAND ""
    # Its sources are the tree's own: it is brought up to date whenever the tree builds.
    BUILD_ALWAYS ON
    BUILD_BYPRODUCTS ${SKIN_CHECK_EXE})
  set(SKIN_CHECK_BUILT skin_check_x86_64)
  set(SKIN_CHECK_RUN ${CMAKE_COMMAND} -E env --unset=DISPLAY WINE_EXEC_TOOL=x86_64 WINE_EXEC_WORDLESS_AGAIN=1
                     ${CMAKE_BINARY_DIR}/wine-exec)
endif()

add_custom_command(
  OUTPUT ${SKIN_CHECK_STAMP}
  COMMAND ${SKIN_CHECK_RUN} ${SKIN_CHECK_EXE} Z:${SKIN_ZIP} Z:${SKIN_PASSWORD_FILE} ${SKIN_DIR}
  COMMAND ${CMAKE_COMMAND} -E touch ${SKIN_CHECK_STAMP}
  DEPENDS ${SKIN_ZIP} ${SKIN_PASSWORD_FILE} ${SKIN_CHECK_BUILT} ${SKIN_CHECK_EXE}
  COMMENT "Checking the skin ${SKIN_DIR}"
  VERBATIM)
add_custom_target(skin_checked DEPENDS ${SKIN_CHECK_STAMP})
add_dependencies(setup_archives skin_checked)

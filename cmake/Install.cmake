# SPDX-License-Identifier: GPL-3.0-or-later
# Installing and packaging. The programs keep one program folder, ${CAMVEX_PROGRAM_DIR}, holding the
# programs and their read-only companions (Language/*.ini, Skins/WinAqua.zip): they find those beside
# their own program file, and /usr/bin holds symbolic links to them. Settings and other files the
# programs write go to the user's $XDG_CONFIG_HOME/camvex, because the installed folder is read-only.
include(GNUInstallDirs)

set(CAMVEX_PROGRAM_DIR ${CMAKE_INSTALL_LIBDIR}/camvex)
set(CAMVEX_APP_ID org.camvex.camvexAVI)
set(CAMVEX_DATA_DIR ${PROJECT_SOURCE_DIR}/data)
set(CAMVEX_GENERATED_DIR ${PROJECT_BINARY_DIR}/install-data)
# Whoever builds a package for others names themselves here (Debian's "Maintainer" field and the
# changelog's signature), e.g. -DCAMVEX_PACKAGE_MAINTAINER="Jane Doe <jane@example.net>".
set(CAMVEX_PACKAGE_MAINTAINER "camvex developers <camvex@example.org>"
    CACHE STRING "Name and mail address of the Debian package's maintainer")

# A program in the program folder plus its link on the path.
function(camvex_install_program target)
  install(TARGETS ${target} RUNTIME DESTINATION ${CAMVEX_PROGRAM_DIR})
  file(RELATIVE_PATH link_target /${CMAKE_INSTALL_BINDIR} /${CAMVEX_PROGRAM_DIR}/${target})
  file(MAKE_DIRECTORY ${CAMVEX_GENERATED_DIR}/links)
  file(CREATE_LINK ${link_target} ${CAMVEX_GENERATED_DIR}/links/${target} SYMBOLIC)
  install(FILES ${CAMVEX_GENERATED_DIR}/links/${target} DESTINATION ${CMAKE_INSTALL_BINDIR})
endfunction()

# gzip -9n: Debian wants manual pages and changelogs compressed, without a time stamp.
function(camvex_gzip input output)
  add_custom_command(OUTPUT ${output}
    COMMAND gzip -9nc ${input} > ${output}
    DEPENDS ${input} VERBATIM)
endfunction()

find_program(HELP2MAN help2man REQUIRED)
set(SCENETOOL_MAN ${CAMVEX_GENERATED_DIR}/scenetool.1)
add_custom_command(OUTPUT ${SCENETOOL_MAN}
  COMMAND ${HELP2MAN} --no-info --section=1 --name "convert surveillance scene archives into AVI video"
          --include=${CAMVEX_DATA_DIR}/man/scenetool.h2m
          --output=${SCENETOOL_MAN} $<TARGET_FILE:scenetool>
  DEPENDS scenetool ${CAMVEX_DATA_DIR}/man/scenetool.h2m VERBATIM)
camvex_gzip(${SCENETOOL_MAN} ${SCENETOOL_MAN}.gz)
set(INSTALL_DATA_FILES ${SCENETOOL_MAN}.gz)

configure_file(${CAMVEX_DATA_DIR}/debian/changelog.in ${CAMVEX_GENERATED_DIR}/changelog @ONLY)
camvex_gzip(${CAMVEX_GENERATED_DIR}/changelog ${CAMVEX_GENERATED_DIR}/changelog.gz)
list(APPEND INSTALL_DATA_FILES ${CAMVEX_GENERATED_DIR}/changelog.gz)

camvex_install_program(scenetool)
# Our run-time JPEG library ships beside the programs but one folder down, so it is not active: the
# programs bind only a libijl15.so in their own folder. A user's copy of the program folder turns
# it on with one command (README, "Run-time JPEG library").
install(TARGETS ijl15 LIBRARY DESTINATION ${CAMVEX_PROGRAM_DIR}/plugins
        PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
install(FILES ${SCENETOOL_MAN}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CAMVEX_DATA_DIR}/completion/scenetool DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES ${CAMVEX_DATA_DIR}/debian/copyright ${CAMVEX_GENERATED_DIR}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/camvex)

# The window program with its menu entry, icon, AppStream metainfo, manual page and shipped companions.
if(TARGET camvexAVI)
  camvex_install_program(camvexAVI)
  file(GLOB SHIPPED_LANGUAGES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/languages/*.ini)
  install(FILES ${SHIPPED_LANGUAGES} DESTINATION ${CAMVEX_PROGRAM_DIR}/Language)
  install(FILES ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/Skins/WinAqua.zip DESTINATION ${CAMVEX_PROGRAM_DIR}/Skins)
  install(FILES ${CAMVEX_DATA_DIR}/desktop/${CAMVEX_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${CAMVEX_DATA_DIR}/desktop/${CAMVEX_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  install(FILES ${CAMVEX_DATA_DIR}/icons/${CAMVEX_APP_ID}.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  foreach(size 48 64 128 256)
    install(FILES ${CAMVEX_DATA_DIR}/icons/${size}/${CAMVEX_APP_ID}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
  camvex_gzip(${CAMVEX_DATA_DIR}/man/camvexAVI.1 ${CAMVEX_GENERATED_DIR}/camvexAVI.1.gz)
  list(APPEND INSTALL_DATA_FILES ${CAMVEX_GENERATED_DIR}/camvexAVI.1.gz)
  install(FILES ${CAMVEX_GENERATED_DIR}/camvexAVI.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

add_custom_target(install_data ALL DEPENDS ${INSTALL_DATA_FILES})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME camvex)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${CAMVEX_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "convert surveillance scene archives into AVI video")
set(CPACK_PACKAGE_DESCRIPTION
    "camvex converts recorded surveillance scene archives (a .sce file of JPEG\n"
    "frames with its index file) into AVI video, one file per archive or per day.\n"
    "The package holds the window program camvexAVI and the command-line\n"
    "companion scenetool, which converts, lists and checks archives from scripts.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libav is loaded when first called, so the scan of the programs' libraries cannot see it.
set(CAMVEX_LIBAV_PACKAGES "")
foreach(module libavcodec libavformat libavutil libswscale)
  string(REGEX MATCH "^[0-9]+" major "${LIBAV_${module}_VERSION}")
  list(APPEND CAMVEX_LIBAV_PACKAGES "${module}${major}")
endforeach()
list(JOIN CAMVEX_LIBAV_PACKAGES ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
include(CPack)

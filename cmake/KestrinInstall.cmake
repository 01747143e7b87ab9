# Where Kestrin goes when it is installed. Every path is one of GNUInstallDirs' relative to
# the prefix, so the same build installs into /usr/local, /usr or ~/.local and nothing
# installed names the prefix: the programs find Qt, its plugins and translations and the
# fonts through the system, and the desktop finds the entry, the icons, the metadata, the
# manual pages and the completion below the prefix's share directory.
include(GNUInstallDirs)

# The desktop's name for the application: desktop entry, icon and metadata are named after
# it.
set(KESTRIN_APP_ID org.kestrin.Kestrin)
# SPDX identifier of the licence in LICENSE.
set(KESTRIN_LICENSE MIT)
# The day this version was released, for the metadata and the manual pages.
set(KESTRIN_RELEASE_DATE 2026-12-24)

set(KESTRIN_INSTALL_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/kestrin)
# Programs that only Kestrin's own programs run, and the libraries they load.
set(KESTRIN_INSTALL_HELPERDIR ${CMAKE_INSTALL_LIBEXECDIR}/kestrin)

if(NOT PROJECT_VERSION MATCHES "^[0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+$")
  message(FATAL_ERROR "the version must have four parts, as the version block holds it: "
                      "'${PROJECT_VERSION}'")
endif()
foreach(part IN ITEMS MAJOR MINOR PATCH TWEAK)
  if(PROJECT_VERSION_${part} GREATER 65535)
    message(FATAL_ERROR "each part of the version must fit 16 bits: '${PROJECT_VERSION}'")
  endif()
endforeach()

find_program(KESTRIN_GZIP gzip REQUIRED)

# kestrin_install_targets(PROGRAMS target... [HELPERS target...])
# Installs the programs into bin, each with its manual page docs/man/<name>.1.in, and the
# helpers (executables or shared libraries) into libexec/kestrin; a program then finds a
# helper library there through its run path. Sets KESTRIN_INSTALLED_PROGRAMS and
# KESTRIN_INSTALLED_HELPERS (file names) for the metadata and the tests.
function(kestrin_install_targets)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "" "PROGRAMS;HELPERS")
  set(programs "")
  set(helpers "")
  set(helper_libraries FALSE)
  foreach(helper IN LISTS arg_HELPERS)
    get_target_property(type ${helper} TYPE)
    if(type STREQUAL "EXECUTABLE")
      install(TARGETS ${helper} RUNTIME DESTINATION ${KESTRIN_INSTALL_HELPERDIR})
    elseif(type STREQUAL "SHARED_LIBRARY" OR type STREQUAL "MODULE_LIBRARY")
      install(TARGETS ${helper} LIBRARY DESTINATION ${KESTRIN_INSTALL_HELPERDIR} NAMELINK_SKIP)
      set(helper_libraries TRUE)
    else()
      message(FATAL_ERROR "helper ${helper} is neither a program nor a shared library")
    endif()
    # A helper finds the helper libraries beside it.
    set_property(TARGET ${helper} PROPERTY INSTALL_RPATH "$ORIGIN")
    list(APPEND helpers $<TARGET_FILE_NAME:${helper}>)
  endforeach()

  file(RELATIVE_PATH bin_to_helpers /${CMAKE_INSTALL_BINDIR} /${KESTRIN_INSTALL_HELPERDIR})
  set(man_dir ${PROJECT_BINARY_DIR}/man)
  set(pages "")
  foreach(program IN LISTS arg_PROGRAMS)
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    if(helper_libraries)
      set_property(TARGET ${program} PROPERTY INSTALL_RPATH "$ORIGIN/${bin_to_helpers}")
    endif()
    list(APPEND programs ${program})

    # The manual page, compressed as the manual reader and the Debian package want it.
    set(source ${PROJECT_SOURCE_DIR}/docs/man/${program}.1.in)
    if(NOT EXISTS ${source})
      message(FATAL_ERROR "program ${program} has no manual page ${source}")
    endif()
    configure_file(${source} ${man_dir}/${program}.1 @ONLY)
    add_custom_command(OUTPUT ${man_dir}/gz/${program}.1.gz
      COMMAND ${CMAKE_COMMAND} -E copy ${man_dir}/${program}.1 ${man_dir}/gz/${program}.1
      COMMAND ${KESTRIN_GZIP} -9nf ${man_dir}/gz/${program}.1
      DEPENDS ${man_dir}/${program}.1
      VERBATIM)
    list(APPEND pages ${man_dir}/gz/${program}.1.gz)
  endforeach()
  add_custom_target(kestrin_manual_pages ALL DEPENDS ${pages})
  install(FILES ${pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

  set(KESTRIN_INSTALLED_PROGRAMS ${programs} PARENT_SCOPE)
  set(KESTRIN_INSTALLED_HELPERS ${helpers} PARENT_SCOPE)
endfunction()

# kestrin_install_desktop_integration(): the desktop entry, the icons of application icon
# 128 in the hicolor theme (drawn by res/make_images.py, PNG at each size and SVG) and the
# AppStream metadata, which lists KESTRIN_INSTALLED_PROGRAMS as the binaries provided.
set(KESTRIN_ICON_SIZES 16 32 48 64 128 256)
function(kestrin_install_desktop_integration)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  set(res ${PROJECT_SOURCE_DIR}/res)
  set(out ${PROJECT_BINARY_DIR}/desktop)

  configure_file(${res}/kestrin.desktop.in ${out}/${KESTRIN_APP_ID}.desktop @ONLY)
  install(FILES ${out}/${KESTRIN_APP_ID}.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

  set(KESTRIN_PROVIDED_BINARIES "")
  foreach(program IN LISTS KESTRIN_INSTALLED_PROGRAMS)
    string(APPEND KESTRIN_PROVIDED_BINARIES "    <binary>${program}</binary>\n")
  endforeach()
  string(STRIP "${KESTRIN_PROVIDED_BINARIES}" KESTRIN_PROVIDED_BINARIES)
  configure_file(${res}/kestrin.metainfo.xml.in ${out}/${KESTRIN_APP_ID}.metainfo.xml @ONLY)
  install(FILES ${out}/${KESTRIN_APP_ID}.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

  set(icons "")
  foreach(size IN LISTS KESTRIN_ICON_SIZES)
    set(dir ${out}/icons/${size}x${size}/apps)
    add_custom_command(OUTPUT ${dir}/${KESTRIN_APP_ID}.png
      COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
      COMMAND ${Python3_EXECUTABLE} ${res}/make_images.py --icon-png ${size}
              ${dir}/${KESTRIN_APP_ID}.png
      DEPENDS ${res}/make_images.py
      VERBATIM)
    list(APPEND icons ${dir}/${KESTRIN_APP_ID}.png)
    install(FILES ${dir}/${KESTRIN_APP_ID}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
  set(dir ${out}/icons/scalable/apps)
  add_custom_command(OUTPUT ${dir}/${KESTRIN_APP_ID}.svg
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${Python3_EXECUTABLE} ${res}/make_images.py --icon-svg ${dir}/${KESTRIN_APP_ID}.svg
    DEPENDS ${res}/make_images.py
    VERBATIM)
  list(APPEND icons ${dir}/${KESTRIN_APP_ID}.svg)
  install(FILES ${dir}/${KESTRIN_APP_ID}.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  add_custom_target(kestrin_desktop_icons ALL DEPENDS ${icons})
endfunction()

# kestrin_install_documents(): the README, the licence (as the Debian package's copyright
# file) and the examples that the manual pages start from.
function(kestrin_install_documents)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${KESTRIN_INSTALL_DOCDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${KESTRIN_INSTALL_DOCDIR}
          RENAME copyright)
  install(FILES ${PROJECT_SOURCE_DIR}/examples/README.md
                ${PROJECT_SOURCE_DIR}/examples/coeff0.txt
                ${PROJECT_SOURCE_DIR}/examples/two-tones.wav
                ${PROJECT_SOURCE_DIR}/examples/scipy-sos.txt
                ${PROJECT_SOURCE_DIR}/examples/sox-chain.txt
                ${PROJECT_SOURCE_DIR}/examples/minidsp-export.txt
                ${PROJECT_SOURCE_DIR}/examples/cmsis-coeffs.h
          DESTINATION ${KESTRIN_INSTALL_DOCDIR}/examples)
endfunction()

# fh_pack_bundles(TARGET <name> SOURCE_DIR <dir> OUTPUT_DIR <dir>
#                 [KIND res|lua] [MANIFEST <path under OUTPUT_DIR>] [EXT <ext>] [KEY <text>] [PLAIN] [FLAT]
#                 [NAME <bundle>])
# NAME packs every file of the folder into that one bundle, straight into OUTPUT_DIR (the built-in
# resources: NAME builtin PLAIN).
# Packs a folder into bundles at build time with bundle-pack. The scramble key defaults to
# FISHHOST_BUNDLE_KEY, the same setting the host reads, so content and loader always agree.
# The key reaches the tool through a file in the build folder, not the command line.
function(fh_pack_bundles)
  cmake_parse_arguments(A "PLAIN;FLAT" "TARGET;SOURCE_DIR;OUTPUT_DIR;KIND;MANIFEST;KEY;EXT;NAME" "" ${ARGN})
  if(NOT A_TARGET OR NOT A_SOURCE_DIR OR NOT A_OUTPUT_DIR)
    message(FATAL_ERROR "fh_pack_bundles: TARGET, SOURCE_DIR and OUTPUT_DIR are required")
  endif()
  if(NOT A_KIND)
    set(A_KIND res)
  endif()
  if(NOT A_EXT)
    set(A_EXT ${FISHHOST_BUNDLE_EXT})
  endif()
  if(NOT DEFINED A_KEY)
    set(A_KEY "${FISHHOST_BUNDLE_KEY}")
  endif()
  set(_args --source ${A_SOURCE_DIR} --out ${A_OUTPUT_DIR} --kind ${A_KIND} --ext ${A_EXT})
  set(_deps bundle-pack)
  if(A_PLAIN)
    list(APPEND _args --plain)
  else()
    set(_keyfile ${CMAKE_CURRENT_BINARY_DIR}/${A_TARGET}.key)
    # Written at generate time and only when it changes, so the bundles are not repacked needlessly.
    file(GENERATE OUTPUT ${_keyfile} CONTENT "${A_KEY}")
    list(APPEND _args --key-file ${_keyfile})
    list(APPEND _deps ${_keyfile})
  endif()
  if(A_FLAT)
    list(APPEND _args --flat)
  endif()
  if(A_NAME)
    list(APPEND _args --name ${A_NAME})
  endif()
  if(A_MANIFEST)
    list(APPEND _args --manifest ${A_MANIFEST})
  endif()
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS ${A_SOURCE_DIR}/*)
  set(_stamp ${CMAKE_CURRENT_BINARY_DIR}/${A_TARGET}.stamp)
  add_custom_command(OUTPUT ${_stamp}
    COMMAND $<TARGET_FILE:bundle-pack> ${_args}
    COMMAND ${CMAKE_COMMAND} -E touch ${_stamp}
    DEPENDS ${_deps} ${_srcs}
    COMMENT "Packing bundles of ${A_SOURCE_DIR}"
    VERBATIM)
  add_custom_target(${A_TARGET} ALL DEPENDS ${_stamp})
endfunction()

# Authenticode signing with osslsigncode (SHA-256), only when a certificate is
# given: quenlet_signed_copy(NAME INPUT file OUTPUT file [DEPENDS targets])
# writes a signed copy of INPUT to OUTPUT and never touches INPUT. The password
# stays in its file: osslsigncode reads it from there, so it appears on no
# command line, in no cache entry and in no build log.
set(QUENLET_SIGN_PKCS12 "" CACHE FILEPATH
    "PKCS#12 file (.pfx/.p12) with the code-signing certificate and key (empty: do not sign)")
set(QUENLET_SIGN_PASSWORD_FILE "" CACHE FILEPATH
    "File whose first line is the PKCS#12 password (needed with QUENLET_SIGN_PKCS12)")
set(QUENLET_SIGN_TIMESTAMP_URL "" CACHE STRING
    "RFC 3161 time-stamp server for the signature (empty: no time stamp)")

function(quenlet_signed_copy name)
  cmake_parse_arguments(ARG "" "INPUT;OUTPUT" "DEPENDS" ${ARGN})
  if(NOT QUENLET_SIGN_PKCS12)
    if(QUENLET_SIGN_PASSWORD_FILE OR QUENLET_SIGN_TIMESTAMP_URL)
      message(FATAL_ERROR "signing: QUENLET_SIGN_PASSWORD_FILE or QUENLET_SIGN_TIMESTAMP_URL is set "
                          "but QUENLET_SIGN_PKCS12 is not")
    endif()
    return()
  endif()
  if(NOT QUENLET_SIGN_PASSWORD_FILE)
    message(FATAL_ERROR "signing: QUENLET_SIGN_PKCS12 is set but QUENLET_SIGN_PASSWORD_FILE is not")
  endif()
  foreach(option QUENLET_SIGN_PKCS12 QUENLET_SIGN_PASSWORD_FILE)
    get_filename_component(file "${${option}}" ABSOLUTE)
    if(NOT EXISTS "${file}" OR IS_DIRECTORY "${file}")
      message(FATAL_ERROR "signing: ${option} names no readable file: ${file}")
    endif()
    set(${option}_PATH "${file}")
  endforeach()
  find_program(QUENLET_OSSLSIGNCODE osslsigncode)
  if(NOT QUENLET_OSSLSIGNCODE)
    message(FATAL_ERROR "signing: osslsigncode not found (Debian package osslsigncode)")
  endif()

  set(timestamp)
  if(QUENLET_SIGN_TIMESTAMP_URL)
    set(timestamp "${QUENLET_SIGN_TIMESTAMP_URL}")
  endif()
  set(script ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/sign-file.sh)
  add_custom_command(
    OUTPUT ${ARG_OUTPUT}
    COMMAND ${CMAKE_COMMAND} -E env OSSLSIGNCODE=${QUENLET_OSSLSIGNCODE}
            bash ${script} ${ARG_INPUT} ${ARG_OUTPUT} ${QUENLET_SIGN_PKCS12_PATH}
            ${QUENLET_SIGN_PASSWORD_FILE_PATH} ${timestamp}
    DEPENDS ${ARG_INPUT} ${ARG_DEPENDS} ${QUENLET_SIGN_PKCS12_PATH} ${QUENLET_SIGN_PASSWORD_FILE_PATH}
            ${script}
    COMMENT "Signing ${ARG_OUTPUT}"
    VERBATIM)
  add_custom_target(${name} ALL DEPENDS ${ARG_OUTPUT})
endfunction()

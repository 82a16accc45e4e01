# The window shell: page channel (portable) and, in the Windows build, the
# Win32 window, our WebView2 layer and the shell operations.
quenlet_library(quenlet_shell_channel SOURCES channel.cpp command_executor.cpp taskbar_progress.cpp
                LIBS quenlet_json quenlet_platform)

if(QUENLET_WINDOWS)
  # The script injected into every document, embedded as a raw string.
  set(script ${CMAKE_CURRENT_SOURCE_DIR}/injected.js)
  set(script_header ${CMAKE_CURRENT_BINARY_DIR}/generated/shell/injected_script.h)
  add_custom_command(
    OUTPUT ${script_header}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${script} -DOUTPUT=${script_header}
            -P ${CMAKE_CURRENT_SOURCE_DIR}/embed_script.cmake
    DEPENDS ${script} ${CMAKE_CURRENT_SOURCE_DIR}/embed_script.cmake
    COMMENT "Embedding injected.js")
  add_custom_target(quenlet_injected_script DEPENDS ${script_header})

  quenlet_library(quenlet_shell_host
    SOURCES webview2_loader.cpp webview_host.cpp frameless_window.cpp shell_operations.cpp
            taskbar_button.cpp
            single_instance.cpp
            runtime_missing.cpp ${script_header}
    LIBS quenlet_shell_channel quenlet_platform comctl32 shlwapi ole32 shell32 uuid)
  target_include_directories(quenlet_shell_host PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/generated)
  add_dependencies(quenlet_shell_host quenlet_injected_script)
endif()

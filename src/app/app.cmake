# Windows-only pieces of the application layer.
if(QUENLET_WINDOWS)
  quenlet_library(quenlet_commands SOURCES commands.cpp
                  LIBS quenlet_dispatcher quenlet_app_portable quenlet_control quenlet_install)
endif()

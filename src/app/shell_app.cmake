# Grants (portable) and, in the Windows build, the installer executable.
quenlet_library(quenlet_app_grants SOURCES grants.cpp)

# What `cmake --install` and the Debian package put where (GNU layout under the prefix):
#   bin/uqarn, bin/uqarn-tool                      the runtime and the vendor's tool
#   lib/uqarn/UQARN32.DLL                          the companion library, carried into payloads
#   share/uqarn/english.ulg                        the English language library
#   share/man/man1, man5                           uqarn(1), uqarn-tool(1), uqarn-host(5)
#   share/bash-completion/completions/uqarn-tool   completion of subcommands and options
# `uqarn-tool pack` finds the companion and the language library there, relative to its own folder.
if(UQARN_FUZZ)
  return()
endif()
# Installing (and so CPack) takes what is built and builds nothing first: scripts/package builds
# only the shipped targets, and a package made from a build folder never starts a rebuild of it.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
install(TARGETS uqarn uqarn-tool RUNTIME DESTINATION bin)
install(TARGETS uqarn32 LIBRARY DESTINATION lib/uqarn)
install(FILES ${CMAKE_BINARY_DIR}/lang/english.ulg DESTINATION share/uqarn)
install(FILES docs/man/uqarn.1 docs/man/uqarn-tool.1 DESTINATION share/man/man1)
install(FILES docs/man/uqarn-host.5 DESTINATION share/man/man5)
install(FILES scripts/completion/uqarn-tool DESTINATION share/bash-completion/completions)

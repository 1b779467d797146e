# The compiler and linker flags of a build a distribution would ship. ORVINADE_HARDENING (the
# `viewer` preset, which `make run` and `make package` use) adds the hardening that Debian 12's
# dpkg-buildflags gives with hardening=+all, plus the control-flow and stack-clash protection of
# later Debian releases. The prefix maps are always on: they keep the folders the build ran in
# out of whatever the compiler writes, so that two checkouts build the same program.
option(ORVINADE_HARDENING
       "Build with the distribution's hardening: stack protector, fortify, CET, PIE, full RELRO" OFF)

# The build folder is often inside the source folder; GCC tries the later map first, so the more
# specific one comes last.
add_compile_options("-ffile-prefix-map=${PROJECT_SOURCE_DIR}=."
                    "-ffile-prefix-map=${PROJECT_BINARY_DIR}=build")

if(ORVINADE_HARDENING)
  if(ORVINADE_SANITIZE)
    message(FATAL_ERROR "ORVINADE_HARDENING and ORVINADE_SANITIZE do not go together: the "
                        "sanitizers replace the checks that fortify adds")
  endif()
  include(CheckPIESupported)
  check_pie_supported(LANGUAGES CXX)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)

  add_compile_options(-fstack-protector-strong -fstack-clash-protection -Wformat
                      -Werror=format-security)
  # Fortify needs the optimiser; a compiler that defines it already must not warn of a second.
  add_compile_options("$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|i[3-6]86)$")
    add_compile_options(-fcf-protection)
  endif()
  # Full RELRO: every symbol bound at load, then the tables made read-only.
  add_link_options(LINKER:-z,relro LINKER:-z,now)
endif()

# The hardening flags Debian's dpkg-buildflags gives with hardening=+all (stack protector,
# fortified libc calls, format checks, full RELRO with immediate binding), plus stack-clash and
# control-flow protection. Position-independent executables are the compiler's default.
include(CheckCXXCompilerFlag)

set(qn_hardening_compile -fstack-protector-strong -Wformat -Werror=format-security)
foreach(flag -fstack-clash-protection -fcf-protection)
  string(MAKE_C_IDENTIFIER "QN_HAS${flag}" have_flag)
  check_cxx_compiler_flag(${flag} ${have_flag})
  if(${have_flag})
    list(APPEND qn_hardening_compile ${flag})
  endif()
endforeach()

add_compile_options("$<$<COMPILE_LANGUAGE:C,CXX>:${qn_hardening_compile}>")
# Fortified calls need the optimiser (glibc warns without it, which -Werror would refuse).
add_compile_definitions("$<$<AND:$<COMPILE_LANGUAGE:C,CXX>,$<NOT:$<CONFIG:Debug>>>:_FORTIFY_SOURCE=2>")
add_link_options(-Wl,-z,relro -Wl,-z,now)
set(QN_HARDENED ON)

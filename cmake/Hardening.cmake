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
# Control-flow protection is a mark on every object (IBT and SHSTK in .note.gnu.property), and
# the linker keeps it only when every input has it: the assembler objects (the embedded assets)
# are marked as the compiled ones are.
set(QN_CET OFF)
if(QN_HAS_fcf_protection AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  set(QN_CET ON)
  add_compile_options("$<$<COMPILE_LANGUAGE:ASM>:-fcf-protection>")
endif()
# Fortified calls need the optimiser (glibc warns without it, which -Werror would refuse).
add_compile_definitions("$<$<AND:$<COMPILE_LANGUAGE:C,CXX>,$<NOT:$<CONFIG:Debug>>>:_FORTIFY_SOURCE=2>")
add_link_options(-Wl,-z,relro -Wl,-z,now)
set(QN_HARDENED ON)

# The program marked for IBT and SHSTK. Debian 12's own start files (Scrt1.o, crti.o, crtn.o and
# libc_nonshared.a) carry no mark, so the linker is told the marks; the loader reaches the entry
# point, DT_INIT and DT_FINI by indirect branches, so these go through landing pads of our own
# (src/cet_start.S) in front of the start files' code, which has none.
function(qn_mark_control_flow target)
  if(NOT QN_CET)
    return()
  endif()
  target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/src/cet_start.S)
  target_link_options(${target} PRIVATE -Wl,-e,qn_cet_start -Wl,-init,qn_cet_init
                      -Wl,-fini,qn_cet_fini -Wl,-z,ibt -Wl,-z,shstk)
endfunction()

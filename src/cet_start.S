/* Landing pads (endbr64) in front of the start files' entry point, _init and _fini, which the
   loader reaches by indirect branches: Debian 12's start files have none, and a program marked
   for IBT must not branch indirectly anywhere else. The build points the entry, DT_INIT and
   DT_FINI here (cmake/Hardening.cmake) on x86-64 only. */
#include <cet.h>

    .text
    .globl qn_cet_start
    .type qn_cet_start, @function
qn_cet_start:
    endbr64
    jmp _start
    .size qn_cet_start, . - qn_cet_start

    .globl qn_cet_init
    .type qn_cet_init, @function
qn_cet_init:
    endbr64
    jmp _init
    .size qn_cet_init, . - qn_cet_init

    .globl qn_cet_fini
    .type qn_cet_fini, @function
qn_cet_fini:
    endbr64
    jmp _fini
    .size qn_cet_fini, . - qn_cet_fini

    .section .note.GNU-stack,"",@progbits

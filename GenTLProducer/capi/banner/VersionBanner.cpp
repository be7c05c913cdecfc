// Lets a producer file be run as a program: `./XolmProducerBrixmo.cti` prints the
// version banner and exits with status 0.
//
// The file names a program interpreter (.interp) and its ELF entry point is
// xolm_banner_entry (linked with -e). When the dynamic loader starts it as a
// program, the C library is initialised but this object's own C++ start-up is
// not run, so the banner uses constant-initialised data only. Loaded with dlopen,
// none of this runs. Only the architectures of ProgramInterpreter.h have a
// program entry; on any other the file builds as a library that cannot be run.
#include <unistd.h>

#include <cstdio>

#include "BuildInfo.h"
#include "ProgramInterpreter.h"

extern "C" {

#ifdef XOLM_PROGRAM_INTERPRETER
__attribute__((used, section(".interp"))) const char xolm_program_interpreter[] = XOLM_PROGRAM_INTERPRETER;
#endif

__attribute__((used, noreturn)) void PrintVersionBanner() {
    std::printf("%s\nVersion %s\n", "GenTLProducer", XOLM_BUILD_VERSION);
    std::printf("Tag: %s\n", XOLM_BUILD_TAG);
    std::printf("Commit: %s\nDate: %s\n", XOLM_BUILD_COMMIT, XOLM_BUILD_DATE);
    // _exit runs no exit handlers and does not flush stdio: flush first, or the
    // banner is lost whenever standard output is a pipe or a file.
    std::fflush(stdout);
    _exit(0);
}

}  // extern "C"

// The kernel enters with the stack pointer 16-byte aligned and no return address
// pushed; a C function expects the alignment of a call. Clear the frame pointer,
// realign and call the banner, which never returns.
#if !defined(XOLM_PROGRAM_INTERPRETER)
// No program entry here: the file names no program interpreter. Its entry point
// (the link names one on every architecture) stops at once should the file be
// started anyway.
extern "C" __attribute__((used, noreturn)) void xolm_banner_entry() {
    __builtin_trap();
}
#elif defined(__x86_64__)
asm(".text\n"
    ".globl xolm_banner_entry\n"
    ".type xolm_banner_entry,@function\n"
    "xolm_banner_entry:\n"
    "    xorl %ebp, %ebp\n"
    "    andq $-16, %rsp\n"
    "    call PrintVersionBanner\n"
    "    hlt\n"
    ".size xolm_banner_entry, .-xolm_banner_entry\n");
#elif defined(__aarch64__)
asm(".text\n"
    ".globl xolm_banner_entry\n"
    ".type xolm_banner_entry,%function\n"
    "xolm_banner_entry:\n"
    "    mov x29, #0\n"
    "    mov x30, #0\n"
    "    mov x0, sp\n"
    "    and x0, x0, #-16\n"
    "    mov sp, x0\n"
    "    bl PrintVersionBanner\n"
    "    brk #0\n"
    ".size xolm_banner_entry, .-xolm_banner_entry\n");
#elif defined(__arm__)
asm(".text\n"
    ".globl xolm_banner_entry\n"
    ".type xolm_banner_entry,%function\n"
    "xolm_banner_entry:\n"
    "    mov fp, #0\n"
    "    mov lr, #0\n"
    "    bic sp, sp, #7\n"
    "    bl PrintVersionBanner\n"
    ".size xolm_banner_entry, .-xolm_banner_entry\n");
#elif defined(__i386__)
asm(".text\n"
    ".globl xolm_banner_entry\n"
    ".type xolm_banner_entry,@function\n"
    "xolm_banner_entry:\n"
    "    xorl %ebp, %ebp\n"
    "    andl $-16, %esp\n"
    "    call PrintVersionBanner\n"
    "    hlt\n"
    ".size xolm_banner_entry, .-xolm_banner_entry\n");
#else
#error "ProgramInterpreter.h names an interpreter for an architecture without a program entry"
#endif

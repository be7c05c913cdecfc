// The dynamic loader that starts a producer file run as a program, on the
// architectures for which VersionBanner.cpp has a program entry. Elsewhere
// XOLM_PROGRAM_INTERPRETER stays undefined and the file is a library only.
// Plain C, so that the build can ask for it when it configures.
#pragma once

#if defined(__x86_64__)
#define XOLM_PROGRAM_INTERPRETER "/lib64/ld-linux-x86-64.so.2"
#elif defined(__aarch64__)
#define XOLM_PROGRAM_INTERPRETER "/lib/ld-linux-aarch64.so.1"
#elif defined(__arm__)
#define XOLM_PROGRAM_INTERPRETER "/lib/ld-linux-armhf.so.3"
#elif defined(__i386__)
#define XOLM_PROGRAM_INTERPRETER "/lib/ld-linux.so.2"
#endif

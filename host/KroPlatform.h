// Platform differences of the module boundary, kept in one place: the calling
// convention of every interface operation and export, and how the exports are
// marked for the linker.
#pragma once

#if defined(_WIN32) && defined(__i386__)
#define KRO_CALL __stdcall
#else
#define KRO_CALL
#endif

#if defined(_WIN32)
#define KRO_EXPORT
#else
#define KRO_EXPORT __attribute__((visibility("default")))
#endif

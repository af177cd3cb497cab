# Floating point in SSE2 registers on 32-bit x86, as on x86-64. The compilers'
# 32-bit default, the x87 unit, keeps floats and doubles in 80 bits until they
# happen to be stored: 65535 * (1 / 65535.0f) is then not 1, so the blend
# kernels' exact comparisons at the ends of the range fail, and results round
# otherwise than in the native build whose digests the Windows build must
# match. GCC realigns the stack where SSE data needs it on Windows, so a host
# that keeps its stack 4-byte aligned is still served. Compile options rather
# than the toolchain's initial flags, so that a configured build tree takes them.
if(CMAKE_SIZEOF_VOID_P EQUAL 4 AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86|i[3-6]86)$"
   AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  add_compile_options(-msse2 -mfpmath=sse)
endif()

// The library's load and unload notifications. The module keeps no per-process
// or per-thread state, so every reason is answered with success and nothing is
// done; in particular nothing here may load other libraries or allocate.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) {
    return TRUE;
}

// Writes the bundled sample document: make-sample OUTPUT.psd
#include <cstdio>
#include <fstream>

#include "tests/cli/SampleDocument.h"

// Builds the whole document in memory before the output is opened, and flushes explicitly so that
// a failed open or write ends in status 1; a wrong argument count gives 2.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.psd\n", argv[0]);
        return 2;
    }
    const psdtest::Bytes bytes = sample::SampleDocument().Build();
    std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!file.flush()) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}

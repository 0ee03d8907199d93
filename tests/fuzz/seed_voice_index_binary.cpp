/* Seeds for fuzz_voice_index_binary: binary indexes of 1, 4 and 9 units.
 * Usage: seed_voice_index_binary <corpus folder> */
#include <stdio.h>

#include "voice_index_fuzz.h"

int main(int argc, char** argv)
{
    if (argc != 2) return 2;
    for (int units : {1, 4, 9}) {
        std::string path = std::string(argv[1]) + "/seed" + std::to_string(units);
        std::string b = vindex_seed_binary(units);
        FILE* f = fopen(path.c_str(), "wb");
        if (!f) return 1;
        fwrite(b.data(), 1, b.size(), f);
        fclose(f);
    }
    return 0;
}

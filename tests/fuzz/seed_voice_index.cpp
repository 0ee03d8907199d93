/* Seeds for fuzz_voice_index: small text indexes.
 * Usage: seed_voice_index <corpus folder> */
#include <stdio.h>

#include "voice_index_fuzz.h"

int main(int argc, char** argv)
{
    if (argc != 2) return 2;
    int n = 0;
    for (const char* t : vindex_seed_texts) {
        std::string path = std::string(argv[1]) + "/seed" + std::to_string(n++);
        FILE* f = fopen(path.c_str(), "wb");
        if (!f) return 1;
        fputs(t, f);
        fclose(f);
    }
    return 0;
}

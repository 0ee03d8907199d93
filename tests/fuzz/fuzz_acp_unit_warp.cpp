/* Fuzz target: acoustic-parameter files and the unit warping search over
 * them. Input: one byte of order (1..8), four float32 unit times, two index
 * bytes, then the file's bytes. The file is loaded through the real reader
 * (twice, plus a missing entry), and the two units are compared; any input
 * must give a result without touching memory outside the matrices. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <fcntl.h>
#include <unistd.h>

#include "frontend/acparams.h"
#include "frontend/unitwarp.h"

static char path[64];

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    snprintf(path, sizeof path, "/tmp/lirenta_fuzz_acp_%d.par", (int)getpid());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 19) return 0;
    int32_t cols = 1 + data[0] % 8;
    float t[4];
    memcpy(t, data + 1, sizeof t);
    int32_t idx1 = (int32_t)(data[17] % 5) - 1, idx2 = (int32_t)(data[18] % 5) - 1;
    FILE* f = fopen(path, "wb");
    if (!f) return 0;
    fwrite(data + 19, 1, size - 19, f);
    fclose(f);

    AcousticParamSet* set = acp_set_new(3);
    set->paths[0] = strdup(path);
    set->paths[1] = strdup("/nonexistent/lirenta.par");
    set->paths[2] = strdup(path);
    int saved = dup(2);
    int null_fd = open("/dev/null", O_WRONLY);
    dup2(null_fd, 2); /* the loader's messages */
    acp_load_set(set, cols, 0.01f);
    dup2(saved, 2);
    close(saved);
    close(null_fd);
    /* Give entry 2 a hop of its own from the input. */
    if (set->matrices[2]) set->matrices[2]->hop = t[0] * 0.001f;
    UnitWarpResult r = acp_unit_warp(set, t[0], t[1], idx1, t[2], t[3], idx2);
    (void)r;
    acp_free_set(set);
    return 0;
}

/* Fuzz target: voice-transform tables from JSON.
 * Any parsed document must read into a table (or a refused targets list)
 * without touching memory outside it or leaking, and the table must
 * survive regridding, the lookups and the filters it can be given. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <fcntl.h>
#include <unistd.h>

#include <cjson/cJSON.h>

#include "offline/vxapply.h"
#include "offline/vxjson.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    char *text = (char *)malloc(size + 1);
    memcpy(text, data, size);
    text[size] = 0;
    cJSON *root = cJSON_Parse(text);
    free(text);
    if (!root) return 0;
    /* The reader's warnings go to stderr; keep them out of the fuzzer's log. */
    static int null_fd = open("/dev/null", O_WRONLY);
    fflush(stderr);
    int saved = dup(2);
    dup2(null_fd, 2);
    VoiceTransformTable *t = vxf_json_read_table(root);
    VoiceTransformTargets *l = vxf_json_read_targets(cJSON_GetObjectItem(root, "targets"));
    fflush(stderr);
    dup2(saved, 2);
    close(saved);
    cJSON_Delete(root);
    if (t) {
        float grid[8], v[8];
        for (int k = 0; k < 8; k++) grid[k] = 1000.0f * (float)k;
        vxf_table_regrid(t, grid, 8, grid, 8);
        const float f0s[] = {50.0f, 220.0f, 0.0f};
        for (float s : f0s)
            for (float g : f0s) {
                (void)vxf_map_rd(t, s, g, 1.0f);
                (void)vxf_formant_scale(t, s, g);
                memset(v, 0, sizeof v);
                vxf_apply_vt(t, s, g, v);
                vxf_apply_noise(t, s, g, v);
            }
        if (t->n > 0 && t->targets[0]) {
            VoiceTransformTargets *c = vxf_targets_copy(t->targets[0]);
            vxf_targets_regrid(c, grid, 3, grid, 2);
            vxf_targets_free(c);
        }
        vxf_table_free(t);
    }
    vxf_targets_free(l);
    return 0;
}

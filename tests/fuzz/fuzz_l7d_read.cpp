/* Fuzz target: voice data files (.l7d).
 * Any input must open as a usable or unusable file without touching memory
 * outside it or leaking; every entry of a usable file must load or be
 * refused, over its whole range and over a short range in the middle. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "model/conf.h"
#include "model/vdbdecode.h"
#include "model/voicedata.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0) return 0;
    /* An exact-size copy, so that any over-read is caught. */
    unsigned char *bytes = (unsigned char *)malloc(size);
    memcpy(bytes, data, size);
    VoiceDataFile *f = vdb_file_open_stream(fmemopen(bytes, size, "rb"));
    if (f && vdb_file_has_model(f)) {
        char *name = (char *)"";
        VoiceDatabase db = {1, &name, &f, (char *)"/nonexistent"};
        int32_t n = f->nentry < 8 ? f->nentry : 8;
        for (int32_t e = 0; e < n; e++) {
            char text[16];
            snprintf(text, sizeof text, "%d", (int)e);
            fseq_free(vdb_load_entry(&db, text, "", 0.0f, 1e9f));
            fseq_free(vdb_load_entry(&db, text, "", 0.02f, 0.03f));
        }
    }
    vdb_file_free(f);
    free(bytes);
    return 0;
}

/*
 * l7d-write: builds a voice data file (.l7d) from model files.
 *
 *   l7d-write [--version N] out.l7d model1 [model2 ...]
 *
 * Each model file (a typed-object file holding the model object "data")
 * becomes one entry, in the order given; the first model's configuration
 * gives the file's model header, and every other model must agree with it
 * on nchannel and npsd (the frame records depend on them).
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "l7dwriter.h"
#include "model/modelobj.h"
#include "model/tobj.h"

static FrameSequence *load_model(const char *path)
{
    FILE *fp = fopen(path, "rb");
    if (!fp) return NULL;
    TypedObject *root = tobj_read_file(fp);
    fclose(fp);
    FrameSequence *s = tobj_to_fseq(tobj_find(root, "data"));
    tobj_free(root);
    return s;
}

int main(int argc, char **argv)
{
    uint32_t version = 1;
    int a = 1;
    if (a + 1 < argc && strcmp(argv[a], "--version") == 0) {
        version = (uint32_t)strtoul(argv[a + 1], NULL, 10);
        a += 2;
    }
    if (argc - a < 2 || version < 1 || version > 9) {
        fprintf(stderr, "usage: l7d-write [--version 1..9] out.l7d model1 [model2 ...]\n");
        return 2;
    }
    const char *out_path = argv[a++];
    std::vector<FrameSequence *> seqs;
    int rc = 0;
    for (; a < argc; a++) {
        FrameSequence *s = load_model(argv[a]);
        if (!s) {
            fprintf(stderr, "l7d-write: %s: not a usable model file\n", argv[a]);
            rc = 1;
            break;
        }
        seqs.push_back(s);
    }
    if (rc == 0) {
        std::string error;
        L7dBytes bytes;
        std::vector<const FrameSequence *> entries(seqs.begin(), seqs.end());
        if (!l7d_encode_file(seqs[0]->conf, entries.data(), (int32_t)entries.size(), version, bytes, &error)) {
            fprintf(stderr, "l7d-write: %s\n", error.c_str());
            rc = 1;
        } else {
            FILE *fp = fopen(out_path, "wb");
            bool ok = fp && fwrite(bytes.data(), 1, bytes.size(), fp) == bytes.size();
            if (fp) ok = (fclose(fp) == 0) && ok;
            if (!ok) {
                fprintf(stderr, "l7d-write: cannot write %s\n", out_path);
                remove(out_path);
                rc = 1;
            }
        }
    }
    for (FrameSequence *s : seqs) fseq_free(s);
    return rc;
}

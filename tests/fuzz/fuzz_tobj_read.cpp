/* Fuzz target: typed-object model files.
 * Any input must read as a tree or be refused without touching memory
 * outside it or leaking. A tree read must convert to a model or be
 * refused; when the writer accepts it, what it writes must read back and
 * write again to the same bytes. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "model/modelobj.h"
#include "model/tobj.h"

/* Writes the single field of a wrapper; NULL when the writer refuses. */
static char *write_wrapped(const TypedObject *root, size_t *len)
{
    char *out = NULL;
    FILE *w = open_memstream(&out, len);
    int rc = tobj_write_file(w, root->children[0], root->names[0]);
    fclose(w);
    if (rc != 0) {
        free(out);
        return NULL;
    }
    return out;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0) return 0;
    unsigned char *bytes = (unsigned char *)malloc(size);
    memcpy(bytes, data, size);
    FILE *in = fmemopen(bytes, size, "rb");
    TypedObject *root = tobj_read_file(in);
    fclose(in);
    if (root) {
        fseq_free(tobj_to_fseq(tobj_find(root, "data")));
        size_t len1 = 0, len2 = 0;
        char *out1 = root->names[0][0] ? write_wrapped(root, &len1) : NULL;
        if (out1) {
            FILE *again = fmemopen(out1, len1, "rb");
            TypedObject *root2 = tobj_read_file(again);
            fclose(again);
            if (!root2) abort();
            char *out2 = write_wrapped(root2, &len2);
            if (!out2 || len2 != len1 || memcmp(out1, out2, len1) != 0) abort();
            free(out2);
            tobj_free(root2);
            free(out1);
        }
    }
    tobj_free(root);
    free(bytes);
    return 0;
}

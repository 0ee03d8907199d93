/* Seeds for fuzz_tobj_read: a model file of two frames with every item,
 * and a tree of every stream type. Usage: seed_tobj_read <corpus folder> */
#include <stdio.h>
#include <string.h>

#include <string>

#include "model/conf.h"
#include "model/frame.h"
#include "model/modelobj.h"
#include "model/tobj.h"

// Writes two seed files into the folder named on the command line: a frame sequence of two frames
// built from default model parameters and turned into a typed object, and a hand-built tree of a
// struct, a cell, scalars, a blob and a matrix. put serialises one typed object to dir/name with
// tobj_write_file under the name "data", and silently skips a file it cannot open. Each object is
// freed right after it is written.
static void put(const char *dir, const char *name, const TypedObject *t)
{
    std::string path = std::string(dir) + "/" + name;
    FILE *fp = fopen(path.c_str(), "wb");
    if (!fp) return;
    tobj_write_file(fp, t, "data");
    fclose(fp);
}

int main(int argc, char **argv)
{
    if (argc != 2) return 2;
    ModelParams *p = mparams_new_default();
    p->npsd = 4;
    p->nchannel = 2;
    SlotContainer *conf = conf_new_from_params(p, 22050.0f);
    mparams_free(p);
    slots_set_int(conf, CONF_NSPEC, 5);
    slots_set_int(conf, CONF_NFRM, 2);
    FrameSequence *s = fseq_new(conf, 0);
    slots_free(conf);
    // Both frames get the same values, and each attached item comes with its own free and copy
    // functions; the filled frames go into s->frames, and s is freed once it has been turned into
    // a typed object.
    for (int i = 0; i < 2; i++) {
        SlotContainer *f = slots_new(1);
        slots_set_float(f, FRM_F0, 110.0f);
        slots_set_float(f, FRM_RD, 1.2f);
        slots_set_float(f, FRM_F0DELTA, 0.1f);
        slots_set_float(f, FRM_FHAREXT, 36.0f);
        slots_attach(f, FRM_NM, noise_new(2, 1, 4), noise_free, noise_copy);
        slots_attach(f, FRM_HM, harm_new(3), harm_free, harm_copy);
        float w[3] = {0.1f, 0.2f, -0.1f};
        slots_attach(f, FRM_TRS, wave_new(w, 3, 8000.0f), wave_free, wave_copy);
        slots_attach(f, FRM_VTMAGN, carr_new(5), carr_free, carr_copy);
        slots_attach(f, FRM_VSPHSE, carr_new(3), carr_free, carr_copy);
        slots_attach(f, FRM_VTHARMAGN, carr_new(9), carr_free, carr_copy);
        s->frames[i] = f;
    }
    TypedObject *model = fseq_to_tobj(s);
    fseq_free(s);
    put(argv[1], "model.tobj", model);
    tobj_free(model);

    TypedObject *t = tobj_new(TOBJ_STRUCT, 2, 1);
    TypedObject *cell = tobj_new(TOBJ_CELL, 2, 2);
    // Children 0 to 2 are empty scalars and child 3 is a four-byte blob holding the bytes of
    // "blob".
    for (int i = 0; i < 3; i++) cell->children[i] = tobj_new(TOBJ_SCALAR, 0, 0);
    cell->children[3] = tobj_new(TOBJ_BLOB, 4, 1);
    memcpy(cell->children[3]->bytes, "blob", 4);
    tobj_set_field(t, cell, "c", 0);
    tobj_set_field(t, tobj_new(TOBJ_MATRIX, 2, 2), "m", 1);
    put(argv[1], "types.tobj", t);
    tobj_free(t);
    return 0;
}

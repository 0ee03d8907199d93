/*
 * voicedata.cpp: opening voice data files and voice databases.
 */
#include "model/voicedata.h"

#include <stdlib.h>
#include <string.h>

#include "model/binio.h"
#include "model/conf.h"
#include "model/vxform.h"

// Also releases entries that read_index left with partly filled offsets and nframe 0.
static void entry_free(VoiceDataEntry *e)
{
    if (!e) return;
    free(e->frame_offsets);
    free(e);
}

void vdb_read_header(VoiceDataFile *file)
{
    if (!file || !file->fp) return;
    FILE *fp = file->fp;
    float thop, noswarp, fnyq, lipradius;
    uint32_t maxnhar, maxnhare, npsd, nchannel_u;
    // Any short read returns here with conf still NULL, which marks the file as having no usable
    // model.
    if (!bin_read_f32(fp, &thop) || thop < 0.0f) return;
    if (!bin_read_u32(fp, &maxnhar) || !bin_read_u32(fp, &maxnhare) || !bin_read_u32(fp, &npsd)) return;
    if (!bin_read_f32(fp, &noswarp) || !bin_read_f32(fp, &fnyq)) return;
    if (!bin_read_u32(fp, &nchannel_u)) return;
    // A u32 above INT32_MAX turns negative here and fails the 1..1024 check below.
    int32_t nchannel = (int32_t)nchannel_u;
    /* Every decoded frame allocates npsd PSD values and nchannel envelopes
     * of maxnhare entries: sizes that no file of this size can describe
     * are refused rather than allocated. */
    if (nchannel < 1 || nchannel > 1024) return;
    // maxnhar need only fit int32_t, while npsd and maxnhare * nchannel must not exceed the file
    // size in bytes: a 10000-byte file refuses maxnhare 100 with nchannel 101, since 10100 >
    // 10000.
    if (maxnhar > INT32_MAX || npsd < 1 || (int64_t)npsd > file->size) return;
    if ((int64_t)maxnhare * nchannel > file->size) return;

    // nchannel - 1 boundaries separate nchannel channels; a single channel has none.
    float *bounds = carr_new(nchannel - 1);
    if (!bounds) return;
    for (int32_t c = 0; c < nchannel - 1; c++) {
        if (!bin_read_f32(fp, &bounds[c])) {
            carr_free(bounds);
            return;
        }
    }
    if (!bin_read_f32(fp, &lipradius)) {
        carr_free(bounds);
        return;
    }
    SlotContainer *c = slots_new(12);
    // err collects the nonzero result of every setter, so a single failure drops the whole
    // container.
    int err = !c;
    if (!err) {
        err |= slots_set_float(c, CONF_THOP, thop);
        err |= slots_set_int(c, CONF_MAXNHAR, (int32_t)maxnhar);
        err |= slots_set_int(c, CONF_MAXNHARE, (int32_t)maxnhare);
        err |= slots_set_int(c, CONF_NPSD, (int32_t)npsd);
        err |= slots_set_float(c, CONF_NOSWARP, noswarp);
        err |= slots_set_float(c, CONF_FNYQ, fnyq);
        err |= slots_set_int(c, CONF_NCHANNEL, nchannel);
        // After a successful attach the container holds bounds; clearing the pointer makes the
        // carr_free below release it only when it was not attached.
        if (slots_attach(c, CONF_CHANFREQ, bounds, carr_free, carr_copy) == 0)
            bounds = NULL;
        else
            err = 1;
        err |= slots_set_float(c, CONF_LIPRADIUS, lipradius);
        // NSPEC is fixed at 1025 and NFRM starts at 0; vdb_read_frames sets NFRM on its own copy
        // per entry.
        err |= slots_set_int(c, CONF_NSPEC, 1025);
        err |= slots_set_int(c, CONF_NFRM, 0);
    }
    carr_free(bounds);
    if (err) {
        slots_free(c);
        return;
    }
    // conf is set only after every value was stored, so a non-NULL conf always means a complete
    // header.
    file->conf = c;
}

/* Drops the conf container: the file has no usable model. */
static void unusable(VoiceDataFile *f)
{
    slots_free(f->conf);
    f->conf = NULL;
}

/* Reads the entry index (step after the model header and table). */
static void read_index(VoiceDataFile *f)
{
    FILE *fp = f->fp;
    // P is the position right after the model header and any transform table: the base of the
    // entry offsets.
    long p_pos = ftell(fp);
    if (p_pos < 0) return unusable(f);
    int64_t P = p_pos;
    int64_t size = f->size;
    // Each entry offset takes 4 bytes, so more entries than (size - P) / 4 cannot fit.
    if ((int64_t)f->nentry > (size - P) / 4) return unusable(f);

    size_t n = (size_t)f->nentry;
    unsigned char *rel = (unsigned char *)malloc(n > 0 ? n * 4 : 1);
    if (!rel) return unusable(f);
    if (!bin_read_bytes(fp, rel, n * 4)) {
        free(rel);
        return unusable(f);
    }
    for (int32_t i = 0; i < f->nentry; i++) {
        VoiceDataEntry *e = (VoiceDataEntry *)calloc(1, sizeof(VoiceDataEntry));
        if (!e) break;
        f->entries[i] = e;
        // With P = 200 and a relative offset of 40 the entry block starts at 240, and its frame
        // offsets are then relative to 240.
        int64_t base = P + bin_get_u32(rel + 4 * (size_t)i);
        uint32_t nframe;
        /* The entry block must lie in the file: its count and offsets. */
        if (base > size - 4 || fseek(fp, (long)base, SEEK_SET) != 0 || !bin_read_u32(fp, &nframe)) break;
        // Each frame offset takes 4 bytes after the 4-byte count, which bounds nframe the same
        // way.
        if ((int64_t)nframe > (size - base - 4) / 4) break;
        e->base = (int32_t)base;
        e->frame_offsets = (int32_t *)malloc(nframe > 0 ? (size_t)nframe * sizeof(int32_t) : 1);
        unsigned char *rel2 = (unsigned char *)malloc(nframe > 0 ? (size_t)nframe * 4 : 1);
        int ok = e->frame_offsets && rel2 && bin_read_bytes(fp, rel2, (size_t)nframe * 4);
        for (uint32_t j = 0; ok && j < nframe; j++) {
            int64_t off = base + bin_get_u32(rel2 + 4 * (size_t)j);
            if (off >= size) ok = 0; /* a record outside the file */
            else e->frame_offsets[j] = (int32_t)off;
        }
        free(rel2);
        if (!ok) break;
        // nframe is set only once every offset was checked, so a failed entry keeps nframe 0 and
        // exposes no offsets.
        e->nframe = (int32_t)nframe;
        // Success returns only from the last entry; any break leaves the loop and marks the file
        // unusable, keeping the entries built so far for vdb_file_free.
        if (i == f->nentry - 1) {
            free(rel);
            return; /* every entry read: the file is usable */
        }
    }
    free(rel);
    // With nentry 0 the loop never runs and the file stays usable.
    if (f->nentry > 0) unusable(f);
}

VoiceDataFile *vdb_file_open_stream(FILE *fp)
{
    VoiceDataFile *f = (VoiceDataFile *)calloc(1, sizeof(VoiceDataFile));
    if (!f) {
        // The stream is closed even here, since the record would have owned it.
        if (fp) fclose(fp);
        return NULL;
    }
    f->fp = fp;
    // A NULL stream still yields a record, with fp NULL and no model.
    if (!fp) return f;
    int64_t size = bin_bytes_left(fp);
    if (size < 0 || size > INT32_MAX) return f; /* offsets are 32-bit */
    f->size = size;

    // Every early return below leaves conf NULL, so the record reports no usable model.
    char sig[4] = {0, 0, 0, 0};
    uint32_t version, word, nentry;
    uint8_t flags[4];
    if (!bin_read_bytes(fp, sig, 4) || memcmp(sig, "l7d ", 4) != 0) return f;
    if (!bin_read_u32(fp, &version) || version < 1 || version > 9) return f;
    for (int i = 0; i < 6; i++)
        if (!bin_read_u32(fp, &word)) return f;
    if (!bin_read_u32(fp, &nentry)) return f;
    if (fread(flags, 1, 4, fp) != 4) return f;
    for (int i = 0; i < 8; i++)
        if (!bin_read_u32(fp, &word)) return f;
    /* The entry offsets alone take 4 bytes each: a count the file cannot
     * hold is refused before anything is allocated for it. */
    if (nentry > (uint64_t)(size - 72) / 4) return f;
    // The count check above runs only after the 72-byte fixed header was read, so size - 72 is not
    // negative; one slot is allocated for zero entries so the table is never NULL.
    f->entries = (VoiceDataEntry **)calloc(nentry > 0 ? nentry : 1, sizeof(VoiceDataEntry *));
    if (!f->entries) return f;
    f->nentry = (int32_t)nentry;

    // Order matters: the model header follows the fixed header, the transform table follows the
    // model header, and read_index comes last because it takes P from the stream position they
    // leave.
    vdb_read_header(f);
    if (!f->conf) return f;
    if (flags[0] != 0) {
        VoiceTransformTable *t = vxf_table_read(fp);
        if (!t) {
            unusable(f);
            return f;
        }
        // On a failed attach the table is still ours to free.
        if (slots_attach(f->conf, CONF_VXF, t, vxf_table_free, vxf_table_copy) != 0) {
            vxf_table_free(t);
            unusable(f);
            return f;
        }
    }
    read_index(f);
    return f;
}

VoiceDataFile *vdb_file_open(const char *path)
{
    return vdb_file_open_stream(bin_open_read(path));
}

int vdb_file_has_model(const VoiceDataFile *file)
{
    return file && file->conf ? 1 : 0;
}

int vdb_all_loaded(const VoiceDatabase *db)
{
    if (!db) return 0;
    for (int32_t i = 0; i < db->nfile; i++)
        if (!vdb_file_has_model(db->files[i])) return 0;
    return 1;
}

void vdb_file_free(VoiceDataFile *file)
{
    if (!file) return;
    if (file->fp) fclose(file->fp);
    slots_free(file->conf);
    if (file->entries) {
        for (int32_t i = 0; i < file->nentry; i++) entry_free(file->entries[i]);
        free(file->entries);
    }
    free(file);
}

void vdb_free(VoiceDatabase *db)
{
    if (!db) return;
    for (int32_t i = 0; i < db->nfile; i++) {
        // names and files are checked because vdb_open frees partly built databases here; nfile
        // counts only the slots reached so far.
        if (db->names) free(db->names[i]);
        if (db->files) vdb_file_free(db->files[i]);
    }
    free(db->files);
    free(db->names);
    free(db->folder);
    free(db);
}

VoiceDatabase *vdb_open(const char *folder, const char *const *names, int32_t count)
{
    // A negative count or a missing name list opens no files, and vdb_load_entry then returns NULL
    // for every entry.
    if (count < 0 || (count > 0 && !names)) count = 0;
    if (!folder) folder = ".";
    VoiceDatabase *db = (VoiceDatabase *)calloc(1, sizeof(VoiceDatabase));
    if (!db) return NULL;
    db->folder = strdup(folder);
    db->names = (char **)calloc(count > 0 ? (size_t)count : 1, sizeof(char *));
    db->files = (VoiceDataFile **)calloc(count > 0 ? (size_t)count : 1, sizeof(VoiceDataFile *));
    if (!db->folder || !db->names || !db->files) {
        vdb_free(db);
        return NULL;
    }
    for (int32_t i = 0; i < count; i++) {
        const char *name = names[i] ? names[i] : "";
        // 16 spare bytes cover the "/" and ".l7d" around a name, or "/master.l7d", plus the
        // terminator.
        size_t len = strlen(folder) + strlen(name) + 16;
        char *path = (char *)malloc(len);
        db->names[i] = strdup(name);
        if (!path || !db->names[i]) {
            free(path);
            // nfile includes slot i so that its name, when it was allocated, is freed too.
            db->nfile = i + 1;
            vdb_free(db);
            return NULL;
        }
        if (name[0])
            snprintf(path, len, "%s/%s.l7d", folder, name);
        else
            snprintf(path, len, "%s/master.l7d", folder);
        db->files[i] = vdb_file_open(path);
        free(path);
        db->nfile = i + 1;
        // A missing or unparsable file still yields a record; only a NULL record, from a failed
        // allocation, aborts the whole database.
        if (!db->files[i]) {
            vdb_free(db);
            return NULL;
        }
    }
    return db;
}

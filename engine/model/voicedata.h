/*
 * voicedata.h: voice data files (.l7d) and voice databases.
 *
 * A voice database is a folder holding one .l7d file per voice name
 * ("master.l7d" for the empty name). A file carries one speech model: a
 * model header (the values of a conf container), an optional
 * voice-transform table and an index of entries, each a run of encoded
 * frame records (decoded by model/vdbdecode.h). All values little-endian:
 *
 *   0   "l7d "        signature
 *   4   u32 version   1..9
 *   8   6 x u32       reserved
 *   32  u32 nentry
 *   36  u8[4] flags   flags[0] != 0: a voice-transform table follows
 *   40  8 x u32       reserved
 *   72  model header  f32 thop, u32 maxnhar, u32 maxnhare, u32 npsd,
 *                     f32 noswarp, f32 fnyq, i32 nchannel,
 *                     f32 x (nchannel - 1) channel boundaries, f32 lipradius
 *       [voice-transform table, model/vxform.h]
 *   P   u32 x nentry  entry offsets relative to P
 *       entry block   u32 nframe, u32 x nframe frame offsets relative to
 *                     the entry block; the frame records follow one
 *                     another in frame order
 *
 * The reader parses the header and the whole index at open time, resolves
 * every entry and frame to an absolute offset and keeps the stream open
 * until the database is freed. It trusts no count or offset: every one is
 * checked against the size of the file. A file that cannot be used keeps
 * its record with conf NULL; nothing is printed.
 *
 * A database and everything loaded from it belong to one thread: loads
 * move the shared stream position of a file.
 */
#ifndef LIRENTA_MODEL_VOICEDATA_H
#define LIRENTA_MODEL_VOICEDATA_H

#include <stdint.h>
#include <stdio.h>

#include "model/slots.h"

typedef struct VoiceDataEntry {
    int32_t nframe;
    int32_t base;           /* absolute offset of the entry block */
    int32_t *frame_offsets; /* nframe absolute offsets of the frame records */
} VoiceDataEntry;

typedef struct VoiceDataFile {
    FILE *fp;              /* open until the record is freed; NULL when not opened */
    SlotContainer *conf;   /* the model's conf container; NULL = no usable model */
    int32_t nentry;        /* 0 until the fixed header (bytes 0..71) was read */
    VoiceDataEntry **entries; /* NULL until then; nentry slots, filled in order */
    int64_t size;          /* bytes in the file */
} VoiceDataFile;

typedef struct VoiceDatabase {
    int32_t nfile;
    char **names;          /* nfile voice names; "" is the master file */
    VoiceDataFile **files; /* nfile records, none NULL */
    char *folder;          /* the database folder, where model-file paths resolve */
} VoiceDatabase;

/* Opens one file per voice name: "<folder>/<name>.l7d", or
 * "<folder>/master.l7d" for the empty name (a NULL name counts as empty).
 * Files that cannot be opened or parsed stay as unusable records. NULL
 * only when memory runs out. */
VoiceDatabase *vdb_open(const char *folder, const char *const *names, int32_t count);
/* Opens and parses one file; a record always comes back unless memory
 * runs out. */
VoiceDataFile *vdb_file_open(const char *path);
/* The same on a stream already open at its start, which the record then
 * owns and closes. */
VoiceDataFile *vdb_file_open_stream(FILE *fp);
/* Reads the model header at the stream's position into file->conf; leaves
 * conf NULL when the block is short or not usable (thop < 0, nchannel
 * outside 1..1024, npsd below 1, or sizes the file cannot describe). */
void vdb_read_header(VoiceDataFile *file);
int vdb_file_has_model(const VoiceDataFile *file);
/* 1 when every file has a conf container (1 without files). */
int vdb_all_loaded(const VoiceDatabase *db);
void vdb_file_free(VoiceDataFile *file);
void vdb_free(VoiceDatabase *db);

#endif

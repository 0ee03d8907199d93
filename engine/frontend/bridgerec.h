/*
 * bridgerec.h: the records that cross the script bridge.
 *
 * The synthesis session owns these records; the bridge (luabridge.h,
 * scorebuild.h) fills and reads them. Only the fields the bridge touches
 * are declared here.
 *
 *  - StringList: a counted list of heap strings; a list of lists (the
 *    syllables of a word) holds StringList pointers in items.
 *  - NoteRecord: one queued note, read by score building.
 *  - SegmentRecord / SegmentList: the synthesis segments read back from the
 *    script; the list grows one item at a time.
 */
#ifndef LIRENTA_FRONTEND_BRIDGEREC_H
#define LIRENTA_FRONTEND_BRIDGEREC_H

#include <stdint.h>

typedef struct StringList {
    int32_t count;
    char** items; /* count heap strings, or StringList* for a list of lists */
} StringList;

/* A list of n NULL items (n may be 0). NULL when n < 0 or memory runs out. */
StringList* strlist_new(int32_t n);

/* Frees the strings, the item array and the list; NULL is ignored. */
void strlist_free(StringList* list);

/* Frees a list of lists: every non-NULL inner list with its strings, then
 * the item array and the outer list; NULL is ignored. */
void strlist_list_free(StringList* list);

/* Note kinds. */
enum { NOTE_LYRIC = 0, NOTE_REST = 1, NOTE_CONTINUATION = 2, NOTE_LEAD_IN = 3, NOTE_END = 4 };

typedef struct NoteRecord {
    StringList* phonemes;  /* may be NULL */
    double duration;       /* seconds */
    int32_t key;           /* MIDI key number */
    int32_t type;          /* NOTE_* */
    char* sublib;          /* may be NULL */
    float t_sylonset;      /* seconds, 0 = not set */
    float t_sylcoda;       /* seconds, 0 = not set */
    float f0_detail_gain;
    float warp_curvature;
} NoteRecord;

/* Join kinds of a segment ("left", "right", "semi-left", "mid"; 0 other). */
enum { SEG_JOIN_NONE = 0, SEG_JOIN_LEFT = 1, SEG_JOIN_RIGHT = 2, SEG_JOIN_SEMI_LEFT = 3,
       SEG_JOIN_MID = 4 };

typedef struct SegmentRecord {
    char* entry;            /* voice data file entry (index or object path) */
    char* db_file;          /* voice data file name */
    float src_marks[3];     /* seconds in the source entry */
    float out_lengths[2];   /* seconds of output of part 1 and part 2 */
    float start;            /* output start time, seconds */
    int32_t join_kind;      /* SEG_JOIN_* */
    float join_length;      /* seconds */
    int32_t skip_flags[2];
    int32_t warp_flags[2];
    float f0_detail_gain;   /* 0 after reading; the session copies the note's */
    float warp_curvature;   /* likewise */
} SegmentRecord;

typedef struct SegmentList {
    int32_t count;
    SegmentRecord** items;
} SegmentList;

/* An empty list; NULL when memory runs out. */
SegmentList* seglist_new(void);

/* Appends rec (the list takes it): the item array grows by one. 1 on
 * success; 0 when memory runs out (rec is then not taken). */
int seglist_append(SegmentList* list, SegmentRecord* rec);

/* Frees one record with its strings; NULL is ignored. */
void segrec_free(SegmentRecord* rec);

/* Frees every record with its strings, the item array and the list; NULL is
 * ignored. */
void seglist_free(SegmentList* list);

#endif

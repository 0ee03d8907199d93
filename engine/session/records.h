/*
 * records.h: the plain records exchanged through the session interface.
 *
 *   StringList   a counted list of heap strings (phoneme names); a list of
 *                lists holds StringList pointers in items (the syllables
 *                of a word) and may hold NULL items
 *   NoteRecord   one score note as a session queues it
 *   ControlPoint the control values attached to one point in time
 *
 * Every record is owned by whoever holds the pointer; a session keeps
 * copies of what it is given. Plain C, usable from C and C++.
 */
#ifndef LIRENTA_SESSION_RECORDS_H
#define LIRENTA_SESSION_RECORDS_H

#include <stdint.h>

#include "session/genv.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct StringList {
    int32_t count; /* number of items, 0 or more */
    char **items;  /* count heap strings owned by the list (or StringList *) */
} StringList;

/* Note kinds (NoteRecord.type). */
enum {
    NOTE_LYRIC = 0,        /* a sung syllable; needs phonemes */
    NOTE_REST = 1,         /* silence inside the score */
    NOTE_CONTINUATION = 2, /* previous syllable continued; not counted in windows */
    NOTE_LEAD_IN = 3,      /* lead-in silence for missing left context (0.5 s) */
    NOTE_END = 4           /* end of the score (1.0 s) */
};

typedef struct NoteRecord {
    StringList *phonemes;  /* owned; may be NULL */
    double duration;       /* seconds; must be above 0 to be queued */
    int32_t key;           /* MIDI note number */
    int32_t type;          /* NOTE_* */
    char *sublib;          /* voice sub-library, owned; NULL = default */
    float t_sylonset;      /* handed to the front end; 0 = not given */
    float t_sylcoda;       /* handed to the front end; 0 = not given */
    float f0_detail_gain;  /* gain of the unit's F0 detail in the note's segments */
    float warp_curvature;  /* curvature of the time warp of the note's segments */
} NoteRecord;

typedef struct ControlPoint {
    float f0;             /* Hz, below 2000; 0 or below: no pitch at this point */
    float tension;        /* -1 .. 1 */
    float harmonic_gain;  /* >= 0, linear */
    float noise_gain;     /* >= 0, linear */
    float formant_scale;  /* >= 0 */
    GlottalEnvelope *glottal; /* borrowed; may be NULL */
} ControlPoint;

/* New list of n NULL items; NULL when n < 0 or memory runs out. */
StringList *strlist_new(int32_t n);
/* Deep copy (every string duplicated); NULL when memory runs out. */
StringList *strlist_copy(const StringList *list);
/* Frees the strings, the item array and the list; NULL is ignored. */
void strlist_free(StringList *list);
/* Frees every non-NULL inner list with its strings, then the item array
 * and the outer list; NULL is ignored. */
void strlist_list_free(StringList *list);
/* New list of copies of all strings of all inner lists in order; NULL
 * items count as empty lists. NULL when memory runs out. */
StringList *strlist_list_flatten(const StringList *list);

/* New note: phonemes deep-copied (NULL stays NULL), no sub-library,
 * syllable times 0, F0-detail gain 1, curvature 0. */
NoteRecord *note_new(const StringList *phonemes, double duration, int32_t key, int32_t type);
/* Deep copy; NULL when memory runs out. */
NoteRecord *note_copy(const NoteRecord *note);
/* Frees phonemes, sub-library and record; NULL is ignored. */
void note_free(NoteRecord *note);

/* Writes f0, 0, 1, 1, 1 and NULL into cp; returns cp. */
ControlPoint *eng_control_point_init(ControlPoint *cp, float f0);

#ifdef __cplusplus
}
#endif

#endif

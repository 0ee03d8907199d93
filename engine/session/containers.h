/*
 * containers.h: the work containers of an engine session.
 *
 *   NoteQueue     notes still to render (doubly linked, head = oldest)
 *   ControlList   control points in non-decreasing time (doubly linked)
 *   SegmentList   segments waiting to be rendered, front first
 *   ControlTracks per-frame control rows sampled for one segment
 *
 * An empty queue or list has head and tail NULL and count 0. Freeing a
 * container frees everything it holds. Plain C.
 */
#ifndef LIRENTA_SESSION_CONTAINERS_H
#define LIRENTA_SESSION_CONTAINERS_H

#include <stdint.h>

#include "session/genv.h"
#include "session/records.h"

#ifdef __cplusplus
extern "C" {
#endif

struct TimeMap;

typedef struct NoteNode {
    struct NoteNode *next;
    struct NoteNode *prev;
    NoteRecord *note; /* owned */
} NoteNode;

typedef struct NoteQueue {
    NoteNode *head;
    NoteNode *tail;
    int32_t count;
} NoteQueue;

typedef struct ControlNode {
    struct ControlNode *next;
    struct ControlNode *prev;
    float time;                /* seconds on the session's output time line */
    float *values;             /* value_count values, owned: f0, tension,
                                  harmonic gain, noise gain, formant scale */
    GlottalEnvelope *glottal;  /* owned copy or NULL */
    int32_t value_count;       /* 5 */
} ControlNode;

typedef struct ControlList {
    ControlNode *head;
    ControlNode *tail;
    int32_t count;
    int64_t released; /* points released from the head since the list was made */
} ControlList;

/* Join kinds of a segment: how it is faded into the frames already in the
 * frame ring. */
enum {
    SEG_JOIN_NONE = 0,
    SEG_JOIN_LEFT = 1,      /* "left" */
    SEG_JOIN_RIGHT = 2,     /* "right" */
    SEG_JOIN_SEMI_LEFT = 3, /* "semi-left" */
    SEG_JOIN_MID = 4        /* "mid" */
};

/* One synthesis segment: a recorded unit placed on the output time line. */
typedef struct SegmentRecord {
    char *entry;            /* entry of the unit in its voice data file, owned */
    char *db_file;          /* name of the voice data file, owned */
    float src_marks[3];     /* unit start, part boundary, unit end (entry seconds) */
    float out_lengths[2];   /* output lengths of part 1 and part 2, seconds */
    float start;            /* output start: window time as read, session time once kept */
    int32_t join_kind;      /* SEG_JOIN_* */
    float join_length;      /* seconds */
    int32_t skip_flags[2];  /* both set: the segment renders nothing */
    int32_t warp_flags[2];  /* curvature warp of part 1 / part 2 enabled */
    float f0_detail_gain;   /* copied from the segment's note */
    float warp_curvature;   /* copied from the segment's note */
    int32_t taken_up;       /* set once the renderer has adjusted the record:
                               the F0-detail compression runs only once even
                               when the segment waits and is taken up again */
    /* A segment longer than the frame ring can take is rendered in pieces: */
    struct TimeMap *map;    /* its time map, kept between the pieces; owned */
    int32_t done_frames;    /* frames of the map already mixed into the ring */
    int64_t ring_origin;    /* frame number (frames synthesised since the last
                               reset) of the map's first frame */
} SegmentRecord;

typedef struct SegmentList {
    int32_t count;
    SegmentRecord **items; /* exactly count entries, owned; NULL when empty */
} SegmentList;

typedef struct ControlTracks {
    int32_t frames;             /* rows */
    int32_t value_count;        /* values per row (5 for control rows) */
    float aux_value;            /* 0; the score-timing result's extra number */
    float **rows;               /* frames arrays of value_count floats */
    GlottalEnvelope **glottal;  /* frames owned envelopes or NULL */
} ControlTracks;

/* Note queue: new empty queue (NULL when memory runs out); freeing it
 * frees every node with its note. */
NoteQueue *noteq_new(void);
void noteq_free(NoteQueue *q);
/* Appends / prepends a node holding note (the queue takes it); 0, or -1
 * when memory runs out (the note is then still the caller's). */
int noteq_push_back(NoteQueue *q, NoteRecord *note);
int noteq_push_front(NoteQueue *q, NoteRecord *note);
/* Unlinks and frees the head node and its note; nothing when empty. */
void noteq_drop_first(NoteQueue *q);

/* Control list: new empty list; freeing it frees each node's values and
 * envelope. The render step releases the points that no frame still to be
 * synthesised can reach (see sessint.h). */
ControlList *ctrlist_new(void);
void ctrlist_free(ControlList *l);

/* Segment list. */
SegmentList *seglist_new(void);
/* Appends segment (the list takes it) and returns it; NULL when memory
 * runs out (the segment is then still the caller's). */
SegmentRecord *seglist_append(SegmentList *list, SegmentRecord *segment);
/* Frees the first segment and moves the others to the front; nothing on
 * an empty list. A list that becomes empty has no array. */
void seglist_drop_first(SegmentList *list);
/* Frees every non-NULL segment, the array and the list; NULL ignored. */
void seglist_free(SegmentList *list);
/* Frees both strings, the kept time map and the record; NULL is ignored. */
void segment_free(SegmentRecord *segment);

/* frames rows of value_count zeroed floats, frames NULL envelopes,
 * aux_value 0. NULL for negative sizes or when memory runs out. */
ControlTracks *eng_tracks_new(int32_t frames, int32_t value_count);
/* Frees rows, remaining envelopes, arrays and record; NULL ignored. */
void eng_tracks_free(ControlTracks *tracks);

#ifdef __cplusplus
}
#endif

#endif

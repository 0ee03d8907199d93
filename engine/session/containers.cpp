/*
 * containers.cpp: note queue, control list, segment list, control rows.
 */
#include "session/containers.h"

#include <stdlib.h>
#include <string.h>

#include "frameops/timemap.h"

// The zeroed block is an empty queue: head and tail are NULL and count is 0.
NoteQueue *noteq_new(void)
{
    return (NoteQueue *)calloc(1, sizeof(NoteQueue));
}

// The queue owns its notes, so each node's note is freed with the node.
void noteq_free(NoteQueue *q)
{
    if (!q) return;
    NoteNode *n = q->head;
    while (n) {
        NoteNode *next = n->next;
        note_free(n->note);
        free(n);
        n = next;
    }
    free(q);
}

// On success the queue takes ownership of note. On −1 the queue is unchanged and note stays the
// caller's.
int noteq_push_back(NoteQueue *q, NoteRecord *note)
{
    NoteNode *n = (NoteNode *)calloc(1, sizeof(NoteNode));
    if (!n) return -1;
    n->note = note;
    n->prev = q->tail;
    // When the queue was empty, the new node also becomes the head.
    if (q->tail)
        q->tail->next = n;
    else
        q->head = n;
    q->tail = n;
    q->count++;
    return 0;
}

int noteq_push_front(NoteQueue *q, NoteRecord *note)
{
    NoteNode *n = (NoteNode *)calloc(1, sizeof(NoteNode));
    if (!n) return -1;
    n->note = note;
    n->next = q->head;
    // When the queue was empty, the new node also becomes the tail.
    if (q->head)
        q->head->prev = n;
    else
        q->tail = n;
    q->head = n;
    q->count++;
    return 0;
}

// A NULL or empty queue is left alone. Otherwise the first note is freed along with its node.
void noteq_drop_first(NoteQueue *q)
{
    NoteNode *n = q ? q->head : NULL;
    if (!n) return;
    q->head = n->next;
    // Removing the only node also clears the tail.
    if (q->head)
        q->head->prev = NULL;
    else
        q->tail = NULL;
    q->count--;
    note_free(n->note);
    free(n);
}

ControlList *ctrlist_new(void)
{
    return (ControlList *)calloc(1, sizeof(ControlList));
}

void ctrlist_free(ControlList *l)
{
    if (!l) return;
    ControlNode *n = l->head;
    while (n) {
        ControlNode *next = n->next;
        // Each node owns its values array and its glottal envelope.
        free(n->values);
        genv_free(n->glottal);
        free(n);
        n = next;
    }
    free(l);
}

SegmentList *seglist_new(void)
{
    return (SegmentList *)calloc(1, sizeof(SegmentList));
}

// The array grows by exactly one pointer per append. On NULL the list is unchanged and segment
// remains the caller's.
SegmentRecord *seglist_append(SegmentList *list, SegmentRecord *segment)
{
    SegmentRecord **items =
        (SegmentRecord **)realloc(list->items, (size_t)(list->count + 1) * sizeof(SegmentRecord *));
    if (!items) return NULL;
    items[list->count] = segment;
    list->items = items;
    list->count++;
    return segment;
}

void seglist_drop_first(SegmentList *list)
{
    // The item's remaining pointers are shifted down, so each drop costs time linear in count.
    if (!list || list->count < 1) return;
    segment_free(list->items[0]);
    list->count--;
    // An emptied list frees its array and resets items to NULL rather than reallocating to zero
    // bytes.
    if (list->count == 0) {
        free(list->items);
        list->items = NULL;
        return;
    }
    memmove(list->items, list->items + 1, (size_t)list->count * sizeof(SegmentRecord *));
    /* Shrinking cannot lose the entries; keep the old block if it fails. */
    SegmentRecord **items =
        (SegmentRecord **)realloc(list->items, (size_t)list->count * sizeof(SegmentRecord *));
    // On a failed shrink the larger old block stays in use.
    if (items) list->items = items;
}

void seglist_free(SegmentList *list)
{
    if (!list) return;
    for (int32_t i = 0; i < list->count; i++) segment_free(list->items[i]);
    free(list->items);
    free(list);
}

void segment_free(SegmentRecord *segment)
{
    if (!segment) return;
    free(segment->entry);
    free(segment->db_file);
    tmap_free(segment->map);
    free(segment);
}

ControlTracks *eng_tracks_new(int32_t frames, int32_t value_count)
{
    // Negative sizes yield NULL. frames = 0 gives a record whose rows and glottal are NULL.
    if (frames < 0 || value_count < 0) return NULL;
    ControlTracks *t = (ControlTracks *)calloc(1, sizeof(ControlTracks));
    if (!t) return NULL;
    t->value_count = value_count;
    if (frames > 0) {
        t->rows = (float **)calloc((size_t)frames, sizeof(float *));
        t->glottal = (GlottalEnvelope **)calloc((size_t)frames, sizeof(GlottalEnvelope *));
        // At this point frames is still 0, so the free call releases only the arrays and the
        // record.
        if (!t->rows || !t->glottal) {
            eng_tracks_free(t);
            return NULL;
        }
        for (int32_t i = 0; i < frames; i++) {
            // At least one float is allocated per row, even when value_count is 0.
            t->rows[i] = (float *)calloc(value_count > 0 ? (size_t)value_count : 1, sizeof(float));
            if (!t->rows[i]) {
                // frames is set to the count of allocated rows so the free loop touches only
                // those. The glottal entries are all NULL from calloc.
                t->frames = i;
                eng_tracks_free(t);
                return NULL;
            }
        }
    }
    t->frames = frames;
    return t;
}

void eng_tracks_free(ControlTracks *tracks)
{
    if (!tracks) return;
    for (int32_t i = 0; i < tracks->frames; i++) {
        if (tracks->rows) free(tracks->rows[i]);
        // glottal entries are released through genv_free, including the ones still NULL from
        // calloc.
        if (tracks->glottal) genv_free(tracks->glottal[i]);
    }
    free(tracks->rows);
    free(tracks->glottal);
    free(tracks);
}

/*
 * sessfetch.cpp: taking windows of queued notes to the front end and
 * keeping the segments of their batches.
 */
#include <stdlib.h>
#include <unistd.h>

#include "session/sessint.h"

#include "frontend/luabridge.h"
#include "frontend/scorebuild.h"

static void sleep_1ms(void)
{
    usleep(1000);
}

/* Takes notes from *node on until N counting notes were taken, then every
 * continuation note right after them; returns the notes taken. */
static int take_part(const NoteNode **node, int N)
{
    int taken = 0, counted = 0;
    const NoteNode *p = *node;
    while (p && counted < N) {
        if (p->note->type != NOTE_CONTINUATION) counted++;
        taken++;
        p = p->next;
    }
    while (p && p->note->type == NOTE_CONTINUATION) {
        taken++;
        p = p->next;
    }
    *node = p;
    return taken;
}

int eng_plan_window(const NoteQueue *q, int L, int B, int A, EngineWindow *w)
{
    if (!q->head) return 2;
    const NoteNode *p = q->head;
    w->lookback = take_part(&p, L);
    w->batch = take_part(&p, B);
    w->lookahead = take_part(&p, A);
    w->n = w->lookback + w->batch + w->lookahead;
    w->final = 0;
    if (w->n < q->count) return 0;
    if (q->tail->note->type != NOTE_END) return 1;
    /* Final window: the whole queue but its end note. */
    w->final = 1;
    w->n -= 1;
    if (w->lookahead > 0)
        w->lookahead--;
    else if (w->batch > 0)
        w->batch--;
    else
        w->lookback--;
    return 0;
}

int eng_take_window(EngineSession *s, const EngineWindow *w, NoteRecord **notes, const int *counts,
                    SegmentList *segs)
{
    int n = w->n;
    int total = segs->count;
    /* The counts must describe the segments: one non-negative count per
     * note, summing to the number of segments. */
    int64_t sum = 0;
    for (int i = 0; i < n; i++) {
        if (counts[i] < 0) sum = -1;
        if (sum < 0) break;
        sum += counts[i];
    }
    if (sum != total) {
        s->status = ENG_ERR_SCRIPT_CALL;
        return 0;
    }

    int m = 0;
    for (int i = 0; i < n; i++)
        for (int c = 0; c < counts[i]; c++, m++) {
            segs->items[m]->f0_detail_gain = notes[i]->f0_detail_gain;
            segs->items[m]->warp_curvature = notes[i]->warp_curvature;
        }

    double lb_time = 0.0;
    int lb_segs = 0, la_segs = 0;
    for (int i = 0; i < w->lookback; i++) {
        lb_time += notes[i]->duration;
        lb_segs += counts[i];
    }
    if (!w->final)
        for (int i = w->lookback + w->batch; i < n; i++) la_segs += counts[i];

    int F = s->first_batch ? 1 : 0;
    for (int k = 0; k < total; k++) {
        SegmentRecord *r = segs->items[k];
        segs->items[k] = NULL;
        if (lb_segs - F <= k && k < total - la_segs) {
            r->start = (float)((double)r->start + (s->score_time - lb_time));
            if (!seglist_append(s->segments, r)) segment_free(r);
        } else {
            segment_free(r);
        }
    }
    segs->count = 0;
    s->first_batch = 0;

    if (w->final) {
        while (s->note_queue->head) noteq_drop_first(s->note_queue);
        return 1;
    }
    for (int i = w->lookback; i < w->lookback + w->batch; i++) s->score_time += notes[i]->duration;
    int dropped = 0;
    while (s->note_queue->head && dropped < s->batch_notes) {
        if (s->note_queue->head->note->type != NOTE_CONTINUATION) dropped++;
        noteq_drop_first(s->note_queue);
    }
    while (s->note_queue->head && s->note_queue->head->note->type == NOTE_CONTINUATION)
        noteq_drop_first(s->note_queue);
    return 1;
}

int eng_fetch_segments(EngineSession *s)
{
    EngineWindow w;
    int r = eng_plan_window(s->note_queue, s->lookback_notes, s->batch_notes, s->lookahead_notes, &w);
    if (r != 0) {
        sleep_1ms();
        return r;
    }
    if (!s->lua) {
        s->status = ENG_ERR_NO_ENV;
        return 0;
    }
    NoteRecord **notes = (NoteRecord **)calloc(w.n > 0 ? (size_t)w.n : 1, sizeof(NoteRecord *));
    if (!notes) {
        s->status = ENG_ERR_SCRIPT_CALL;
        return 0;
    }
    const NoteNode *p = s->note_queue->head;
    for (int i = 0; i < w.n; i++, p = p->next) notes[i] = p->note;
    s->status = luab_build_score(s->lua, notes, w.n);
    if (s->status != ENG_OK) {
        free(notes);
        return 0;
    }
    int *counts = (int *)calloc(w.n > 0 ? (size_t)w.n : 1, sizeof(int));
    SegmentList *segs = counts ? luab_read_segments(s->lua, counts, w.n) : NULL;
    if (!segs) {
        s->status = ENG_ERR_SCRIPT_CALL;
        free(counts);
        free(notes);
        return 0;
    }
    r = eng_take_window(s, &w, notes, counts, segs);
    seglist_free(segs);
    free(counts);
    free(notes);
    /* Each window leaves the script's score tables behind. Left to itself
     * the collector lets the heap double before it starts a cycle; one
     * small step per window keeps cycles running and the heap near what
     * the script really holds, however long the session runs. */
    lua_gc(s->lua, LUA_GCSTEP, 0);
    return r;
}

/* A caller written in C: the session header must compile as plain C and
 * its functions must link with C names. */
#include <stddef.h>

#include "session/session.h"

int session_c_caller(void)
{
    EngineSession *s = eng_create("english", "arpabet", "/nonexistent", 0);
    if (!s) return -1;
    NoteRecord *n = note_new(NULL, 0.5, 60, NOTE_REST);
    int r = eng_enqueue_note(s, n);
    note_free(n);
    ControlPoint cp;
    eng_control_point_init(&cp, 2000.0f);
    int range = eng_add_control_point(s, 0.0f, &cp);
    int queued = s->note_queue->count;
    eng_destroy(s);
    return r == ENG_OK && range == ENG_ERR_RANGE && queued == 1 ? 1 : 0;
}

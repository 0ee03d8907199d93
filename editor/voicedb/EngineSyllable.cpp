/*
 * Turns one syllable's phoneme list into an engine lyric note carrying the note's per-syllable
 * settings, and joins several syllables' lists into one new syllable.
 */
#include "EngineSyllable.h"

#include <cstdlib>
#include <cstring>
#include <vector>

NoteRecord* EngineSyllable::toEngineNote (double duration, const Note& note) const
{
    NoteRecord* record = note_new (phonemes, duration, note.pitch, NOTE_LYRIC);

    // When note_new gives no record, null goes back before any field is touched.
    if (record == nullptr)
        return nullptr;

    const auto& p = note.properties;

    if (p.sublib.isNotEmpty())
        record->sublib = strdup (p.sublib.toRawUTF8());

    // Only the properties the note sets override the record; unset ones keep what note_new put
    // there.
    if (! isUnset (p.tSylOnset))   record->t_sylonset = p.tSylOnset;
    if (! isUnset (p.tSylCoda))    record->t_sylcoda = p.tSylCoda;
    if (! isUnset (p.dF0Jitter))   record->f0_detail_gain = p.dF0Jitter;
    if (! isUnset (p.wSylNucleus)) record->warp_curvature = p.wSylNucleus;

    return record;
}

std::unique_ptr<EngineSyllable> EngineSyllable::merge (const juce::OwnedArray<EngineSyllable>& syllables)
{
    // A list of lists that borrows the syllables' phoneme lists.
    std::vector<char*> inner;

    for (const auto* s : syllables)
        inner.push_back (reinterpret_cast<char*> (const_cast<StringList*> (s->getPhonemes())));

    StringList outer { (int32_t) inner.size(), inner.data() };
    return std::make_unique<EngineSyllable> (strlist_list_flatten (&outer));
}

/*
 * ctxcompile.cpp: parsing rule lines and compiling rule texts.
 */
#include "frontend/ctxcompile.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int ctxr_is_line_break(char c) { return c == '\r' || c == '\n'; }
int ctxr_is_piece_separator(char c) { return c == ','; }
int ctxr_is_item_separator(char c) { return c == ':'; }

namespace {

struct Span {
    const char* p;
    size_t n;
};

/* Splits s at every separator; one separator as the last character ends the
 * last part and starts no further one. Writes up to max parts and returns
 * how many there are (max + 1 when there are more). */
int split_at(Span s, int (*sep)(char), Span* out, int max)
{
    if (s.n > 0 && sep(s.p[s.n - 1])) s.n--;
    int count = 0;
    size_t start = 0;
    for (size_t i = 0; i <= s.n; i++) {
        if (i == s.n || sep(s.p[i])) {
            if (count < max) out[count] = Span{s.p + start, i - start};
            if (++count > max) return count;
            start = i + 1;
        }
    }
    return count;
}

Span trim_spaces(Span s)
{
    while (s.n > 0 && s.p[0] == ' ') { s.p++; s.n--; }
    while (s.n > 0 && s.p[s.n - 1] == ' ') s.n--;
    return s;
}

/* The maximal runs of non-space characters; returns how many (max + 1 when
 * there are more). */
int split_tokens(Span s, Span* out, int max)
{
    int count = 0;
    size_t i = 0;
    while (i < s.n) {
        while (i < s.n && s.p[i] == ' ') i++;
        if (i == s.n) break;
        size_t start = i;
        while (i < s.n && s.p[i] != ' ') i++;
        if (count < max) out[count] = Span{s.p + start, i - start};
        if (++count > max) return count;
    }
    return count;
}

char* copy_span(Span s)
{
    char* c = (char*)malloc(s.n + 1);
    if (!c) return NULL;
    memcpy(c, s.p, s.n);
    c[s.n] = '\0';
    return c;
}

bool span_is(Span s, const char* lit)
{
    size_t n = strlen(lit);
    return s.n == n && memcmp(s.p, lit, n) == 0;
}

struct LiteralToken {
    const char* text;
    int32_t code;
};

const LiteralToken literal_tokens[] = {
    {"*", CTXR_ANY},        {"*c", CTXR_CONSONANT},   {"*cd", CTXR_CODA},
    {"*st", CTXR_STOP},     {"*sv", CTXR_SEMIVOWEL},  {"*v", CTXR_VOWEL},
    {"*vv", CTXR_DIPHTHONG}, {"!", CTXR_DIFFERS},     {"=", CTXR_SAME},
    {"~", CTXR_CATEGORY_DIFFERS}, {"-", CTXR_SAME_CATEGORY},
};

/* Fills one slot from a token; false only when memory runs out. */
bool fill_slot(const PhonemeSet* set, Span tok, ContextRule* rule, int slot)
{
    rule->arg[slot] = 0;
    for (const LiteralToken& lt : literal_tokens) {
        if (span_is(tok, lt.text)) {
            rule->pred[slot] = ctxr_predicates[lt.code];
            return true;
        }
    }
    if (tok.n > 0 && tok.p[0] == '/') {
        /* The name lies between the first and the last character; a lone
         * "/" has none and names the empty string. */
        Span name = {tok.p + 1, tok.n >= 2 ? tok.n - 2 : 0};
        char* nm = copy_span(name);
        if (!nm) return false;
        rule->arg[slot] = phset_index_of(set, nm);
        rule->pred[slot] = ctxr_predicates[CTXR_PHONEME];
        free(nm);
        return true;
    }
    char* t = copy_span(tok);
    if (!t) return false;
    fprintf(stderr, "Unknown token %s\n", t);
    free(t);
    rule->pred[slot] = ctxr_predicates[CTXR_NONE];
    return true;
}

} // namespace

ContextRule* ctxr_parse_line(const PhonemeSet* set, const char* line, RuleResult* result)
{
    if (!line || !*line) return NULL;
    Span whole = {line, strlen(line)};
    Span pieces[3];
    if (split_at(whole, ctxr_is_piece_separator, pieces, 3) != 3) return NULL;
    for (Span& p : pieces) p = trim_spaces(p);
    Span toks[6];
    if (split_tokens(pieces[0], toks, 3) != 3) return NULL;
    if (split_tokens(pieces[1], toks + 3, 3) != 3) return NULL;
    Span items[3];
    if (split_at(pieces[2], ctxr_is_item_separator, items, 3) != 3) return NULL;

    ContextRule* rule = (ContextRule*)calloc(1, sizeof(ContextRule));
    if (!rule) return NULL;
    for (int s = 0; s < 6; s++) {
        if (!fill_slot(set, toks[s], rule, s)) {
            free(rule);
            return NULL;
        }
    }
    RuleResult r;
    for (int k = 0; k < 3; k++) {
        char* it = copy_span(items[k]);
        if (!it) {
            free(rule);
            return NULL;
        }
        if (it[0] == '=') {
            r.assign[k] = 1;
            r.value[k] = (float)atof(it + 1);
        } else {
            r.assign[k] = 0;
            r.value[k] = (float)atof(it);
        }
        free(it);
    }
    *result = r;
    return rule;
}

/* Calls fn(line start, length) for every line of the text as the compiler
 * cuts it: maximal runs of non-break characters, plus one empty first line
 * when the text begins with a line break. */
template <typename Fn>
static bool for_each_line(const char* text, size_t len, Fn fn)
{
    size_t p = 0;
    while (p < len) {
        size_t end = p;
        if (!ctxr_is_line_break(text[p]))
            while (end < len && !ctxr_is_line_break(text[end])) end++;
        if (!fn(text + p, end - p)) return false;
        p = end;
        while (p < len && ctxr_is_line_break(text[p])) p++;
    }
    return true;
}

ContextRuleDict* ctxr_compile(const PhonemeSet* set, const char* text)
{
    if (!set) return NULL;
    if (!text) text = "";
    size_t len = strlen(text);

    size_t nlines = 0;
    for_each_line(text, len, [&](const char*, size_t) { nlines++; return true; });
    if (nlines > (size_t)INT32_MAX) return NULL;

    ContextRuleDict* dict = (ContextRuleDict*)calloc(1, sizeof(ContextRuleDict));
    if (!dict) return NULL;
    dict->phonemes = phset_clone(set);
    dict->rules = (ContextRule**)calloc(nlines ? nlines : 1, sizeof(ContextRule*));
    dict->results = (RuleResult*)calloc(nlines ? nlines : 1, sizeof(RuleResult));
    if (!dict->phonemes || !dict->rules || !dict->results) {
        ctxr_free(dict);
        return NULL;
    }
    int32_t j = 0;
    bool ok = for_each_line(text, len, [&](const char* p, size_t n) {
        if (n > 0 && p[0] == '#') return true;
        char* line = copy_span(Span{p, n});
        if (!line) return false;
        ContextRule* rule = ctxr_parse_line(set, line, &dict->results[j]);
        free(line);
        /* A rejected line yields no rule and takes no place in the order. */
        if (rule) {
            dict->rules[j] = rule;
            dict->rule_count = ++j;
        }
        return true;
    });
    if (!ok) {
        ctxr_free(dict);
        return NULL;
    }
    return dict;
}

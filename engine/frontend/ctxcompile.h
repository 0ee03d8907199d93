/*
 * ctxcompile.h: the context-rule line parser and the rule-text compiler.
 *
 * A rule line holds three comma-separated pieces: three condition tokens on
 * the first context (slots 0..2), three on the second (slots 3..5), and three
 * colon-separated items, each an optional "=" (replace) and a number read
 * with atof. One more "," may end the line and one more ":" the third piece.
 *
 *   token   predicate                    token   predicate
 *   "*"     any                          "!"     differs (index)
 *   "*c"    consonant                    "="     same (index)
 *   "*cd"   coda                         "~"     category differs
 *   "*st"   stop                         "-"     same category
 *   "*sv"   semivowel                    "/name/" phoneme (arg = its index)
 *   "*v"    vowel                        other   none, and the message
 *   "*vv"   diphthong                            "Unknown token %s\n"
 *
 * Script side (bridge built separately): `crcc` builds a transient phoneme
 * set from its argument's "phoneme_dict", calls ctxr_compile with it and the
 * rule text, frees nothing of the dictionary (the dictionary has its own
 * clone of the set) and wraps the dictionary like `rcxc` does (ctxrules.h).
 */
#ifndef LIRENTA_FRONTEND_CTXCOMPILE_H
#define LIRENTA_FRONTEND_CTXCOMPILE_H

#include "frontend/ctxrules.h"

/* Separator classes: CR and LF; ","; ":". 1 when c belongs, else 0. */
int ctxr_is_line_break(char c);
int ctxr_is_piece_separator(char c);
int ctxr_is_item_separator(char c);

/* Parses one rule line (no CR or LF). Returns a new rule and writes all six
 * fields of *result, or returns NULL and leaves *result untouched when the
 * line does not have the rule form (nothing printed then). Every token that
 * is not recognised is reported as "Unknown token %s\n" on stderr and gets
 * the never-matching predicate. A lone "/" names the empty string. NULL also
 * when memory runs out. */
ContextRule* ctxr_parse_line(const PhonemeSet* set, const char* line, RuleResult* result);

/* Compiles a rule text (lines cut at runs of CR/LF, lines beginning with "#"
 * skipped, a NUL ends the text) into a dictionary holding, in line order, one
 * rule for each line that the parser accepts; rejected lines are not
 * counted. The dictionary keeps a clone of set. NULL only when set is NULL
 * or memory runs out; a NULL text compiles as the empty text. */
ContextRuleDict* ctxr_compile(const PhonemeSet* set, const char* text);

#endif

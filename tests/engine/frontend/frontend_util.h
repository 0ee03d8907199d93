/* Shared helpers of the front-end tests. */
#ifndef LIRENTA_TESTS_FRONTEND_UTIL_H
#define LIRENTA_TESTS_FRONTEND_UTIL_H

#include <stdlib.h>
#include <string.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "frontend/ctxrules.h"
#include "frontend/phoneset.h"

/* Owners that free a rule dictionary or a phoneme set. */
struct DictDeleter {
    void operator()(ContextRuleDict* d) const { ctxr_free(d); }
};
typedef std::unique_ptr<ContextRuleDict, DictDeleter> DictPtr;
struct SetDeleter {
    void operator()(PhonemeSet* s) const { phset_free(s); }
};
typedef std::unique_ptr<PhonemeSet, SetDeleter> SetPtr;

/* Builds a set from (name, category word) pairs the way the script's `clpd`
 * does: phset_new, heap copies of the names, category codes, then the index. */
inline PhonemeSet* make_phoneset(const std::vector<std::pair<std::string, std::string>>& items)
{
    PhonemeInventory* inv = phset_new((int32_t)items.size());
    if (!inv) return NULL;
    for (size_t i = 0; i < items.size(); i++) {
        inv->names[i] = strdup(items[i].first.c_str());
        inv->categories[i] = phset_category_code(items[i].second.c_str());
    }
    return phset_build_hash(inv);
}

/* A small inventory used by several tests: index, name, category. */
inline PhonemeSet* make_test_phoneset()
{
    return make_phoneset({
        {"a", "vowel"},      /* 0 */
        {"k", "stop"},       /* 1 */
        {"sil", "silence"},  /* 2 */
        {"ai", "diphthong"}, /* 3 */
        {"n", "coda"},       /* 4 */
        {"y", "semivowel"},  /* 5 */
        {"s", "fricative"},  /* 6 */
        {"x", "unknown"},    /* 7: category 0 */
        {"t", "stop"},       /* 8 */
        {"e", "vowel"},      /* 9 */
        {"a:b", "vowel"},    /* 10: a name holding a colon */
    });
}

#endif

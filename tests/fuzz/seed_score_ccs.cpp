// Seeds of fuzz_score_ccs: the ccs fixtures.
#include "seed_scores.h"

int main (int argc, char** argv)
{
    return copyScoreFixtures (argc, argv, "*.ccs");
}

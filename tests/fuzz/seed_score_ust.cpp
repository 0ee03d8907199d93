// Seeds of fuzz_score_ust: the ust fixtures.
#include "seed_scores.h"

int main (int argc, char** argv)
{
    return copyScoreFixtures (argc, argv, "*.ust");
}

// Seeds of fuzz_score_sk: the sk fixtures.
#include "seed_scores.h"

int main (int argc, char** argv)
{
    return copyScoreFixtures (argc, argv, "*.sk");
}

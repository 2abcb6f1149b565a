// The words the tables (run.json, a sweep's summary) give the outcomes: one of its own for each,
// and the stop asked for by the host changes only the word of a run that would have completed.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "results/Outcome.h"

namespace {

using dorv::OutcomeKey;
using dorv::RunOutcome;

TEST(OutcomeKey, EveryOutcomeHasAWordOfItsOwnAndOnlyACompletedRunReadsStopped) {
  const RunOutcome all[] = {RunOutcome::Refused,          RunOutcome::BedFileRefused,
                            RunOutcome::ResultFileFailed, RunOutcome::Complete,
                            RunOutcome::OutOfGas,         RunOutcome::Unsound};
  std::set<std::string> words;
  for (const RunOutcome o : all) {
    const std::string word = OutcomeKey(o, false);
    EXPECT_FALSE(word.empty());
    EXPECT_EQ(word.find_first_not_of("abcdefghijklmnopqrstuvwxyz_"), std::string::npos) << word;
    words.insert(word);
    if (o != RunOutcome::Complete) {
      EXPECT_EQ(OutcomeKey(o, true), word);
    }
  }
  words.insert(OutcomeKey(RunOutcome::Complete, true));
  EXPECT_EQ(words.size(), std::size(all) + 1);
  EXPECT_STREQ(OutcomeKey(RunOutcome::Complete, true), "stopped");
}

}  // namespace

// Running a sweep's cases on threads: what a fault on one of them does to the call.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <exception>
#include <mutex>
#include <new>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "setup/ParamFile.h"
#include "study/CaseRunner.h"
#include "study/SweepPlan.h"
#include "sweep/PlanTestSupport.h"

namespace {

using namespace dorv::sweep;

// The Herschel-Bulkley example over a few yield strengths, each case a few front rows long.
SweepPlan ShortPlan(int cases) {
  SweepPlan plan;
  const std::string examples = std::string(DORV_SOURCE_DIR) + "/examples/";
  EXPECT_EQ(dorv::LoadParam(examples + "hb/dorvparm.prm", plan.base).itemsRead, 16);
  plan.base.BedFile = examples + "slope.bed";
  plan.base.EndTime = "0.02";
  plan.vary.push_back(dorvtest::MustParse("TauY=50:500:" + std::to_string(cases)));
  return plan;
}

// An exception on any thread (here the row's consumer, as a row that finds no memory would) ends
// the call with that exception once every thread has ended, and no case starts after it.
TEST(CaseRunner, ExceptionOnAWorkerEndsTheCallWithItAndStartsNoFurtherCase) {
  struct Trial {
    const char* name;
    int jobs;
    bool memory;  // bad_alloc rather than a runtime_error
    int lanes;    // cases a thread steps together
  };
  const Trial trials[] = {
      {"one thread", 1, false, 1},
      {"four threads", 4, false, 1},
      {"four threads, out of memory", 4, true, 1},
      {"one thread, four lanes", 1, false, 4},
      {"four threads of three lanes, out of memory", 4, true, 3},
  };
  for (const Trial& t : trials) {
    SCOPED_TRACE(t.name);
    const SweepPlan plan = ShortPlan(40);
    const std::vector<Case> cases = MakeCases(plan);
    RunSettings settings;
    settings.jobs = t.jobs;
    settings.lanes = t.lanes;
    std::atomic<bool> stop{false};
    Progress progress;
    std::mutex lock;
    std::set<int> seen;
    int rows = 0;
    const auto onRow = [&](const Row& row) -> bool {
      const std::lock_guard<std::mutex> guard(lock);
      seen.insert(row.number);
      if (++rows == 3) {
        if (t.memory) throw std::bad_alloc();
        throw std::runtime_error("no room for row " + std::to_string(row.number));
      }
      return true;
    };
    if (t.memory) {
      EXPECT_THROW(RunCases(plan, cases, settings, stop, progress, onRow), std::bad_alloc);
    } else {
      try {
        RunCases(plan, cases, settings, stop, progress, onRow);
        ADD_FAILURE() << "no exception";
      } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()).rfind("no room for row ", 0), 0u) << e.what();
      }
    }
    EXPECT_EQ(rows, 3);  // no row is handed on after the fault
    // Only the cases running when it came were started.
    EXPECT_LE(progress.started.load(), 3 + t.jobs * t.lanes);
    EXPECT_LT(progress.started.load(), static_cast<int>(cases.size()));
  }
}

// The cases run beside the waiting caller, which learns of their end from WaitFor; an exception
// that ends them is handed to the caller by Join, not thrown on the thread.
TEST(CaseRunner, CasesOnAThreadOfTheirOwnEndWithTheirExceptionKept) {
  for (const bool fault : {false, true}) {
    SCOPED_TRACE(fault ? "a row's consumer throws" : "every case runs");
    const SweepPlan plan = ShortPlan(6);
    const std::vector<Case> cases = MakeCases(plan);
    RunSettings settings;
    settings.jobs = 2;
    std::atomic<bool> stop{false};
    Progress progress;
    std::atomic<int> rows{0};
    const auto onRow = [&](const Row&) -> bool {
      if (++rows == 2 && fault) throw std::runtime_error("no room");
      return true;
    };
    CasesThread runner(plan, cases, settings, stop, progress, onRow);
    while (!runner.WaitFor(std::chrono::milliseconds(50))) {
    }
    const std::exception_ptr caught = runner.Join();
    EXPECT_EQ(rows.load(), fault ? 2 : 6);
    ASSERT_EQ(static_cast<bool>(caught), fault);
    if (fault) {
      try {
        std::rethrow_exception(caught);
      } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "no room");
      }
    }
  }
}

// A stop ends every case in the thread's lanes with its row marked stopped, and starts no other.
TEST(CaseRunner, StopEndsEveryCaseInTheLanesAsStoppedAndStartsNoFurtherOne) {
  for (const int lanes : {1, 4}) {
    SCOPED_TRACE(lanes);
    SweepPlan plan = ShortPlan(12);
    plan.base.EndTime = "10";  // far longer than the tenth of a second before the stop
    const std::vector<Case> cases = MakeCases(plan);
    RunSettings settings;
    settings.jobs = 1;
    settings.lanes = lanes;
    std::atomic<bool> stop{false};
    Progress progress;
    std::vector<Row> rows;
    std::thread stopper([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      stop.store(true);
    });
    RunCases(plan, cases, settings, stop, progress, [&](const Row& row) {
      rows.push_back(row);
      return true;
    });
    stopper.join();
    EXPECT_EQ(progress.started.load(), lanes);
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(lanes));
    for (const Row& row : rows) EXPECT_EQ(row.outcome, dorv::kStopped) << row.number;
  }
}

}  // namespace

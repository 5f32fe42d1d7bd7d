// Work the application object does on its own clock in a long session
// allocates nothing each time it comes round. This program replaces the
// global operator new to count.
#include <gtest/gtest.h>

#include "engine/core/GameObject.h"
#include "frame/OnlineTime.h"
#include "frame/VoskApplicationStandaloneImp.h"
#include "tests/frame/AppTestSupport.h"
#include "tests/support/AllocationCounter.h"

namespace {

class PeriodicAllocations : public apptest::AppTest {};

TEST_F(PeriodicAllocations, TheOnlineTimeReportAllocatesNothing) {
  auto* app = engine::GameObject::Create("app")->AddComponent<VoskApplicationStandaloneImp>();
  auto* reporter = app->GetComponent<OnlineTime>();
  ASSERT_NE(reporter, nullptr);
  Step(4, 0.25f);
  // The periodic report, the first one and later ones; the frames between
  // them (whose other work is not counted here) let real time pass.
  for (int report = 0; report < 3; ++report) {
    SCOPED_TRACE(report);
    const float last = reporter->lastRecordTime();
    const int64_t before = testsupport::AllocationCount();
    testsupport::ArmAllocationTrap(true);
    reporter->OnTick();
    testsupport::ArmAllocationTrap(false);
    EXPECT_EQ(testsupport::AllocationCount() - before, 0) << "run with ALLOC_TRAP=1 under a debugger to see where";
    EXPECT_GT(reporter->lastRecordTime(), last) << "a report was made";
    Step(4, 0.25f);
  }
}

}  // namespace

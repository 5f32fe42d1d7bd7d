/*
 * Checks that a singleton exists only after Create, that a second Create keeps the first object,
 * and that types do not share an instance.
 */
#include "base/Singleton.h"

#include <gtest/gtest.h>

namespace {
struct ManagerA {
  ManagerA() {
    ++constructed;
    sawSelf = Singleton<ManagerA>::instance() != nullptr;
  }
  static inline int constructed = 0;
  // Starts true, so the false expected by the test can only come from the constructor.
  static inline bool sawSelf = true;
};
struct ManagerB {};
}  // namespace

TEST(SingletonTest, CreatedOnceOnRequestOnly) {
  SingletonTestAccess::Reset<ManagerA>();
  EXPECT_EQ(Singleton<ManagerA>::instance(), nullptr);
  Singleton<ManagerA>::Create();
  ManagerA* first = Singleton<ManagerA>::instance();
  ASSERT_NE(first, nullptr);
  EXPECT_FALSE(ManagerA::sawSelf) << "inside its constructor the instance still reads empty";
  Singleton<ManagerA>::Create();
  EXPECT_EQ(Singleton<ManagerA>::instance(), first);
  EXPECT_EQ(ManagerA::constructed, 1);
  EXPECT_EQ(Singleton<ManagerB>::instance(), nullptr);
}

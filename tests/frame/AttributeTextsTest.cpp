#include <string>

#include "data/Attribute.h"
#include "data/Tables.h"
#include "frame/CustomExtension.h"
#include "tests/data/ProgressionFixture.h"

namespace {

using AttributeTextsTest = ProgressionTest;

// Once the game services start, attribute values are written with the rows'
// texts and the short number form rather than as bare numbers.
TEST_F(AttributeTextsTest, TheServicesInstallTheRowTextsForAttributeValues) {
  Init();
  const AttributeUnitTemplate* row = AttributeUnitTemplate::Tem("m_reborn_plus");
  ASSERT_NE(row, nullptr);
  ASSERT_NE(row->incrementDescription, nullptr);
  const std::string text = AttributeTextFormat::IncrementDescription(row, 1.f);
  EXPECT_EQ(text, CustomExtension::IncrementDescription(row, 1.f));
  EXPECT_NE(text, "1");
  EXPECT_EQ(AttributeTextFormat::ShortNumber(25000.f), "25K");
}

}  // namespace

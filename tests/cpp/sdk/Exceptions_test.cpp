#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>

#include "sdk/Sdk.h"

namespace {

TEST(Exception, DefaultTextAndCopy) {
  ORB::Exception e;
  EXPECT_EQ(e.message(), "Exception error.");
  ORB::out_of_range r("some text");
  EXPECT_EQ(r.message(), "some text");
  // The array code rethrows a copy made through the base class: same text.
  ORB::Exception copy(r);
  // The copy slices off the derived part, so the text must survive in the base object alone.
  EXPECT_EQ(copy.message(), "some text");
}

TEST(Exception, HierarchyIsCaughtByBase) {
  try {
    throw ORB::domain_error("d");
  } catch (const ORB::logic_error& e) {
    EXPECT_EQ(e.message(), "d");
  }
  try {
    throw ORB::underflow_error("u");
  } catch (const ORB::Exception& e) {
    EXPECT_EQ(e.message(), "u");
  }
}

struct MessageCase {
  // Becomes the suffix of the test's name, so it must be unique and made of letters and digits.
  const char* name;
  std::string built;
  std::string expected;
};

class ErrorMessageTest : public ::testing::TestWithParam<MessageCase> {};

TEST_P(ErrorMessageTest, HasTheDocumentedForm) { EXPECT_EQ(GetParam().built, GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Forms, ErrorMessageTest,
    ::testing::Values(
        MessageCase{
            "NoArgument",
            ORB::errorMessage("MixtureComposer::initializeModel", "data handler is not set"),
            "Error in MixtureComposer::initializeModel()\nWhat: data handler is not set"},
        MessageCase{"TwoIntegers", ORB::errorMessage("Op", "cond", 2, 5),
                    "Error in Op(2,5)\nWhat: cond"},
        MessageCase{"MissingInteger", ORB::errorMessage("Op", "cond", 2147483647),
                    "Error in Op(.)\nWhat: cond"},
        MessageCase{"NegativeInteger", ORB::errorMessage("Op", "c", -3),
                    "Error in Op(-3)\nWhat: c"},
        MessageCase{"DoubleSixDigits", ORB::errorMessage("Op", "c", 3.14159265),
                    "Error in Op(3.14159)\nWhat: c"},
        MessageCase{"DoubleNaN",
                    ORB::errorMessage("Op", "c", std::numeric_limits<double>::quiet_NaN()),
                    "Error in Op(.)\nWhat: c"},
        MessageCase{"LargeDouble", ORB::errorMessage("Op", "c", 1234567.0),
                    "Error in Op(1.23457e+06)\nWhat: c"}),
    [](const ::testing::TestParamInfo<MessageCase>& info) { return info.param.name; });

// The line feed separates the two parts; none may trail the text.
TEST(ErrorMessage, ExactlyOneLineFeed) {
  const std::string text = ORB::errorMessage("A::b", "x < y", 1, 2);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
}

TEST(TypeToString, HonoursTheManipulator) {
  // 255 is 15 * 16 + 15, hence two digits f, without a base prefix.
  EXPECT_EQ(ORB::typeToString(255, std::hex), "ff");
  EXPECT_EQ(ORB::typeToString(std::numeric_limits<double>::infinity()), "inf");
}

}  // namespace

#include "sdk/IDataHandler.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

// The smallest handler there can be: only the model-name bookkeeping of the
// base class is under test.
class NoDataHandler : public ORB::IDataHandler {
 public:
  int nbSample() const override { return 0; }
  int nbVariable() const override { return 0; }
  void getData(const std::string&, ORB::Array2D<int>&, int&) const override {}
  void getData(const std::string&, ORB::Array2D<double>&, int&) const override {}
  void getData(const std::string&, ORB::Array2D<std::string>&, int&) const override {}
};

TEST(IDataHandler, FirstModelNameOfAnIdStays) {
  NoDataHandler handler;
  EXPECT_TRUE(handler.addModelName("x", "Gaussian_sjk"));
  // Same name again: agrees with what is stored.
  EXPECT_TRUE(handler.addModelName("x", "Gaussian_sjk"));
  // Another name: refused, and the first one is kept.
  EXPECT_FALSE(handler.addModelName("x", "Gamma_ajk_bjk"));
  ASSERT_EQ(handler.modelNames().size(), 1u);
  EXPECT_EQ(handler.modelNames().at("x"), "Gaussian_sjk");
}

TEST(IDataHandler, WritesOneLinePerDataSetInByteOrderOfIds) {
  NoDataHandler handler;
  std::ostringstream empty;
  handler.writeModelNames(empty);
  EXPECT_EQ(empty.str(), "");

  handler.addModelName("b", "Gamma_ajk_bjk");
  handler.addModelName("a", "Gaussian_sjk");
  handler.addModelName("B", "Gaussian_sjk");  // upper case sorts before lower case
  std::ostringstream os;
  handler.writeModelNames(os);
  EXPECT_EQ(os.str(),
            "name: B, model: Gaussian_sjk\n"
            "name: a, model: Gaussian_sjk\n"
            "name: b, model: Gamma_ajk_bjk\n");
}

}  // namespace

/*
 * Tests how MarkSelectedComponents turns the feature tree and each component's own condition into
 * Selected flags, and repeats the package checks for AssignComponentPackages and
 * MergePackageComponents on this fixture. SetUp switches on the global condition evaluator, and
 * TearDown clears it again so later tests do not inherit it. The helpers add components, nested
 * features and packages to a fresh main database. Marked reads back the selected IDs in the order
 * the components were added.
 */
#include "engine/ComponentSelection.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "database/XOClasses.h"

namespace tessaly {
namespace {

// Conditions read "false" or anything else; the evaluator is the test's.
class ComponentSelectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    database_ = TXMLObject::Create<TxoMainDatabase>(nullptr);
    ConditionsEnabled = true;
    ConditionEvaluator = [](const std::string& condition) { return condition != "false"; };
  }
  void TearDown() override {
    ConditionEvaluator = nullptr;
    ConditionsEnabled = false;
  }

  TxoComponent& Component(const std::string& id, const std::string& package = "",
                          const std::string& condition = "") {
    TxoComponent& component = database_->Components.Add();
    component.SetID(id);
    component.Package = package;
    component.Condition = condition;
    return component;
  }
  static TxoFeature& Feature(TxoFeatures& list, const std::string& id, bool selected,
                             std::vector<std::string> components, const std::string& condition = "") {
    TxoFeature& feature = list.Add();
    feature.ID = id;
    feature.Selected = selected;
    feature.Condition = condition;
    // Each name becomes an entry holding just an ID, which MarkSelectedComponents must resolve
    // against the database's components.
    for (const std::string& component : components) feature.Components.Add().SetID(component);
    return feature;
  }
  TxoPackage& Package(const std::string& name) {
    TxoPackage& package = database_->Packages.Add();
    package.FileName = name;
    return package;
  }
  // Expectations are order-sensitive, because IDs come out in the order the components were added,
  // not the order features name them.
  std::vector<std::string> Marked() const {
    std::vector<std::string> ids;
    for (const TxoComponent& component : database_->Components) {
      if (component.Selected) ids.push_back(component.ID());
    }
    return ids;
  }

  TXMLObjectPtr<TxoMainDatabase> database_;
};

using Ids = std::vector<std::string>;

TEST_F(ComponentSelectionTest, WithoutFeaturesEveryComponentWhoseConditionHolds) {
  Component("A");
  Component("B", "", "false");
  Component("C");
  EXPECT_EQ(MarkSelectedComponents(*database_), std::nullopt);
  // B's condition is false, which keeps it out; with no features every other component counts.
  EXPECT_EQ(Marked(), (Ids{"A", "C"}));
}

// The tree A(B, C), D: selected features name components; a feature whose condition fails hides
// its whole subtree; a component named by a selected and an unselected feature is installed.
TEST_F(ComponentSelectionTest, SelectedFeaturesNameTheComponents) {
  for (const char* id : {"core", "docs", "samples", "extra", "hidden", "never", "shared"}) {
    // Only never gets the failing condition; every other component has none.
    Component(id, "", id == std::string("never") ? "false" : "");
  }
  TxoFeature& a = Feature(database_->Features, "A", true, {"core", "never"});
  Feature(a.Features, "B", false, {"docs", "shared"});
  TxoFeature& c = Feature(a.Features, "C", true, {"samples", "shared"});
  Feature(c.Features, "C1", true, {"EXTRA"}, "false");
  TxoFeature& d = Feature(database_->Features, "D", false, {"extra"}, "false");
  Feature(d.Features, "D1", true, {"hidden"});
  // core comes from A; never is named by A but its own condition fails; docs is named only by
  // unselected B; shared counts through selected C despite B. extra and hidden stay out because C1
  // and D fail their conditions, even though D1 itself is selected.
  EXPECT_EQ(MarkSelectedComponents(*database_), std::nullopt);
  EXPECT_EQ(Marked(), (Ids{"core", "samples", "shared"}));
}

TEST_F(ComponentSelectionTest, AMissingComponentIsNamed) {
  Component("core");
  TxoFeature& a = Feature(database_->Features, "A", true, {"Core"});
  Feature(a.Features, "B", true, {"core", "Lost"});
  // Core resolves to core regardless of case, so only Lost, named by B, is unresolved and
  // returned.
  EXPECT_EQ(MarkSelectedComponents(*database_), "Lost");
}

TEST_F(ComponentSelectionTest, ComponentsGetTheirPackages) {
  Package("setup").Needed = true;
  Package("unused");
  Package("extras");
  Component("main").Selected = true;
  Component("dropped", "unused");
  Component("extra", "EXTRAS").Selected = true;
  // dropped and its package unused disappear, main falls back to setup, and EXTRAS reaches extras
  // regardless of case.
  EXPECT_EQ(AssignComponentPackages(*database_, "setup"), std::nullopt);
  ASSERT_EQ(database_->Components.Count(), 2u);
  EXPECT_EQ(database_->Components.Items(0).Package, "setup");
  ASSERT_EQ(database_->Packages.Count(), 2u);
  EXPECT_EQ(database_->Packages.Items(1).FileName, "extras");
  EXPECT_TRUE(database_->Packages.Items(1).Needed);

  // The main package stays even when no component needs it.
  database_->Components.Clear();
  database_->Packages.Items(0).Needed = false;
  Component("lonely", "nowhere").Selected = true;
  // nowhere is no package, so its name comes back as the failure.
  EXPECT_EQ(AssignComponentPackages(*database_, "setup"), "nowhere");
  database_->Components.Clear();
  database_->Packages.Items(1).Needed = false;
  // Without components and with extras unneeded, only the main package remains.
  EXPECT_EQ(AssignComponentPackages(*database_, "setup"), std::nullopt);
  EXPECT_EQ(database_->Packages.Count(), 1u);
}

TEST_F(ComponentSelectionTest, PackagesCarryTheComponentsContent) {
  TxoPackage& extras = Package("extras");
  TxoComponent& full = extras.Components.Add();
  full.SetID("EXTRA");
  full.Name = "Extra files";
  full.Files.Add().Dst = "%InstallPath%\\extra.txt";
  Component("extra", "extras");
  Component("other", "extras");
  // extra takes ID, name and files from EXTRA in the package; other has no counterpart there and
  // is left as it was.
  MergePackageComponents(*database_);
  const TxoComponent& merged = database_->Components.Items(0);
  EXPECT_EQ(merged.ID(), "EXTRA");
  EXPECT_EQ(merged.Name, "Extra files");
  EXPECT_EQ(merged.Package, "extras");
  ASSERT_EQ(merged.Files.Count(), 1u);
  EXPECT_EQ(merged.Files.Items(0).Dst, "%InstallPath%\\extra.txt");
  EXPECT_EQ(full.Package, "extras");
  EXPECT_EQ(database_->Components.Items(1).Name, "other");  // nothing to take over
  EXPECT_EQ(database_->Components.Items(1).Files.Count(), 0u);
}

}  // namespace
}  // namespace tessaly

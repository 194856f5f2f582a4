/*
 * Checks the two package steps that follow component selection. AssignComponentPackages gives each
 * selected component a package and drops unselected components along with packages no selected
 * component needs, while the main package stays; it returns the name of a package it cannot find.
 * MergePackageComponents then fills each database component from the component of the same ID
 * inside its package.
 */
#include "engine/ComponentPackages.h"

#include <string>

#include <gtest/gtest.h>

#include "database/XOClasses.h"

namespace tessaly {
namespace {

class ComponentPackagesTest : public ::testing::Test {
 protected:
  void SetUp() override { database_ = TXMLObject::Create<TxoMainDatabase>(nullptr); }

  TxoComponent& Component(const std::string& id, const std::string& package = "") {
    TxoComponent& component = database_->Components.Add();
    component.SetID(id);
    component.Package = package;
    return component;
  }
  TxoPackage& Package(const std::string& name) {
    TxoPackage& package = database_->Packages.Add();
    package.SetFileName(name);
    return package;
  }

  TXMLObjectPtr<TxoMainDatabase> database_;
};

TEST_F(ComponentPackagesTest, ComponentsGetTheirPackages) {
  Package("setup").Needed = true;
  Package("unused");
  Package("extras");
  Component("main").Selected = true;
  Component("dropped", "unused");
  Component("extra", "EXTRAS").Selected = true;
  // Expected result: dropped is unselected and removed, and unused goes with it because no
  // selected component needs it. main, with no package, gets the main package setup. EXTRAS finds
  // extras regardless of case and marks it needed.
  EXPECT_EQ(AssignComponentPackages(*database_, "setup"), std::nullopt);
  ASSERT_EQ(database_->Components.Count(), 2u);
  EXPECT_EQ(database_->Components.Items(0).Package, "setup");
  ASSERT_EQ(database_->Packages.Count(), 2u);
  EXPECT_EQ(database_->Packages.Items(1).FileName(), "extras");
  EXPECT_TRUE(database_->Packages.Items(1).Needed);

  // The main package stays even when no component needs it.
  database_->Components.Clear();
  database_->Packages.Items(0).Needed = false;
  Component("lonely", "nowhere").Selected = true;
  // No package is named nowhere, so the call returns that name instead of nullopt.
  EXPECT_EQ(AssignComponentPackages(*database_, "setup"), "nowhere");
  database_->Components.Clear();
  database_->Packages.Items(1).Needed = false;
  // With no components left and extras no longer needed, only setup survives the call.
  EXPECT_EQ(AssignComponentPackages(*database_, "setup"), std::nullopt);
  EXPECT_EQ(database_->Packages.Count(), 1u);
}

TEST_F(ComponentPackagesTest, PackagesCarryTheComponentsContent) {
  TxoPackage& extras = Package("extras");
  TxoComponent& full = extras.Components.Add();
  full.SetID("EXTRA");
  full.Name = "Extra files";
  full.Files.Add().Dst = "%InstallPath%\\extra.txt";
  Component("extra", "extras");
  Component("other", "extras");
  // extra matches the package's EXTRA regardless of case and takes over its ID, name and files,
  // while the package name extras stays on both copies.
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

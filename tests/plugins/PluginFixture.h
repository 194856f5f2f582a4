// The plug-in package of PluginPackageFixture in a project database of the test's, with the
// installer's evaluator, an uninstall log, and a plug-in host over them whose error boxes the test
// sees.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/XOClasses.h"
#include "install/UninstallLog.h"
#include "plugins/PlugImpl.h"
#include "tests/plugins/PluginPackageFixture.h"
#include "tests/testing/InstallerEvaluator.h"

namespace tessaly::test {

class PluginFixture : public PluginPackageFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Merges a project text (root "xo2project") into the database and gives package 0 its
  // temporary folder; the package.
  TxoPackage& Project(std::string_view xml);
  // The Windows path of a test plug-in where the build left it.
  static std::string FixturePath(std::string_view fixture);
  // The lines of one plug-in (those starting with its ID), without the ID.
  std::vector<std::string> LogOf(std::string_view id) const;

  TPluginHost& Host() { return *host_; }
  TxoPackage& Package() { return database->Packages.Items(0); }
  TxoEvaluator& Evaluator() { return installer_->evaluator; }
  std::vector<std::string> IDs() const;  // of the loaded plug-ins, in order

  static std::vector<std::string> boxes;  // "caption/text" of each error box of the test
  static void RecordBox(std::string_view caption, std::string_view text);

  TXMLObjectPtr<TxoMainDatabase> database = TXMLObject::Create<TxoMainDatabase>(nullptr);
  TUninstallLog uninstallLog;
  RunLock runLock;

 private:
  std::optional<InstallerEvaluator> installer_;
  std::unique_ptr<TPluginHost> host_;
};

}  // namespace tessaly::test

// The plug-in package of PluginPackageFixture, with a plug-in host whose error boxes the test sees.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "database/XOClasses.h"
#include "plugins/PlugImpl.h"
#include "tests/plugins/PluginPackageFixture.h"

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
  TxoPackage& Package() { return MainDatabase->Packages.Items(0); }
  std::vector<std::string> IDs() const;  // of the loaded plug-ins, in order

  static std::vector<std::string> boxes;  // "caption/text" of each error box of the test
  static void RecordBox(std::string_view caption, std::string_view text);

 private:
  std::unique_ptr<TPluginHost> host_;
};

}  // namespace tessaly::test

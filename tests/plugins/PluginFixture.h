// A package whose plug-ins folder the test fills with the test plug-ins, over a fresh machine, with
// the process's project database and evaluator, and a plug-in host whose error boxes and language
// changes the test sees.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "database/XOClasses.h"
#include "plugins/PlugImpl.h"
#include "tests/testing/FreshRunState.h"
#include "tests/testing/MachineFixture.h"

namespace tessaly::test {

class PluginFixture : public MachineFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Merges a project text (root "xo2project") into the database and gives package 0 its
  // temporary folder; the package.
  TxoPackage& Project(std::string_view xml);
  // Copies the test plug-in `fixture` ("alpha") into the package's plugins folder `folder` as
  // `name` (the fixture's own name by default).
  void Install(std::string_view fixture, int folder, std::string_view name = {});
  // The Windows path of a test plug-in where the build left it.
  static std::string FixturePath(std::string_view fixture);
  // The lines the test plug-ins logged so far.
  std::vector<std::string> Log() const;
  // The lines of one plug-in (those starting with its ID), without the ID.
  std::vector<std::string> LogOf(std::string_view id) const;

  TPluginHost& Host() { return *host_; }
  TxoPackage& Package() { return MainDatabase->Packages.Items(0); }
  std::vector<std::string> IDs() const;  // of the loaded plug-ins, in order

  FreshRunState runState_;
  static std::vector<std::string> boxes;  // "caption/text" of each error box of the test
  static void RecordBox(std::string_view caption, std::string_view text);
  std::string packageHost_;            // package 0's temporary folder (host path)
  std::string logHost_;

 private:
  bool savedConditions_ = false;
  std::unique_ptr<TPluginHost> host_;
};

}  // namespace tessaly::test

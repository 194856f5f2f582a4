/*
 * Fixture methods that build a plug-in host over a test project database and the installer's
 * evaluator. The host's error boxes go into a static list instead of onto the screen. Project
 * merges a project text and points package 0 at the temporary package folder. LogOf and IDs read
 * back what the plug-ins logged and which plug-ins are loaded, in order.
 */
#include "tests/plugins/PluginFixture.h"

#include "database/XMLTag.h"
#include "platform/Path.h"

namespace tessaly::test {

// The list is static because the host takes a plain function pointer (RecordBox), which cannot
// reach a fixture object.
std::vector<std::string> PluginFixture::boxes;

void PluginFixture::RecordBox(std::string_view caption, std::string_view text) {
  boxes.push_back(std::string(caption) + "/" + std::string(text));
}

void PluginFixture::SetUp() {
  PluginPackageFixture::SetUp();
  MakeFolder(packageHost_ + "/plugins");
  // Cleared on each setup, since a static list would otherwise keep the boxes of earlier tests.
  boxes.clear();
  // The installer must exist before the host, because the host context refers to its evaluator and
  // environment.
  installer_.emplace(database);
  host_ = std::make_unique<TPluginHost>(
      PluginHostContext{.database = *database,
                        .evaluator = installer_->evaluator,
                        .evaluatorEnvironment = installer_->environment,
                        .uninstallLog = uninstallLog,
                        .runLock = runLock},
      PluginHostServices{.errorBox = &RecordBox});
}

void PluginFixture::TearDown() {
  // The host goes first, before the installer whose evaluator it refers to, reversing the order of
  // SetUp.
  host_.reset();
  installer_.reset();
  PluginPackageFixture::TearDown();
}

TxoPackage& PluginFixture::Project(std::string_view xml) {
  TXMLTag document;
  document.Parse(xml);
  database->Merge(document);
  // If the merged text defines no package, an empty one is added so that Package() always has an
  // item 0.
  if (database->Packages.Count() == 0) database->Packages.Add();
  TxoPackage& package = Package();
  UsePackageFolder(package);
  return package;
}

std::string PluginFixture::FixturePath(std::string_view fixture) {
  return host::WindowsPathFromHost(std::string(TESSALY_TEST_PLUGIN_DIR) + "/" +
                                   std::string(fixture) + ".dll");
}

std::vector<std::string> PluginFixture::LogOf(std::string_view id) const {
  std::vector<std::string> lines;
  // The trailing space stops one ID from matching the lines of another ID that begins with it.
  const std::string prefix = std::string(id) + " ";
  for (const std::string& line : Log()) {
    if (line.starts_with(prefix)) lines.push_back(line.substr(prefix.size()));
  }
  return lines;
}

std::vector<std::string> PluginFixture::IDs() const {
  std::vector<std::string> ids;
  // The order is the host's plug-in list, which is the load order.
  for (const auto& plugin : host_->Plugins()) ids.emplace_back(plugin->Info.id);
  return ids;
}

}  // namespace tessaly::test

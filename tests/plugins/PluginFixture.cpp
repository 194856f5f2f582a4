#include "tests/plugins/PluginFixture.h"

#include <filesystem>
#include <fstream>

#include "database/Variables.h"
#include "database/XMLTag.h"
#include "expr/EvaluatorGlobals.h"
#include "platform/Path.h"
#include "support/RegIni.h"

namespace tessaly::test {

std::vector<std::string> PluginFixture::boxes;

void PluginFixture::RecordBox(std::string_view caption, std::string_view text) {
  boxes.push_back(std::string(caption) + "/" + std::string(text));
}

void PluginFixture::SetUp() {
  MachineFixture::SetUp();
  savedConditions_ = ConditionsEnabled;
  ConditionsEnabled = true;
  CreateDatabaseGlobals();
  CreateEvaluatorGlobals();
  packageHost_ = temp_.path() + "/package";
  MakeFolder(packageHost_ + "/plugins");
  logHost_ = temp_.path() + "/plugins.log";
  boxes.clear();
  host_ = std::make_unique<TPluginHost>(PluginHostServices{.errorBox = &RecordBox});
}

void PluginFixture::TearDown() {
  host_.reset();
  FreeEvaluatorGlobals();
  FreeDatabaseGlobals();
  ConditionsEnabled = savedConditions_;
  IniFlushAll();
  MachineFixture::TearDown();
}

TxoPackage& PluginFixture::Project(std::string_view xml) {
  TXMLTag document;
  document.Parse(xml);
  MainDatabase->Merge(document);
  if (MainDatabase->Packages.Count() == 0) MainDatabase->Packages.Add();
  TxoPackage& package = Package();
  package.TempPath = host::WindowsPathFromHost(packageHost_) + "\\";
  SetVar(MainDatabase.get(), "PluginLog", logHost_);
  return package;
}

std::string PluginFixture::FixturePath(std::string_view fixture) {
  return host::WindowsPathFromHost(std::string(TESSALY_TEST_PLUGIN_DIR) + "/" +
                                   std::string(fixture) + ".dll");
}

void PluginFixture::Install(std::string_view fixture, int folder, std::string_view name) {
  const std::string target = packageHost_ + "/plugins/" + std::to_string(folder);
  MakeFolder(target);
  std::filesystem::copy_file(
      std::string(TESSALY_TEST_PLUGIN_DIR) + "/" + std::string(fixture) + ".dll",
      target + "/" + (name.empty() ? std::string(fixture) + ".dll" : std::string(name)),
      std::filesystem::copy_options::overwrite_existing);
}

std::vector<std::string> PluginFixture::Log() const {
  std::vector<std::string> lines;
  std::ifstream in(logHost_);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> PluginFixture::LogOf(std::string_view id) const {
  std::vector<std::string> lines;
  const std::string prefix = std::string(id) + " ";
  for (const std::string& line : Log()) {
    if (line.starts_with(prefix)) lines.push_back(line.substr(prefix.size()));
  }
  return lines;
}

std::vector<std::string> PluginFixture::IDs() const {
  std::vector<std::string> ids;
  for (const auto& plugin : host_->Plugins()) ids.emplace_back(plugin->Info.id);
  return ids;
}

}  // namespace tessaly::test

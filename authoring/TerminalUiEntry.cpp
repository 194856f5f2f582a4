/*
 * Finds or adds a UI plug-in's entry in the plug-in list of the main package's database text, and
 * gives the entry a "FeatureSizes" parameter group. WithUiPlugin parses the package text, or
 * starts from an empty root, and finds or appends the plugin element by id. It then parses the
 * project text; FeatureSizes walks its feature tree, asking the caller's componentSize for each
 * component id. AddSizeGroup attaches the result under the entry's config element before the
 * package tree is written back as text.
 */
#include "authoring/TerminalUiEntry.h"

#include <memory>
#include <vector>

#include "database/XMLTag.h"
#include "authoring/ProjectReader.h"
#include "platform/Codepage.h"

namespace tessaly::builder {

namespace {

constexpr char kSizeGroup[] = "FeatureSizes";

bool IsElement(const TXMLTag& tag, std::string_view name) {
  return tag.Kind() == TXMLTagKind::xtElement && host::AnsiSameText(tag.Name(), name);
}

bool HasAttribute(const TXMLTag& tag, std::string_view name, std::string_view value) {
  const auto found = AttributeValue(tag, name);
  return found && host::AnsiSameText(*found, value);
}

TXMLTag* FindChild(TXMLTag& parent, std::string_view name) {
  for (TXMLTag& child : parent.Children()) {
    if (IsElement(child, name)) return &child;
  }
  return nullptr;
}

TXMLTag& ChildOrNew(TXMLTag& parent, std::string_view name) {
  if (TXMLTag* found = FindChild(parent, name)) return *found;
  auto created = std::make_unique<TXMLTag>();
  created->SetName(std::string(name));
  return parent.Children().Add(std::move(created));
}

// Each feature of the tree with the bytes of its own components, walked without recursion.
std::vector<std::pair<std::string, uint64_t>> FeatureSizes(
    TXMLTag& root, const std::function<uint64_t(std::string_view)>& componentSize) {
  // Feature lists wait on a stack, so a list's sub-feature lists are visited after it, the last
  // feature's first; the result is not in document order. A feature without an id, or whose
  // components total 0 bytes, is left out, and a component listed twice counts twice.
  std::vector<std::pair<std::string, uint64_t>> sizes;
  std::vector<TXMLTag*> lists;
  if (TXMLTag* features = FindChild(root, "features")) lists.push_back(features);
  while (!lists.empty()) {
    TXMLTag* list = lists.back();
    lists.pop_back();
    for (TXMLTag& feature : list->Children()) {
      if (!IsElement(feature, "feature")) continue;
      const auto id = AttributeValue(feature, "id");
      uint64_t size = 0;
      if (TXMLTag* components = FindChild(feature, "components")) {
        for (const TXMLTag& component : components->Children()) {
          const auto componentId = AttributeValue(component, "id");
          if (IsElement(component, "component") && componentId) size += componentSize(*componentId);
        }
      }
      if (id && size != 0) sizes.emplace_back(*id, size);
      if (TXMLTag* subFeatures = FindChild(feature, "features")) lists.push_back(subFeatures);
    }
  }
  return sizes;
}

void AddSizeGroup(TXMLTag& entry, const std::vector<std::pair<std::string, uint64_t>>& sizes) {
  // With no sizes nothing is added, not even a config element; a FeatureSizes group already
  // present is kept as it is and not refreshed.
  if (sizes.empty()) return;
  TXMLTag& config = ChildOrNew(entry, "config");
  for (const TXMLTag& group : config.Children()) {
    if (IsElement(group, "paramgroup") && HasAttribute(group, "name", kSizeGroup)) return;
  }
  auto group = std::make_unique<TXMLTag>();
  group->SetName("paramgroup");
  group->AddAttribute("name", kSizeGroup);
  for (const auto& [id, size] : sizes) {
    auto param = std::make_unique<TXMLTag>();
    param->SetName("param");
    param->AddAttribute("name", id);
    param->AddAttribute("value", std::to_string(size));
    group->Children().Add(std::move(param));
  }
  config.Children().Add(std::move(group));
}

}  // namespace

TerminalUiEntry WithTerminalUi(const std::optional<std::string>& packageXml,
                               const std::string& mainXml, bool add,
                               const std::function<uint64_t(std::string_view)>& componentSize) {
  return WithUiPlugin(packageXml, mainXml, kTerminalUiId, add, componentSize);
}

TerminalUiEntry WithUiPlugin(const std::optional<std::string>& packageXml, const std::string& mainXml,
                             std::string_view pluginId, bool add,
                             const std::function<uint64_t(std::string_view)>& componentSize) {
  TXMLTag package;
  if (packageXml) {
    package.Parse(*packageXml);
  } else {
    package.SetName("xo2project");
  }
  TXMLTag* plugins = add ? &ChildOrNew(package, "plugins") : FindChild(package, "plugins");
  // Without `add` nothing is created: a package without a plugins list, or without a matching
  // entry, comes back as the caller's text with index -1.
  if (plugins == nullptr) return {packageXml, -1};
  // index counts plugin elements only: children [plugin A, comment, plugin B] give 1 for B, and an
  // appended entry gets the count of all plugin elements.
  int index = 0;
  TXMLTag* entry = nullptr;
  for (TXMLTag& plugin : plugins->Children()) {
    if (!IsElement(plugin, "plugin")) continue;
    if (HasAttribute(plugin, "id", pluginId)) {
      entry = &plugin;
      break;
    }
    ++index;
  }
  if (entry == nullptr) {
    if (!add) return {packageXml, -1};
    auto created = std::make_unique<TXMLTag>();
    created->SetName("plugin");
    created->AddAttribute("id", std::string(pluginId));
    entry = &plugins->Children().Add(std::move(created));
  }
  TXMLTag project;
  // The project text is parsed only once an entry exists; a text that does not parse throws out of
  // here.
  project.Parse(mainXml);
  AddSizeGroup(*entry, FeatureSizes(project, componentSize));
  // The package is written out again even when its entry already had the group.
  return {package.AsXML(), index};
}

}  // namespace tessaly::builder

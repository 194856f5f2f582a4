// The project folder a package build starts from:
//
//   main.xml                 the project database (root "xo2project"), stored as "main.pdb"
//   db.xml                   optional: the main package's own database, stored as "db.pdb"
//   presetup/...             the main package's presetup files
//   data/<ComponentID>/...   each component's files
//   packages/<Name>/         a further package "<Name>.xop" with its own db.xml, presetup/, data/
//
// Reading it checks everything a cabinet or the engine would fail on later, so that a build
// either succeeds or writes nothing: databases that do not parse, component folders that no
// component names, names a cabinet cannot hold, files too large for a package.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tessaly {
class TXMLTag;
}

namespace tessaly::builder {

struct ProjectFile {
  std::string hostPath;
  std::string cabinetName;  // ANSI text of code page 1252, with backslashes
  uint32_t size = 0;
  int64_t modified = 0;  // Unix time
};

struct ProjectPackage {
  std::string fileName;                    // "<Name>.xop"; empty for the main package
  std::optional<std::string> databaseXml;  // the text of db.xml
  std::vector<ProjectFile> presetup;       // in cabinet order
  std::vector<ProjectFile> data;           // in cabinet order, names "data\<ComponentID>\..."
};

struct Project {
  std::string mainXml;
  std::vector<ProjectPackage> packages;  // the main package first
};

// The project in `folder` (a host path), or a message that names the problem.
std::variant<Project, std::string> ReadProject(const std::string& folder);

// The cabinet form of a relative host path ("a/b.txt" to "a\b.txt" in code page 1252), or the
// reason a cabinet cannot hold it.
std::variant<std::string, std::string> CabinetNameOf(const std::string& relativePath);

// The value of attribute `name` of an element, the name compared without regard to case.
std::optional<std::string> AttributeValue(const TXMLTag& tag, std::string_view name);

}  // namespace tessaly::builder

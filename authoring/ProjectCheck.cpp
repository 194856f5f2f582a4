#include "authoring/ProjectCheck.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string_view>

#include "authoring/ExpressionCheck.h"
#include "authoring/TerminalUiEntry.h"
#include "database/XMLTag.h"
#include "database/XOClasses.h"
#include "expr/Evaluator.h"
#include "platform/Codepage.h"
#include "platform/HostFile.h"
#include "support/FileNames.h"
#include "support/StrUtils.h"

namespace tessaly::builder {

namespace fs = std::filesystem;

namespace {

using Severity = Finding::Severity;

// The engine's grammar with the plug-ins' functions added.
class Grammar {
 public:
  // Each plug-in function is registered with its count, so that conditions calling it parse.
  explicit Grammar(const CheckOptions& options) {
    for (const auto& [name, count] : options.pluginFunctions) grammar_.AddFunction(name, count);
  }
  TrkEvaluator& Evaluator() { return grammar_.Evaluator(); }

 private:
  GrammarEvaluator grammar_;
};

// Variables the engine, its plug-ins or Windows define without the project.
constexpr std::string_view kKnownVariables[] = {
    // built in
    "BootDrive", "Windows", "System", "Desktop", "Fonts", "NetHood", "Personal", "ProgramsMenu",
    "Recent", "SendTo", "StartMenu", "StartupMenu", "Templates", "CommonStartMenu",
    "CommonProgramsMenu", "CommonStartupMenu", "CommonDesktop", "ProgramFiles", "CommonFiles",
    "ApplicationData", "Office97", "Office2000", "BDE", "Delphi", "Date", "IIS-WWWRoot",
    "IIS-Scripts", "GAC",
    // the engine's
    "SourcePath", "OSPlatform", "OSVersion", "QuickLaunch", "ParamStr", "SilentMode", "LangID",
    "Languages", "Charset", "InstallPath", "LogFile", "AppID", "AppName", "AppVersion",
    "CompanyName", "Uninstall", "DisableRepair", "DisableRollback", "TempPath",
    // the environment of any Windows
    "TEMP", "TMP", "PATH", "windir", "SystemRoot", "SystemDrive", "USERPROFILE", "USERNAME",
    "COMPUTERNAME", "APPDATA", "LOCALAPPDATA", "HOMEDRIVE", "HOMEPATH", "ALLUSERSPROFILE",
    "ProgramData", "PUBLIC", "ComSpec", "PATHEXT", "OS", "PROCESSOR_ARCHITECTURE",
};

// Case is folded with the host's ANSI rules. IDs and names are compared through these, and the
// sets in ProjectFacts hold upper-cased text.
std::string Lower(std::string_view text) { return host::AnsiLower(text); }
std::string Upper(std::string_view text) { return host::AnsiUpper(text); }

// A case-insensitive Levenshtein distance kept in one rolling row, where `diagonal` holds the
// previous row's value at j-1. For example, "Featur" against "feature" gives 1.
size_t EditDistance(std::string_view a, std::string_view b) {
  const std::string x = Lower(a), y = Lower(b);
  std::vector<size_t> row(y.size() + 1);
  for (size_t j = 0; j <= y.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= x.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= y.size(); ++j) {
      const size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (x[i - 1] == y[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[y.size()];
}

// The known name nearest to `name`, when one is near enough to be what was meant.
std::optional<std::string> Nearest(std::string_view name, const std::vector<std::string>& known) {
  // A candidate counts when its distance is at most max(2, length / 3). It also counts when either
  // name contains the other and the name has at least 3 characters; such a candidate is then
  // treated as distance 1. For example, "Comp" inside "component" counts even though its edit
  // distance is 5. On a tie the earlier candidate stays, because only a strictly smaller distance
  // replaces it.
  std::optional<std::string> best;
  size_t bestDistance = 0;
  const std::string lower = Lower(name);
  for (const std::string& candidate : known) {
    size_t distance = EditDistance(name, candidate);
    const std::string lowerCandidate = Lower(candidate);
    const bool contains = lower.size() >= 3 && (lowerCandidate.find(lower) != std::string::npos ||
                                                lower.find(lowerCandidate) != std::string::npos);
    if (distance > std::max<size_t>(2, name.size() / 3) && !contains) continue;
    if (contains) distance = std::min(distance, size_t{1});
    if (!best || distance < bestDistance) {
      best = candidate;
      bestDistance = distance;
    }
  }
  return best;
}

// Returns an empty text when no known name is near, so callers can always append the result.
std::string Hint(std::string_view name, const std::vector<std::string>& known,
                 std::string_view before = "'", std::string_view after = "'") {
  if (auto nearest = Nearest(name, known)) {
    return "; did you mean " + std::string(before) + *nearest + std::string(after) + "?";
  }
  return {};
}

// The lines of a document, to turn byte offsets into places.
class SourceText {
 public:
  explicit SourceText(std::string_view text) : text_(text) {
    starts_.push_back(0);
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\n') starts_.push_back(i + 1);
    }
  }
  std::string_view Text() const { return text_; }
  // The offset of a 1-based line and column (as the parser counts them: CR is no column).
  size_t OffsetOf(int line, int column) const {
    // A line beyond the last one clamps to the last line. Counting stops at the end of that line,
    // so too large a column gives the line's end.
    if (line < 1) return 0;
    size_t at = starts_[std::min(static_cast<size_t>(line), starts_.size()) - 1];
    for (int c = 1; c < column && at < text_.size() && text_[at] != '\n'; ++at) {
      if (text_[at] != '\r') ++c;
    }
    return at;
  }
  std::pair<int, int> PlaceOf(size_t offset) const {
    const auto next = std::upper_bound(starts_.begin(), starts_.end(), offset);
    const size_t lineIndex = static_cast<size_t>(next - starts_.begin()) - 1;
    int column = 1;
    for (size_t i = starts_[lineIndex]; i < offset && i < text_.size(); ++i) {
      if (text_[i] != '\r') ++column;
    }
    return {static_cast<int>(lineIndex) + 1, column};
  }
  // Where the value of attribute `name` starts (after its quote) in the start tag of the element
  // at `line`/`column`; none when it cannot be found.
  std::optional<size_t> AttributeValueOffset(int line, int column, std::string_view name) const {
    // Only attributes outside quoted values and before the tag's closing '>' are matched. The name
    // must follow whitespace and be followed by '=' and a quote, so "id" does not match
    // "identity=". The result points just past the opening quote.
    size_t at = OffsetOf(line, column);
    if (line < 1) {
      // The parser gives the root no place: its start tag is the first one that is no declaration,
      // processing instruction or comment.
      for (at = text_.find('<'); at != std::string_view::npos; at = text_.find('<', at + 1)) {
        if (at + 1 < text_.size() && text_[at + 1] != '?' && text_[at + 1] != '!') break;
      }
      if (at == std::string_view::npos) return std::nullopt;
    }
    // The search walks back to the tag's '<', stopping at the start of the text.
    while (at < text_.size() && text_[at] != '<') {
      if (at == 0) break;
      --at;  // the parser may count the element from its name
    }
    char quote = 0;
    for (size_t i = at; i < text_.size(); ++i) {
      const char ch = text_[i];
      if (quote) {
        if (ch == quote) quote = 0;
        continue;
      }
      if (ch == '"' || ch == '\'') {
        quote = ch;
        continue;
      }
      if (ch == '>') return std::nullopt;
      if (i > 0 && std::isspace(static_cast<unsigned char>(text_[i - 1])) &&
          i + name.size() <= text_.size() && host::AnsiSameText(text_.substr(i, name.size()), name)) {
        size_t j = i + name.size();
        while (j < text_.size() && std::isspace(static_cast<unsigned char>(text_[j]))) ++j;
        if (j >= text_.size() || text_[j] != '=') continue;
        ++j;
        while (j < text_.size() && std::isspace(static_cast<unsigned char>(text_[j]))) ++j;
        if (j < text_.size() && (text_[j] == '"' || text_[j] == '\'')) return j + 1;
        return std::nullopt;
      }
    }
    return std::nullopt;
  }

 private:
  std::string_view text_;
  std::vector<size_t> starts_;
};

// A reference to an ID, with its place, checked once every document is read.
struct Reference {
  // `what` is the kind of ID it must resolve to; `context` is where it appears, worded for the
  // message.
  std::string file;
  int line = 0;
  int column = 0;
  std::string id;
  std::string what;  // "feature", "component", ...
  std::string context;
};

// What the walk of all documents collects.
struct ProjectFacts {
  // The sets decide whether an ID is defined. The lists keep the spellings as written, for hints
  // and for the order of packages.
  std::map<std::string, std::set<std::string>> definitions;      // kind -> upper-case IDs
  std::map<std::string, std::vector<std::string>> definedNames;  // kind -> IDs as written
  std::vector<Reference> references;
  std::vector<Reference> variableUses;
  std::set<std::string> variables;  // upper-case names
  std::vector<std::string> variableNames;
  // The last "Languages" variable walked wins, and its place is kept so that missing language
  // files can be reported there.
  std::string languages;  // the value of "Languages"
  bool languagesSet = false;
  int languagesLine = 0;
  int languagesColumn = 0;
  std::string languagesFile;
};

// NoteFacts uses the holder to tell a definition from a reference. The same class means a
// reference inside, for example, a feature's Depends.
struct WalkFrame {
  const TXMLTag* tag;
  const TClassInfo* cls;
  std::string_view holderClass;     // the class whose property holds this element
  std::string_view holderProperty;  // that property's name
};

// A property's name in XML is its renamed XML name when it has one, otherwise its lower-case name.
std::string XmlNameOf(const TPropInfo& property) {
  return property.xmlName.empty() ? property.lowerName : Lower(property.xmlName);
}

bool IsList(const TClassInfo& cls) { return cls.ListItem().itemClass != nullptr; }

// A renamed property is tried first; `element` tells whether the name was met as an element or as
// an attribute.
const TPropInfo* PropertyFor(const TClassInfo& cls, std::string_view name, bool element) {
  if (const TPropInfo* renamed = cls.FindRenamed(name, element)) return renamed;
  return cls.FindProperty(Lower(name));
}

// Simple properties are written as attributes and the others as elements. These lists only feed
// the "did you mean" hints.
std::vector<std::string> AttributeNames(const TClassInfo& cls) {
  std::vector<std::string> names;
  for (const TPropInfo* property : cls.Properties()) {
    if (property->IsSimple()) names.push_back(XmlNameOf(*property));
  }
  return names;
}

// A list class allows only its item element.
std::vector<std::string> ElementNames(const TClassInfo& cls) {
  std::vector<std::string> names;
  if (IsList(cls)) {
    names.emplace_back(cls.ListItem().element);
    return names;
  }
  for (const TPropInfo* property : cls.Properties()) {
    if (!property->IsSimple()) names.push_back(XmlNameOf(*property));
  }
  return names;
}

// The value name as a project writes it: without the enumeration's prefix, lower-cased.
std::string ValueNameAsWritten(const TPropInfo& property, size_t ordinal) {
  std::string_view name = property.valueNames[ordinal];
  name.remove_prefix(std::min(property.enumPrefix.size(), name.size()));
  return Lower(name);
}

// Matches case-insensitively as prefix + text, so the project's value must be the full name
// without its prefix.
bool KnownValue(const TPropInfo& property, std::string_view text) {
  for (size_t ordinal = 0; ordinal < property.valueNames.size(); ++ordinal) {
    const std::string_view name = property.valueNames[ordinal];
    const std::string_view prefix = property.enumPrefix;
    if (name.size() == prefix.size() + text.size() &&
        host::AnsiSameText(name.substr(0, prefix.size()), prefix) &&
        host::AnsiSameText(name.substr(prefix.size()), text)) {
      return true;
    }
  }
  return false;
}

// Only spaces and tabs are trimmed.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Accepts an optional sign, then decimal digits, or hex after '$' or "0x". For example, "-$1F"
// passes, while "", "-" and "0x" do not.
bool IsInteger(std::string_view text) {
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) text.remove_prefix(1);
  bool hex = false;
  if (!text.empty() && text[0] == '$') {
    hex = true;
    text.remove_prefix(1);
  } else if (text.size() > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    hex = true;
    text.remove_prefix(2);
  }
  if (text.empty()) return false;
  for (char ch : text) {
    if (!(hex ? std::isxdigit(static_cast<unsigned char>(ch)) : std::isdigit(static_cast<unsigned char>(ch)))) {
      return false;
    }
  }
  return true;
}

// Walks one document by the schema.
class SchemaWalk {
 public:
  SchemaWalk(const std::string& file, std::string_view text, const CheckOptions& options,
             std::vector<Finding>& findings, ProjectFacts* facts)
      : file_(file), source_(text), grammar_(options), findings_(findings), facts_(facts) {}

  void Run(const TXMLTag& root, const TClassInfo& rootClass) {
    // The walk uses an explicit stack rather than recursion.
    std::vector<WalkFrame> pending{{&root, &rootClass, {}, {}}};
    while (!pending.empty()) {
      const WalkFrame frame = pending.back();
      pending.pop_back();
      CheckAttributes(frame);
      const TXMLTagList& children = frame.tag->Children();
      // Pushed in reverse, so that findings come in document order.
      for (size_t i = children.Count(); i-- > 0;) {
        const TXMLTag& child = children.Items(i);
        if (child.Kind() != TXMLTagKind::xtElement) continue;
        // Items of a list keep the holder of the list, so features inside a feature's Depends list
        // are still seen as references.
        if (IsList(*frame.cls)) {
          const TListItemInfo& item = frame.cls->ListItem();
          if (child.Name() == item.element) {
            pending.push_back({&child, &item.itemClass(), frame.holderClass, frame.holderProperty});
          } else {
            Add(Severity::kWarning, child.Line(), child.Column(),
                "unknown element <" + child.Name() + "> in <" + frame.tag->Name() +
                    ">: the engine ignores it" + Hint(child.Name(), ElementNames(*frame.cls), "<", ">"));
          }
          continue;
        }
        // An element must be an object property, which is walked, or a tag property, whose subtree
        // is left unchecked. A simple property written as an element is warned about.
        const TPropInfo* property = PropertyFor(*frame.cls, child.Name(), true);
        if (property != nullptr && property->kind == TPropKind::kObject) {
          pending.push_back({&child, &property->objectClass(), frame.cls->Name(), property->name});
        } else if (property != nullptr && property->kind == TPropKind::kTag) {
          // A raw subtree handed to a plug-in as it is.
        } else if (property != nullptr) {
          Add(Severity::kWarning, child.Line(), child.Column(),
              "<" + child.Name() + "> is an attribute of <" + frame.tag->Name() +
                  ">, not an element: the engine ignores it");
        } else {
          Add(Severity::kWarning, child.Line(), child.Column(),
              "unknown element <" + child.Name() + "> in <" + frame.tag->Name() +
                  ">: the engine ignores it" + Hint(child.Name(), ElementNames(*frame.cls), "<", ">"));
        }
      }
    }
  }

 private:
  void Add(Severity severity, int line, int column, std::string message) {
    findings_.push_back({severity, file_, line, column, std::move(message)});
  }

  // The place of an attribute's value (plus `offset` bytes into it), else of its element.
  std::pair<int, int> PlaceOf(const TXMLTag& tag, std::string_view attribute, size_t offset = 0) {
    // If the attribute cannot be found in the source, the place falls back to the element's own
    // place.
    if (auto at = source_.AttributeValueOffset(tag.Line(), tag.Column(), attribute)) {
      return source_.PlaceOf(*at + offset);
    }
    return ElementPlace(tag);
  }
  std::pair<int, int> ElementPlace(const TXMLTag& tag) const {
    // The parser gives the root no line, so its place is that of the first real start tag; {0, 0}
    // means the text has no element at all.
    if (tag.Line() > 0) return {tag.Line(), tag.Column()};
    for (size_t at = source_.Text().find('<'); at != std::string_view::npos;
         at = source_.Text().find('<', at + 1)) {
      if (at + 1 < source_.Text().size() && source_.Text()[at + 1] != '?' && source_.Text()[at + 1] != '!') {
        return source_.PlaceOf(at);
      }
    }
    return {0, 0};
  }

  void CheckAttributes(const WalkFrame& frame) {
    const TXMLTag& tag = *frame.tag;
    const TClassInfo& cls = *frame.cls;
    std::string id;
    // The tag stores each attribute as a "name=value" line; a line without '=' gives an empty
    // value.
    for (std::string_view line : tag.Attributes()) {
      const size_t equals = line.find('=');
      const std::string name = Lower(line.substr(0, equals));
      const std::string_view value =
          equals == std::string_view::npos ? std::string_view() : line.substr(equals + 1);
      const TPropInfo* property = PropertyFor(cls, name, false);
      if (property == nullptr || !property->IsSimple()) {
        const auto [l, c] = PlaceOf(tag, name);
        Add(Severity::kWarning, l, c,
            "unknown attribute '" + name + "' of <" + tag.Name() + ">: the engine ignores it" +
                Hint(name, AttributeNames(cls)));
        continue;
      }
      CheckValue(tag, cls, name, *property, value);
      // The id is collected here so that NoteFacts can define or refer to it once every attribute
      // is seen.
      if (property->lowerName == "id") id = std::string(value);
      if (property->lowerName == "condition") CheckCondition(tag, name, value);
      if (property->kind == TPropKind::kString) NoteVariableUses(tag, name, value);
    }
    if (facts_ != nullptr) NoteFacts(frame, id);
  }

  void CheckValue(const TXMLTag& tag, const TClassInfo& cls, const std::string& name,
                  const TPropInfo& property, std::string_view value) {
    // Every value warning points at the attribute's value.
    const auto warn = [&](std::string message) {
      const auto [l, c] = PlaceOf(tag, name);
      Add(Severity::kWarning, l, c, std::move(message));
    };
    switch (property.kind) {
      case TPropKind::kInteger:
        if (!IsInteger(value)) {
          warn(name + "=\"" + std::string(value) + "\" is no number: the engine reads 0");
        }
        return;
      case TPropKind::kEnumeration:
        if (property.boolean) {
          // Only "0" and "1" are accepted, since, per the message, the engine takes anything but
          // "1" as false.
          if (value != "0" && value != "1") {
            warn(name + "=\"" + std::string(value) +
                 "\" is no boolean: the engine reads only \"1\" as true (write 1 or 0)");
          }
        } else if (!KnownValue(property, value)) {
          warn(UnknownValueMessage(cls, name, property, value));
        }
        return;
      case TPropKind::kSet: {
        size_t start = 0;
        // `<=` also visits the piece after a trailing comma; empty members, as in "a,,b", are
        // skipped. For example, "A, B" gives the members "A" and "B".
        while (start <= value.size()) {
          size_t comma = value.find(',', start);
          if (comma == std::string_view::npos) comma = value.size();
          const std::string_view member = Trim(value.substr(start, comma - start));
          if (!member.empty() && !KnownValue(property, member)) {
            warn(UnknownValueMessage(cls, name, property, member));
          }
          start = comma + 1;
        }
        return;
      }
      default:
        return;
    }
  }

  static std::string UnknownValueMessage(const TClassInfo& cls, const std::string& name,
                                         const TPropInfo& property, std::string_view value) {
    std::vector<std::string> known;
    for (size_t i = 0; i < property.valueNames.size(); ++i) known.push_back(ValueNameAsWritten(property, i));
    std::string message = "unknown value '" + std::string(value) + "' of " + name;
    // A value of another attribute of the same element is the likeliest mistake.
    for (const TPropInfo* other : cls.Properties()) {
      if (other == &property || (other->kind != TPropKind::kEnumeration && other->kind != TPropKind::kSet) ||
          other->boolean || !KnownValue(*other, value)) {
        continue;
      }
      return message + ": '" + std::string(value) + "' is a value of " + XmlNameOf(*other) +
             " (" + XmlNameOf(*other) + "=\"" + Lower(value) + "\")";
    }
    // An unknown set member is dropped, while an unknown enumeration value is reported as read as
    // the first known value. After that the nearest known value is suggested, and failing that,
    // the full list is given.
    message += property.kind == TPropKind::kSet ? ": the engine ignores it" : ": the engine reads '" + known.front() + "'";
    if (auto nearest = Nearest(value, known)) return message + "; did you mean '" + *nearest + "'?";
    std::string list;
    for (const std::string& k : known) list += (list.empty() ? "" : ", ") + k;
    return message + " (known: " + list + ")";
  }

  void CheckCondition(const TXMLTag& tag, const std::string& name, std::string_view value) {
    auto problem = CheckExpression(value, grammar_.Evaluator());
    if (!problem) return;
    // The expression checker counts positions from 1, so 1 is taken off to get the offset into the
    // value.
    const auto [l, c] = PlaceOf(tag, name, problem->position - 1);
    Add(Severity::kError, l, c,
        "the condition \"" + std::string(value) + "\" does not parse: " + problem->message +
            " (position " + std::to_string(problem->position) + ")");
  }

  void NoteVariableUses(const TXMLTag& tag, const std::string& name, std::string_view value) {
    // Variable uses are collected only in a project walk, because CheckDocumentSchema walks
    // without facts.
    if (facts_ == nullptr) return;
    size_t at = 0;
    // For example, "%InstallPath%\bin" records "InstallPath". A reference holding a space, slash,
    // colon or the like, as in "50% or 60%", is taken as plain text and not recorded.
    while ((at = value.find('%', at)) != std::string_view::npos) {
      const size_t end = value.find('%', at + 1);
      if (end == std::string_view::npos) break;
      if (end == at + 1) {  // "%%" is one "%"
        at = end + 1;
        continue;
      }
      const std::string_view reference = value.substr(at + 1, end - at - 1);
      if (reference.find_first_of(" \\/:;,'\"()") == std::string_view::npos) {
        const auto [l, c] = PlaceOf(tag, name, at);
        facts_->variableUses.push_back({file_, l, c, std::string(reference), "variable", tag.Name()});
      }
      // The search goes on after the closing '%', so "%a%b%c%" records "a" and "c".
      at = end + 1;
    }
  }

  void NoteFacts(const WalkFrame& frame, const std::string& id) {
    const std::string_view cls = frame.cls->Name();
    const TXMLTag& tag = *frame.tag;
    // A reference is placed at the element's id attribute.
    const auto reference = [&](std::string what, std::string context) {
      const auto [l, c] = PlaceOf(tag, "id");
      facts_->references.push_back({file_, l, c, id, std::move(what), std::move(context)});
    };
    // An element without an id defines nothing.
    const auto define = [&](const std::string& kind) {
      if (id.empty()) return;
      facts_->definitions[kind].insert(Upper(id));
      facts_->definedNames[kind].push_back(id);
    };
    // A component under a feature refers to one defined elsewhere. Any other component defines
    // itself and refers to its package when it names one.
    if (cls == "TxoComponent") {
      if (frame.holderClass == "TxoFeature") {
        reference("component", "the feature's components");
      } else {
        define("component");
        if (auto package = AttributeOf(tag, "package"); package && !package->empty()) {
          const auto [l, c] = PlaceOf(tag, "package");
          facts_->references.push_back({file_, l, c, *package, "package", "the component \"" + id + "\""});
        }
      }
    } else if (cls == "TxoFeature") {
      if (frame.holderProperty == "Depends") {
        reference("feature", "the feature's dependencies");
      } else if (frame.holderClass == "TxoInstallType") {
        reference("feature", "the install type's features");
      } else if (frame.holderClass == "TxoSilentSettings") {
        reference("feature", "the selected features");
      } else {
        define("feature");
      }
    } else if (cls == "TxoInstallType") {
      define("install type");
    } else if (cls == "TxoPackage") {
      // A package is defined by its file name, not by an id.
      if (auto fileName = AttributeOf(tag, "filename"); fileName && !fileName->empty()) {
        facts_->definitions["package"].insert(Upper(*fileName));
        facts_->definedNames["package"].push_back(*fileName);
      }
    } else if (cls == "TxoVariable") {
      if (auto name = AttributeOf(tag, "name")) {
        facts_->variables.insert(Upper(*name));
        facts_->variableNames.push_back(*name);
        // The name is matched without regard to case.
        if (host::AnsiSameText(*name, "Languages")) {
          facts_->languages = AttributeOf(tag, "value").value_or("");
          facts_->languagesSet = true;
          facts_->languagesLine = tag.Line();
          facts_->languagesColumn = tag.Column();
          facts_->languagesFile = file_;
        }
      }
    } else if (cls == "TxoMainDatabase") {
      if (auto active = AttributeOf(tag, "activeinstalltype"); active && !active->empty()) {
        const auto [l, c] = PlaceOf(tag, "activeinstalltype");
        facts_->references.push_back({file_, l, c, *active, "install type", "ActiveInstallType"});
      }
    }
  }

  // Returns the first attribute whose name matches case-insensitively.
  static std::optional<std::string> AttributeOf(const TXMLTag& tag, std::string_view name) {
    for (std::string_view line : tag.Attributes()) {
      const size_t equals = line.find('=');
      if (host::AnsiSameText(line.substr(0, equals), name)) {
        return std::string(equals == std::string_view::npos ? std::string_view() : line.substr(equals + 1));
      }
    }
    return std::nullopt;
  }

  // file_ and the text behind source_ are only referred to; the caller's strings must outlive the
  // walk.
  const std::string& file_;
  SourceText source_;
  Grammar grammar_;
  std::vector<Finding>& findings_;
  ProjectFacts* facts_;
};

// One document of the project, parsed.
struct Document {
  std::string file;
  std::string text;
  std::unique_ptr<TXMLTag> root;
  fs::path packageFolder;  // the folder of the package the document belongs to
  bool isMain = false;
};

std::optional<Document> LoadDocument(const fs::path& path, const fs::path& packageFolder, bool isMain,
                                     std::vector<Finding>& findings) {
  // The root is allocated before parsing, since Parse fills an existing tag.
  Document document{path.string(), {}, std::make_unique<TXMLTag>(), packageFolder, isMain};
  auto text = host::ReadHostFile(path.string());
  if (!text) {
    findings.push_back({Severity::kError, document.file, 0, 0, "cannot read the file"});
    return std::nullopt;
  }
  document.text = std::move(*text);
  // KeepValueSpaces is a global; it is set for this parse and restored on both the success path
  // and the error path.
  const bool keep = KeepValueSpaces;
  KeepValueSpaces = true;  // as the engine reads
  try {
    document.root->Parse(document.text);
  } catch (const TXMLParserError& error) {
    KeepValueSpaces = keep;
    findings.push_back({Severity::kError, document.file, error.Line(), error.Position(),
                        std::string("the document does not parse: ") + error.what()});
    return std::nullopt;
  }
  KeepValueSpaces = keep;
  return document;
}

// The relative paths (backslashes) of the files below `folder`.
std::vector<std::string> FilesBelow(const fs::path& folder) {
  // A missing folder gives an empty list. An iteration error ends the list silently. Paths are
  // converted to ANSI with backslashes; for example, "sub/a.txt" becomes "sub\a.txt".
  std::vector<std::string> files;
  std::error_code error;
  if (!fs::is_directory(folder, error)) return files;
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (!it->is_regular_file(error)) continue;
    std::string relative = host::Utf8ToAnsi(it->path().lexically_relative(folder).generic_string());
    std::replace(relative.begin(), relative.end(), '/', '\\');
    files.push_back(std::move(relative));
  }
  return files;
}

// The folder of the package a component's data lives in.
fs::path PackageFolderOf(const fs::path& project, const std::string& package,
                         const std::vector<std::string>& packageNames) {
  // An empty package name, or the first package main.xml declares, lives in the project folder
  // itself. Any other package lives in packages/<name>, with a ".xop" ending of any case removed;
  // for example, "Extra.xop" gives packages/Extra.
  if (package.empty() || (!packageNames.empty() && host::AnsiSameText(package, packageNames.front()))) {
    return project;
  }
  std::string name = package;
  if (name.size() > 4 && host::AnsiSameText(std::string_view(name).substr(name.size() - 4), ".xop")) {
    name.resize(name.size() - 4);
  }
  return project / "packages" / name;
}

void CheckFileSources(const fs::path& project, const Document& document, const ProjectFacts& facts,
                      std::vector<Finding>& findings) {
  SourceText source(document.text);
  const std::vector<std::string>& packageNames =
      facts.definedNames.count("package") ? facts.definedNames.at("package") : std::vector<std::string>{};
  // Components of main.xml and the db.xml files of packages.
  std::vector<const TXMLTag*> pending{document.root.get()};
  while (!pending.empty()) {
    const TXMLTag* tag = pending.back();
    pending.pop_back();
    for (const TXMLTag& child : tag->Children()) {
      if (child.Kind() != TXMLTagKind::xtElement) continue;
      if (child.Name() == "components" && (tag->Parent() == nullptr || tag->Name() == "package")) {
        for (const TXMLTag& component : child.Children()) {
          if (component.Kind() != TXMLTagKind::xtElement || component.Name() != "component") continue;
          std::string id, package;
          for (std::string_view line : component.Attributes()) {
            const size_t equals = line.find('=');
            const std::string name = Lower(line.substr(0, equals));
            const std::string value(equals == std::string_view::npos ? "" : line.substr(equals + 1));
            if (name == "id") id = value;
            if (name == "package") package = value;
          }
          // A component of an undeclared package is reported as such; where its data lies is unknown.
          if (document.isMain && !package.empty() &&
              (!facts.definitions.count("package") || !facts.definitions.at("package").contains(Upper(package)))) {
            continue;
          }
          // A main.xml component takes its folder from its package attribute; a db.xml component
          // uses the folder of its own package.
          const fs::path packageFolder = document.isMain ? PackageFolderOf(project, package, packageNames)
                                                         : document.packageFolder;
          const fs::path data = packageFolder / "data" / host::AnsiToUtf8(id);
          const std::vector<std::string> files = FilesBelow(data);
          std::vector<bool> used(files.size());
          for (const TXMLTag& list : component.Children()) {
            if (list.Kind() != TXMLTagKind::xtElement || list.Name() != "files") continue;
            for (const TXMLTag& item : list.Children()) {
              if (item.Kind() != TXMLTagKind::xtElement || item.Name() != "file") continue;
              std::string src;
              bool skip = false;
              for (std::string_view line : item.Attributes()) {
                const size_t equals = line.find('=');
                const std::string name = Lower(line.substr(0, equals));
                const std::string value(equals == std::string_view::npos ? "" : line.substr(equals + 1));
                if (name == "src") src = value;
                if (name == "flags" && Lower(value).find("external") != std::string::npos) skip = true;
                if (name == "action" && host::AnsiSameText(Trim(value), "remove")) skip = true;
              }
              // External files, removals and sources that use a variable name nothing in the data
              // folder, so they are not checked.
              if (skip || src.find('%') != std::string::npos) continue;
              bool matched = false;
              // Every file a source matches is marked used, so one wildcard can account for many
              // files.
              for (size_t i = 0; i < files.size(); ++i) {
                if (SourceMatches(src, files[i])) {
                  matched = true;
                  used[i] = true;
                }
              }
              if (matched) continue;
              const auto at = source.AttributeValueOffset(item.Line(), item.Column(), "src");
              const auto [l, c] = at ? source.PlaceOf(*at) : std::pair<int, int>{item.Line(), item.Column()};
              std::error_code error;
              const std::string where = fs::relative(data, project, error).generic_string();
              findings.push_back({Severity::kError, document.file, l, c,
                                  "the file item's source \"" + host::AnsiToUtf8(src) + "\" is missing: no file " +
                                      (HasWildcard(src) ? "matches it in " : "of that name in ") + where +
                                      "/ (the component \"" + id + "\" would install nothing for it)"});
            }
          }
          // The files no item installs are reported under their own path; they have no place in a
          // document.
          for (size_t i = 0; i < files.size(); ++i) {
            if (used[i]) continue;
            findings.push_back({Severity::kWarning, (data / host::AnsiToUtf8(files[i])).string(), 0, 0,
                                "no file item of the component \"" + id + "\" installs this file"});
          }
        }
        // Children of <components> are not pushed, since only the containers above hold further
        // components.
        continue;
      }
      if (child.Name() == "packages" || child.Name() == "package") pending.push_back(&child);
    }
  }
}

// The same case-insensitive attribute lookup as SchemaWalk::AttributeOf, for the checks that run
// after the walk.
std::optional<std::string> AttributeText(const TXMLTag& tag, std::string_view name) {
  for (std::string_view line : tag.Attributes()) {
    const size_t equals = line.find('=');
    if (host::AnsiSameText(line.substr(0, equals), name)) {
      return std::string(equals == std::string_view::npos ? std::string_view() : line.substr(equals + 1));
    }
  }
  return std::nullopt;
}

// The parameters of the terminal installer's entry: known names, and its licence file.
void CheckTerminalUiParams(const Document& document, const SourceText& source, const TXMLTag& entry,
                           const fs::path& folder, const std::string& where,
                           std::vector<Finding>& findings) {
  // Only parameters inside a <paramgroup> named after the terminal installer are checked.
  static const std::vector<std::string> kParams = {"LicenseFile", "HidePages", "FolderVariable",
                                                   "SizeGroup"};
  for (const TXMLTag& config : entry.Children()) {
    if (config.Kind() != TXMLTagKind::xtElement || config.Name() != "config") continue;
    for (const TXMLTag& group : config.Children()) {
      if (group.Kind() != TXMLTagKind::xtElement || group.Name() != "paramgroup") continue;
      if (!host::AnsiSameText(AttributeText(group, "name").value_or(""), kTerminalUiId)) continue;
      for (const TXMLTag& param : group.Children()) {
        if (param.Kind() != TXMLTagKind::xtElement || param.Name() != "param") continue;
        const std::string name = AttributeText(param, "name").value_or("");
        const std::string value = AttributeText(param, "value").value_or("");
        const auto place = [&](std::string_view attribute) {
          const auto at = source.AttributeValueOffset(param.Line(), param.Column(), attribute);
          return at ? source.PlaceOf(*at) : std::pair<int, int>{param.Line(), param.Column()};
        };
        if (std::none_of(kParams.begin(), kParams.end(),
                         [&](const std::string& known) { return host::AnsiSameText(known, name); })) {
          const auto [l, c] = place("name");
          findings.push_back({Severity::kWarning, document.file, l, c,
                              "the terminal installer has no parameter \"" + name + "\"" +
                                  Hint(name, kParams, "\"", "\"")});
          continue;
        }
        // Only a LicenseFile given as a plain name is looked up in the plug-in's folder. A name
        // with '%', a slash or a colon is left alone.
        if (!host::AnsiSameText(name, "LicenseFile") || value.empty() ||
            value.find_first_of("%\\/:") != std::string::npos) {
          continue;
        }
        std::error_code error;
        if (!fs::is_regular_file(folder / host::AnsiToUtf8(value), error)) {
          const auto [l, c] = place("value");
          findings.push_back({Severity::kError, document.file, l, c,
                              "the licence file \"" + value + "\" is missing from " + where + "/"});
        }
      }
    }
  }
}

// Plug-in entries of a package database: their libraries and configuration files.
void CheckPlugins(const Document& document, const CheckOptions& options, std::vector<Finding>& findings) {
  SourceText source(document.text);
  for (const TXMLTag& list : document.root->Children()) {
    if (list.Kind() != TXMLTagKind::xtElement || list.Name() != "plugins") continue;
    // Folders are numbered by the position of the plug-in among the <plugin> elements only,
    // starting at 0, so folder 0 belongs to the first plug-in.
    size_t index = 0;
    for (const TXMLTag& entry : list.Children()) {
      if (entry.Kind() != TXMLTagKind::xtElement || entry.Name() != "plugin") continue;
      const fs::path folder = document.packageFolder / "presetup" / "plugins" / std::to_string(index);
      ++index;
      std::string id, configFile, debugDll;
      for (std::string_view line : entry.Attributes()) {
        const size_t equals = line.find('=');
        const std::string name = Lower(line.substr(0, equals));
        const std::string value(equals == std::string_view::npos ? "" : line.substr(equals + 1));
        if (name == "id") id = value;
        if (name == "configfile") configFile = value;
        if (name == "debugdll") debugDll = value;
      }
      const auto place = [&](std::string_view attribute) {
        const auto at = source.AttributeValueOffset(entry.Line(), entry.Column(), attribute);
        return at ? source.PlaceOf(*at) : std::pair<int, int>{entry.Line(), entry.Column()};
      };
      const bool terminal = host::AnsiSameText(id, kTerminalUiId);
      // An id within two edits of the terminal installer's id, but not equal to it, is taken as a
      // misspelling of that id and checked no further.
      if (!terminal && EditDistance(id, kTerminalUiId) <= 2) {
        const auto [l, c] = place("id");
        findings.push_back({Severity::kError, document.file, l, c,
                            "no plug-in has the id \"" + id + "\"; did you mean \"" + kTerminalUiId + "\"?"});
        continue;
      }
      // An entry with a debugdll gets no checks of its folder.
      if (!debugDll.empty()) continue;
      const std::vector<std::string> files = FilesBelow(folder);
      std::error_code error;
      const std::string where = fs::relative(folder, document.packageFolder, error).generic_string();
      // A configfile that contains ':' is not looked up in the folder.
      if (!configFile.empty() && !fs::is_regular_file(folder / host::AnsiToUtf8(configFile), error) &&
          configFile.find(':') == std::string::npos) {
        const auto [l, c] = place("configfile");
        findings.push_back({Severity::kError, document.file, l, c,
                            "the plug-in's configfile \"" + configFile + "\" is missing from " + where + "/"});
      }
      if (terminal) {
        CheckTerminalUiParams(document, source, entry, folder, where, findings);
        continue;  // the builder adds the terminal installer's library
      }
      if (host::AnsiSameText(id, kWizardId)) continue;  // and the wizard's, in the same way
      if (files.empty()) {
        const auto [l, c] = place("id");
        findings.push_back({Severity::kError, document.file, l, c,
                            "the plug-in \"" + id + "\" has no library: put it in " + where + "/"});
        continue;
      }
      // A plug-in tells its id from a text it carries; a library without the text is another one.
      bool found = false;
      for (const std::string& file : files) {
        auto bytes = host::ReadHostFile((folder / host::AnsiToUtf8(file)).string());
        if (bytes && Upper(*bytes).find(Upper(id)) != std::string::npos) found = true;
      }
      if (!found && !id.empty()) {
        const auto [l, c] = place("id");
        findings.push_back({Severity::kError, document.file, l, c,
                            "no library in " + where + "/ names the plug-in id \"" + id +
                                "\": the engine will not find its entry (a typo of the id?)"});
      }
    }
  }
  (void)options;
}

// A reference whose kind has no definitions at all fails the lookup, and its hint list is then
// empty.
void CheckReferences(const ProjectFacts& facts, std::vector<Finding>& findings) {
  static const std::vector<std::string> kNone;
  for (const Reference& reference : facts.references) {
    const auto defined = facts.definitions.find(reference.what);
    if (defined != facts.definitions.end() && defined->second.contains(Upper(reference.id))) continue;
    const auto names = facts.definedNames.find(reference.what);
    const std::vector<std::string>& known = names == facts.definedNames.end() ? kNone : names->second;
    // For example, a reference with the context "ActiveInstallType" gives "ActiveInstallType names
    // the install type ...", and one without a context gives " name the ...".
    findings.push_back({Severity::kError, reference.file, reference.line, reference.column,
                        reference.context + " name" + (reference.context.empty() ? "" : "s") + " the " +
                            reference.what + " \"" + reference.id + "\", which the project does not declare" +
                            Hint(reference.id, known, "\"", "\"")});
  }
  // Variable uses are checked case-insensitively against the project's variables and the known
  // ones. They are only warned about, because the text stays as written.
  std::vector<std::string> knownVariables(facts.variableNames);
  for (std::string_view name : kKnownVariables) knownVariables.emplace_back(name);
  std::set<std::string> known;
  for (const std::string& name : knownVariables) known.insert(Upper(name));
  for (const Reference& use : facts.variableUses) {
    if (known.contains(Upper(use.id))) continue;
    findings.push_back({Severity::kWarning, use.file, use.line, use.column,
                        "%" + use.id + "% names no variable of the project or the engine; it stays as written" +
                            Hint(use.id, knownVariables, "%", "%")});
  }
}

void CheckLanguages(const fs::path& project, const ProjectFacts& facts, std::vector<Finding>& findings) {
  const fs::path folder = project / "presetup" / "lng";
  std::vector<std::string> codes;
  // With no "Languages" variable, the list is "ENU". Codes are trimmed and upper-cased, so " enu ,
  // DEU" gives "ENU" and "DEU".
  const std::string list = facts.languagesSet ? facts.languages : std::string("ENU");
  size_t start = 0;
  while (start <= list.size()) {
    size_t comma = list.find(',', start);
    if (comma == std::string::npos) comma = list.size();
    const std::string code = Upper(Trim(std::string_view(list).substr(start, comma - start)));
    if (!code.empty()) codes.push_back(code);
    start = comma + 1;
  }
  std::vector<std::string> present;
  // A language file counts when its name, without ".lng" and upper-cased, equals a code.
  for (const std::string& file : FilesBelow(folder)) {
    if (file.size() > 4 && host::AnsiSameText(std::string_view(file).substr(file.size() - 4), ".lng")) {
      present.push_back(Upper(file.substr(0, file.size() - 4)));
    }
  }
  for (const std::string& code : codes) {
    if (std::find(present.begin(), present.end(), code) != present.end()) continue;
    // Without a "Languages" variable there is no place to point at, so one warning is given for
    // the presetup folder and the check stops.
    if (!facts.languagesSet) {
      findings.push_back({Severity::kWarning, (project / "presetup").string(), 0, 0,
                          "no lng/ENU.lng: the engine shows its messages in no language (the variable "
                          "\"Languages\" lists the languages, each a file lng/CODE.lng)"});
      return;
    }
    findings.push_back({Severity::kError, facts.languagesFile, facts.languagesLine, facts.languagesColumn,
                        "the language \"" + code + "\" of \"Languages\" has no file presetup/lng/" + code +
                            ".lng"});
  }
}

}  // namespace

// For example, "main.xml:3:7: error: ...". A line of 0 leaves out both numbers, and a column of 0
// leaves out the column.
std::string FormatFinding(const Finding& finding) {
  std::string text = finding.file;
  if (finding.line > 0) {
    text += ":" + std::to_string(finding.line);
    if (finding.column > 0) text += ":" + std::to_string(finding.column);
  }
  text += finding.severity == Severity::kError ? ": error: " : ": warning: ";
  text += finding.message;
  return text;
}

void CheckDocumentSchema(const std::string& file, const std::string& text, const TXMLTag& root,
                         const TClassInfo& rootClass, const CheckOptions& options,
                         std::vector<Finding>& findings) {
  // Without facts, only schema, value and condition findings are made; references and variable
  // uses are not checked.
  SchemaWalk(file, text, options, findings, nullptr).Run(root, rootClass);
}

std::vector<Finding> CheckProject(const std::string& folderText, const CheckOptions& options) {
  std::vector<Finding> findings;
  const fs::path project(folderText);
  std::error_code error;
  if (!fs::is_directory(project, error)) {
    findings.push_back({Severity::kError, folderText, 0, 0, "not a project folder"});
    return findings;
  }
  std::vector<Document> documents;
  if (!fs::exists(project / "main.xml", error)) {
    findings.push_back({Severity::kError, (project / "main.xml").string(), 0, 0,
                        "a project needs its main.xml (the project database, root <xo2project>)"});
    return findings;
  }
  // If main.xml does not parse, its error is reported and the remaining documents are still
  // checked.
  if (auto main = LoadDocument(project / "main.xml", project, true, findings)) documents.push_back(std::move(*main));
  if (fs::exists(project / "db.xml", error)) {
    if (auto db = LoadDocument(project / "db.xml", project, false, findings)) documents.push_back(std::move(*db));
  }
  std::vector<fs::path> packages;
  // A missing packages folder sets `error` and is not reported; the sort keeps findings in a
  // repeatable order.
  for (fs::directory_iterator it(project / "packages", error), end; !error && it != end; it.increment(error)) {
    if (it->is_directory()) packages.push_back(it->path());
  }
  std::sort(packages.begin(), packages.end());
  for (const fs::path& package : packages) {
    if (!fs::exists(package / "db.xml", error)) continue;
    if (auto db = LoadDocument(package / "db.xml", package, false, findings)) documents.push_back(std::move(*db));
  }

  ProjectFacts facts;
  for (const Document& document : documents) {
    // main.xml is walked as a main database; every db.xml, including the top-level one, is walked
    // as a package.
    const TClassInfo& rootClass =
        document.isMain ? TxoMainDatabase::StaticClass() : TxoPackage::StaticClass();
    SchemaWalk(document.file, document.text, options, findings, &facts).Run(*document.root, rootClass);
  }
  // References are resolved only now, because an ID may be defined in a document walked after the
  // one that uses it.
  CheckReferences(facts, findings);
  for (const Document& document : documents) {
    CheckFileSources(project, document, facts, findings);
    if (!document.isMain) CheckPlugins(document, options, findings);
  }
  // A package that main.xml lists beyond the first needs its folder.
  if (auto names = facts.definedNames.find("package"); names != facts.definedNames.end()) {
    // The loop starts at 1, because the first declared package lives in the project folder itself.
    for (size_t i = 1; i < names->second.size(); ++i) {
      const fs::path folder = PackageFolderOf(project, names->second[i], names->second);
      if (!fs::is_directory(folder, error)) {
        findings.push_back({Severity::kWarning, (project / "main.xml").string(), 0, 0,
                            "the package \"" + names->second[i] + "\" has no folder packages/" +
                                folder.filename().string() + "/: its components have no data"});
      }
    }
  }
  CheckLanguages(project, facts, findings);
  return findings;
}

}  // namespace tessaly::builder

// The strict reading of a project: each mistake an author makes is reported with its file, line
// and position, and a correct project gives no finding.
#include "authoring/ProjectCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "authoring/ExpressionCheck.h"
#include "expr/Evaluator.h"
#include "tests/testing/TempFolder.h"

namespace tessaly::builder {
namespace {

namespace fs = std::filesystem;

// The project every case starts from, which gives no finding unedited. A file item's source lies
// under data/<component> for the setup package and under packages/<package>/data/<component>
// otherwise, as MakeProject lays them out, and the docs wildcard must match at least one file.
constexpr char kMainXml[] = R"xml(<?xml version="1.0"?>
<xo2project>
	<variables>
		<var name="AppName" value="Demo"/>
		<var name="InstallPath" value="%ProgramFiles%\Demo"/>
		<var name="Languages" value="ENU,DEU"/>
		<var name="DEMO_HOME" value="%InstallPath%" type="envvar" flags="add_path"/>
	</variables>
	<components>
		<component id="Core" package="setup">
			<files>
				<file src="app.exe" dst="%InstallPath%\app.exe"/>
				<file src="docs\*.*" dst="%InstallPath%\docs\*.*"/>
				<file src="app.ttf" dst="%Fonts%\app.ttf" flags="reg_font"/>
			</files>
			<registry>
				<reg key="HKLM\Software\Demo" param="Path" value="%InstallPath%" condition="%AppName% = 'Demo'"/>
			</registry>
		</component>
		<component id="Extra" package="Extras">
			<files>
				<file src="extra.txt" dst="%InstallPath%\extra.txt"/>
			</files>
		</component>
	</components>
	<features>
		<feature id="Main" name="Main" required="1">
			<components>
				<component id="Core"/>
			</components>
		</feature>
		<feature id="Extras" name="Extras" condition="FileExists('C:\x') or (1 = 1)">
			<components>
				<component id="Extra"/>
			</components>
		</feature>
	</features>
	<installtypes>
		<installtype id="Full" name="Full" default="1">
			<features>
				<feature id="Main"/>
				<feature id="Extras"/>
			</features>
		</installtype>
	</installtypes>
	<packages>
		<package filename="setup"/>
		<package filename="Extras"/>
	</packages>
</xo2project>
)xml";

// The plug-in settings: the LicenseFile value names a file that MakeProject puts under
// presetup/plugins/0/.
constexpr char kDbXml[] = R"xml(<?xml version="1.0"?>
<package>
	<plugins>
		<plugin id="TerminalUI">
			<config>
				<paramgroup name="TerminalUI">
					<param name="LicenseFile" value="licence.txt"/>
				</paramgroup>
			</config>
		</plugin>
	</plugins>
</package>
)xml";

// Creates the parent folders first, since the fixture paths are several folders deep.
void Write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Lays out every file the fixture names: the file sources, one .lng per entry of Languages, and
// the licence file, so that removing any one of them gives exactly one finding.
void MakeProject(const fs::path& folder) {
  Write(folder / "main.xml", kMainXml);
  Write(folder / "db.xml", kDbXml);
  Write(folder / "data/Core/app.exe", "MZ");
  Write(folder / "data/Core/docs/readme.txt", "read me");
  Write(folder / "data/Core/app.ttf", "font");
  Write(folder / "packages/Extras/data/Extra/extra.txt", "extra");
  Write(folder / "presetup/lng/ENU.lng", "[Strings]\n");
  Write(folder / "presetup/lng/DEU.lng", "[Strings]\nLanguageName=Deutsch\n");
  Write(folder / "presetup/plugins/0/licence.txt", "licence");
}

// One finding per line, for failure messages.
std::string Describe(const std::vector<Finding>& findings) {
  std::string text;
  for (const Finding& finding : findings) text += FormatFinding(finding) + "\n";
  return text;
}

// The baseline the next test relies on: with a clean project, each single edit there must produce
// exactly one finding.
TEST(ProjectCheckTest, ACorrectProjectHasNoFinding) {
  test::TempFolder folder;
  MakeProject(fs::path(folder.path()));
  const std::vector<Finding> findings = CheckProject(folder.path());
  EXPECT_TRUE(findings.empty()) << Describe(findings);
}

// One mistake per case: the finding, its file, the line holding `lineOf` and part of the message.
TEST(ProjectCheckTest, EachMistakeIsReportedWithItsPlace) {
  using S = Finding::Severity;
  // A case removes a file or folder, edits one file, or, with from equal to to, adds a stray data
  // file.
  const struct {
    const char* file;     // the file to edit ("" for none)
    const char* from;     // replaced by `to`; with `to` null the file `from` is removed instead
    const char* to;
    S severity;
    const char* reportedIn;  // the file the finding names
    const char* lineOf;      // a text on the reported line of that file; null: no line
    const char* message;
  } cases[] = {
      // Sources
      {"", "data/Core/app.exe", nullptr, S::kError, "main.xml", "src=\"app.exe\"",
       "source \"app.exe\" is missing"},
      {"", "packages/Extras/data/Extra", nullptr, S::kError, "main.xml", "extra.txt",
       "source \"extra.txt\" is missing"},
      {"", "data/Core/docs", nullptr, S::kError, "main.xml", "docs\\*.*", "no file matches it"},
      {"main.xml", "\t\t\t</files>\n\t\t\t<registry>", "\t\t\t</files>\n\t\t\t<registry>", S::kWarning,
       "stray.txt", nullptr, "no file item"},
      // References
      {"main.xml", "<feature id=\"Extras\"/>", "<feature id=\"Extrass\"/>", S::kError, "main.xml",
       "id=\"Extrass\"", "feature \"Extrass\", which the project does not declare; did you mean \"Extras\""},
      {"main.xml", "<component id=\"Core\"/>", "<component id=\"Cor\"/>", S::kError, "main.xml",
       "id=\"Cor\"", "component \"Cor\""},
      {"main.xml", "package=\"Extras\"", "package=\"Extra\"", S::kError, "main.xml",
       "package=\"Extra\"", "package \"Extra\", which the project does not declare; did you mean \"Extras\""},
      {"main.xml", "<xo2project>", "<xo2project activeinstalltype=\"Ful\">", S::kError, "main.xml",
       "<xo2project", "install type \"Ful\""},
      {"", "presetup/lng/DEU.lng", nullptr, S::kError, "main.xml", "Languages",
       "\"DEU\" of \"Languages\" has no file presetup/lng/DEU.lng"},
      // Plug-ins
      {"db.xml", "plugins>", "plugin>", S::kWarning, "db.xml", "<plugin>",
       "unknown element <plugin> in <package>: the engine ignores it; did you mean <plugins>?"},
      {"db.xml", "id=\"TerminalUI\"", "id=\"TerminalIU\"", S::kError, "db.xml", "TerminalIU",
       "did you mean \"TerminalUI\""},
      {"", "presetup/plugins/0/licence.txt", nullptr, S::kError, "db.xml", "LicenseFile",
       "licence file \"licence.txt\" is missing from presetup/plugins/0/"},
      {"db.xml", "name=\"LicenseFile\"", "name=\"LicenceFile\"", S::kWarning, "db.xml", "LicenceFile",
       "did you mean \"LicenseFile\""},
      // Schema
      {"main.xml", "flags=\"reg_font\"", "flags=\"font\"", S::kWarning, "main.xml", "flags=\"font\"",
       "unknown value 'font' of flags: the engine ignores it; did you mean 'reg_font'?"},
      {"main.xml", "type=\"envvar\" flags=\"add_path\"", "type=\"add_path\"", S::kWarning, "main.xml",
       "type=\"add_path\"", "'add_path' is a value of flags"},
      {"main.xml", "dst=\"%InstallPath%\\app.exe\"", "dts=\"%InstallPath%\\app.exe\"", S::kWarning,
       "main.xml", "dts=", "unknown attribute 'dts' of <file>: the engine ignores it; did you mean 'dst'?"},
      {"main.xml", "required=\"1\"", "required=\"true\"", S::kWarning, "main.xml", "required=",
       "only \"1\" as true"},
      {"main.xml", "registry>", "registy>", S::kWarning, "main.xml", "<registy>",
       "did you mean <registry>?"},
      {"main.xml", "%ProgramFiles%", "%ProgramFile%", S::kWarning, "main.xml", "%ProgramFile%",
       "did you mean %ProgramFiles%?"},
      {"main.xml", "</xo2project>", "</xo2projec>", S::kError, "main.xml", "</xo2projec>",
       "does not parse"},
      // Conditions
      {"main.xml", "condition=\"%AppName% = 'Demo'\"", "condition=\"1 = = 2\"", S::kError, "main.xml",
       "condition=\"1 = = 2\"", "an operand is missing before '=' (position 5)"},
      {"main.xml", "condition=\"%AppName% = 'Demo'\"", "condition=\"%AppName% = 'Demo\"", S::kError,
       "main.xml", "'Demo\"", "quoted text opened here is not closed"},
      {"main.xml", "FileExists('C:\\x')", "FileExist('C:\\x')", S::kError, "main.xml", "FileExist(",
       "unknown function 'FileExist'"},
      {"main.xml", "FileExists('C:\\x')", "FileExists('C:\\x', 1)", S::kError, "main.xml",
       "FileExists(", "'FileExists' takes 1 argument, not 2"},
      {"main.xml", "or (1 = 1)", "or (1 = 1", S::kError, "main.xml", "or (1 = 1",
       "parenthesis opened here is not closed"},
  };
  // Every case starts from a fresh copy of the project in its own temporary folder, so no edit
  // carries into the next.
  for (const auto& c : cases) {
    // The trace names the edit, so a failing case can be told apart from the others in the loop.
    SCOPED_TRACE(std::string(c.from) + " -> " + (c.to ? c.to : "(removed)"));
    test::TempFolder folder;
    const fs::path root(folder.path());
    MakeProject(root);
    if (c.to == nullptr) {
      // remove_all takes a file or a whole folder; packages/Extras/data/Extra, for example, drops
      // the component's only source.
      fs::remove_all(root / c.from);
    } else if (std::string(c.from) == c.to) {
      // A case whose from equals its to edits nothing. It adds a file under Core's data folder
      // that no file item installs, which is reported with no line.
      Write(root / "data/Core/stray.txt", "nobody installs me");
    } else {
      std::string text = Read(root / c.file);
      const std::string from = c.from, to = c.to;
      // The text to replace must be present, or the case would check the unedited project and fail
      // for the wrong reason.
      ASSERT_NE(text.find(from), std::string::npos);
      // Every occurrence is replaced, so "plugins>" renames both the opening and the closing tag.
      // Stepping past the inserted text keeps a to that contains from from being matched again.
      for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
        text.replace(at, from.size(), to);
      }
      Write(root / c.file, text);
    }
    const std::vector<Finding> findings = CheckProject(root);
    // Exactly one finding: the mistake must be reported once and cause no follow-on findings.
    ASSERT_EQ(findings.size(), 1u) << Describe(findings);
    const Finding& finding = findings.front();
    EXPECT_EQ(finding.severity, c.severity) << Describe(findings);
    // The finding carries a full path, so only its end is compared.
    EXPECT_TRUE(finding.file.ends_with(c.reportedIn)) << finding.file;
    EXPECT_NE(finding.message.find(c.message), std::string::npos) << finding.message;
    if (c.lineOf != nullptr) {
      // The line is checked against the file the finding names, as it reads after the edit.
      const std::string text = Read(finding.file);
      const size_t at = text.find(c.lineOf);
      ASSERT_NE(at, std::string::npos);
      const int line = 1 + static_cast<int>(std::count(text.begin(), text.begin() + at, '\n'));
      EXPECT_EQ(finding.line, line) << FormatFinding(finding);
      // Only the column's presence is checked here; its exact value is checked by the next test.
      EXPECT_GT(finding.column, 0);
    }
  }
}

// Beyond the line, the column must point at the offending character inside the attribute value,
// not at the attribute.
TEST(ProjectCheckTest, AConditionErrorPointsIntoTheValue) {
  test::TempFolder folder;
  MakeProject(fs::path(folder.path()));
  std::string text = Read(fs::path(folder.path()) / "main.xml");
  const std::string from = "condition=\"%AppName% = 'Demo'\"";
  const size_t at = text.find(from);
  // The same edit as the first Conditions case of the previous test.
  text.replace(at, from.size(), "condition=\"1 = = 2\"");
  Write(fs::path(folder.path()) / "main.xml", text);
  const std::vector<Finding> findings = CheckProject(folder.path());
  ASSERT_EQ(findings.size(), 1u) << Describe(findings);
  // The second "=" is the fifth character of the value.
  const size_t lineStart = text.rfind('\n', at) + 1;
  // valueColumn is the 1-based column of the value's first character: the offset of condition=
  // within its line, plus 1, plus the 11 characters of condition=". Position 5 in the value is
  // therefore column valueColumn + 4.
  const int valueColumn = static_cast<int>(at - lineStart) + 1 + static_cast<int>(sizeof("condition=\"") - 1);
  // TABs count one column each.
  EXPECT_EQ(findings.front().column, valueColumn + 4) << FormatFinding(findings.front());
}

// A call to a function the evaluator doesn't know is an error until it is declared through
// CheckOptions::pluginFunctions. Here it is declared with 1, matching the single argument the
// condition passes.
TEST(ProjectCheckTest, PluginFunctionsAreKnownWhenDeclared) {
  test::TempFolder folder;
  MakeProject(fs::path(folder.path()));
  std::string text = Read(fs::path(folder.path()) / "main.xml");
  const std::string from = "%AppName% = 'Demo'";
  text.replace(text.find(from), from.size(), "IsLicensed('x') = 1");
  Write(fs::path(folder.path()) / "main.xml", text);
  EXPECT_EQ(CheckProject(folder.path()).size(), 1u);
  CheckOptions options;
  options.pluginFunctions.emplace_back("IsLicensed", 1);
  EXPECT_TRUE(CheckProject(folder.path(), options).empty());
}


// These are texts the checker must accept: empty and blank texts, doubled quotes inside quoted
// text and prefix signs. They also include a no-argument function written without parentheses, and
// CR LF between tokens, although a TAB is refused in the next test.
TEST(ExpressionCheckTest, AcceptsWhatTheEngineReadsAsWritten) {
  GrammarEvaluator grammar;
  TxoEvaluator& evaluator = grammar.Evaluator();
  for (const char* text : {"", "  ", "1", "%A% = 'x'", "not (1 = 2)", "-1 + +2", "'it''s' & 'x'",
                           "Iif(1, 'a', 'b')", "ActiveInstallType = 'Full'", "ActiveInstallType() = 1", "'''' = 'x'",
                           "FileExists('C:\\x') and not FolderExists('C:\\y')", "a <> b or c >= d",
                           "((1))", "1.5 * 2 / 3", "x\r\n= y"}) {
    // CheckExpression answers an empty optional for an accepted text, else a problem with a
    // position and a message.
    const auto problem = CheckExpression(text, evaluator);
    // "ActiveInstallType()" is refused by the engine as well: a function without parameters.
    if (std::string(text) == "ActiveInstallType() = 1") {
      ASSERT_TRUE(problem.has_value());
      continue;
    }
    // The message after the assertion is built only when it fails, so problem is dereferenced only
    // when it holds a value.
    EXPECT_FALSE(problem.has_value()) << text << ": " << problem->message;
  }
}

// Positions are 1-based character offsets into the text. In "ActiveInstallType() = 'x'" the
// 17-letter name puts '(' at 18, and in "1 =\t2" the TAB is at 4.
TEST(ExpressionCheckTest, RefusesWhatTheEngineReadsLenientlyOrRefuses) {
  GrammarEvaluator grammar;
  TxoEvaluator& evaluator = grammar.Evaluator();
  const struct {
    const char* text;
    size_t position;
    const char* message;
  } cases[] = {
      {"1 = = 2", 5, "an operand is missing before '='"},
      {"%A% = 'Demo", 7, "quoted text opened here is not closed"},
      {"(1 = 1", 1, "parenthesis opened here is not closed"},
      {"Length('x'", 7, "parenthesis opened here is not closed"},
      {"1 = 1) or 2", 6, "')' closes no parenthesis"},
      {"1 =", 3, "an operand is missing after '='"},
      {"Foo(1)", 1, "unknown function 'Foo'"},
      {"Iif(1, 2)", 9, "'Iif' takes 3 arguments, not 2"},
      {"Length", 1, "'Length' needs its 1 argument in parentheses"},
      {"a b c", 3, "an operator is missing before 'b'"},
      {"x =-1", 3, "unknown operator '=-'"},
      {"not not 1", 5, "'not' follows 'not'"},
      {"1, 2", 2, "',' outside the arguments"},
      {"()", 2, "an operand is missing before ')'"},
      {"'a\"", 3, "closed with"},
      {"1 # 2", 3, "unknown operator '#'"},
      {"%A% = ''", 7, "empty quoted text"},
      {"ActiveInstallType() = 'x'", 18, "takes no arguments"},
      {"1 =\t2", 4, "unexpected character"},
  };
  // Each case must be refused at the given position, with a message containing the given text.
  for (const auto& c : cases) {
    const auto problem = CheckExpression(c.text, evaluator);
    ASSERT_TRUE(problem.has_value()) << c.text;
    EXPECT_EQ(problem->position, c.position) << c.text << ": " << problem->message;
    EXPECT_NE(problem->message.find(c.message), std::string::npos) << c.text << ": " << problem->message;
  }
}

// 100000 nested parentheses must yield a nesting problem rather than exhaust the stack; the test
// reaching its assertions is part of what it checks.
TEST(ExpressionCheckTest, DeepNestingIsAProblemNotARecursion) {
  GrammarEvaluator grammar;
  TxoEvaluator& evaluator = grammar.Evaluator();
  const std::string text = std::string(100000, '(') + "1" + std::string(100000, ')');
  const auto problem = CheckExpression(text, evaluator);
  ASSERT_TRUE(problem.has_value());
  EXPECT_NE(problem->message.find("nest deeper"), std::string::npos);
}

}  // namespace
}  // namespace tessaly::builder

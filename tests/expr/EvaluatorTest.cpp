/*
 * Runs TxoEvaluator end to end against a FakeEvalEnvironment whose fields each test fills before
 * evaluating. Most tests are tables of expression texts and expected results sent through Eval,
 * with the text streamed into the failure message to name the failing row. Errors are compared as
 * their full what() text through ErrorOf. Side effects such as message boxes, moves, logged files,
 * plug-in calls and live result blocks are checked afterwards from the fake's records.
 */
#include "expr/Evaluator.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "expr/ExprValues.h"
#include "tests/expr/FakeEvalEnvironment.h"

namespace tessaly {
namespace {

using testing::FakeEvalEnvironment;

class EvaluatorTest : public ::testing::Test {
 protected:
  EvaluatorTest() {
    // Keys are upper case because the fake upper-cases a reference's name before the lookup, so
    // %Dir% finds DIR; the "||" in LINES becomes CR LF on expansion.
    env.variables = {{"A", "x"},         {"EMPTY", ""},         {"DIR", "C:\\Prog"},
                     {"SPACED", "a b"},  {"TWO", "2"},          {"LINES", "a||b"}};
  }

  std::string Eval(std::string_view text) { return evaluator.EvalExpression(text); }

  // The reason of the error an evaluation raises, or "no error".
  std::string ErrorOf(std::string_view text) {
    try {
      Eval(text);
    } catch (const std::exception& error) {
      // The whole message is compared, so a syntax error's line break and position sentence are
      // part of the expected text.
      return error.what();
    }
    return "no error";
  }

  // Declared before evaluator so it exists first: members are built in declaration order, and the
  // evaluator is handed this object when it is constructed.
  FakeEvalEnvironment env;
  TxoEvaluator evaluator{env};
};

// The rows show that = compares texts (1 = 1.0 is 0), & joins texts, an unreadable number counts
// as 0 ('abc' + 1 is 1), and and/or treat only the text 1 as true. Not binds tighter than &, so
// not 'x' & 'y' gives 1y. A trailing operator, a missing ) and anything after a top-level ) are
// dropped without an error.
TEST_F(EvaluatorTest, OperatorsComputeTextsNumbersAndBooleans) {
  const struct {
    const char* text;
    const char* result;
  } cases[] = {
      {"1 + 2", "3"},              {"1 / 4", "0.25"},            {"1 + 2 * 3", "7"},
      {"8 - 2 - 1", "5"},          {"(1 + 2) * 3", "9"},         {"7 / 2 * 2", "7"},
      {"1e3 + 0.5", "1000.5"},     {"0.1 + 0.2", "0.3"},         {"1 / 3", "0.333333333333333"},
      {"1000000 * 1000000000", "1E15"},                          {"-'3'", "-3"},
      {"+ 'abc'", "0"},            {"- 0", "0"},                 {"'abc' + 1", "1"},
      {"1 & 2", "12"},             {"'a' & 'b' = 'ab'", "1"},    {"1 = 1.0", "0"},
      {"1 = 1", "1"},              {"'a' = 'A'", "0"},           {"'a' <> 'A'", "1"},
      {"2 < 10", "1"},             {"'2' < '10'", "1"},          {"2 > 10", "0"},
      {"3 >= 3", "1"},             {"3 <= 2", "0"},              {"'abc' < 1", "1"},
      {"1 and 1", "1"},            {"1 and 2", "0"},             {"2 or 1", "1"},
      {"'1.0' or 0", "0"},         {"not 1", "0"},               {"not 'true'", "1"},
      {"not 'x' & 'y'", "1y"},     {"1 = 1 and 2 = 2", "1"},     {"1 = 2 or 2 = 2", "1"},
      {"'or' = 'or'", "1"},        {"a b", "a"},                 {"1 +", "1"},
      {"(1 + 2", "3"},             {"1 + 2) * 3", "3"},
  };
  for (const auto& c : cases) EXPECT_EQ(Eval(c.text), c.result) << c.text;
}

// Expansion works on whole operands, so a value is never split at blanks or read as an operator,
// and an unknown reference stays as written.
TEST_F(EvaluatorTest, OperandsAreExpandedForVariables) {
  const struct {
    const char* text;
    const char* result;
  } cases[] = {
      {"%A% = 'x'", "1"},
      {"'%Dir%\\setup.exe'", "C:\\Prog\\setup.exe"},  // one operand: reference, backslash, name
      {"%Spaced% = 'a b'", "1"},                     // a value may hold any characters
      {"%Two% < 10", "1"},
      {"%Empty% = %Empty%", "1"},  // an empty value is still an operand
      {"%A% = ''", "x"},           // a quoted empty operand at the end is none
      {"Length(%Empty%)", "0"},
      {"%Lines%", "a\r\nb"},
      {"'100%%'", "100%"},
      {"%Unknown% & 1", "%Unknown%1"},
      {"(%A%) & (%Dir%)", "xC:\\Prog"},
  };
  for (const auto& c : cases) EXPECT_EQ(Eval(c.text), c.result) << c.text;
}

// A condition holds only when the result text is exactly 1; '1 ', 1.0, 2, 'true' and an empty
// value are all false.
TEST_F(EvaluatorTest, ConditionsAreTrueOnlyForTheTextOne) {
  EXPECT_TRUE(evaluator.EvalCondition("1"));
  EXPECT_TRUE(evaluator.EvalCondition("%Two% = 2"));
  for (const char* text : {"0", "%Empty%", "'true'", "2", "1.0", "'1 '"}) {
    EXPECT_FALSE(evaluator.EvalCondition(text)) << text;
  }
  // Line breaks count as blanks.
  EXPECT_TRUE(evaluator.EvalCondition("1 = 1\r\nand 2 = 2"));
  // A lone CR, and below a lone LF, also separate tokens here, although the bare TrkEvaluator
  // rejects a line break.
  EXPECT_TRUE(evaluator.EvalCondition("1 = 1\rand\r2 = 2"));
  EXPECT_EQ(Eval("1 +\n2"), "3");
}

// Arithmetic faults keep their math error texts, and bad dates keep the conversion text. =- is
// read as one unknown operator, a parameterless function rejects any argument list, Length('') has
// no argument, and Iif(1, 2) has too few arguments.
TEST_F(EvaluatorTest, ErrorsReachTheCaller) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"1 / 0", "Floating point division by zero"},
      {"0 / 0", "Invalid floating point operation"},
      {"1e308 * 10", "Floating point overflow"},
      {"x =-1", "Syntax error.\r\nPosition 5."},
      {"x = -1", "no error"},
      {"ActiveInstallType()", "Syntax error.\r\nPosition 18."},
      {"DotNetInstalled(1)", "Syntax error.\r\nPosition 16."},
      {"Length('')", "Syntax error.\r\nPosition 10."},
      {"CompareDate('x', '1/1/2000')", "'x' is not a valid date and time"},
      {"Iif(1, 2)", "Syntax error.\r\nPosition 9."},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorOf(c.text), c.message) << c.text;
}

// Iif's name matches in any case, and only the text 1 selects the first branch. NormalPath adds
// one trailing backslash unless the text is empty. CompareVersion treats missing parts as 0, and
// FindSubStr counts from 1, giving 0 when the part is absent. Length counts the text as written,
// so 12.50 has 5 characters, and Round sends halves to the even neighbour.
TEST_F(EvaluatorTest, PureFunctions) {
  const struct {
    const char* text;
    const char* result;
  } cases[] = {
      {"Iif(1, 'a', 'b')", "a"},
      {"iif('true', 'a', 'b')", "b"},
      {"IIF(1 = 1, 2 + 3, 0)", "5"},
      {"FilePath('C:\\dir\\sub\\file.txt')", "C:\\dir\\sub"},
      {"FilePath('C:file')", "C:"},
      {"FilePath('C:\\')", "C:"},
      {"FilePath('file')", ""},
      {"FileName('C:\\dir\\file.txt')", "file.txt"},
      {"FileName('C:file')", "file"},
      {"FileName('dir\\')", ""},
      {"NormalPath('C:\\dir')", "C:\\dir\\"},
      {"NormalPath('C:\\dir\\')", "C:\\dir\\"},
      {"NormalPath(%Empty%)", ""},
      {"CompareVersion('1.2', '1.10')", "-1"},
      {"CompareVersion('1.2.0.0', '1.2')", "0"},
      {"CompareVersion(2.0, 1.99.99.99)", "1"},
      {"CompareDate('01/02/2024 10:00:00', '01/02/2024 09:59:59')", "1"},
      {"CompareDate('1/2/2024 10:00', '01/02/2024 10:00:00')", "0"},
      {"CompareDate('12/30/1899 00:00:00', '1/1/1900')", "-1"},
      {"CompareText('abc', 'ABD')", "-1"},
      {"CompareText('B', 'a')", "1"},
      {"CompareText('Setup', 'SETUP')", "0"},
      {"CompareText('\xE4', 'a')", "1"},  // accented letters after their base (code page 1252)
      {"CompareText('_', 'a')", "-1"},     // symbols before letters
      {"CompareText('[', 'a')", "-1"},
      {"CompareText('{', 'a')", "-1"},
      {"CompareText('~', 'a')", "-1"},
      {"CompareText(%Empty%, 'a')", "-1"},
      {"SubStr('abcdef', 2, 3)", "bcd"},
      {"SubStr('abc', 0, 2)", "ab"},
      {"SubStr('abc', 4, 1)", ""},
      {"SubStr('abc', 2, 0)", ""},
      {"SubStr('abc', 2, 10)", "bc"},
      {"SubStr('abc', 'x', 2)", "ab"},  // an unreadable start is 1
      {"SubStr('abc', 1, 'x')", ""},    // an unreadable count is 0
      {"FindSubStr('Setup.EXE', 'exe', 1)", "7"},
      {"FindSubStr('abcabc', 'C', 4)", "6"},
      {"FindSubStr('abc', 'c', 'x')", "3"},
      {"FindSubStr('abc', 'd', 1)", "0"},
      {"Length('abc')", "3"},
      {"Length(12.50)", "5"},
      {"Round(2.5)", "2"},
      {"Round(3.5)", "4"},
      {"Round(-2.5)", "-2"},
      {"Round('x')", "0"},
      {"Round(10 / 4)", "2"},
  };
  for (const auto& c : cases) EXPECT_EQ(Eval(c.text), c.result) << c.text;
}

TEST_F(EvaluatorTest, FunctionsAskTheEnvironment) {
  env.files = {"C:\\a.dll"};
  env.folders = {"C:\\dir"};
  env.versions = {{"C:\\a.dll", "1.2.3.4"}};
  // A DOS date/time packs year-1980, month and day into the high word, and hour, minute and
  // seconds/2 into the low word, so 4 stands for 08 seconds and FileDate gives 03/07/2024
  // 14:05:08.
  env.ages = {{"C:\\a.dll", ((44u << 9 | 3u << 5 | 7u) << 16) | (14u << 11 | 5u << 5 | 4u)}};
  env.sizes = {{"C:\\*.dll", 4096}};
  env.registry = {{"HKLM\\SOFTWARE\\App", {{"Path", "C:\\App"}}}};
  env.activeInstallType = "Typical";
  env.enabledFeatures = {"MAIN"};
  env.dotNet = true;

  // A missing file reads as version 0, as day 0 (12/30/1899) and as size -1. FileExists is false
  // for a folder, and FileDate keeps its seconds, so it is later than 14:05. Parameterless
  // functions are written without parentheses.
  const struct {
    const char* text;
    const char* result;
  } cases[] = {
      {"FileVersion('C:\\a.dll')", "1.2.3.4"},
      {"FileVersion('C:\\none.dll')", "0"},
      {"FileDate('C:\\a.dll')", "03/07/2024 14:05:08"},
      {"FileDate('C:\\none.dll')", "12/30/1899 00:00:00"},
      {"CompareDate(FileDate('C:\\a.dll'), '3/7/2024 14:05')", "1"},
      {"FileExists('C:\\a.dll')", "1"},
      {"FileExists('C:\\dir')", "0"},
      {"FolderExists('C:\\dir')", "1"},
      {"FileSize('C:\\*.dll')", "4096"},
      {"FileSize('C:\\none')", "-1"},
      {"RegKeyExists('HKLM\\SOFTWARE\\App')", "1"},
      {"RegKeyExists('HKLM\\SOFTWARE\\None')", "0"},
      {"RegParamExists('HKLM\\SOFTWARE\\App', 'Path')", "1"},
      {"RegParamExists('HKLM\\SOFTWARE\\App', 'Other')", "0"},
      {"RegParam('HKLM\\SOFTWARE\\App', 'Path', 'none')", "C:\\App"},
      {"RegParam('HKLM\\SOFTWARE\\App', 'Other', 'none')", "none"},
      {"ActiveInstallType", "Typical"},
      {"ActiveInstallType = 'Typical' and FeatureEnabled('main')", "1"},
      {"FeatureEnabled('Extras')", "0"},
      {"DotNetInstalled", "1"},
  };
  for (const auto& c : cases) EXPECT_EQ(Eval(c.text), c.result) << c.text;
}

TEST_F(EvaluatorTest, AskUserAsksEachQuestionOnce) {
  // IDYES and IDOK give 1 and IDCANCEL gives 0; the fake hands out answers in this order.
  env.answers = {host::IDYES, host::IDCANCEL, host::IDOK};
  EXPECT_EQ(Eval("AskUser('Setup', 'Install extras?', 1, 1)"), "1");
  // The same question, whatever the caption, icon, buttons or case: no second box.
  EXPECT_EQ(Eval("AskUser('Other', 'INSTALL EXTRAS?', 3, 0)"), "1");
  EXPECT_EQ(Eval("AskUser('Setup', 'Go on?', 'x', 2)"), "0");
  // Repeated verbatim: the cached answer comes back without a box, so five calls show three boxes.
  EXPECT_EQ(Eval("AskUser('Setup', 'a=b', 7, 9)"), "1");
  EXPECT_EQ(Eval("AskUser('Setup', 'a=b', 7, 9)"), "1");
  // The third call's 'x' and 2 produce MB_ICONINFORMATION | MB_OKCANCEL, while 7 and 9 produce a
  // plain MB_OK.
  ASSERT_EQ(env.boxes.size(), 3u);
  EXPECT_EQ(env.boxes[0].caption, "Setup");
  EXPECT_EQ(env.boxes[0].text, "Install extras?");
  EXPECT_EQ(env.boxes[0].style, host::MB_ICONQUESTION | host::MB_YESNO);
  EXPECT_EQ(env.boxes[1].style, host::MB_ICONINFORMATION | host::MB_OKCANCEL);
  EXPECT_EQ(env.boxes[2].style, host::MB_OK);
}

TEST_F(EvaluatorTest, RenameFileRecordsOnlyWhatItMoved) {
  EXPECT_EQ(Eval("RenameFile('C:\\a.tmp', 'C:\\a.dll', 1)"), "1");
  EXPECT_EQ(Eval("RenameFile('C:\\b.tmp', 'C:\\b.dll', 0)"), "1");
  env.moveSucceeds = false;
  EXPECT_EQ(Eval("RenameFile('C:\\c.tmp', 'C:\\c.dll', 1)"), "1");
  // RenameFile returns 1 even when the move fails, and every attempt reaches MoveFile. Only the
  // first call logs its target, because it both asked to be logged and succeeded.
  ASSERT_EQ(env.moves.size(), 3u);
  EXPECT_EQ(env.moves[0], std::make_pair(std::string("C:\\a.tmp"), std::string("C:\\a.dll")));
  EXPECT_EQ(env.logged, std::vector<std::string>{"C:\\a.dll"});
}

TEST_F(EvaluatorTest, PluginFunctionsGoThroughTheCalculationRecord) {
  int plugin = 0;
  int other = 0;
  env.plugin = [](const FakeEvalEnvironment::PluginCall& call) -> std::optional<std::string> {
    if (call.name == "Silent") return std::nullopt;
    std::string joined = call.name;
    for (const std::string& argument : call.arguments) joined += "|" + argument;
    return joined;
  };
  // IDs continue after the 24 built-in functions, so two registrations make 26.
  EXPECT_EQ(evaluator.RegisterFunction(&plugin, "Join", -1), 24);
  EXPECT_EQ(evaluator.RegisterFunction(&plugin, "Silent", 0), 25);
  EXPECT_EQ(evaluator.RegisterFunction(&other, "JOIN", 1), 0);  // the name exists
  EXPECT_EQ(evaluator.RegisterFunction(&other, "length", 1), 0);  // so do the built-in ones
  EXPECT_EQ(evaluator.RegisterFunction(nullptr, "Orphan", 1), 0);
  EXPECT_EQ(evaluator.Functions().size(), 26u);

  // The name matches in any case, and each argument is evaluated and expanded first; the record
  // carries the registered spelling Join.
  EXPECT_EQ(Eval("join(1 + 1, 'two', %A%)"), "Join|2|two|x");
  // A null answer counts as an empty text.
  EXPECT_EQ(Eval("Silent & 'x'"), "x");
  ASSERT_EQ(env.pluginCalls.size(), 2u);
  EXPECT_EQ(env.pluginCalls[0].plugin, &plugin);
  EXPECT_EQ(env.pluginCalls[0].id, 24);
  EXPECT_EQ(env.pluginCalls[1].arguments.size(), 0u);
  EXPECT_EQ(env.liveBlocks, 0);  // every result released

  // Once the plug-in is gone its functions are unknown names.
  evaluator.UnregisterFunctions(&plugin);
  EXPECT_EQ(evaluator.Functions().size(), 24u);
  EXPECT_EQ(ErrorOf("Join(1)"), "Syntax error.\r\nPosition 5.");
  EXPECT_EQ(evaluator.RegisterFunction(&other, "Join", 1), 26);  // IDs are not reused
}

// The plug-in evaluates through the same evaluator during the outer call. The outer evaluation
// then continues with the inner result, and an inner error passes out through the outer call with
// no result block left live.
TEST_F(EvaluatorTest, APluginFunctionMayEvaluateWhileItIsCalled) {
  int plugin = 0;
  env.plugin = [this](const FakeEvalEnvironment::PluginCall& call) -> std::optional<std::string> {
    return evaluator.EvalExpression(call.arguments.at(0));
  };
  evaluator.RegisterFunction(&plugin, "Calc", 1);
  EXPECT_EQ(Eval("Calc('2 * 3') + 1 = 7"), "1");
  EXPECT_EQ(ErrorOf("Calc('1 / 0') & 'x'"), "Floating point division by zero");
  EXPECT_EQ(env.liveBlocks, 0);
}

// The evaluator does not catch ExpandVars failures. Throwing raises only for the exact text
// %Loop%, so other operands still expand.
TEST_F(EvaluatorTest, ExpansionErrorsPassThrough) {
  struct Throwing : FakeEvalEnvironment {
    std::string ExpandVars(std::string_view text) override {
      if (text == "%Loop%") throw std::runtime_error("Infinite reference in the string \"%Loop%\".");
      return FakeEvalEnvironment::ExpandVars(text);
    }
  } throwing;
  TxoEvaluator own(throwing);
  EXPECT_THROW(own.EvalExpression("1 = %Loop%"), std::runtime_error);
  EXPECT_EQ(own.EvalExpression("1 = 1"), "1");  // the evaluator is usable afterwards
}

}  // namespace
}  // namespace tessaly

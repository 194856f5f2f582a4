/*
 * Checks an expression's syntax without evaluating it. Checker walks the text once, skipping
 * blanks, as a three-state machine: it expects an operand, has just read one, or has just read the
 * name of a function with parameters. It asks the TrkEvaluator's grammar which characters form
 * operators, operands and quotes, and which names are operators or functions. A stack of open
 * parentheses lets a closing function list compare its counted commas with the parameter count.
 * The first problem found is returned with a 1-based position; GrammarEvaluator supplies an
 * evaluator whose environment finds nothing, so only its grammar is used.
 */
#include "authoring/ExpressionCheck.h"

#include <vector>

#include "expr/EvalEnvironment.h"
#include "expr/Evaluator.h"
#include "expr/ExprEval.h"

namespace tessaly::builder {

namespace {

// Every query answers as though nothing existed, with no files, registry entries, features or
// runtime, and every action does nothing.
class NoEnvironment final : public EvalEnvironment {
 public:
  std::string ExpandVars(std::string_view text) override { return std::string(text); }
  bool FileExists(std::string_view) override { return false; }
  bool DirExists(std::string_view) override { return false; }
  std::optional<std::string> GetFileVersion(std::string_view) override { return std::nullopt; }
  std::optional<uint32_t> FileAge(std::string_view) override { return std::nullopt; }
  int64_t FileSize(std::string_view) override { return -1; }
  bool MoveFile(std::string_view, std::string_view) override { return false; }
  void LogInstalledFile(std::string_view) override {}
  bool RegPathKeyExists(std::string_view) override { return false; }
  bool RegPathValueExists(std::string_view, std::string_view) override { return false; }
  std::string RegPathReadText(std::string_view, std::string_view, std::string_view fallback) override {
    return std::string(fallback);
  }
  std::string ActiveInstallType() override { return {}; }
  bool FeatureEnabled(std::string_view) override { return false; }
  bool DotNetInstalled() override { return false; }
  int ShowMessageBox(std::string_view, std::string_view, uint32_t) override { return 0; }
  intptr_t SendCalcFunction(void*, intptr_t) override { return 0; }
  void FreePluginMemory(intptr_t) override {}
};

enum class State { kExpectOperand, kAfterOperand, kAfterFunctionName };

// An open parenthesis: a group, or a function's argument list.
struct Open {
  size_t position;              // 0-based, of the "("
  const TrkFunction* function;  // null for a group
  size_t arguments;             // those completed so far
};

// The engine drops line feeds and reads carriage returns as blanks; no other white space separates
// tokens (a TAB is an unexpected character, as to the engine).
bool IsBlank(char ch) { return ch == ' ' || ch == '\r' || ch == '\n'; }

std::string Quoted(std::string_view name) { return "'" + std::string(name) + "'"; }

// Only exactly 1 is singular: 0 gives "0 arguments".
std::string ArgumentCount(int32_t count) {
  return std::to_string(count) + (count == 1 ? " argument" : " arguments");
}

class Checker {
 public:
  // Text after an embedded NUL is ignored.
  Checker(std::string_view text, TrkEvaluator& grammar)
      : text_(text.substr(0, text.find('\0'))), grammar_(grammar) {}

  std::optional<ExpressionProblem> Run() {
    State state = State::kExpectOperand;
    const TrkFunction* pendingFunction = nullptr;
    size_t pendingFunctionAt = 0;
    // The sign already read before the coming operand. A second sign is refused; '(' and an
    // operand clear it.
    const TrkOperator* unary = nullptr;
    std::string lastOperator;   // the operator that waits for an operand
    size_t lastOperatorAt = 0;
    bool operandWasName = false;  // the last operand was an unquoted word: "Foo(" calls nothing
    bool operandTakesNoList = false;  // ... the name of a function without parameters
    size_t operandAt = 0;
    std::string operandName;
    bool anyToken = false;

    size_t pos = 0;
    while (pos < text_.size()) {
      const char ch = text_[pos];
      if (IsBlank(ch)) {
        ++pos;
        continue;
      }
      anyToken = true;
      switch (state) {
        case State::kExpectOperand: {
          if (ch == '(') {
            // At most kMaxNesting - 1 parentheses may be open at once; a push that would reach
            // kMaxNesting is refused.
            if (opens_.size() + 1 >= TrkEvaluator::kMaxNesting) {
              return Problem(pos, "parentheses nest deeper than " +
                                      std::to_string(TrkEvaluator::kMaxNesting - 1) + " levels");
            }
            opens_.push_back({pos, nullptr, 0});
            unary = nullptr;
            ++pos;
            continue;
          }
          // In operand position these mean an operand is missing. The message points after the
          // waiting operator when there is one, as in "a + )", and otherwise at the character
          // itself, as in "()".
          if (ch == ')' || ch == ',') {
            if (!lastOperator.empty()) {
              return Problem(pos, "an operand is missing after " + Quoted(lastOperator));
            }
            return Problem(pos, "an operand is missing before " + Quoted(std::string(1, ch)));
          }
          // A run of symbol characters is read whole and must be a known operator that can stand
          // as a sign.
          if (grammar_.SymbolOperatorChars().Contains(ch)) {
            const size_t start = pos;
            const std::string name = ReadRun(pos, grammar_.SymbolOperatorChars());
            const TrkOperator* op = grammar_.FindOperator(name);
            if (op == nullptr) return Problem(start, "unknown operator " + Quoted(name));
            if (auto problem = TakeUnary(*op, start, unary)) return problem;
            lastOperator = name;
            lastOperatorAt = start;
            continue;
          }
          const size_t start = pos;
          bool quoted = false;
          std::string token;
          if (auto problem = ReadOperand(pos, token, quoted)) return problem;
          // Nothing was readable as an operand, so the character fits no class of the grammar.
          if (token.empty() && !quoted) {
            return Problem(start, "unexpected character " + Quoted(std::string(1, ch)));
          }
          if (token.empty()) {
            return Problem(start,
                           "the empty quoted text is no operand to the engine, which drops it or "
                           "refuses what follows (test for an empty text with Length(...) = 0)");
          }
          // Only unquoted words can be word operators or function names; a token with any quoted
          // part is a plain operand.
          if (!quoted) {
            if (const TrkOperator* op = grammar_.FindOperator(token)) {
              if (auto problem = TakeUnary(*op, start, unary)) return problem;
              lastOperator = token;
              lastOperatorAt = start;
              continue;
            }
            if (const TrkFunction* function = grammar_.FindFunction(token)) {
              // Functions without parameters are written bare and fall through as operands; others
              // must be followed by '('.
              if (function->ParamCount() != 0) {
                pendingFunction = function;
                pendingFunctionAt = start;
                state = State::kAfterFunctionName;
                continue;
              }
            }
          }
          operandWasName = !quoted;
          // Functions with parameters were diverted above, so this marks a parameterless function,
          // and a following '(' gets its own message.
          operandTakesNoList = !quoted && grammar_.FindFunction(token) != nullptr;
          operandName = token;
          operandAt = start;
          unary = nullptr;
          lastOperator.clear();
          state = State::kAfterOperand;
          continue;
        }

        case State::kAfterFunctionName:
          // Blanks between the name and '(' were skipped, so "F (x)" passes.
          if (ch != '(') {
            return Problem(pendingFunctionAt, Quoted(pendingFunction->Name()) + " needs " +
                                                  ArgumentDescription(*pendingFunction) +
                                                  " in parentheses");
          }
          if (opens_.size() + 1 >= TrkEvaluator::kMaxNesting) {
            return Problem(pos, "parentheses nest deeper than " +
                                    std::to_string(TrkEvaluator::kMaxNesting - 1) + " levels");
          }
          opens_.push_back({pos, pendingFunction, 0});
          pendingFunction = nullptr;
          unary = nullptr;
          state = State::kExpectOperand;
          ++pos;
          continue;

        case State::kAfterOperand: {
          if (ch == ')') {
            if (opens_.empty()) return Problem(pos, "')' closes no parenthesis");
            const Open open = opens_.back();
            opens_.pop_back();
            if (open.function != nullptr) {
              // The arguments are the commas counted plus the last one: "F(a, b)" gives 2. "F()"
              // never gets here, since ')' in operand position is a missing operand.
              const size_t given = open.arguments + 1;
              const int32_t wanted = open.function->ParamCount();
              if (wanted != TrkFunction::kAnyCount && given != static_cast<size_t>(wanted)) {
                return Problem(pos, Quoted(open.function->Name()) + " takes " +
                                        ArgumentCount(wanted) + ", not " + std::to_string(given));
              }
            }
            // A closed parenthesis acts as an operand but not as a name, so "(a)(" reports a
            // missing operator.
            operandWasName = false;
            ++pos;
            continue;
          }
          if (ch == ',') {
            // A comma is valid only directly inside a function's list; in a group such as "(a, b)"
            // it is refused.
            if (opens_.empty() || opens_.back().function == nullptr) {
              return Problem(pos, "',' outside the arguments of a function");
            }
            ++opens_.back().arguments;
            state = State::kExpectOperand;
            // Recorded as the waiting operator, so a trailing "F(a," reports an operand missing
            // after ','.
            lastOperator = ",";
            lastOperatorAt = pos;
            ++pos;
            continue;
          }
          if (ch == '(') {
            if (operandWasName && operandTakesNoList) {
              return Problem(pos, Quoted(operandName) +
                                      " takes no arguments: write it without parentheses");
            }
            if (operandWasName) {
              return Problem(operandAt, "unknown function " + Quoted(operandName));
            }
            return Problem(pos, "'(' after an operand (an operator is missing before it)");
          }
          // An operator must follow here, read as a symbol run or a word run and matched whole. An
          // unknown word means two operands in a row, as in "a b".
          const bool symbol = grammar_.SymbolOperatorChars().Contains(ch);
          if (!symbol && !grammar_.WordOperatorChars().Contains(ch)) {
            return Problem(pos, "an operator is missing before " + Quoted(std::string(1, ch)));
          }
          const size_t start = pos;
          const std::string name =
              ReadRun(pos, symbol ? grammar_.SymbolOperatorChars() : grammar_.WordOperatorChars());
          const TrkOperator* op = grammar_.FindOperator(name);
          if (op == nullptr) {
            return Problem(start, symbol ? "unknown operator " + Quoted(name)
                                         : "an operator is missing before " + Quoted(name));
          }
          // Operators usable only as signs cannot join two operands.
          if (!op->Kinds().Contains(TrkOperatorKind::kBinary)) {
            return Problem(start, Quoted(name) + " cannot stand between two operands");
          }
          lastOperator = name;
          lastOperatorAt = start;
          state = State::kExpectOperand;
          continue;
        }
      }
    }

    // At the end, problems are reported in this order: a function name without its list, then the
    // innermost unclosed parenthesis, then an operator left without an operand.
    if (state == State::kAfterFunctionName) {
      return Problem(pendingFunctionAt, Quoted(pendingFunction->Name()) + " needs " +
                                            ArgumentDescription(*pendingFunction) +
                                            " in parentheses");
    }
    if (!opens_.empty()) {
      return Problem(opens_.back().position, "the parenthesis opened here is not closed");
    }
    // Empty or all-blank text has no tokens and passes.
    if (state == State::kExpectOperand && anyToken) {
      if (!lastOperator.empty()) {
        return Problem(lastOperatorAt, "an operand is missing after " + Quoted(lastOperator));
      }
    }
    return std::nullopt;
  }

 private:
  // Turns the 0-based index into a 1-based position of at least 1 and at most the text's length.
  // Index 0 gives 1, and an empty text also gives 1.
  ExpressionProblem Problem(size_t index, std::string message) const {
    const size_t last = text_.empty() ? 1 : text_.size();
    return {std::min(index + 1, last), std::move(message)};
  }

  static std::string ArgumentDescription(const TrkFunction& function) {
    if (function.ParamCount() == TrkFunction::kAnyCount) return "at least one argument";
    return "its " + ArgumentCount(function.ParamCount());
  }

  // Checks an operator met where an operand is expected: it must be usable as a sign, and only one
  // may precede an operand. Two signs in a row fail, while a sign inside a new group passes
  // because '(' cleared the first.
  std::optional<ExpressionProblem> TakeUnary(const TrkOperator& op, size_t at,
                                             const TrkOperator*& unary) const {
    if (!op.Kinds().Contains(TrkOperatorKind::kUnary)) {
      return Problem(at, "an operand is missing before " + Quoted(op.Name()));
    }
    if (unary != nullptr) {
      return Problem(at, Quoted(op.Name()) + " follows " + Quoted(unary->Name()) +
                             ": one sign before an operand (use parentheses)");
    }
    unary = &op;
    return std::nullopt;
  }

  // Stops at the first character outside the set and leaves pos there.
  std::string ReadRun(size_t& pos, const TrkCharSet& set) const {
    const size_t start = pos;
    while (pos < text_.size() && set.Contains(text_[pos])) ++pos;
    return std::string(text_.substr(start, pos - start));
  }

  // An operand token as the evaluator reads it: runs of operand characters and quoted runs.
  std::optional<ExpressionProblem> ReadOperand(size_t& pos, std::string& token, bool& quoted) {
    // Unquoted operand characters and quoted runs join into one token, so ab followed by a quoted
    // "c d" gives "abc d" with quoted set. Inside quotes, the opening quote doubled stands for
    // itself, so 'it''s' gives it's. A different quote character inside the run is an error.
    const TrkCharSet& quotes = grammar_.QuoteChars();
    const TrkCharSet& operand = grammar_.OperandChars();
    while (pos < text_.size()) {
      const char ch = text_[pos];
      if (quotes.Contains(ch)) {
        quoted = true;
        const size_t opened = pos;
        ++pos;
        for (;;) {
          if (pos >= text_.size()) {
            return Problem(opened, "the quoted text opened here is not closed");
          }
          if (quotes.Contains(text_[pos])) {
            if (text_[pos] == ch && pos + 1 < text_.size() && text_[pos + 1] == ch) {
              token += ch;
              pos += 2;
              continue;
            }
            if (text_[pos] != ch) {
              return Problem(pos, "the quoted text opened with " + Quoted(std::string(1, ch)) +
                                      " is closed with " + Quoted(std::string(1, text_[pos])));
            }
            ++pos;
            break;
          }
          token += text_[pos++];
        }
        continue;
      }
      if (!operand.Contains(ch)) break;
      token += ch;
      ++pos;
    }
    return std::nullopt;
  }

  std::string_view text_;
  TrkEvaluator& grammar_;
  std::vector<Open> opens_;
};

}  // namespace

// The evaluator is built over the environment created just before it.
GrammarEvaluator::GrammarEvaluator()
    : environment_(std::make_unique<NoEnvironment>()),
      evaluator_(std::make_unique<TxoEvaluator>(*environment_)) {}

GrammarEvaluator::~GrammarEvaluator() = default;

// Registers name so the checker treats it as a function taking count parameters. Every such
// function shares one static marker's address as its plug-in, and the registration's result is
// ignored.
void GrammarEvaluator::AddFunction(std::string_view name, int count) {
  // Plug-in functions are told apart by their plug-in; none is ever called here.
  static int pluginMarker;
  (void)evaluator_->RegisterFunction(&pluginMarker, name, count);
}

// A fresh Checker for each call, so the parenthesis stack starts empty.
std::optional<ExpressionProblem> CheckExpression(std::string_view text, TrkEvaluator& grammar) {
  return Checker(text, grammar).Run();
}

}  // namespace tessaly::builder

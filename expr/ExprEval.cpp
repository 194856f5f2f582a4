#include "expr/ExprEval.h"

#include <algorithm>
#include <utility>

#include "platform/Codepage.h"

namespace tessaly {

namespace {

constexpr std::string_view kSyntaxError = "Syntax error.";

std::string FormatEvaluatorMessage(std::string_view reason, size_t position) {
  std::string message(reason);
  message += "\r\nPosition ";
  message += std::to_string(position);
  message += '.';
  return message;
}

// Digits, letters, underscore.
TrkCharSet DefaultOperandChars() { return {{48, 57}, {65, 90}, {95, 95}, {97, 122}}; }

TrkCharSet DefaultSymbolOperatorChars() {
  TrkCharSet set;
  for (char c : std::string_view("!#$%&*+-/:<=>?@\\^|~")) set.Include(c);
  return set;
}

TrkCharSet DefaultWordOperatorChars() { return {{65, 90}, {97, 122}}; }

TrkCharSet DefaultQuoteChars() { return {{34, 34}, {39, 39}}; }

}  // namespace

TrkEvaluatorError::TrkEvaluatorError(std::string_view reason, size_t position)
    : std::runtime_error(FormatEvaluatorMessage(reason, position)),
      reason_(reason),
      position_(position) {}

TrkCharSet::TrkCharSet(std::initializer_list<std::pair<unsigned char, unsigned char>> ranges) {
  for (const auto& [first, last] : ranges) {
    for (unsigned c = first; c <= last; ++c) members_[c] = true;
  }
}

// ---------------------------------------------------------------------------------------------
// Name lookup

size_t TrkEvaluator::NameIndex::Hash::operator()(std::string_view name) const {
  // FNV-1a over the upper-cased bytes: names equal without regard to case hash alike.
  uint64_t hash = 14695981039346656037ull;
  for (char c : name) {
    hash ^= (*upper)[static_cast<unsigned char>(c)];
    hash *= 1099511628211ull;
  }
  return static_cast<size_t>(hash);
}

bool TrkEvaluator::NameIndex::Equal::operator()(std::string_view a, std::string_view b) const {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if ((*upper)[static_cast<unsigned char>(a[i])] != (*upper)[static_cast<unsigned char>(b[i])]) {
      return false;
    }
  }
  return true;
}

void TrkEvaluator::NameIndex::Clear(unsigned codePage) {
  positions_.clear();
  firstChars_.fill(false);
  for (unsigned c = 0; c < 256; ++c) {
    upper_[c] = static_cast<unsigned char>(host::AnsiUpper(static_cast<char>(c)));
  }
  codePage_ = codePage;
}

void TrkEvaluator::NameIndex::Add(std::string_view name, size_t position) {
  if (!name.empty()) firstChars_[Upper(name.front())] = true;
  positions_.emplace(name, position);  // an existing name keeps its earlier position
}

std::optional<size_t> TrkEvaluator::NameIndex::Find(std::string_view name) const {
  if (name.empty() ? !positions_.count(name) : !firstChars_[Upper(name.front())]) {
    return std::nullopt;
  }
  const auto it = positions_.find(name);
  if (it == positions_.end()) return std::nullopt;
  return it->second;
}

void TrkEvaluator::RebuildIndexesIfStale() const {
  const unsigned codePage = host::AnsiCodePage();
  if (operatorIndex_.CodePage() != codePage) {
    operatorIndex_.Clear(codePage);
    for (const auto& op : operators_) operatorIndex_.Add(op->Name(), op->Index());
  }
  if (functionIndex_.CodePage() != codePage) RebuildFunctionIndex();
}

void TrkEvaluator::RebuildFunctionIndex() const {
  functionIndex_.Clear(host::AnsiCodePage());
  for (const auto& function : functions_) functionIndex_.Add(function->Name(), function->Index());
}

// ---------------------------------------------------------------------------------------------
// Collections

TrkEvaluator::TrkEvaluator()
    : operandChars_(DefaultOperandChars()),
      symbolChars_(DefaultSymbolOperatorChars()),
      wordChars_(DefaultWordOperatorChars()),
      quoteChars_(DefaultQuoteChars()) {
  operatorIndex_.Clear(host::AnsiCodePage());
  functionIndex_.Clear(host::AnsiCodePage());
}

TrkEvaluator::~TrkEvaluator() = default;

const TrkOperator& TrkEvaluator::AddOperator(std::string_view name, TrkOperatorKinds kinds,
                                             int32_t tag, int32_t priority) {
  RebuildIndexesIfStale();
  operators_.push_back(
      std::make_unique<TrkOperator>(std::string(name), kinds, tag, priority, operators_.size()));
  const TrkOperator& added = *operators_.back();
  operatorIndex_.Add(added.Name(), added.Index());
  return added;
}

const TrkFunction& TrkEvaluator::AddFunction(std::string_view name, int32_t paramCount,
                                             void* data) {
  RebuildIndexesIfStale();
  functions_.push_back(std::make_unique<TrkFunction>(std::string(name), paramCount, data,
                                                     nextFunctionId_++, functions_.size()));
  const TrkFunction& added = *functions_.back();
  functionIndex_.Add(added.Name(), added.Index());
  return added;
}

void TrkEvaluator::DeleteFunction(const TrkFunction& function) {
  const auto it = std::find_if(functions_.begin(), functions_.end(),
                               [&](const auto& item) { return item.get() == &function; });
  if (it == functions_.end()) return;
  functions_.erase(it);
  for (size_t i = 0; i < functions_.size(); ++i) functions_[i]->index_ = i;
  RebuildFunctionIndex();
}

const TrkOperator* TrkEvaluator::FindOperator(std::string_view name) const {
  RebuildIndexesIfStale();
  const auto position = operatorIndex_.Find(name);
  return position ? operators_[*position].get() : nullptr;
}

const TrkFunction* TrkEvaluator::FindFunction(std::string_view name) const {
  RebuildIndexesIfStale();
  const auto position = functionIndex_.Find(name);
  return position ? functions_[*position].get() : nullptr;
}

std::optional<int32_t> TrkEvaluator::ComparePriority(std::string_view op1,
                                                     std::string_view op2) const {
  const TrkOperator* first = FindOperator(op1);
  const TrkOperator* second = FindOperator(op2);
  if (first == nullptr || second == nullptr) return std::nullopt;
  // Wraps rather than overflows for priorities at the ends of the range.
  return static_cast<int32_t>(static_cast<int64_t>(first->Priority()) - second->Priority());
}

bool TrkEvaluator::ValidateOperand(std::string& /*operand*/) { return true; }

// ---------------------------------------------------------------------------------------------
// The parser

// One evaluation of one text. Each nesting level (the top level, a parenthesised group, a
// function's argument list) has its own window; the levels' buffers are kept between evaluations,
// so a warm parser evaluates without allocating except where operators and functions make new
// values.
class TrkEvaluator::Parser {
 public:
  explicit Parser(TrkEvaluator& evaluator) : evaluator_(evaluator) {}

  std::string Run(std::string_view expression) {
    // The text ends at its first zero byte, as the engine's texts always have.
    text_.assign(expression.substr(0, expression.find('\0')));
    pos_ = 0;
    return EvaluateLevel(nullptr, 0);
  }

 private:
  enum class State {
    kExpectOperand,
    kReadOperand,
    kAfterOperand,
    kReadOperator,
    kAfterFunctionName,
  };

  // The window of one level: A op1 B op2 C, with a pending unary operator.
  struct Level {
    std::string token;
    bool tokenQuoted = false;  // some part of the token was quoted: it is a literal, not a name
    std::string a, b, c;
    bool hasB = false;
    bool hasC = false;
    const TrkOperator* op1 = nullptr;
    const TrkOperator* op2 = nullptr;
    const TrkOperator* unary = nullptr;
    std::vector<std::string> arguments;

    void Reset() {
      token.clear();
      tokenQuoted = false;
      a.clear();
      b.clear();
      c.clear();
      hasB = hasC = false;
      op1 = op2 = unary = nullptr;
      arguments.clear();
    }
  };

  [[noreturn]] void SyntaxError() const { throw TrkEvaluatorError(kSyntaxError, pos_ + 1); }

  Level& LevelAt(size_t depth) {
    while (levels_.size() <= depth) levels_.push_back(std::make_unique<Level>());
    Level& level = *levels_[depth];
    level.Reset();
    return level;
  }

  std::string Apply(const TrkOperator& op, TrkOperatorKind kind, const std::string& left,
                    const std::string& right) {
    if (!op.Kinds().Contains(kind)) SyntaxError();
    return evaluator_.ApplyOperator(op, kind, left, right);
  }

  // Validates `value` and pushes it into the window; `value` is left with unspecified content.
  void Push(Level& level, std::string& value) {
    if (!evaluator_.ValidateOperand(value)) SyntaxError();
    if (level.unary != nullptr) {
      // A unary operator binds tighter than every binary one.
      static const std::string kNone;
      value = Apply(*level.unary, TrkOperatorKind::kUnary, kNone, value);
      level.unary = nullptr;
    }
    if (level.op2 != nullptr) {
      level.c.swap(value);
      level.hasC = true;
    } else if (level.op1 != nullptr) {
      level.b.swap(value);
      level.hasB = true;
    } else {
      level.a.swap(value);
    }
    if (!level.hasC) return;
    if (level.op1->Priority() < level.op2->Priority()) {
      level.b = Apply(*level.op2, TrkOperatorKind::kBinary, level.b, level.c);
    } else {
      level.a = Apply(*level.op1, TrkOperatorKind::kBinary, level.a, level.b);
      level.op1 = level.op2;
      level.b.swap(level.c);
    }
    level.op2 = nullptr;
    level.hasC = false;
  }

  void Finish(Level& level) {
    if (level.hasB) {
      level.a = Apply(*level.op1, TrkOperatorKind::kBinary, level.a, level.b);
      level.hasB = false;
    }
    level.op1 = level.op2 = level.unary = nullptr;
  }

  // What a state did with the character under the cursor.
  enum class Step {
    kConsume,     // took it: the scan goes on with the next character
    kReconsider,  // the cursor stays (or moved by itself): the character under it is seen again
    kReturn,      // the level is complete; its value is in Scan::result
  };

  // The scan of one level: its window, the function whose argument list it is (null for the top
  // level and a group), and where the scan stands.
  struct Scan {
    Level& level;
    const TrkFunction* function;
    size_t depth;
    const TrkCharSet* activeSet;  // the characters of the operator being read
    State state = State::kExpectOperand;
    const TrkFunction* pending = nullptr;  // a function read by name, waiting for its "("
    bool operandSeen = false;  // an operator now is a binary one
    bool inQuote = false;
    char openingQuote = 0;
    std::string result;
  };

  // Reads one level from the cursor up to its closing ")" (left under the cursor) or the end of
  // the text, and returns its value: the function's result for an argument list that was closed,
  // else the window's final operand.
  std::string EvaluateLevel(const TrkFunction* function, size_t depth) {
    Scan scan{LevelAt(depth), function, depth, &evaluator_.symbolChars_};
    while (pos_ < text_.size()) {
      const Step step = Take(scan, text_[pos_]);
      if (step == Step::kReturn) return std::move(scan.result);
      if (step == Step::kConsume) ++pos_;
    }
    return EndOfText(scan);
  }

  Step Take(Scan& scan, char ch) {
    switch (scan.state) {
      case State::kExpectOperand: return ExpectOperand(scan, ch);
      case State::kReadOperand: return ReadOperand(scan, ch);
      case State::kAfterOperand: return AfterOperand(scan, ch);
      case State::kReadOperator: return ReadOperator(scan, ch);
      case State::kAfterFunctionName: return AfterFunctionName(scan, ch);
    }
    return Step::kConsume;
  }

  Step ExpectOperand(Scan& scan, char ch) {
    if (ch == ' ') return Step::kConsume;
    scan.level.token.clear();
    scan.level.tokenQuoted = false;
    if (evaluator_.symbolChars_.Contains(ch)) {
      scan.operandSeen = false;  // an operator in operand position is a unary one
      scan.activeSet = &evaluator_.symbolChars_;
      scan.state = State::kReadOperator;
    } else {
      scan.state = State::kReadOperand;
    }
    return Step::kReconsider;
  }

  Step ReadOperand(Scan& scan, char ch) {
    Level& level = scan.level;
    if (evaluator_.quoteChars_.Contains(ch)) {
      ReadQuote(scan, ch);
      return Step::kConsume;
    }
    if (scan.inQuote || evaluator_.operandChars_.Contains(ch)) {
      AppendRun(level.token, scan.inQuote);
      return Step::kReconsider;
    }
    // Any other character ends the token.
    if (level.token.empty()) return ReadGroup(scan, ch);
    if (!level.tokenQuoted) {
      if (const TrkOperator* op = evaluator_.FindOperator(level.token)) {
        if (level.unary != nullptr) SyntaxError();
        level.unary = op;
        scan.operandSeen = false;
        scan.state = State::kExpectOperand;
        return Step::kReconsider;
      }
      if (const TrkFunction* named = evaluator_.FindFunction(level.token)) {
        if (named->ParamCount() != 0) {
          scan.pending = named;
          scan.state = State::kAfterFunctionName;
          return Step::kReconsider;
        }
        level.token = evaluator_.CallFunction(*named, nullptr);
      }
    }
    Push(level, level.token);
    level.token.clear();
    scan.operandSeen = true;
    scan.state = State::kAfterOperand;
    return Step::kReconsider;
  }

  // A quote character inside an operand: it opens a quoted run, doubled it stands for one quote,
  // else it closes the run (any quote character does).
  void ReadQuote(Scan& scan, char ch) {
    scan.level.tokenQuoted = true;
    if (!scan.inQuote) {
      scan.inQuote = true;
      scan.openingQuote = ch;
    } else if (pos_ + 1 < text_.size() && text_[pos_ + 1] == scan.openingQuote) {
      scan.level.token += ch;
      ++pos_;
    } else {
      scan.inQuote = false;
    }
  }

  // A "(" where an operand begins: a group, or the argument list of the function just named. Its
  // value is the next operand; the cursor ends past its ")".
  Step ReadGroup(Scan& scan, char ch) {
    if (ch != '(') SyntaxError();
    if (scan.depth + 1 >= kMaxNesting) SyntaxError();
    ++pos_;
    std::string value = EvaluateLevel(scan.pending, scan.depth + 1);
    scan.pending = nullptr;
    Push(scan.level, value);
    scan.operandSeen = true;
    scan.state = State::kAfterOperand;
    if (pos_ < text_.size()) ++pos_;
    return Step::kReconsider;
  }

  Step AfterOperand(Scan& scan, char ch) {
    Level& level = scan.level;
    if (ch == ' ') return Step::kConsume;
    if (ch == ')') {
      scan.result = CloseLevel(scan);
      return Step::kReturn;
    }
    if (ch == ',') {
      if (scan.function == nullptr) SyntaxError();
      Finish(level);
      level.arguments.push_back(std::move(level.a));
      level.a.clear();
      scan.state = State::kExpectOperand;
      return Step::kConsume;
    }
    if (evaluator_.symbolChars_.Contains(ch)) {
      scan.activeSet = &evaluator_.symbolChars_;
    } else if (evaluator_.wordChars_.Contains(ch)) {
      scan.activeSet = &evaluator_.wordChars_;
    } else {
      SyntaxError();
    }
    level.token.clear();
    scan.state = State::kReadOperator;
    return Step::kReconsider;
  }

  // The level's value at its ")": the group's value, or the function's result for its arguments.
  std::string CloseLevel(Scan& scan) {
    Level& level = scan.level;
    Finish(level);
    if (scan.function == nullptr) return std::move(level.a);
    level.arguments.push_back(std::move(level.a));
    if (scan.function->ParamCount() != TrkFunction::kAnyCount &&
        level.arguments.size() != static_cast<size_t>(scan.function->ParamCount())) {
      SyntaxError();
    }
    return evaluator_.CallFunction(*scan.function, &level.arguments);
  }

  Step ReadOperator(Scan& scan, char ch) {
    Level& level = scan.level;
    if (scan.activeSet->Contains(ch)) {
      level.token += ch;  // greedy: "=-" is one token
      return Step::kConsume;
    }
    const TrkOperator* op = evaluator_.FindOperator(level.token);
    if (op == nullptr) SyntaxError();
    if (!scan.operandSeen) {
      // A second unary operator would silently replace the first one.
      if (level.unary != nullptr) SyntaxError();
      level.unary = op;
    } else if (level.hasB) {
      level.op2 = op;
    } else {
      level.op1 = op;
    }
    scan.state = State::kExpectOperand;
    return Step::kReconsider;
  }

  Step AfterFunctionName(Scan& scan, char ch) {
    if (ch == ' ') return Step::kConsume;
    if (ch != '(') SyntaxError();
    scan.level.token.clear();
    scan.state = State::kReadOperand;  // the empty token and "(" open the argument list
    return Step::kReconsider;
  }

  // The end of the text: an operator still being read is dropped, an operand still being read is
  // taken. An argument list without its ")" does not call the function: its value is its last
  // argument.
  std::string EndOfText(Scan& scan) {
    Level& level = scan.level;
    if ((scan.state == State::kReadOperand || scan.state == State::kAfterOperand) && !level.token.empty()) {
      if (!level.tokenQuoted) {
        if (const TrkFunction* named = evaluator_.FindFunction(level.token)) {
          if (named->ParamCount() != 0) SyntaxError();
          level.token = evaluator_.CallFunction(*named, nullptr);
        }
      }
      Push(level, level.token);
    }
    Finish(level);
    return std::move(level.a);
  }

  // Appends the run of token characters under the cursor: up to the next quote character inside
  // a quoted run, else the operand characters.
  void AppendRun(std::string& token, bool inQuote) {
    const size_t start = pos_;
    if (inQuote) {
      while (pos_ < text_.size() && !evaluator_.quoteChars_.Contains(text_[pos_])) ++pos_;
    } else {
      while (pos_ < text_.size() && evaluator_.operandChars_.Contains(text_[pos_]) &&
             !evaluator_.quoteChars_.Contains(text_[pos_])) {
        ++pos_;
      }
    }
    token.append(text_, start, pos_ - start);
  }

  TrkEvaluator& evaluator_;
  std::string text_;
  size_t pos_ = 0;
  std::vector<std::unique_ptr<Level>> levels_;
};

std::string TrkEvaluator::Evaluate() {
  if (evaluating_) {
    // A descendant's operation evaluates while this evaluation runs: a parser of its own.
    Parser nested(*this);
    return nested.Run(expression_);
  }
  struct Guard {
    bool& flag;
    explicit Guard(bool& f) : flag(f) { flag = true; }
    ~Guard() { flag = false; }
  } guard(evaluating_);
  if (!parser_) parser_ = std::make_unique<Parser>(*this);
  return parser_->Run(expression_);
}

}  // namespace tessaly

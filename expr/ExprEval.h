// A small, table-driven evaluator of one-line expressions over text values.
//
// TrkEvaluator knows nothing of installers: a descendant supplies the operators and functions and
// decides what they compute (ApplyOperator, CallFunction). Every value is a string. The parser is a
// single left-to-right scanner with a small state machine; it recurses for parenthesised groups and
// function argument lists, and reduces operators by priority in a fixed window of three operands and
// two pending binary operators. The window reduces equal priorities left to right and two rising
// priority levels in a row correctly; three rising levels in a row are not (a or b = c + d reduces
// as a or ((b = c) + d)); parentheses give such texts their intended meaning.
//
// Operands are runs of operand characters and quoted runs, which join ('a'b is ab; a doubled quote
// inside a run is one quote). A token with a quoted part is always a text, never the name of an
// operator or a function. A blank separates tokens; no other white space does.
//
// Every syntax problem raises TrkEvaluatorError with the reason "Syntax error." and the 1-based
// position of the character under the scanner. A missing ")" at the end of the text, an unclosed
// quoted run and text after a top-level ")" are accepted.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tessaly {

// A syntax error in an expression: the reason, "\r\n", then "Position %d.".
class TrkEvaluatorError : public std::runtime_error {
 public:
  TrkEvaluatorError(std::string_view reason, size_t position);

  const std::string& Reason() const { return reason_; }
  size_t Position() const { return position_; }

 private:
  std::string reason_;
  size_t position_;
};

// A set of 8-bit characters.
class TrkCharSet {
 public:
  TrkCharSet() = default;
  // The characters of the closed ranges [first, last].
  TrkCharSet(std::initializer_list<std::pair<unsigned char, unsigned char>> ranges);

  bool Contains(char c) const { return members_[static_cast<unsigned char>(c)]; }
  void Include(char c) { members_[static_cast<unsigned char>(c)] = true; }
  void Exclude(char c) { members_[static_cast<unsigned char>(c)] = false; }

 private:
  std::array<bool, 256> members_{};
};

// The positions in which an operator may be used.
enum class TrkOperatorKind : uint8_t { kUnary, kBinary };

class TrkOperatorKinds {
 public:
  constexpr TrkOperatorKinds() = default;
  constexpr TrkOperatorKinds(std::initializer_list<TrkOperatorKind> kinds) {
    for (TrkOperatorKind kind : kinds) bits_ |= Bit(kind);
  }
  constexpr bool Contains(TrkOperatorKind kind) const { return (bits_ & Bit(kind)) != 0; }

 private:
  static constexpr uint8_t Bit(TrkOperatorKind kind) {
    return static_cast<uint8_t>(1u << static_cast<unsigned>(kind));
  }
  uint8_t bits_ = 0;
};

// An operator. Its index in the evaluator's operator list identifies it to ApplyOperator.
class TrkOperator {
 public:
  TrkOperator(std::string name, TrkOperatorKinds kinds, int32_t tag, int32_t priority, size_t index)
      : name_(std::move(name)), kinds_(kinds), tag_(tag), priority_(priority), index_(index) {}

  const std::string& Name() const { return name_; }
  TrkOperatorKinds Kinds() const { return kinds_; }
  int32_t Tag() const { return tag_; }
  int32_t Priority() const { return priority_; }  // higher binds tighter
  size_t Index() const { return index_; }

 private:
  std::string name_;
  TrkOperatorKinds kinds_;
  int32_t tag_;
  int32_t priority_;
  size_t index_;
};

// A function. ParamCount -1 takes any number of arguments (at least one); 0 is written without
// parentheses. ID is the running number the list gave the function (0 for the first one added),
// stable while the function lives; Index is its place in the list.
class TrkFunction {
 public:
  static constexpr int32_t kAnyCount = -1;

  TrkFunction(std::string name, int32_t paramCount, void* data, int32_t id, size_t index)
      : name_(std::move(name)), paramCount_(paramCount), data_(data), id_(id), index_(index) {}

  const std::string& Name() const { return name_; }
  int32_t ParamCount() const { return paramCount_; }
  void* Data() const { return data_; }  // the descendant's own, not owned
  int32_t ID() const { return id_; }
  size_t Index() const { return index_; }

 private:
  friend class TrkEvaluator;
  std::string name_;
  int32_t paramCount_;
  void* data_;
  int32_t id_;
  size_t index_;
};

class TrkEvaluator {
 public:
  // Deeper nesting of parentheses and argument lists is a syntax error, so that a hostile text
  // cannot exhaust the stack.
  static constexpr size_t kMaxNesting = 128;

  TrkEvaluator();
  virtual ~TrkEvaluator();
  TrkEvaluator(const TrkEvaluator&) = delete;
  TrkEvaluator& operator=(const TrkEvaluator&) = delete;

  const std::string& Expression() const { return expression_; }
  void SetExpression(std::string_view text) { expression_.assign(text); }

  // Evaluates Expression and returns the final value. Raises TrkEvaluatorError for syntax errors;
  // whatever the descendant's operations raise passes through unchanged. A descendant's operation may
  // start another evaluation (a plug-in function that evaluates an expression): the running one keeps
  // its own copy of the text.
  std::string Evaluate();

  // The character sets, copied from the defaults at construction; a descendant adjusts them.
  TrkCharSet& OperandChars() { return operandChars_; }
  TrkCharSet& SymbolOperatorChars() { return symbolChars_; }
  TrkCharSet& WordOperatorChars() { return wordChars_; }
  TrkCharSet& QuoteChars() { return quoteChars_; }

  const TrkOperator& AddOperator(std::string_view name, TrkOperatorKinds kinds, int32_t tag,
                                 int32_t priority);
  const TrkFunction& AddFunction(std::string_view name, int32_t paramCount, void* data);
  // Removes a function; the IDs of the others stay, the indexes after it move down by one.
  void DeleteFunction(const TrkFunction& function);

  // The first item whose name equals `name` without regard to case (ANSI rules), or null.
  const TrkOperator* FindOperator(std::string_view name) const;
  const TrkFunction* FindFunction(std::string_view name) const;
  bool IsOperator(std::string_view name) const { return FindOperator(name) != nullptr; }
  bool IsFunction(std::string_view name) const { return FindFunction(name) != nullptr; }
  // The priority of op1 minus that of op2; empty when either name is no operator.
  std::optional<int32_t> ComparePriority(std::string_view op1, std::string_view op2) const;

  const std::vector<std::unique_ptr<TrkOperator>>& Operators() const { return operators_; }
  const std::vector<std::unique_ptr<TrkFunction>>& Functions() const { return functions_; }

 protected:
  // Called for every operand value before it enters the reduction (a literal without its quotes, a
  // function's result, a group's result); may rewrite it. False is a syntax error. The default
  // accepts everything unchanged.
  virtual bool ValidateOperand(std::string& operand);
  // Computes one operator; for a unary use `left` is empty.
  virtual std::string ApplyOperator(const TrkOperator& op, TrkOperatorKind kind,
                                    const std::string& left, const std::string& right) = 0;
  // Computes one function; `arguments` is null for a function written without parentheses.
  virtual std::string CallFunction(const TrkFunction& function,
                                   const std::vector<std::string>* arguments) = 0;

 private:
  class Parser;

  // Case-insensitive name lookup without copies of the name. It hashes with a copy of the machine's
  // upper-case table, so it is rebuilt when the machine's code page changes.
  class NameIndex {
   public:
    void Clear(unsigned codePage);
    void Add(std::string_view name, size_t position);  // keeps the first position of a name
    std::optional<size_t> Find(std::string_view name) const;
    unsigned CodePage() const { return codePage_; }

   private:
    using UpperTable = std::array<unsigned char, 256>;
    struct Hash {
      const UpperTable* upper;
      size_t operator()(std::string_view name) const;
    };
    struct Equal {
      const UpperTable* upper;
      bool operator()(std::string_view a, std::string_view b) const;
    };
    unsigned char Upper(char c) const { return upper_[static_cast<unsigned char>(c)]; }

    UpperTable upper_{};
    // The upper-cased first characters of the names: most operands start with none of them.
    std::array<bool, 256> firstChars_{};
    std::unordered_map<std::string_view, size_t, Hash, Equal> positions_{
        0, Hash{&upper_}, Equal{&upper_}};
    unsigned codePage_ = 0;
  };

  void RebuildIndexesIfStale() const;
  void RebuildFunctionIndex() const;

  std::string expression_;
  TrkCharSet operandChars_;
  TrkCharSet symbolChars_;
  TrkCharSet wordChars_;
  TrkCharSet quoteChars_;
  std::vector<std::unique_ptr<TrkOperator>> operators_;
  std::vector<std::unique_ptr<TrkFunction>> functions_;
  int32_t nextFunctionId_ = 0;
  mutable NameIndex operatorIndex_;
  mutable NameIndex functionIndex_;
  // The parser of the outermost evaluation, kept so that its buffers are reused.
  std::unique_ptr<Parser> parser_;
  bool evaluating_ = false;
};

}  // namespace tessaly

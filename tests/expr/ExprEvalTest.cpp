#include "expr/ExprEval.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessaly {
namespace {

// Writes out the structure it is asked to compute: "(a + b)" for a binary use, "(- a)" for a unary
// one, "F[a,b]" for a call. The operators are the installer's, with their priorities.
class TracingEvaluator : public TrkEvaluator {
 public:
  TracingEvaluator() {
    using K = TrkOperatorKind;
    AddOperator("+", {K::kUnary, K::kBinary}, 0, 3);
    AddOperator("-", {K::kUnary, K::kBinary}, 0, 3);
    AddOperator("*", {K::kBinary}, 0, 4);
    AddOperator("&", {K::kBinary}, 0, 3);
    AddOperator("=", {K::kBinary}, 0, 2);
    AddOperator("and", {K::kBinary}, 0, 1);
    AddOperator("or", {K::kBinary}, 0, 0);
    AddOperator("not", {K::kUnary}, 0, 5);
    AddFunction("F", TrkFunction::kAnyCount, nullptr);
    AddFunction("G", 0, nullptr);
    AddFunction("H", 2, nullptr);
    AddFunction("Z", 1, nullptr);
    AddFunction("Again", 1, nullptr);
  }

  std::string Run(std::string_view text) {
    SetExpression(text);
    return Evaluate();
  }

  std::vector<std::string> validated;

 protected:
  bool ValidateOperand(std::string& operand) override {
    validated.push_back(operand);
    return operand != "invalid";
  }

  std::string ApplyOperator(const TrkOperator& op, TrkOperatorKind kind, const std::string& left,
                            const std::string& right) override {
    if (kind == TrkOperatorKind::kUnary) return "(" + op.Name() + " " + right + ")";
    return "(" + left + " " + op.Name() + " " + right + ")";
  }

  std::string CallFunction(const TrkFunction& function,
                           const std::vector<std::string>* arguments) override {
    if (function.Name() == "G") return arguments == nullptr ? "g" : "G with a list";
    if (function.Name() == "Again") {
      // Evaluates another text while the caller's evaluation runs.
      SetExpression("1 * 2 + 3");
      return "{" + Evaluate() + "}";
    }
    std::string result = function.Name() + "[";
    for (size_t i = 0; i < arguments->size(); ++i) {
      if (i > 0) result += ",";
      result += (*arguments)[i];
    }
    return result + "]";
  }
};

TEST(TrkEvaluator, ReducesByPriorityInAWindowOfThree) {
  const struct {
    const char* text;
    const char* structure;
  } cases[] = {
      {"1 + 2 * 3", "(1 + (2 * 3))"},
      {"8 - 2 - 1", "((8 - 2) - 1)"},
      {"a + b * c * d", "(a + ((b * c) * d))"},
      {"a * b + c * d", "((a * b) + (c * d))"},
      {"a * b * c + d", "(((a * b) * c) + d)"},
      // Three rising levels in a row: the window holds only two pending operators.
      {"a or b = c + d", "(a or ((b = c) + d))"},
      {"a or (b = c + d)", "(a or (b = (c + d)))"},
      {"not a = b", "((not a) = b)"},
      {"NOT a AND b Or c", "(((not a) and b) or c)"},
      {"a and not b", "(a and (not b))"},
      {"-1", "(- 1)"},
      {"x = -1", "(x = (- 1))"},
      {"2 * -3", "(2 * (- 3))"},
      {"1+2", "(1 + 2)"},
      {"a and2", "(a and 2)"},
  };
  TracingEvaluator evaluator;
  for (const auto& c : cases) EXPECT_EQ(evaluator.Run(c.text), c.structure) << c.text;
}

TEST(TrkEvaluator, ReadsOperandsQuotesGroupsAndCalls) {
  const struct {
    const char* text;
    const char* value;
  } cases[] = {
      {"ab'c d'e", "abc de"},  // quoted and unquoted pieces join
      {"'it''s'", "it's"},     // a doubled opening quote stands for one quote
      {"'a\"b'", "ab"},        // any quote closes a run; the last one opens another
      {"'unclosed = x", "unclosed = x"},
      {"'and' = 'F'", "(and = F)"},  // quoted names are texts, not operators or functions
      {"x = ''", "x"},               // a quoted empty operand at the end is no operand
      {"a b", "a"},                  // an operator still being read at the end is dropped
      {"1 +", "1"},
      {"1 + 2 *", "(1 + 2)"},
      {"a and b and", "(a and b)"},
      {"(1 + 2", "(1 + 2)"},  // the missing ")" is not an error
      {"1 + 2) * 3", "(1 + 2)"},  // text after a top-level ")" is ignored
      {"(((1)))", "1"},
      {"((a + b) * c)", "((a + b) * c)"},
      {"F(1, 2 + 3)", "F[1,(2 + 3)]"},
      {"f (1)", "F[1]"},
      {"H(1, F(2, 3)) & z(4)", "(H[1,F[2,3]] & Z[4])"},
      {"F(1, 2", "2"},  // an argument list without ")" does not call the function
      {"G", "g"},
      {"G & (1)", "(g & 1)"},
      {"g & G", "(g & g)"},
      {"", ""},
      {"   ", ""},
  };
  TracingEvaluator evaluator;
  for (const auto& c : cases) EXPECT_EQ(evaluator.Run(c.text), c.value) << c.text;
}

TEST(TrkEvaluator, SyntaxErrorsArePositioned) {
  const struct {
    const char* text;
    size_t position;
  } cases[] = {
      {"a b c", 4},      // at the blank after b: b is no operator
      {"x =-1", 5},      // "=-" is read as one unknown operator
      {"'' x", 3},       // a quoted empty operand followed by a blank
      {"F()", 3},        // any number of arguments means at least one
      {"G(1)", 2},       // a function without parameters takes no list
      {"H(1)", 4},       // the wrong number of arguments, found at ")"
      {"H(1, 2, 3)", 10},
      {"Z", 2},          // a function that needs arguments at the very end
      {"Z + 1", 3},      // a function name not followed by "("
      {"1 + )", 5},
      {"1, 2", 2},       // "," outside an argument list
      {"(1, 2)", 3},
      {"1 2", 3},
      {"1 $ 2", 4},      // "$" is no operator
      {"not not 1", 8},
      {"- -1", 4},       // a second unary operator would replace the first
      {"1 * * 2", 8},    // "*" has no unary use
      {"2*-3", 4},       // so is "*-"
      {"1\n+ 2", 2},     // a line break is not white space
      {"1 + invalid", 12},
  };
  TracingEvaluator evaluator;
  for (const auto& c : cases) {
    try {
      evaluator.Run(c.text);
      ADD_FAILURE() << c.text << " evaluated without error";
    } catch (const TrkEvaluatorError& error) {
      EXPECT_EQ(error.Reason(), "Syntax error.") << c.text;
      EXPECT_EQ(error.Position(), c.position) << c.text;
      EXPECT_EQ(std::string(error.what()),
                "Syntax error.\r\nPosition " + std::to_string(c.position) + ".")
          << c.text;
    }
  }
}

TEST(TrkEvaluator, DeepNestingEndsInAnErrorNotACrash) {
  TracingEvaluator evaluator;
  const size_t deepest = TrkEvaluator::kMaxNesting - 1;
  EXPECT_EQ(evaluator.Run(std::string(deepest, '(') + "x" + std::string(deepest, ')')), "x");

  for (const std::string& opening : {std::string("("), std::string("F(")}) {
    std::string text;
    for (int i = 0; i < 100000; ++i) text += opening;
    try {
      evaluator.Run(text + "1");
      ADD_FAILURE() << "no error for " << opening;
    } catch (const TrkEvaluatorError& error) {
      // At the "(" that would open one level too many.
      EXPECT_EQ(error.Position(), TrkEvaluator::kMaxNesting * opening.size());
    }
  }
}

TEST(TrkEvaluator, ValidatesEveryOperandValue) {
  TracingEvaluator evaluator;
  EXPECT_EQ(evaluator.Run("'a' & (b) & Z(c) & G"), "(((a & b) & Z[c]) & g)");
  // Literals without their quotes, the group's value, the call's value, the call without a list.
  EXPECT_EQ(evaluator.validated,
            (std::vector<std::string>{"a", "b", "b", "c", "Z[c]", "g"}));
}

TEST(TrkEvaluator, NamesMatchWithoutRegardToCase) {
  TracingEvaluator evaluator;
  ASSERT_NE(evaluator.FindOperator("AND"), nullptr);
  EXPECT_EQ(evaluator.FindOperator("AND")->Name(), "and");
  EXPECT_TRUE(evaluator.IsFunction("again"));
  EXPECT_FALSE(evaluator.IsFunction("agai"));
  EXPECT_FALSE(evaluator.IsOperator("an"));
  EXPECT_EQ(evaluator.ComparePriority("*", "Or"), 4);
  EXPECT_EQ(evaluator.ComparePriority("*", "xor"), std::nullopt);

  // The first of two equal names wins; IDs stay when a function is deleted.
  const TrkFunction& shadow = evaluator.AddFunction("f", 1, nullptr);
  EXPECT_EQ(evaluator.FindFunction("F")->ID(), 0);
  const TrkFunction& last = evaluator.AddFunction("Last", 1, nullptr);
  evaluator.DeleteFunction(*evaluator.FindFunction("F"));
  EXPECT_EQ(evaluator.FindFunction("F"), &shadow);
  EXPECT_EQ(evaluator.FindFunction("last")->ID(), last.ID());
  EXPECT_EQ(last.Index(), evaluator.Functions().size() - 1);
}

TEST(TrkEvaluator, AnOperationMayEvaluateAnotherText) {
  TracingEvaluator evaluator;
  EXPECT_EQ(evaluator.Run("Again(0) & 'x' & 'y'"), "(({((1 * 2) + 3)} & x) & y)");
}

}  // namespace
}  // namespace tessaly

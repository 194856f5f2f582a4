// A project database with conditions decided by a set of texts that hold, alone or on a fresh
// machine.
#pragma once

#include <set>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "database/XOClasses.h"
#include "support/RegIni.h"
#include "tests/testing/MachineFixture.h"

namespace tessaly::test {

template <class Base>
class DatabaseFixtureOn : public Base {
 protected:
  void SetUp() override {
    Base::SetUp();
    savedEnabled_ = ConditionsEnabled;
    ConditionsEnabled = true;
    replacedEvaluator_ = InstallConditionEvaluator(&conditions_);
  }
  void TearDown() override {
    ConditionsEnabled = savedEnabled_;
    InstallConditionEvaluator(replacedEvaluator_);
    IniFlushAll();  // the INI cache must not carry this machine's files into the next test
    Base::TearDown();
  }

  // Merges a project text (any root) into the database.
  void Load(std::string_view xml) {
    TXMLTag tag;
    tag.Parse(xml);
    database->Merge(tag);
  }

  TXMLObjectPtr<TxoMainDatabase> database = TXMLObject::Create<TxoMainDatabase>(nullptr);
  std::set<std::string> holding;  // the condition texts that hold; every other one fails
  int conditionChecks = 0;

 private:
  bool savedEnabled_ = false;
  const TConditionEvaluator conditions_ = [this](const std::string& condition) {
    ++conditionChecks;
    return holding.count(condition) > 0;
  };
  const TConditionEvaluator* replacedEvaluator_ = nullptr;
};

using DatabaseFixture = DatabaseFixtureOn<test::MachineFixture>;
using DatabaseWithoutMachine = DatabaseFixtureOn<::testing::Test>;

}  // namespace tessaly::test

/*
 * Checks feature and install-type selection on databases built from small XML texts through the
 * fixture's Load. Conditions are decided by the fixture's holding set, which is empty unless a
 * test fills it, so every condition fails by default. SetUp hooks the database's change callbacks
 * into changes and typeChanges, so tests compare the order of notifications as well as the
 * resulting states. Feature lookups go through FindAnywhere, which ignores conditions, while Walk
 * uses FindFeature, which skips disabled features.
 */
#include "database/Selection.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/database/DatabaseFixture.h"

namespace tessaly {
namespace {

class SelectionTest : public test::DatabaseWithoutMachine {
 protected:
  // The base SetUp comes first: it installs the condition evaluator and saves the global setting
  // that TearDown restores.
  void SetUp() override {
    test::DatabaseWithoutMachine::SetUp();
    database->OnFeatureChanged = [this](TxoFeature& feature) {
      changes.emplace_back(feature.ID(), feature.State());
    };
    database->OnInstallTypeChanged = [this](TxoInstallType& type) {
      typeChanges.push_back(type.ID());
    };
  }

  // Throws for an unknown ID, which gtest reports as a failure, rather than returning null.
  TxoFeature& Feature(std::string_view id) {
    TxoFeature* feature = FindAnywhere(database->Features, id);
    if (feature == nullptr) throw std::runtime_error("no feature " + std::string(id));
    return *feature;
  }
  int State(std::string_view id) { return Feature(id).State(); }

  // The IDs a walk visits: the empty id first, then the ID of each next.
  std::vector<std::string> Walk() {
    // Each step looks the next feature up again by its ID, so duplicate IDs could send the walk
    // back to an earlier feature; the cap of 100 ends such a loop.
    std::vector<std::string> visited;
    TxoFeature* parent = nullptr;
    TxoFeature* next = nullptr;
    for (TxoFeature* feature = database->Features.FindFeature("", parent, next);
         feature != nullptr && visited.size() < 100;
         feature = next ? database->Features.FindFeature(next->ID(), parent, next) : nullptr) {
      visited.push_back(feature->ID());
    }
    return visited;
  }

  std::vector<std::string> Components() {
    std::vector<std::string> ids;
    for (const TxoComponent& component : database->Components) {
      // Each entry is ID:package, in the order the list holds the components.
      ids.push_back(component.ID() + ":" + component.Package);
    }
    return ids;
  }

  std::vector<std::pair<std::string, int>> changes;
  std::vector<std::string> typeChanges;

 private:
  // Conditions aside, so that tests can look at disabled features too.
  static TxoFeature* FindAnywhere(const TxoFeatures& list, std::string_view id) {
    // Compares IDs exactly, unlike SelectFeature, so tests name features in their declared case.
    // The search is depth-first and the first match wins.
    for (TxoFeature& feature : list) {
      if (feature.ID() == id) return &feature;
      if (TxoFeature* found = FindAnywhere(feature.Features, id)) return found;
    }
    return nullptr;
  }
};

using Changes = std::vector<std::pair<std::string, int>>;
using Ids = std::vector<std::string>;

TEST_F(SelectionTest, ParentsAggregateTheirSubFeatures) {
  Load("<p><features><feature id='P'><features><feature id='a'/><feature id='b'/>"
       "<feature id='c'/></features></feature></features></p>");
  // Changes list the child before its parent, each as its ID and its state at the time of the
  // notification.
  ASSERT_TRUE(database->SelectFeature("a", true));
  EXPECT_EQ(State("P"), kFeaturePartial);
  EXPECT_TRUE(Feature("P").Selected);
  EXPECT_EQ(changes, (Changes{{"a", 1}, {"P", 2}}));

  changes.clear();
  ASSERT_TRUE(database->SelectFeature("B", true));  // IDs match without regard to case
  // Selecting b leaves P partial, so P is notified only once c completes it: a parent reports a
  // change of its aggregate state, not each child's.
  ASSERT_TRUE(database->SelectFeature("c", true));
  EXPECT_EQ(State("P"), kFeatureSelected);
  EXPECT_EQ(changes, (Changes{{"b", 1}, {"c", 1}, {"P", 1}}));

  for (const char* id : {"a", "b", "c"}) ASSERT_TRUE(database->SelectFeature(id, false));
  EXPECT_EQ(State("P"), kFeatureUnselected);
  // UpdateStates answers the aggregate state of the top-level list, here just P's.
  EXPECT_EQ(database->Features.UpdateStates(), kFeatureUnselected);

  // Selecting the parent selects its subtree.
  changes.clear();
  ASSERT_TRUE(database->SelectFeature("P", true));
  // Selecting a parent notifies it first, then each sub-feature in order.
  EXPECT_EQ(changes, (Changes{{"P", 1}, {"a", 1}, {"b", 1}, {"c", 1}}));
  // An unknown ID selects nothing and answers false.
  EXPECT_FALSE(database->SelectFeature("missing", true));
}

TEST_F(SelectionTest, RequiredFeaturesStaySelected) {
  Load("<p><features><feature id='R' required='1'><features><feature id='x'/><feature id='y'/>"
       "</features></feature></features></p>");
  // Deselecting a required feature is refused and leaves its subtree selected.
  EXPECT_FALSE(database->SelectFeature("R", false));
  EXPECT_TRUE(Feature("R").Selected);
  EXPECT_TRUE(Feature("x").Selected);
  EXPECT_TRUE(Feature("y").Selected);
  // A parent's selection comes from its sub-features alone, required or not.
  EXPECT_TRUE(database->SelectFeature("x", false));
  EXPECT_EQ(State("R"), kFeaturePartial);
  EXPECT_TRUE(database->SelectFeature("y", false));
  EXPECT_EQ(State("R"), kFeatureUnselected);
}

TEST_F(SelectionTest, FeaturesWhoseConditionFailsTakeNoPart) {
  Load("<p><features><feature id='P'><features><feature id='a'/>"
       "<feature id='off' condition='no'><features><feature id='inner'/></features></feature>"
       "</features></feature><feature id='D'/></features></p>");
  // The holding set is empty, so condition 'no' fails and both the feature and its sub-feature
  // refuse selection.
  EXPECT_FALSE(database->SelectFeature("off", true));
  EXPECT_FALSE(database->SelectFeature("inner", true));
  EXPECT_FALSE(Feature("off").Selected);
  ASSERT_TRUE(database->SelectFeature("P", true));  // selected, if only in part:
  EXPECT_EQ(State("P"), kFeaturePartial);
  EXPECT_FALSE(Feature("inner").Selected);  // a disabled subtree is not touched
  EXPECT_EQ(Walk(), (Ids{"P", "a", "D"}));
  EXPECT_EQ(Feature("off").UpdateFromChildren(), kFeatureUnselected);

  holding = {"no"};
  // Conditions are evaluated at each walk, so once 'no' holds the subtree reappears in depth-first
  // order.
  EXPECT_EQ(Walk(), (Ids{"P", "a", "off", "inner", "D"}));
}

TEST_F(SelectionTest, TheWalkVisitsFeaturesDepthFirst) {
  Load("<p><features><feature id='A'><features><feature id='B'/><feature id='C'/></features>"
       "</feature><feature id='D'/></features></p>");
  EXPECT_EQ(Walk(), (Ids{"A", "B", "C", "D"}));

  // The out-parameters start at a feature of the caller's, so the test can tell a value the lookup
  // left alone from one it set.
  TxoFeature* callers = &Feature("D");
  const struct {
    const char* id;
    const char* parent;  // "-" for the caller's own value, kept for a top-level result
    const char* next;    // "" for none
  } cases[] = {
      {"", "-", "B"}, {"a", "-", "B"}, {"B", "A", "C"}, {"c", "A", "D"}, {"D", "-", ""},
  };
  // An empty ID finds the first feature. parent is set only for a sub-feature and left as passed
  // for a top-level one, and next crosses from C up to D.
  for (const auto& c : cases) {
    TxoFeature* parent = callers;
    TxoFeature* next = callers;
    TxoFeature* found = database->Features.FindFeature(c.id, parent, next);
    ASSERT_NE(found, nullptr) << c.id;
    EXPECT_EQ(parent, std::string(c.parent) == "-" ? callers : &Feature(c.parent)) << c.id;
    EXPECT_EQ(next ? next->ID() : "", c.next) << c.id;
  }
  TxoFeature* parent = nullptr;
  TxoFeature* next = callers;
  // A failed lookup clears next, and an empty list finds nothing even for the empty ID.
  EXPECT_EQ(database->Features.FindFeature("E", parent, next), nullptr);
  EXPECT_EQ(next, nullptr);
  TxoFeatures empty(nullptr);
  EXPECT_EQ(empty.FindFeature(""), nullptr);
}

// Lookups keep their answers across what happens to the tree between them: conditions that
// change, renames, added features; and they compare IDs without regard to case.
TEST_F(SelectionTest, LookupsFollowTheTreeAsItIsAtEachLookup) {
  Load("<p><features><feature id='G' condition='g'><features><feature id='dup'/></features>"
       "</feature><feature id='H'><features><feature id='x'/><feature id='Dup'>"
       "<features><feature id='y'/></features></feature></features></feature>"
       "<feature id='Last'/></features></p>");
  TxoFeatures& top = database->Features;
  TxoFeature* callers = &Feature("Last");
  const struct {
    std::function<void()> before;  // what changes ahead of the lookup; none for nothing
    const char* id;
    const char* found;  // "" for none; else the ID and the holder's ID: "dup in G"
    const char* next;   // "" for none
  } cases[] = {
      {nullptr, "DUP", "Dup in H", "y"},
      {nullptr, "dUp", "Dup in H", "y"},
      {[this] { holding = {"g"}; }, "dup", "dup in G", "H"},  // the first one's parent holds
      {[this] { holding.clear(); }, "dup", "Dup in H", "y"},
      {[this] { Feature("x").SetID("DUP"); }, "dup", "DUP in H", "Dup"},
      {nullptr, "X", "", ""},
      {[this] { Feature("Last").Features.Add().SetID("late"); }, "LATE", "late in Last", ""},
      {[this] { Feature("late").SetID("gone"); }, "late", "", ""},
      {nullptr, "Gone", "gone in Last", ""},
  };
  // The cases run in order and their changes accumulate: x stays renamed to DUP and late stays
  // added under Last for the cases after them.
  for (const auto& c : cases) {
    if (c.before) c.before();
    TxoFeature* parent = callers;
    TxoFeature* next = callers;
    TxoFeature* found = top.FindFeature(c.id, parent, next);
    // parent is the holder of the found feature, for example G when G's condition holds and its
    // dup comes first.
    const std::string where = found ? found->ID() + " in " + parent->ID() : "";
    EXPECT_EQ(where, c.found) << c.id;
    EXPECT_EQ(next ? next->ID() : "", c.next) << c.id;
  }
}

TEST_F(SelectionTest, InstallTypesSelectExactlyTheirFeatures) {
  Load("<p><features><feature id='A'><features><feature id='A1'/><feature id='A2'/></features>"
       "</feature><feature id='B'/></features><installtypes>"
       "<installtype id='Full'><features><feature id='A'/><feature id='B'/></features>"
       "</installtype>"
       "<installtype id='Part'><features><feature id='a2'/><feature/><feature id='none'/>"
       "</features></installtype><installtype id='Off' condition='no'/></installtypes></p>");
  // The install type is found without regard to case, but ActiveInstallType keeps its declared
  // spelling.
  ASSERT_TRUE(database->SelectInstallType("full"));
  EXPECT_EQ(database->InstallTypes.Active, &database->InstallTypes.Items(0));
  EXPECT_EQ(database->ActiveInstallType, "Full");
  EXPECT_EQ(database->Features.UpdateStates(), kFeatureSelected);

  // Part names a2 in another case, an ID-less reference and a missing ID; the two that name
  // nothing are skipped without failing the selection.
  ASSERT_TRUE(database->SelectInstallType("Part"));
  EXPECT_EQ(State("A"), kFeaturePartial);
  EXPECT_EQ(State("A1"), kFeatureUnselected);
  EXPECT_EQ(State("A2"), kFeatureSelected);
  EXPECT_EQ(State("B"), kFeatureUnselected);  // a reference without an ID names no feature
  EXPECT_EQ(typeChanges, (Ids{"Full", "Part"}));

  // A disabled or unknown install type is refused, keeping the active one and sending no
  // notification.
  EXPECT_FALSE(database->SelectInstallType("Off"));
  EXPECT_FALSE(database->SelectInstallType("Missing"));
  EXPECT_EQ(database->ActiveInstallType, "Part");
  EXPECT_EQ(typeChanges.size(), 2u);

  TxoInstallType* next = nullptr;
  EXPECT_EQ(database->InstallTypes.FindInstallType("", next)->ID(), "Full");
  EXPECT_EQ(next->ID(), "Part");
  EXPECT_EQ(database->InstallTypes.FindInstallType("part", next)->ID(), "Part");
  EXPECT_EQ(next, nullptr);  // "Off" is disabled
  EXPECT_EQ(database->InstallTypes.FindInstallType("Off", next), nullptr);
  // Index 2 holds only the disabled Off, and FirstEnabledType gives null for it.
  EXPECT_EQ(database->InstallTypes.FirstEnabledType(2), nullptr);
}

TEST_F(SelectionTest, TheInitialSelection) {
  const struct {
    const char* types;
    const char* selected;  // the features selected afterwards
  } cases[] = {
      {"", "AB"},  // no install types: every enabled top-level feature
      {"<installtype id='t1'><features><feature id='A'/></features></installtype>"
       "<installtype id='t2' default='1'><features><feature id='B'/></features></installtype>",
       "B"},
      {"<installtype id='t1'><features><feature id='A'/></features></installtype>"
       "<installtype id='t2' default='1' condition='no'><features><feature id='B'/></features>"
       "</installtype>",
       "A"},  // no default whose condition holds: the first one
      {"<installtype id='t1' condition='no'><features><feature id='A'/></features></installtype>"
       "<installtype id='t2'><features><feature id='B'/></features></installtype>",
       ""},  // the first one, whose condition fails: nothing
  };
  for (const auto& c : cases) {
    // Clear empties the database between cases; C's failing condition keeps it out of every case.
    database->Clear();
    Load(std::string("<p><features><feature id='A'/><feature id='B'/><feature id='C' "
                     "condition='no'/></features><installtypes>") +
         c.types + "</installtypes></p>");
    SelectInitialInstallType(*database);
    std::string selected;
    for (const TxoFeature& feature : database->Features) {
      if (feature.Selected) selected += feature.ID();
    }
    EXPECT_EQ(selected, c.selected) << c.types;
  }
  // After the loop the last case's types are loaded, with t1 disabled and t2 enabled; activation
  // matches without regard to case.
  ActivateInstallType(*database, "T2");
  EXPECT_EQ(database->InstallTypes.Active, &database->InstallTypes.Items(1));
  EXPECT_FALSE(Feature("B").Selected);  // activating changes no feature
  // A repair keeps its install type for the silent settings it saves again.
  database->ActiveInstallType.clear();
  ActivateRepairInstallType(*database, "t2");
  EXPECT_EQ(database->InstallTypes.Active, &database->InstallTypes.Items(1));
  EXPECT_EQ(database->ActiveInstallType, "t2");
  EXPECT_FALSE(Feature("B").Selected);
  // An unknown install type clears Active but leaves the saved ActiveInstallType text as it was.
  ActivateRepairInstallType(*database, "gone");
  EXPECT_EQ(database->InstallTypes.Active, nullptr);
  EXPECT_EQ(database->ActiveInstallType, "t2");
}

TEST_F(SelectionTest, SelectedFeaturesResolveIntoComponents) {
  Load("<p><components><component id='shared'/><component id='only'/><component id='unused'/>"
       "<component id='off' condition='no'/><component id='own' package='data'/></components>"
       "<features><feature id='Sel'><components><component id='SHARED'/><component id='off'/>"
       "<component id='own'/></components></feature>"
       "<feature id='Unsel'><components><component id='shared'/><component id='only'/>"
       "</components></feature></features></p>");
  // shared (referenced as SHARED) and own are kept, and own keeps its declared package. off is
  // disabled, only is referenced only by the unselected feature and unused by none, so all three
  // are removed.
  ASSERT_TRUE(database->SelectFeature("Sel", true));
  // MarkSelectedComponents answers nullopt on success and the missing ID otherwise.
  EXPECT_EQ(MarkSelectedComponents(*database), std::nullopt);
  RemoveUnselectedComponents(*database, "setup");
  EXPECT_EQ(Components(), (Ids{"shared:setup", "own:data"}));
}

TEST_F(SelectionTest, ComponentResolutionEdges) {
  // A reference to a component the database lacks stops the installation.
  Load("<p><components><component id='a'/></components><features><feature id='F'><components>"
       "<component id='a'/><component id='lost'/></components></feature></features></p>");
  database->SelectFeature("F", true);
  EXPECT_EQ(MarkSelectedComponents(*database), "lost");

  // Without features, every enabled component.
  database->Clear();
  Load("<p><components><component id='a'/><component id='b' condition='no'/></components></p>");
  EXPECT_EQ(MarkSelectedComponents(*database), std::nullopt);
  RemoveUnselectedComponents(*database, "setup");
  EXPECT_EQ(Components(), (Ids{"a:setup"}));

  // Repeated feature IDs: each feature is resolved once, and the resolution ends.
  database->Clear();
  Load("<p><components><component id='c1'/><component id='c2'/></components><features>"
       "<feature id='A'><features><feature id='X'/></features></feature><feature id='B'/>"
       "<feature id='X'><components><component id='c2'/></components></feature></features></p>");
  // With no install types, SelectInitialInstallType selects every enabled top-level feature, so X
  // is reached both directly and under A.
  SelectInitialInstallType(*database);
  EXPECT_EQ(MarkSelectedComponents(*database), std::nullopt);
  RemoveUnselectedComponents(*database, "setup");
  // c1 is referenced by no feature and is removed, while c2 appears once.
  EXPECT_EQ(Components(), (Ids{"c2:setup"}));
}

TEST_F(SelectionTest, SilentSettingsSelectTheirFeatures) {
  Load("<p><features><feature id='A'/><feature id='B'/></features></p>");
  auto settings = TXMLObject::Create<TxoSilentSettings>(nullptr);
  TXMLTag tag;
  tag.Parse("<silentsettings><features><feature id='b'/><feature/><feature id='zz'/></features>"
            "</silentsettings>");
  // The settings name b in another case, an ID-less feature and the unknown zz; only B is
  // selected.
  settings->Assign(tag);
  SelectSilentSettingsFeatures(*database, *settings);
  EXPECT_FALSE(Feature("A").Selected);
  EXPECT_TRUE(Feature("B").Selected);
  // Features outside a database notify nobody.
  settings->Features.Items(0).SetSelected(true);
  // The only notification is B's, from SelectSilentSettingsFeatures.
  EXPECT_EQ(changes, (Changes{{"B", 1}}));
}

}  // namespace
}  // namespace tessaly

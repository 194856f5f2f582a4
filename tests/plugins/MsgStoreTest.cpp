/*
 * Tests the message-name store, which maps message numbers to names in both directions. A fresh
 * store already holds the predefined event and command names. Names registered later get numbers
 * counting up from TESSALY_FIRST_DYNAMIC_MESSAGE. Lookups by name ignore case, but the stored
 * spelling is the one first registered. The text a number resolves to keeps its address while the
 * store grows.
 */
#include "plugins/MsgStore.h"

#include <gtest/gtest.h>

#include "tessaly/plugin.h"

namespace tessaly {
namespace {

TEST(MsgStore, StartsWithTheEventsAndCommandsByNumber) {
  // A store that has only just been constructed already holds the predefined names, 48 in all.
  const TMsgStore store;
  EXPECT_EQ(store.Count(), 48u);
  struct Case {
    uint32_t number;
    const char* name;
  };
  const Case cases[] = {{EV_SETSTARTUPINFO, "EV_SETSTARTUPINFO"},
                        {EV_QUERYREBOOT, "EV_QUERYREBOOT"},
                        {CM_ABORTINSTALL, "CM_ABORTINSTALL"},
                        {CM_GETPCCUSTOMCONFIG, "CM_GETPCCUSTOMCONFIG"},
                        {CM_ISPASSWORDVALID, "CM_ISPASSWORDVALID"}};
  // Each predefined number must resolve to exactly the name of its constant.
  for (const Case& c : cases) {
    ASSERT_NE(store.MessageName(c.number), nullptr) << c.name;
    EXPECT_STREQ(store.MessageName(c.number), c.name);
  }
  // Numbers outside the predefined blocks have no name. This includes 0, the gap after the last
  // event, and the spaces around the command block.
  EXPECT_EQ(store.MessageName(0), nullptr);
  EXPECT_EQ(store.MessageName(23), nullptr) << "no event between 22 and the commands";
  EXPECT_EQ(store.MessageName(255), nullptr);
  EXPECT_EQ(store.MessageName(282), nullptr);
}

TEST(MsgStore, RegistersNewNamesFrom4096AndFindsNamesWithoutRegardToCase) {
  TMsgStore store;
  const uint32_t status = store.RegisterMessageName("CM_SHOWSTATUSTEXT");
  EXPECT_EQ(status, uint32_t{TESSALY_FIRST_DYNAMIC_MESSAGE});
  // Registering again with different letter case returns the existing number and adds no entry.
  EXPECT_EQ(store.RegisterMessageName("cm_showstatustext"), status);
  EXPECT_EQ(store.RegisterMessageName("CM_HIDESTATUSTEXT"), status + 1);
  // The lookup also covers the predefined names, so a lower-case predefined name returns its
  // constant.
  EXPECT_EQ(store.RegisterMessageName("ev_load"), uint32_t{EV_LOAD}) << "predefined names too";
  EXPECT_STREQ(store.MessageName(status), "CM_SHOWSTATUSTEXT") << "the name as first written";
  EXPECT_EQ(store.RegisterMessageName(""), 0u) << "an empty name is no message";
  // 48 predefined names plus the two new ones gives 50. The repeated name, the predefined name and
  // the empty name add nothing.
  EXPECT_EQ(store.Count(), 50u);
}

// Names registered by plug-ins stay where they are while the store grows, since handlers get them
// as texts.
TEST(MsgStore, NamesStayInPlaceAsTheStoreGrows) {
  TMsgStore store;
  // The pointer is taken before 9,999 more registrations, which would move the texts if the store
  // kept them in a growing array.
  const char* first = store.MessageName(store.RegisterMessageName("X0"));
  for (int i = 1; i < 10000; ++i) store.RegisterMessageName("X" + std::to_string(i));
  // The same address, not just equal text, must come back for the first dynamic number.
  EXPECT_EQ(store.MessageName(4096), first);
  EXPECT_STREQ(store.MessageName(4096 + 9999), "X9999");
}

}  // namespace
}  // namespace tessaly

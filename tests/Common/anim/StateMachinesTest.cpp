/*
 * Checks the compiled state-machine tables in StateMachines against each machine written out by
 * hand in kMachines. For every table index, the first test walks every (request, state) pair
 * through Next and every state's list through Physicals, and compares the results with the
 * drawing. It also checks that the transition rows and the physical lists exactly fill their
 * declared sizes. The second test feeds types, states and requests outside a machine and expects
 * -1 from Next and null from Physicals.
 */
#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

#include "Common/anim/StateMachines.h"

namespace
{
// A machine as its designers drew it: the highest request, the number of internal states, the
// transitions (request, current) -> next, and the physical states requestable from each state
// (an empty list: the list -1).
struct Drawn
{
    // Shown by SCOPED_TRACE, so that a failing expectation names its machine.
    const char* name;
    // Requests 0 through R inclusive are checked, so each table holds R + 1 rows of N bytes.
    int R;
    int N;
    // Keyed by (request, current), which is the reverse of the argument order of Next; a pair
    // absent from the map must yield -1.
    std::map<std::pair<int, int>, int> transitions;
    // Indexed by internal state. An empty inner list matches a stored list of -1, because ListAt
    // empties that list.
    std::vector<std::vector<int>> requestable;
};

// Entries are in table index order: entry t is compared with StateMachines table t.
const Drawn kMachines[StateMachines::kMachines] = {
    {"TwoStateOneWay", 2, 3, {{{0, 1}, 2}, {{2, 0}, 1}}, {{2}, {}, {}}},
    {"TwoStateTwoWay", 2, 4, {{{0, 1}, 2}, {{0, 3}, 0}, {{1, 2}, 3}, {{2, 0}, 1}}, {{2}, {}, {1}, {}}},
    {"TwoStateTwoWayEntry",
     3,
     6,
     {{{0, 1}, 2}, {{0, 3}, 4}, {{0, 5}, 2}, {{2, 0}, 1}, {{2, 4}, 5}, {{3, 2}, 3}},
     {{2}, {}, {3}, {}, {2}, {}}},
    {"OneStateOneWay", 1, 2, {{{0, 1}, 0}, {{1, 0}, 1}}, {{1}, {}}},
    {"TwoStateTwoWayEntryLoop",
     3,
     7,
     {{{0, 1}, 2}, {{0, 3}, 4}, {{0, 5}, 2}, {{0, 6}, 0}, {{1, 0}, 6}, {{2, 0}, 1}, {{2, 4}, 5}, {{3, 2}, 3}},
     {{1, 2}, {}, {3}, {}, {2}, {}, {}}},
    {"ThreeStateTwoWay",
     3,
     7,
     {{{0, 1}, 2}, {{0, 3}, 0}, {{0, 4}, 5}, {{0, 6}, 2}, {{1, 2}, 3}, {{2, 0}, 1}, {{2, 5}, 6}, {{3, 2}, 4}},
     {{2}, {}, {1, 3}, {}, {}, {2}, {}}},
    {"Flower",
     2,
     8,
     {{{0, 1}, 2}, {{0, 3}, 0}, {{0, 4}, 2}, {{0, 5}, 2}, {{0, 6}, 2}, {{0, 7}, 2}, {{1, 2}, 3}, {{2, 0}, 1},
      {{2, 2}, StateMachines::kAlternatives + 4}},
     {{2}, {}, {1, 2}, {}, {}, {}, {}, {}}},
};

// Collects a zero-terminated list of s8. Because 0 ends the list, no listed state can be 0. A list
// holding just -1 comes back empty.
std::vector<int> ListAt(const s8* list)
{
    std::vector<int> states;
    for (; *list != 0; ++list)
        states.push_back(*list);
    if (states == std::vector<int>{-1})
        states.clear();
    return states;
}
}

TEST(StateMachines, EachTableHoldsItsDrawnMachine)
{
    for (int t = 0; t < StateMachines::kMachines; ++t)
    {
        const Drawn& d = kMachines[t];
        SCOPED_TRACE(d.name);
        EXPECT_EQ(StateMachines::sm_apMachines[t][0], d.R);
        EXPECT_EQ(StateMachines::sm_anCounts[t], d.N);
        // One header byte (R) plus the rows. For example, TwoStateOneWay gives 1 + (2 + 1) * 3 =
        // 10.
        EXPECT_EQ(StateMachines::sm_anSizes[t], 1 + (d.R + 1) * d.N) << "no byte beyond the rows";
        for (int r = 0; r <= d.R; ++r)
            for (int c = 0; c < d.N; ++c)
            {
                const auto it = d.transitions.find({r, c});
                EXPECT_EQ(StateMachines::Next(t, c, r), it == d.transitions.end() ? -1 : it->second)
                    << "request " << r << " in state " << c;
            }
        int bytes = 0;
        for (int s = 0; s < d.N; ++s)
        {
            const s8* list = StateMachines::Physicals(t, s);
            ASSERT_NE(list, nullptr);
            EXPECT_EQ(ListAt(list), d.requestable[size_t(s)]) << "state " << s;
            const s8* end = list;
            // Leaves end one past the terminating 0.
            while (*end++ != 0)
            {
            }
            // Overwritten for each state, so after the loop it holds the offset just past the last
            // state's list.
            bytes = int(end - StateMachines::sm_apPhysicals[t]);
        }
        EXPECT_EQ(bytes, StateMachines::sm_anPhysicalSizes[t]) << "the last list ends the table";
    }
}

TEST(StateMachines, RequestsAndStatesOutsideAMachineHaveNoTransition)
{
    struct Case
    {
        // Each case lies outside its machine: a request above R or below 0, a state equal to N or
        // below 0, or a type outside the table range.
        int type, current, request;
    } const cases[] = {
        {0, 0, 3},  {0, 0, -1}, {0, 3, 0},  {0, -1, 2}, {6, 8, 0},
        {3, 0, 2},  {-1, 0, 0}, {7, 0, 0},  {-2, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StateMachines::Next(c.type, c.current, c.request), -1)
            << "type " << c.type << " state " << c.current << " request " << c.request;
    EXPECT_EQ(StateMachines::Physicals(0, 3), nullptr);
    EXPECT_EQ(StateMachines::Physicals(0, -1), nullptr);
    EXPECT_EQ(StateMachines::Physicals(7, 0), nullptr);
}

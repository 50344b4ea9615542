// The waiting list's safety bound: below it nothing is merged or dropped and order holds; past it the
// oldest goes, one for one, and nothing else changes.

#include "toolkit/bounded_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using tk::BoundedQueue;
using tk::Overflow;

// Takes the values oldest first and leaves the caller's queue empty, as it works on a reference.
std::vector<int> drain(BoundedQueue<int>& queue)
{
    std::vector<int> out;
    while (!queue.empty())
        out.push_back(queue.pop());
    return out;
}

// Both ends are included. When last is below first the result is empty, which the "empty" row
// relies on with range(1, 0).
std::vector<int> range(int first, int last)
{
    std::vector<int> out;
    for (int i = first; i <= last; ++i)
        out.push_back(i);
    return out;
}

struct Case {
    const char* name;
    size_t capacity;
    int pushed; // values 1..pushed, in order
    // How many pushes must report DroppedOldest: whatever goes beyond the capacity, as 25000 -
    // 1000 = 24000.
    int dropped;
};

class BoundedQueueCase : public ::testing::TestWithParam<Case> { };

TEST_P(BoundedQueueCase, keeps_the_newest_in_order)
{
    const Case& c = GetParam();
    BoundedQueue<int> queue(c.capacity);
    int dropped = 0;
    for (int i = 1; i <= c.pushed; ++i) {
        if (queue.push(i) == Overflow::DroppedOldest)
            ++dropped;
        // Checked after every push, so a queue that outgrows its bound for a moment is caught too.
        ASSERT_LE(queue.size(), queue.capacity());
    }
    EXPECT_EQ(dropped, c.dropped);
    // The survivors are the newest values. With a capacity of 1 and three pushes, 1 and 2 are
    // dropped and range(3, 3) leaves just 3.
    EXPECT_EQ(drain(queue), range(c.dropped + 1, c.pushed));
}

const Case cases[] = {
    { "empty", 1000, 0, 0 },
    { "one", 1000, 1, 0 },
    { "one_below_the_bound", 1000, 999, 0 },
    { "exactly_at_the_bound", 1000, 1000, 0 },
    { "one_past_the_bound", 1000, 1001, 1 },
    { "a_page_calling_in_a_loop", 1000, 25000, 24000 },
    { "bound_of_one", 1, 3, 2 },
};

INSTANTIATE_TEST_SUITE_P(BoundedQueue, BoundedQueueCase, ::testing::ValuesIn(cases),
    [](const ::testing::TestParamInfo<Case>& row) { return std::string(row.param.name); });

// Only a push into a full queue drops. After one pop there is a free place, so 4 goes in and 2 and
// 3 stay.
TEST(BoundedQueue, taking_from_a_full_queue_makes_room_without_a_drop)
{
    BoundedQueue<int> queue(3);
    for (int i = 1; i <= 3; ++i)
        ASSERT_EQ(queue.push(i), Overflow::None);
    EXPECT_EQ(queue.pop(), 1);
    EXPECT_EQ(queue.push(4), Overflow::None);
    EXPECT_EQ(drain(queue), (std::vector<int> { 2, 3, 4 }));
}

TEST(BoundedQueue, values_move_through_unchanged)
{
    // Room for exactly the two strings, so neither push drops anything.
    BoundedQueue<std::string> queue(2);
    queue.push("Talvoro");
    queue.push(std::string(100000, 'x'));
    EXPECT_EQ(queue.pop(), "Talvoro");
    EXPECT_EQ(queue.pop().size(), 100000u);
    EXPECT_TRUE(queue.empty());
}

} // namespace

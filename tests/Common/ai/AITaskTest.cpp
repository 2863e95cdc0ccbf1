// The modes a task kind starts its own modes with, and the status each mode means: modes and
// statuses number the same outcomes differently (a failed mode is 1, a failing status 0), so a
// kind that stored its mode as its status would report the wrong end.
#include <gtest/gtest.h>

#include "Common/ai/AITask.h"

TEST(AITask, EachModeGivesTheStatusItMeans)
{
    const struct
    {
        u8 mode;
        u8 status;
    } rows[] = {
        {AITASK_MODE_UNINITIALISED, AITASK_STATUS_WORKING},
        {AITASK_MODE_FAIL, AITASK_STATUS_FAILING},
        {AITASK_MODE_SUCCEDED, AITASK_STATUS_SUCCEDED},
        {3, AITASK_STATUS_WORKING}, // a kind's own modes all work toward their end
        {6, AITASK_STATUS_WORKING},
    };
    for (const auto& row : rows)
        EXPECT_EQ(AITask::StatusOfMode(row.mode), row.status) << int(row.mode);
    EXPECT_EQ(int(AITASK_MODE_UNINITIALISED), 0);
    EXPECT_EQ(int(AITASK_MODE_FAIL), 1);
    EXPECT_EQ(int(AITASK_MODE_SUCCEDED), 2);
}

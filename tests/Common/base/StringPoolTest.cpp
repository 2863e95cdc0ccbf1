#include <gtest/gtest.h>

#include <string>

#include "Common/base/Memory.h"
#include "Common/base/StringPool.h"

TEST(StringPool, SharesCountedCopies)
{
    const u32 chunks = S_Mem::Chunks;
    {
        StringPool pool;
        std::string name = "wall.s3t";
        const char* a = pool.Add(name.c_str());
        const char* b = pool.Add("wall.s3t");
        EXPECT_EQ(a, b);
        EXPECT_NE(a, name.c_str());
        const char* c = pool.Add("rock.s3t");
        EXPECT_NE(a, c);
        pool.Release(a);
        EXPECT_EQ(pool.Add("wall.s3t"), a); // one count was left
        pool.Release(a);
        pool.Release(a);
        EXPECT_EQ(S_Mem::Chunks, chunks + 1); // only rock.s3t is left
    }
    EXPECT_EQ(S_Mem::Chunks, chunks); // the pool frees what is left
}

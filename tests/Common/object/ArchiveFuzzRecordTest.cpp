/*
 * Exercises the fuzz harness's archive writer and reader on four samples: seeds 1 and 7, each with
 * and without zlib. Valid samples must read back without any report, and every proper prefix must
 * fail. Overwriting any single byte with 0x00, 0xFF or 0x80 must still let Read return, whatever
 * its result. DialogRecorder catches the reports raised along the way.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/ArchiveFuzzRecord.h"
#include "tests/Common/base/ArchiveTestSupport.h"

namespace
{
std::vector<FuzzArchive::Bytes> Samples()
{
    std::vector<FuzzArchive::Bytes> samples;
    for (u32 seed : {1u, 7u})
        for (bool zlib : {false, true})
            samples.push_back(FuzzArchive::Write(seed, zlib));
    return samples;
}
}

TEST(ArchiveFuzzRecord, WrittenFilesReadBack)
{
    DialogRecorder dialogs;
    const std::vector<FuzzArchive::Bytes> samples = Samples();
    for (size_t i = 0; i < samples.size(); ++i)
    {
        // The streamed index labels a failure with the sample it came from.
        EXPECT_TRUE(FuzzArchive::Read(samples[i].data(), samples[i].size())) << i;
        // VEK_WRITE_FUZZ_SEEDS=<folder> stores the samples as the fuzzer's seed corpus.
        if (const char* folder = std::getenv("VEK_WRITE_FUZZ_SEEDS"))
        {
            // The files are named seed0 to seed3 in sample order.
            const std::string path = std::string(folder) + "/seed" + std::to_string(i);
            FILE* f = std::fopen(path.c_str(), "wb");
            ASSERT_NE(f, nullptr);
            std::fwrite(samples[i].data(), 1, samples[i].size(), f);
            std::fclose(f);
        }
    }
    // Quiet checks that no report was recorded across all the reads.
    EXPECT_TRUE(dialogs.Quiet());
}

TEST(ArchiveFuzzRecord, EveryTruncationFailsCleanly)
{
    DialogRecorder dialogs;
    for (const FuzzArchive::Bytes& sample : Samples())
        for (size_t cut = 0; cut < sample.size(); ++cut)
            EXPECT_FALSE(FuzzArchive::Read(sample.data(), cut)) << cut;
}

TEST(ArchiveFuzzRecord, CorruptBytesNeverEscapeTheBuffers)
{
    DialogRecorder dialogs;
    for (const FuzzArchive::Bytes& sample : Samples())
        for (size_t at = 0; at < sample.size(); ++at)
            for (u8 value : {u8(0x00), u8(0xFF), u8(0x80)})
            {
                FuzzArchive::Bytes bad = sample;
                bad[at] = value;
                // The result is ignored; each corrupted copy only has to come back from Read.
                FuzzArchive::Read(bad.data(), bad.size());
            }
}

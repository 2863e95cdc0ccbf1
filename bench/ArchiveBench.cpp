// Reading typical records (a float, a vector of three floats, runs of u16 and u32) through an
// archive from memory and from a file, against a plain copy of the same bytes; and the zlib
// stream against zlib's own one-call uncompress of the same data.

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "Common/base/Archive.h"
#include "Common/base/ArchiveStream.h"
#include "Common/base/FileIO.h"
#include "Common/base/ZLibArchiveStream.h"
#include "Console/DVD.h"
#include "GameCube/GCFileSystem.h"

namespace
{
// One record is 4 + 12 + 12 + 16 = 44 bytes. Writing and reading both go through Serialize, so
// this field order fixes the byte layout of every buffer below.
struct Record
{
    f32 m_fValue;
    f32 m_vPosition[3];
    u16 m_awIndices[6];
    u32 m_adwFlags[4];

    void Serialize(Archive& ar)
    {
        ar.Serialize(m_fValue);
        ar.Serialize(m_vPosition, sizeof(f32), 3);
        ar.Serialize(m_awIndices, sizeof(u16), 6);
        ar.Serialize(m_adwFlags, sizeof(u32), 4);
    }
};

constexpr int kRecords = 24000;
constexpr u32 kMagic = ArchiveMagic("BNCH");
// Each record is 44 bytes, so the 24000 records take 1,056,000 bytes. This must match what
// Record::Serialize writes, because m_raw is sized from it and the writing archive fills that
// fixed buffer.
constexpr u32 kRecordBytes = 4 + 12 + 12 + 16;

struct Data
{
    // Builds every input once: the records written headerless into m_raw, a zlib copy of them in
    // m_packed, and the same bytes as records.bin under a temp folder. That folder is made the DVD
    // root, so the file benchmark can open the file by its rooted name.
    Data()
    {
        std::vector<Record> records(kRecords);
        for (int i = 0; i < kRecords; ++i)
            records[i] = {f32(i) * 0.5f, {f32(i), 1, 2}, {u16(i), 1, 2, 3, 4, 5}, {u32(i), 7, 8, 9}};
        m_raw.resize(kRecords * kRecordBytes);
        MemoryArchiveStream stream(m_raw.data(), u32(m_raw.size()));
        Archive ar;
        ar.Open(&stream, Archive::Writing | Archive::Headerless, kMagic, nullptr);
        for (Record& r : records)
            r.Serialize(ar);
        ar.Close();

        // compressBound gives the worst-case packed size. compress2 then replaces size with the
        // actual length, and the buffer shrinks to it.
        uLongf size = compressBound(uLong(m_raw.size()));
        m_packed.resize(size);
        compress2(m_packed.data(), &size, m_raw.data(), uLong(m_raw.size()), Z_DEFAULT_COMPRESSION);
        m_packed.resize(size);

        m_folder = std::filesystem::temp_directory_path() / "vek_archive_bench";
        std::filesystem::create_directories(m_folder);
        FILE* f = std::fopen((m_folder / "records.bin").c_str(), "wb");
        std::fwrite(m_raw.data(), 1, m_raw.size(), f);
        std::fclose(f);
        DVDSetRoot(m_folder.c_str());
        FileIO::Init(new GCFileSystem);
    }

    std::vector<u8> m_raw;
    std::vector<u8> m_packed;
    std::filesystem::path m_folder;
};

Data& TheData()
{
    // A function-local static is built on the first call and shared by every benchmark. Each
    // benchmark calls TheData before its timing loop, so the build cost is never timed.
    static Data data;
    return data;
}

void ReadRecords(Archive& ar, std::vector<Record>& out)
{
    for (Record& r : out)
        r.Serialize(ar);
}

void Finish(benchmark::State& state)
{
    // Every benchmark counts the uncompressed size per iteration, including the zlib ones. Their
    // byte rates therefore compare over the same 1,056,000 bytes.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(TheData().m_raw.size()));
}
}

static void BM_MemcpyOfTheRecordBytes(benchmark::State& state)
{
    std::vector<u8> out(TheData().m_raw.size());
    for (auto _ : state)
    {
        std::memcpy(out.data(), TheData().m_raw.data(), out.size());
        // Without this, the copy into a buffer that is never read again could be optimized away.
        benchmark::ClobberMemory();
    }
    Finish(state);
}
BENCHMARK(BM_MemcpyOfTheRecordBytes);

static void BM_ArchiveRecordsFromMemory(benchmark::State& state)
{
    std::vector<Record> out(kRecords);
    for (auto _ : state)
    {
        MemoryArchiveStream stream(TheData().m_raw.data(), u32(TheData().m_raw.size()));
        Archive ar;
        ar.Open(&stream, Archive::Headerless, kMagic, nullptr);
        ReadRecords(ar, out);
        ar.Close();
        benchmark::DoNotOptimize(out.data());
    }
    Finish(state);
}
BENCHMARK(BM_ArchiveRecordsFromMemory);

static void BM_ArchiveRecordsFromFile(benchmark::State& state)
{
    std::vector<Record> out(kRecords);
    // Called only for its side effects: the file, the DVD root and FileIO must exist before Open
    // takes a path.
    TheData();
    for (auto _ : state)
    {
        Archive ar;
        // The open by path sits inside the loop, so opening the file is timed along with the
        // reads.
        ar.Open("\\records.bin", Archive::Headerless, kMagic, nullptr);
        ReadRecords(ar, out);
        ar.Close();
        benchmark::DoNotOptimize(out.data());
    }
    Finish(state);
}
BENCHMARK(BM_ArchiveRecordsFromFile);

static void BM_ZLibUncompressOneCall(benchmark::State& state)
{
    std::vector<u8> out(TheData().m_raw.size());
    for (auto _ : state)
    {
        uLongf size = uLongf(out.size());
        uncompress(out.data(), &size, TheData().m_packed.data(), uLong(TheData().m_packed.size()));
        benchmark::DoNotOptimize(out.data());
    }
    Finish(state);
}
BENCHMARK(BM_ZLibUncompressOneCall);

// Inflating through the archive's zlib stream, taken as one run of bytes or as records.
static void BM_ZLibStream(benchmark::State& state)
{
    std::vector<u8> bytes(TheData().m_raw.size());
    std::vector<Record> records(kRecords);
    for (auto _ : state)
    {
        MemoryArchiveStream stream(TheData().m_packed.data(), u32(TheData().m_packed.size()));
        Archive ar;
        ar.Open(&stream, Archive::Headerless, kMagic, nullptr);
        // The zlib stream is pushed over the memory stream of packed bytes, so the archive's reads
        // return inflated data.
        ar.PushStream(new ZLibArchiveStream(false, 8192));
        // Argument 0 reads everything as one run of bytes; argument 1 reads record by record.
        if (state.range(0))
            ReadRecords(ar, records);
        else
            ar.Read(bytes.data(), 1, u32(bytes.size()));
        ar.Close();
        benchmark::DoNotOptimize(bytes.data());
        benchmark::DoNotOptimize(records.data());
    }
    Finish(state);
}
// Registers one run with argument 0 and one with argument 1, named by "records".
BENCHMARK(BM_ZLibStream)->ArgName("records")->Arg(0)->Arg(1);

BENCHMARK_MAIN();

// Running out of memory, for real: the address space of a child process is capped just
// above what it uses, and the large allocations of a read and of a filtering then fail.

#include "AddressCap.h"
#include "AnalysisState.h"
#include "ByteSink.h"
#include "ByteSource.h"
#include "WaveBuilder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/resource.h>

#include "Sanitizers.h"

namespace kestrin {
namespace {

using test::BuildWave;
using test::CAddressCap;
using test::Pcm16;
using test::WaveLayout;

#ifndef KESTRIN_NO_ADDRESS_CAP

bool Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "failed: %s\n", what);
    }
    return ok;
}

// 16-bit mono: 2 bytes a frame in the file, 32 bytes of arrays a frame in memory.
std::string BigWave(int frames) {
    WaveLayout l;
    l.data.assign(static_cast<std::size_t>(frames) * 2, '\x11');
    return BuildWave(l);
}

int ReadAndFilterUnderACap() {
    CAnalysisState s;
    WaveLayout small;
    small.data = Pcm16({100, 200, 300, 400});
    const std::string smallBytes = BuildWave(small);
    CMemoryByteSource smallSrc(smallBytes);
    bool ok = Check(s.ReadWave(smallSrc, "small.wav").Ok() && s.FilterWave(), "small wave");

    // Reading: 8 Mi frames need 128 MiB of input arrays; 48 MiB are left.
    const std::string huge = BigWave(8 << 20);
    CAddressCap::Set(48u << 20);
    CMemoryByteSource hugeSrc(huge);
    const WaveReadResult r = s.ReadWave(hugeSrc, "huge.wav");
    ok &= Check(r.status == WaveStatus::OutOfMemory, "the read reports OutOfMemory");
    ok &= Check(r.message.find("huge.wav") != std::string::npos, "the message names the file");
    ok &= Check(s.m_nSampleCount == 4 && s.m_pInL.size() == 4 && s.m_pInL[3] == 400.0,
                "the earlier wave stays");
    ok &= Check(s.HasCurrentOutput() && s.m_pOutL[3] == 400.0, "and so does its output");

    // Filtering: a wave that fits, but whose output pair no longer does.
    CAddressCap::Set(RLIM_INFINITY >> 2);
    const std::string medium = BigWave(3 << 20);
    CMemoryByteSource mediumSrc(medium);
    ok &= Check(s.ReadWave(mediumSrc, "medium.wav").Ok(), "the medium wave reads");
    CAddressCap::Set(24u << 20);
    ok &= Check(!s.FilterWave(), "the filtering reports the failure");
    ok &= Check(!s.HasCurrentOutput(), "the output is not the medium wave's");
    ok &=
        Check(s.m_bOutAlloc == 1 && s.m_pOutL.size() == 4 + kOutputMargin && s.m_pOutL[3] == 400.0,
              "the previous output pair stays as it was");
    CMemoryByteSink sink;
    const WaveWriteResult w = s.WriteWave(sink, "out.wav");
    ok &= Check(w.status == WriteStatus::NothingToWrite && sink.Bytes().empty(),
                "the writer writes nothing without a filtering of the wave");
    return ok ? 0 : 1;
}

TEST(WaveMemory, AllocationFailuresAreReportedAndChangeNothing) {
    EXPECT_EXIT(std::exit(ReadAndFilterUnderACap()), ::testing::ExitedWithCode(0), "");
}

#else

TEST(WaveMemory, AllocationFailuresAreReportedAndChangeNothing) {
    GTEST_SKIP() << "the sanitizer reserves address space that a cap would break";
}

#endif

} // namespace
} // namespace kestrin

// The replacing file sink on real file systems: its two kinds of temporary (unnamed where the
// file system has them, named elsewhere), real kills of a child process in the middle of a
// write, real full and read-only disks, names that are not UTF-8, pipes and devices.

#include "ReplacingFileSink.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace kestrin {
namespace {

namespace fs = std::filesystem;
using test::CScratchDir;
using test::CSmallDisk;
using test::NamesIn;
using test::ReadFileBytes;

enum class Temporary { Unnamed, Named };

std::string TemporaryName(const ::testing::TestParamInfo<Temporary>& info) {
    return info.param == Temporary::Unnamed ? "Unnamed" : "Named";
}

bool IsTemporaryName(const std::string& name) {
    return name.rfind(".kestrin-", 0) == 0;
}

std::vector<std::string> TemporariesIn(const fs::path& folder) {
    std::vector<std::string> names = NamesIn(folder);
    names.erase(std::remove_if(names.begin(), names.end(),
                               [](const std::string& n) { return !IsTemporaryName(n); }),
                names.end());
    return names;
}

// Bytes that differ from one position to the next, so that a partial copy shows.
std::string Pattern(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) {
        s[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
    }
    return s;
}

// Each test runs once with unnamed temporaries and once forced onto the named fallback.
class SinkTest : public ::testing::TestWithParam<Temporary> {
protected:
    bool Named() const { return GetParam() == Temporary::Named; }
    SinkOptions Options() const { return SinkOptions{!Named()}; }

    CScratchDir m_dir;
};

TEST_P(SinkTest, TheTargetChangesOnlyOnCommit) {
    const std::string path = m_dir.Write("out.bin", "old bytes");
    ::chmod(path.c_str(), 0640);
    const std::string bytes = Pattern(300000);
    {
        CReplacingFileSink::OpenResult opened = CReplacingFileSink::Open(path, Options());
        ASSERT_TRUE(opened.sink) << opened.error;
        ASSERT_TRUE(opened.sink->Write(bytes.data(), 100000));
        ASSERT_TRUE(opened.sink->Write(bytes.data() + 100000, bytes.size() - 100000));
        EXPECT_EQ(ReadFileBytes(path), "old bytes");
        // A named temporary stands beside the target while it is written; an unnamed one is
        // in no folder at all.
        EXPECT_EQ(TemporariesIn(m_dir.Path()).size(), Named() ? 1u : 0u);
        ASSERT_TRUE(opened.sink->Commit()) << opened.sink->FailureReason();
    }
    EXPECT_EQ(ReadFileBytes(path), bytes);
    EXPECT_EQ(fs::status(path).permissions(), static_cast<fs::perms>(0640));
    EXPECT_EQ(NamesIn(m_dir.Path()), std::vector<std::string>{"out.bin"});

    // A new file gets 0666 less the umask.
    const mode_t umask = ::umask(022);
    const std::string fresh = (m_dir.Path() / "new.bin").string();
    {
        CReplacingFileSink::OpenResult opened = CReplacingFileSink::Open(fresh, Options());
        ASSERT_TRUE(opened.sink) << opened.error;
        ASSERT_TRUE(opened.sink->Write("x", 1));
        ASSERT_TRUE(opened.sink->Commit()) << opened.sink->FailureReason();
    }
    ::umask(umask);
    EXPECT_EQ(fs::status(fresh).permissions(), static_cast<fs::perms>(0644));
    EXPECT_EQ(NamesIn(m_dir.Path()), (std::vector<std::string>{"new.bin", "out.bin"}));
}

// Small writes are gathered and large ones go to the file as they are, whatever the gathered
// bytes before them (a header before the first block): the bytes land in their order, and a
// patch lands over the right ones.
TEST_P(SinkTest, WritesOfEverySizeLandInTheirOrder) {
    const std::string path = (m_dir.Path() / "mixed.bin").string();
    const std::vector<std::size_t> sizes = {44, 262144, 10,    65536,  65535, 1,     65537,  200000,
                                            0,  3,      65536, 131072, 7,     65529, 300001, 2};
    std::size_t total = 0;
    for (const std::size_t n : sizes) {
        total += n;
    }
    std::string bytes = Pattern(total);
    {
        CReplacingFileSink::OpenResult opened = CReplacingFileSink::Open(path, Options());
        ASSERT_TRUE(opened.sink) << opened.error;
        std::size_t at = 0;
        for (const std::size_t n : sizes) {
            SCOPED_TRACE(::testing::Message() << n << " bytes at " << at);
            ASSERT_TRUE(opened.sink->Write(bytes.data() + at, n));
            at += n;
            if (at == 44 + 262144 + 10) {
                // Over the first bytes while later ones are still gathered.
                ASSERT_TRUE(opened.sink->Patch(0, "HEAD", 4));
                bytes.replace(0, 4, "HEAD");
            }
        }
        ASSERT_TRUE(opened.sink->Commit()) << opened.sink->FailureReason();
    }
    EXPECT_EQ(ReadFileBytes(path), bytes);
}

TEST_P(SinkTest, AnAbandonedWriteLeavesNothing) {
    const std::string path = m_dir.Write("kept.bin", "kept");
    const std::string bytes = Pattern(200000);
    {
        CReplacingFileSink::OpenResult opened = CReplacingFileSink::Open(path, Options());
        ASSERT_TRUE(opened.sink) << opened.error;
        ASSERT_TRUE(opened.sink->Write(bytes.data(), bytes.size()));
    }
    EXPECT_EQ(ReadFileBytes(path), "kept");
    EXPECT_EQ(NamesIn(m_dir.Path()), std::vector<std::string>{"kept.bin"});
}

TEST_P(SinkTest, ASymbolicLinkKeepsPointingAtTheFileItNames) {
    fs::create_directory(m_dir.Path() / "real");
    const std::string target = m_dir.Write("real/target.bin", "old");
    ::chmod(target.c_str(), 0600);
    fs::create_symlink(target, m_dir.Path() / "link.bin");
    {
        CReplacingFileSink::OpenResult opened =
            CReplacingFileSink::Open((m_dir.Path() / "link.bin").string(), Options());
        ASSERT_TRUE(opened.sink) << opened.error;
        ASSERT_TRUE(opened.sink->Write("new", 3));
        ASSERT_TRUE(opened.sink->Commit()) << opened.sink->FailureReason();
    }
    EXPECT_TRUE(fs::is_symlink(m_dir.Path() / "link.bin"));
    EXPECT_EQ(ReadFileBytes(target), "new");
    EXPECT_EQ(fs::status(target).permissions(), static_cast<fs::perms>(0600));
    EXPECT_EQ(NamesIn(m_dir.Path() / "real"), std::vector<std::string>{"target.bin"});
}

// Names are bytes: none is decoded, so none is changed.
TEST_P(SinkTest, NamesAreKeptByteForByte) {
    const std::string names[] = {"\xff\xfe.bin", "caf\xe9.wav", "a\nb.png", "\xe6\x97\xa5.pdf"};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string path = (m_dir.Path() / name).string();
        for (const char* content : {"first", "second"}) { // new, then replaced
            CReplacingFileSink::OpenResult opened = CReplacingFileSink::Open(path, Options());
            ASSERT_TRUE(opened.sink) << opened.error;
            ASSERT_TRUE(opened.sink->Write(content, std::strlen(content)));
            ASSERT_TRUE(opened.sink->Commit()) << opened.sink->FailureReason();
            EXPECT_EQ(ReadFileBytes(path), content);
        }
    }
    std::vector<std::string> want(std::begin(names), std::end(names));
    std::sort(want.begin(), want.end());
    EXPECT_EQ(NamesIn(m_dir.Path()), want);
}

TEST_P(SinkTest, RefusesBeforeCreatingAnything) {
    const std::string readOnly = m_dir.Write("read-only.bin", "keep me");
    ::chmod(readOnly.c_str(), 0444);
    struct Case {
        const char* name;
        std::string path;
        const char* reason;
    };
    const Case cases[] = {
        {"an empty path", "", "the file name is empty"},
        {"a read-only file", readOnly, "the file is read-only"},
        {"a folder", m_dir.Path().string(), "Is a directory"},
        {"a missing folder", (m_dir.Path() / "no" / "out.bin").string(),
         "No such file or directory"},
        {"a missing name ending in a slash", (m_dir.Path() / "new").string() + "/",
         "Is a directory"},
        {"a file as a folder", readOnly + "/out.bin", "Not a directory"},
    };
    // The empty path is looked for in the working folder: make that the scratch folder.
    const int previous = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(previous, 0);
    ASSERT_EQ(::chdir(m_dir.Path().c_str()), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CReplacingFileSink::OpenResult opened = CReplacingFileSink::Open(c.path, Options());
        EXPECT_FALSE(opened.sink);
        EXPECT_EQ(opened.error, c.reason);
    }
    EXPECT_EQ(::fchdir(previous), 0);
    ::close(previous);
    EXPECT_EQ(ReadFileBytes(readOnly), "keep me");
    EXPECT_EQ(NamesIn(m_dir.Path()), std::vector<std::string>{"read-only.bin"});
}

TEST_P(SinkTest, AReadOnlyDiskIsRefused) {
    CSmallDisk disk(m_dir.Path(), 1 << 20);
    if (!disk.Mounted()) {
        GTEST_SKIP() << disk.Why();
    }
    const std::string old = (disk.Path() / "old.bin").string();
    {
        CReplacingFileSink::OpenResult opened = CReplacingFileSink::Open(old, Options());
        ASSERT_TRUE(opened.sink) << opened.error;
        ASSERT_TRUE(opened.sink->Write("old", 3));
        ASSERT_TRUE(opened.sink->Commit());
    }
    ASSERT_TRUE(disk.MakeReadOnly());
    struct Case {
        const char* name;
        std::string path;
    };
    const Case cases[] = {{"an existing file", old},
                          {"a new file", (disk.Path() / "new.bin").string()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CReplacingFileSink::OpenResult opened = CReplacingFileSink::Open(c.path, Options());
        EXPECT_FALSE(opened.sink);
        EXPECT_NE(opened.error.find("Read-only file system"), std::string::npos) << opened.error;
    }
    EXPECT_EQ(ReadFileBytes(old), "old");
    EXPECT_EQ(NamesIn(disk.Path()), std::vector<std::string>{"old.bin"});
}

TEST_P(SinkTest, AFullDiskFailsTheWriteAndKeepsTheOldFile) {
    CSmallDisk disk(m_dir.Path(), 64 << 10);
    if (!disk.Mounted()) {
        GTEST_SKIP() << disk.Why();
    }
    const std::string path = (disk.Path() / "out.bin").string();
    const std::string old = Pattern(5000);
    {
        CReplacingFileSink::OpenResult opened = CReplacingFileSink::Open(path, Options());
        ASSERT_TRUE(opened.sink) << opened.error;
        ASSERT_TRUE(opened.sink->Write(old.data(), old.size()));
        ASSERT_TRUE(opened.sink->Commit());
    }
    disk.Fill();
    // Small writes wait in the buffer until the commit; a large one goes to the disk at once.
    for (const std::size_t size : {std::size_t{10}, std::size_t{300000}}) {
        SCOPED_TRACE(size);
        const std::string bytes = Pattern(size);
        CReplacingFileSink::OpenResult opened = CReplacingFileSink::Open(path, Options());
        ASSERT_TRUE(opened.sink) << opened.error;
        opened.sink->Write(bytes.data(), bytes.size());
        EXPECT_FALSE(opened.sink->Commit());
        EXPECT_TRUE(opened.sink->Failed());
        EXPECT_EQ(opened.sink->FailureReason(), "No space left on device");
        EXPECT_EQ(ReadFileBytes(path), old);
        EXPECT_EQ(NamesIn(disk.Path()), (std::vector<std::string>{"filler", "out.bin"}));
    }
}

TEST_P(SinkTest, PipesAndDevicesAreWrittenInPlace) {
    const fs::path fifo = m_dir.Path() / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    {
        CReplacingFileSink::OpenResult opened = CReplacingFileSink::Open(fifo.string(), Options());
        ASSERT_TRUE(opened.sink) << opened.error;
        ASSERT_TRUE(opened.sink->Write("through the pipe", 16));
        ASSERT_TRUE(opened.sink->Commit()) << opened.sink->FailureReason();
    }
    char got[64] = {};
    EXPECT_EQ(::read(reader, got, sizeof got), 16);
    ::close(reader);
    EXPECT_EQ(std::string(got), "through the pipe");
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(NamesIn(m_dir.Path()), std::vector<std::string>{"pipe"});

    {
        CReplacingFileSink::OpenResult opened = CReplacingFileSink::Open("/dev/null", Options());
        ASSERT_TRUE(opened.sink) << opened.error;
        ASSERT_TRUE(opened.sink->Write("gone", 4));
        EXPECT_TRUE(opened.sink->Commit());
    }
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    {
        CReplacingFileSink::OpenResult opened = CReplacingFileSink::Open("/dev/full", Options());
        ASSERT_TRUE(opened.sink) << opened.error;
        opened.sink->Write("lost", 4);
        EXPECT_FALSE(opened.sink->Commit());
        EXPECT_EQ(opened.sink->FailureReason(), "No space left on device");
    }
}

// Far more sinks open at once than a worker count could need: every one writes and commits.
TEST_P(SinkTest, ManySinksMayBeOpenAtOnce) {
    constexpr int kCount = 1100;
    std::vector<std::unique_ptr<CReplacingFileSink>> sinks;
    for (int i = 0; i < kCount; ++i) {
        CReplacingFileSink::OpenResult opened = CReplacingFileSink::Open(
            (m_dir.Path() / ("f" + std::to_string(i))).string(), Options());
        ASSERT_TRUE(opened.sink) << i << ": " << opened.error;
        ASSERT_TRUE(opened.sink->Write(&i, sizeof i));
        sinks.push_back(std::move(opened.sink));
    }
    EXPECT_EQ(TemporariesIn(m_dir.Path()).size(), Named() ? std::size_t{kCount} : 0u);
    for (auto& sink : sinks) {
        ASSERT_TRUE(sink->Commit()) << sink->FailureReason();
    }
    sinks.clear();
    EXPECT_TRUE(TemporariesIn(m_dir.Path()).empty());
    for (int i = 0; i < kCount; i += 97) {
        EXPECT_EQ(ReadFileBytes((m_dir.Path() / ("f" + std::to_string(i))).string()),
                  std::string(reinterpret_cast<const char*>(&i), sizeof i));
    }
}

// A case-sensitive folder keeps names apart; the probe leaves nothing, also for names too long
// to be put into a hidden one.
TEST_P(SinkTest, AFolderThatKeepsCaseKeepsNamesApart) {
    const std::string longName(250, 'q');
    std::string longOther = longName;
    longOther[0] = 'Q';
    EXPECT_FALSE(
        CReplacingFileSink::FolderTakesAsOne(m_dir.Path().string(), "Song.wav", "song.wav"));
    EXPECT_FALSE(CReplacingFileSink::FolderTakesAsOne(m_dir.Path().string(), longName, longOther));
    EXPECT_FALSE(
        CReplacingFileSink::FolderTakesAsOne((m_dir.Path() / "missing").string(), "a", "A"));
    EXPECT_TRUE(NamesIn(m_dir.Path()).empty());
}

// The kind of temporary is each sink's own choice: sinks of both kinds stand side by side in
// one folder, threads that open sinks with different options at the same time each get theirs,
// and a sink opened without options takes an unnamed temporary where the folder has them.
TEST(SinkOptionsTest, EachSinkKeepsItsOwnKindOfTemporary) {
    CScratchDir dir;
    {
        const struct {
            const char* name;
            std::optional<SinkOptions> options;
        } cases[] = {{"unnamed.bin", SinkOptions{true}},
                     {"named.bin", SinkOptions{false}},
                     {"default.bin", std::nullopt}};
        std::vector<std::unique_ptr<CReplacingFileSink>> sinks;
        for (const auto& c : cases) {
            const std::string path = (dir.Path() / c.name).string();
            CReplacingFileSink::OpenResult opened = c.options
                                                        ? CReplacingFileSink::Open(path, *c.options)
                                                        : CReplacingFileSink::Open(path);
            ASSERT_TRUE(opened.sink) << c.name << ": " << opened.error;
            ASSERT_TRUE(opened.sink->Write(c.name, std::strlen(c.name)));
            sinks.push_back(std::move(opened.sink));
        }
        EXPECT_EQ(TemporariesIn(dir.Path()).size(), 1u);
        for (const auto& sink : sinks) {
            ASSERT_TRUE(sink->Commit()) << sink->FailureReason();
        }
        for (const auto& c : cases) {
            EXPECT_EQ(ReadFileBytes((dir.Path() / c.name).string()), c.name);
        }
        EXPECT_EQ(TemporariesIn(dir.Path()), std::vector<std::string>{});
    }

    // Each thread writes into a folder of its own, so that the names there are its sinks'.
    std::atomic<int> wrongKind{0};
    const auto work = [&](const fs::path& folder, bool unnamed) {
        for (int i = 0; i < 200; ++i) {
            CReplacingFileSink::OpenResult opened = CReplacingFileSink::Open(
                (folder / ("f" + std::to_string(i % 8))).string(), SinkOptions{unnamed});
            if (!opened.sink || TemporariesIn(folder).size() != (unnamed ? 0u : 1u) ||
                !opened.sink->Write("x", 1) || !opened.sink->Commit()) {
                wrongKind.fetch_add(1);
            }
        }
    };
    fs::create_directory(dir.Path() / "u");
    fs::create_directory(dir.Path() / "n");
    std::thread unnamedThread(work, dir.Path() / "u", true);
    std::thread namedThread(work, dir.Path() / "n", false);
    unnamedThread.join();
    namedThread.join();
    EXPECT_EQ(wrongKind.load(), 0);
    EXPECT_EQ(TemporariesIn(dir.Path() / "u"), std::vector<std::string>{});
    EXPECT_EQ(TemporariesIn(dir.Path() / "n"), std::vector<std::string>{});
}

// ----- kills in the middle of a write -----

// What the child does with the signal before it opens the sink.
enum class Disposition { Default, Ignored, OwnHandler };

volatile sig_atomic_t g_handled = 0;
extern "C" void NoteSignal(int) {
    g_handled = 1;
}

// The child: opens the sink on path, writes a first part, stops itself (so that the parent
// finds it in the middle of the write), then writes the rest and commits. Exits 0 when all
// of that succeeded and the disposition's promise held.
[[noreturn]] void WriteInChild(const std::string& path, const SinkOptions& options, int sig,
                               Disposition disposition, rlim_t sizeLimit) {
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    struct sigaction act {};
    sigemptyset(&act.sa_mask);
    act.sa_handler = disposition == Disposition::Default   ? SIG_DFL
                     : disposition == Disposition::Ignored ? SIG_IGN
                                                           : NoteSignal;
    ::sigaction(sig, &act, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (sizeLimit != RLIM_INFINITY) {
        const rlimit limit{sizeLimit, sizeLimit};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }

    CReplacingFileSink::OpenResult opened = CReplacingFileSink::Open(path, options);
    if (!opened.sink) {
        ::_exit(10);
    }
    const std::string bytes = Pattern(1 << 20);
    if (!opened.sink->Write(bytes.data(), bytes.size())) {
        ::_exit(11);
    }
    ::raise(SIGSTOP);
    if (!opened.sink->Write(bytes.data(), bytes.size()) || !opened.sink->Commit()) {
        ::_exit(12);
    }
    ::_exit(disposition == Disposition::OwnHandler && g_handled == 0 ? 13 : 0);
}

// Whether the stopped child holds an open file in folder that has no name (an unnamed
// temporary, or one whose name is gone).
bool HoldsAnUnnamedFile(pid_t child, const fs::path& folder) {
    const fs::path fds = fs::path("/proc") / std::to_string(child) / "fd";
    for (const auto& e : fs::directory_iterator(fds)) {
        std::error_code ec;
        const std::string target = fs::read_symlink(e.path(), ec).string();
        const std::string deleted = " (deleted)";
        if (!ec && target.rfind(folder.string() + "/", 0) == 0 && target.size() > deleted.size() &&
            target.compare(target.size() - deleted.size(), deleted.size(), deleted) == 0) {
            return true;
        }
    }
    return false;
}

struct KillCase {
    const char* name;
    int sig;
};

class SinkKillTest : public SinkTest {
protected:
    // Starts the child and waits until it has stopped in the middle of its write.
    pid_t StartStopped(const std::string& path, int sig, Disposition disposition) {
        const pid_t child = ::fork();
        if (child == 0) {
            WriteInChild(path, Options(), sig, disposition, RLIM_INFINITY);
        }
        int status = 0;
        EXPECT_EQ(::waitpid(child, &status, WUNTRACED), child);
        EXPECT_TRUE(WIFSTOPPED(status)) << "the child ended early, status " << status;
        return child;
    }

    int Finish(pid_t child) {
        int status = 0;
        EXPECT_EQ(::waitpid(child, &status, 0), child);
        return status;
    }
};

TEST_P(SinkKillTest, ASignalMidWriteLeavesNoTemporaryAndTheOldFile) {
    const KillCase cases[] = {{"SIGTERM", SIGTERM}, {"SIGINT", SIGINT},   {"SIGHUP", SIGHUP},
                              {"SIGPIPE", SIGPIPE}, {"SIGXFSZ", SIGXFSZ}, {"SIGKILL", SIGKILL}};
    const std::string path = m_dir.Write("out.bin", "old bytes");
    for (const KillCase& c : cases) {
        SCOPED_TRACE(c.name);
        const pid_t child = StartStopped(path, c.sig, Disposition::Default);
        // The temporary exists: under its hidden name, or as an open file without one.
        if (Named()) {
            EXPECT_EQ(TemporariesIn(m_dir.Path()).size(), 1u);
        } else {
            EXPECT_TRUE(TemporariesIn(m_dir.Path()).empty());
            EXPECT_TRUE(HoldsAnUnnamedFile(child, m_dir.Path()));
        }
        ASSERT_EQ(::kill(child, c.sig), 0);
        ASSERT_EQ(::kill(child, SIGCONT), 0);
        const int status = Finish(child);
        // The process ends by the signal itself, as without the sink.
        ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
        EXPECT_EQ(WTERMSIG(status), c.sig);
        EXPECT_EQ(ReadFileBytes(path), "old bytes");
        if (c.sig == SIGKILL && Named()) {
            // Nothing can remove a named temporary after SIGKILL; that is what the unnamed
            // kind is for. Clear it for the next case.
            for (const std::string& t : TemporariesIn(m_dir.Path())) {
                fs::remove(m_dir.Path() / t);
            }
        }
        EXPECT_EQ(NamesIn(m_dir.Path()), std::vector<std::string>{"out.bin"});
    }
}

// The file-size limit, for real: the kernel itself sends SIGXFSZ when the write passes it.
TEST_P(SinkKillTest, AFileSizeLimitEndsTheProcessWithoutATrace) {
    const std::string path = m_dir.Write("out.bin", "old bytes");
    const pid_t child = ::fork();
    if (child == 0) {
        WriteInChild(path, Options(), SIGXFSZ, Disposition::Default, 300000);
    }
    const int status = Finish(child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
    EXPECT_EQ(ReadFileBytes(path), "old bytes");
    EXPECT_EQ(NamesIn(m_dir.Path()), std::vector<std::string>{"out.bin"});
}

// A signal the program ignores or handles itself stays the program's: the write goes on.
TEST_P(SinkKillTest, TheProgramsOwnDispositionIsKept) {
    const struct {
        const char* name;
        Disposition disposition;
    } cases[] = {{"ignored", Disposition::Ignored}, {"own handler", Disposition::OwnHandler}};
    const std::string path = m_dir.Write("out.bin", "old bytes");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const int sig : {SIGTERM, SIGINT, SIGHUP, SIGPIPE, SIGXFSZ}) {
            SCOPED_TRACE(sig);
            ASSERT_EQ(::truncate(path.c_str(), 0), 0);
            const pid_t child = StartStopped(path, sig, c.disposition);
            ASSERT_EQ(::kill(child, sig), 0);
            ASSERT_EQ(::kill(child, SIGCONT), 0);
            const int status = Finish(child);
            ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
            EXPECT_EQ(WEXITSTATUS(status), 0);
            EXPECT_EQ(ReadFileBytes(path).size(), std::size_t{2} << 20);
            EXPECT_EQ(NamesIn(m_dir.Path()), std::vector<std::string>{"out.bin"});
        }
    }
}

// Hundreds of named temporaries pending when the signal comes: the handler finds every one.
TEST_P(SinkKillTest, EveryPendingNameIsRemoved) {
    const pid_t child = ::fork();
    if (child == 0) {
        std::vector<std::unique_ptr<CReplacingFileSink>> sinks;
        for (int i = 0; i < 300; ++i) {
            CReplacingFileSink::OpenResult opened = CReplacingFileSink::Open(
                (m_dir.Path() / ("f" + std::to_string(i))).string(), Options());
            if (!opened.sink) {
                ::_exit(10);
            }
            sinks.push_back(std::move(opened.sink));
        }
        ::raise(SIGSTOP);
        ::_exit(11);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, WUNTRACED), child);
    ASSERT_TRUE(WIFSTOPPED(status)) << "status " << status;
    EXPECT_EQ(TemporariesIn(m_dir.Path()).size(), Named() ? 300u : 0u);
    ASSERT_EQ(::kill(child, SIGTERM), 0);
    ASSERT_EQ(::kill(child, SIGCONT), 0);
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status;
    EXPECT_TRUE(NamesIn(m_dir.Path()).empty());
}

// The child: threads that open, write and commit sinks in the folder without pause, with the
// cleaned signals at their default action. A failure of any step is a false report here
// (exit 20); only the signal may end the process.
[[noreturn]] void WriteInThreads(const fs::path& folder, const SinkOptions& options, int threads) {
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    std::atomic<unsigned> serial{0};
    const auto work = [&] {
        const std::string bytes = Pattern(3000);
        for (;;) {
            const unsigned n = serial.fetch_add(1) % 64;
            CReplacingFileSink::OpenResult opened =
                CReplacingFileSink::Open((folder / ("out" + std::to_string(n))).string(), options);
            if (!opened.sink || !opened.sink->Write(bytes.data(), bytes.size()) ||
                !opened.sink->Commit()) {
                ::_exit(20);
            }
        }
    };
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t) {
        pool.emplace_back(work);
    }
    work();
    ::_exit(21);
}

// Signals at random moments while eight threads make, link and rename names: never a name
// left, never a failure reported by a thread whose rename the signal stopped.
TEST_P(SinkKillTest, ASignalAmongThreadsMakingNamesLeavesNone) {
    const int signals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
    unsigned seed = 20261225;
    for (int run = 0; run < 24; ++run) {
        const int sig = signals[run % 4];
        SCOPED_TRACE("run " + std::to_string(run) + ", signal " + std::to_string(sig));
        const fs::path folder = m_dir.Path() / std::to_string(run);
        fs::create_directory(folder);
        const pid_t child = ::fork();
        if (child == 0) {
            WriteInThreads(folder, Options(), 8);
        }
        seed = seed * 1103515245U + 12345U;
        const timespec wait{0, static_cast<long>(2000000 + (seed >> 8) % 20000000)};
        ::nanosleep(&wait, nullptr);
        ASSERT_EQ(::kill(child, sig), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), sig);
        EXPECT_EQ(TemporariesIn(folder), std::vector<std::string>{});
    }
}

INSTANTIATE_TEST_SUITE_P(Temporaries, SinkTest,
                         ::testing::Values(Temporary::Unnamed, Temporary::Named), TemporaryName);
INSTANTIATE_TEST_SUITE_P(Temporaries, SinkKillTest,
                         ::testing::Values(Temporary::Unnamed, Temporary::Named), TemporaryName);

} // namespace
} // namespace kestrin

// The built programs run as a user runs them: a process of their own,
// its exact standard output and error, its status, the files it leaves.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/capability.h>
#include <signal.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "expect.h"

namespace fs = std::filesystem;

// The console's bytes, the messages and the simulated card's model are
// expect.h's, as every C++ test writes them.
using namespace expect;

struct Outcome {
    int status;
    std::string out, err;
};

static std::string read_file(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

static void write_file(const fs::path &path, const std::string &bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

static std::string random_bytes(size_t length, unsigned seed)
{
    std::mt19937 random(seed);
    std::string bytes(length, '\0');
    for (char &c : bytes)
        c = char(random());
    return bytes;
}

// The stores of a whole dump, as the simulated card logs them: pages 0
// to 511, low then high, and again for the check pass where the file is
// read back.
enum { dumped_only = 1, read_back = 2 };

static std::string stores(unsigned page_low_at, int passes)
{
    std::string lines;
    char line[32];
    for (int pass = 0; pass < passes; pass++)
        for (unsigned k = 0; k < 512; k++) {
            std::snprintf(line, sizeof line, "%06X %02X\n%06X %02X\n", page_low_at, k & 0xFF,
                    page_low_at + 2, k >> 8);
            lines += line;
        }
    return lines;
}

class Cardsnap : public testing::Test {
protected:
    fs::path dir, capture;
    // Called in the child just before the program starts, in dir: another
    // console than the capture files (closed descriptors, a pipe).
    std::function<void()> console;

    void SetUp() override
    {
        char name[] = "/tmp/cardsnap-e2e-XXXXXX";
        ASSERT_TRUE(mkdtemp(name));
        dir = fs::path(name) / "work";
        capture = fs::path(name) / "capture";
        fs::create_directories(dir);
        fs::create_directories(capture);
    }

    void TearDown() override { fs::remove_all(dir.parent_path()); }

    // The program runs in dir, with the settings given on top of ours.
    Outcome run(const char *program, const std::vector<std::string> &args,
            const std::vector<std::string> &settings = {})
    {
        fs::path out = capture / "stdout", err = capture / "stderr";
        pid_t child = fork();
        if (child == 0) {
            for (const char *name : {"CARDSNAP_SIM_AT", "CARDSNAP_SIM_CARD", "CARDSNAP_SIM_LOG",
                                     "CARDSNAP_SIM_FLAKY"})
                unsetenv(name);
            for (const std::string &setting : settings)
                putenv(const_cast<char *>(setting.c_str()));
            std::vector<char *> argv{const_cast<char *>(program)};
            for (const std::string &arg : args)
                argv.push_back(const_cast<char *>(arg.c_str()));
            argv.push_back(nullptr);
            int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (o < 0 || e < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0 || chdir(dir.c_str()) != 0)
                _exit(121);
            if (console)
                console();
            execv(program, argv.data());
            _exit(122);
        }
        int status = 0;
        waitpid(child, &status, 0);
        return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), read_file(out),
                read_file(err)};
    }

    Outcome sim(const std::vector<std::string> &args, const std::vector<std::string> &settings = {})
    {
        return run(CARDSNAP_SIM, args, settings);
    }

    std::vector<std::string> entries()
    {
        std::vector<std::string> names;
        for (auto &entry : fs::directory_iterator(dir))
            names.push_back(entry.path().filename());
        return names;
    }
};

// The usage, the open, <addr> that holds no number, and the places that
// are not the card's are the shared cases (tests/cases), which every
// program passes.  Only a Linux argument may be empty, hold a space or
// run past 64 KiB; the file is made, and the card is not touched.
TEST_F(Cardsnap, BadAddressLeavesTheFileAndTheCardAlone)
{
    std::string log = "CARDSNAP_SIM_LOG=" + (capture / "log").string();
    for (std::string addr : std::vector<std::string>{"", " +", std::string(70000, 'q')}) {
        Outcome r = sim({addr, "new.bin"}, {log});
        EXPECT_EQ(r.status, 97) << "'" << addr.substr(0, 10) << "'";
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(r.err == bad_address(addr)) << r.err.size();
        EXPECT_TRUE(fs::exists(dir / "new.bin"));
        EXPECT_EQ(fs::file_size(dir / "new.bin"), 0u);
    }
    EXPECT_EQ(read_file(capture / "log"), "");
}

// The simulated PC has a VGA: its memory at A0000-BFFFF and its BIOS at
// C0000-C7FFF; every PC has the system BIOS at F0000-FFFFF.  A window or
// a register on any of them is refused, with nothing stored and the file
// left as it was; just past each, a window is dumped in full, and read
// back: memory where no card is reads zero.
TEST_F(Cardsnap, VideoMemoryAndRomsAreRefusedAndThePlacesBetweenDumped)
{
    struct {
        const char *addr;
        int status;
        std::string err;
    } cases[] = {
        {"a0", 96, unreachable("A000:0000", reason_video_memory)},
        {"bf", 96, unreachable("BF00:0000", reason_video_memory)},
        {"c0", 96, unreachable("C000:0000", reason_rom)},
        {"c7", 96, unreachable("C700:0000", reason_rom)},
        {"c8", 0, ""},
        {"ed", 0, ""},
        {"ee", 96, unreachable("EE00:0000", reason_rom)},  // its registers on the BIOS
        {"f0", 96, unreachable("F000:0000", reason_rom)},
        {"fd", 96, unreachable("FD00:0000", reason_rom)},
    };
    fs::path log = capture / "log";
    for (auto &c : cases) {
        write_file(dir / "out.bin", short_file);
        fs::remove(log);
        Outcome r = sim({c.addr, "out.bin"}, {"CARDSNAP_SIM_LOG=" + log.string()});
        EXPECT_EQ(r.status, c.status) << c.addr;
        EXPECT_EQ(r.err, c.err) << c.addr;
        if (c.status == 0) {
            unsigned window = unsigned(std::stoul(c.addr, nullptr, 16)) << 12;
            EXPECT_TRUE(read_file(dir / "out.bin") == std::string(dump_size, '\0')) << c.addr;
            EXPECT_TRUE(read_file(log) == stores(window + 0x2000, read_back)) << c.addr;
        } else {
            EXPECT_EQ(r.out, "") << c.addr;
            EXPECT_EQ(read_file(dir / "out.bin"), short_file) << c.addr;
            EXPECT_EQ(read_file(log), "") << c.addr;
        }
    }
}

// Past the image's end the card reads 0xFF; past 4 MiB it isn't dumped.
TEST_F(Cardsnap, DumpHoldsTheFirst512PagesOfTheCard)
{
    struct {
        const char *name;
        std::string image;
    } cards[] = {
        {"8 MiB card", random_bytes(1024 * page, 1)},
        {"short image", random_bytes(3 * page + 100, 2)},
    };
    for (auto &card : cards) {
        write_file(capture / "card.img", card.image);
        fs::remove(dir / "out.bin");
        Outcome r = sim({"dc", "out.bin"}, {"CARDSNAP_SIM_CARD=" + (capture / "card.img").string()});
        EXPECT_EQ(r.status, 0) << card.name;
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(r.out == progress("DC00:0000", "out.bin")) << card.name;
        std::string expected = card.image.substr(0, dump_size);
        expected.resize(dump_size, '\xFF');
        EXPECT_TRUE(read_file(dir / "out.bin") == expected) << card.name;
    }
}

TEST_F(Cardsnap, BuiltInCardDiffersFromPageToPage)
{
    Outcome r = sim({"dc", "out.bin"});
    ASSERT_EQ(r.status, 0);
    std::string dump = read_file(dir / "out.bin");
    ASSERT_EQ(dump.size(), dump_size);
    for (size_t k = 0; k < 512; k++) {
        EXPECT_EQ((unsigned char)dump[k * page], k & 0xFF) << "page " << k;
        EXPECT_EQ((unsigned char)dump[k * page + 1], k >> 8) << "page " << k;
    }
}

TEST_F(Cardsnap, FullDiskStopsTheDumpWithItsOwnStatus)
{
    Outcome r = sim({"dc", "/dev/full"});
    EXPECT_EQ(r.status, 95);
    EXPECT_EQ(r.out, progress("DC00:0000", "/dev/full", 1) + "\n");
    EXPECT_EQ(r.err, cant_write("/dev/full"));
}

// The faults come from a preloaded shim, on the dump file alone.  On a
// regular file EROFS, EINVAL and ENOTSUP count too: they may have lost
// it.  A device that can't be synced at all (/dev/null) says so with one
// of them, and loses nothing; any other failure of its counts.
TEST_F(Cardsnap, FailedSyncOrCloseGives255AfterAWholeDump)
{
    struct {
        const char *file, *fault;
        int status;
    } cases[] = {
        {"out.bin", "FAULT_FSYNC_EIO", 255},
        {"out.bin", "FAULT_FSYNC_EROFS", 255},
        {"out.bin", "FAULT_FSYNC_EINVAL", 255},
        {"out.bin", "FAULT_FSYNC_ENOTSUP", 255},
        {"out.bin", "FAULT_CLOSE_EIO", 255},
        {"/dev/null", "FAULT_FSYNC_EROFS", 0},
        {"/dev/null", "FAULT_FSYNC_EINVAL", 0},
        {"/dev/null", "FAULT_FSYNC_ENOTSUP", 0},
        {"/dev/null", "FAULT_FSYNC_EIO", 255},
    };
    for (auto &c : cases) {
        std::string name = std::string(c.fault) + " on " + c.file;
        write_file(dir / "out.bin", "");
        fs::path file = dir / c.file;
        Outcome r = sim({"dc", c.file}, {std::string("LD_PRELOAD=") + FAULT_SHIM,
                                         std::string(c.fault) + "=" + file.string()});
        EXPECT_EQ(r.status, c.status) << name;
        EXPECT_EQ(r.out, progress("DC00:0000", c.file)) << name;
        EXPECT_EQ(r.err, "") << name;
        EXPECT_EQ(fs::file_size(dir / "out.bin"), c.file == std::string("out.bin") ? dump_size : 0u)
            << name;
    }
}

// ulimit -f in a subshell, in the 512-byte blocks that POSIX counts: the
// limit falls 1,024 bytes into page 126.  The page that doesn't fit ends
// the dump, as a full disk does; the pages before it are whole, and no
// signal ends the program.
TEST_F(Cardsnap, FileSizeLimitEndsTheDumpAtThePageThatDidntFit)
{
    std::string card = random_bytes(512 * page, 10);
    write_file(capture / "card.img", card);
    console = [] { signal(SIGXFSZ, SIG_DFL); };
    Outcome r = run("/bin/sh", {"-c", "ulimit -f 2002 && exec \"$0\" \"$@\"", CARDSNAP_SIM, "dc", "out.bin"},
                    {"CARDSNAP_SIM_CARD=" + (capture / "card.img").string()});
    EXPECT_EQ(r.status, 95);
    EXPECT_EQ(r.out, progress("DC00:0000", "out.bin", 126) + "\n");
    EXPECT_EQ(r.err, cant_write("out.bin"));
    EXPECT_TRUE(read_file(dir / "out.bin") == card.substr(0, 2002 * 512));
}

TEST_F(Cardsnap, InterruptedAndPartialWritesStillGiveTheWholeDump)
{
    std::string card = random_bytes(512 * page, 5);
    write_file(capture / "card.img", card);
    write_file(dir / "out.bin", "");
    Outcome r = sim({"dc", "out.bin"}, {std::string("LD_PRELOAD=") + FAULT_SHIM,
                                    "FAULT_SHORT_WRITES=" + (dir / "out.bin").string(),
                                    "CARDSNAP_SIM_CARD=" + (capture / "card.img").string()});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(read_file(dir / "out.bin") == card);
}

TEST_F(Cardsnap, SimulatorRefusesBadSettingsBeforeAnythingElse)
{
    fs::path fifo = capture / "card.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct {
        std::string setting, err;
    } cases[] = {
        {"CARDSNAP_SIM_AT=dcx", sim_bad_at("dcx")},
        {"CARDSNAP_SIM_AT=", sim_bad_at("")},
        {"CARDSNAP_SIM_CARD=missing.img", sim_cant_read_image("missing.img", "No such file or directory")},
        // A FIFO's open would wait for a writer that never comes.
        {"CARDSNAP_SIM_CARD=" + fifo.string(), sim_image_not_regular(fifo.string())},
        {"CARDSNAP_SIM_CARD=/dev/null", sim_image_not_regular("/dev/null")},
        // The store log keeps its lines in a regular file or a FIFO that
        // is read, and apart from the console's text.
        {"CARDSNAP_SIM_LOG=" + fifo.string(), sim_log_not_kept(fifo.string())},
        {"CARDSNAP_SIM_LOG=/dev/null", sim_log_not_kept("/dev/null")},
        {"CARDSNAP_SIM_LOG=" + (capture / "stdout").string(), sim_log_is_console((capture / "stdout").string())},
        {"CARDSNAP_SIM_FLAKY=17,300:3,17:2", sim_flaky_twice(17)},
    };
    // Should an open wait, the alarm ends the run.
    console = [] { alarm(10); };
    for (auto &c : cases) {
        Outcome r = sim({"dc", "out.bin"}, {c.setting});
        EXPECT_EQ(r.status, 1) << c.setting;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
        EXPECT_TRUE(entries().empty());
    }
}

TEST_F(Cardsnap, SimulatorRefusesBadFlakyPages)
{
    for (const char *flaky : {"", "x", "17:", "17:0", "1024", "-1", "17,,18", "17:x", ",", "17,",
                              "17:3:4", " 17", "17 ", "17, 18", "99999999999",
                              "17+", "17+0", "17+x", "17:3+2", "17+2:3", "17+-2",
                              // past the count's range, which a reading that
                              // overflowed first would wrap into it (to 1, to 0)
                              "17:4294967295", "17:4294967297", "17:4294967296", "17:42949672961",
                              "17:99999999999999999999"}) {
        Outcome r = sim({"dc", "out.bin"}, {std::string("CARDSNAP_SIM_FLAKY=") + flaky});
        EXPECT_EQ(r.status, 1) << "'" << flaky << "'";
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, sim_bad_flaky(flaky));
        EXPECT_TRUE(entries().empty());
    }
}

// A page that reads wrong only at first is dumped true; one that never
// reads the same twice is dumped too, and named at the end.
TEST_F(Cardsnap, PagesThatReadDifferentlyAreReadAgain)
{
    std::string card = random_bytes(1024 * page, 6);
    write_file(capture / "card.img", card);
    const std::string two_unsteady = unsteady(2, 17);
    struct {
        const char *flaky;
        int status;
        std::string err;
        std::vector<size_t> unsteady_pages;
    } cases[] = {
        {"17:1", 0, "", {}},
        {"17:3,0:6,511:2", 0, "", {}},
        {"512,1023", 0, "", {}},  // never selected
        {"300,17", 92, two_unsteady, {17, 300}},
        {"17,300:7", 92, two_unsteady, {17, 300}},
    };
    for (auto &c : cases) {
        fs::remove(dir / "out.bin");
        Outcome r = sim({"dc", "out.bin"}, {"CARDSNAP_SIM_CARD=" + (capture / "card.img").string(),
                                        std::string("CARDSNAP_SIM_FLAKY=") + c.flaky});
        EXPECT_EQ(r.status, c.status) << c.flaky;
        EXPECT_TRUE(r.out == progress("DC00:0000", "out.bin") + (c.status ? "\n" : ""));
        EXPECT_EQ(r.err, c.err);
        std::string dump = read_file(dir / "out.bin");
        ASSERT_EQ(dump.size(), dump_size) << c.flaky;
        // An unsteady page holds its seventh read, the last copy made of
        // eight; the rest is true.
        EXPECT_TRUE(dump == image_as_read(card.substr(0, dump_size), c.unsteady_pages)) << c.flaky;
    }
}

TEST_F(Cardsnap, NoPageReadingTheSameTwiceStillDumpsThemAll)
{
    std::string every;
    for (unsigned k = 0; k < 512; k++)
        every += (k ? "," : "") + std::to_string(k);
    Outcome r = sim({"dc", "out.bin"}, {"CARDSNAP_SIM_FLAKY=" + every});
    EXPECT_EQ(r.status, 92);
    EXPECT_TRUE(r.out == progress("DC00:0000", "out.bin") + "\n");
    EXPECT_EQ(r.err, unsteady(512, 0));
    EXPECT_EQ(fs::file_size(dir / "out.bin"), dump_size);
}

// A failed close outweighs the unsteady pages; a full disk ends the dump
// with its own message only.
TEST_F(Cardsnap, UnsteadyPagesGiveWayToTheFailuresAfterThem)
{
    std::string out = (dir / "out.bin").string();
    Outcome r = sim({"dc", "out.bin"}, {std::string("LD_PRELOAD=") + FAULT_SHIM,
                                    "FAULT_FSYNC_EIO=" + out, "CARDSNAP_SIM_FLAKY=3"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, unsteady(1, 3));
    r = sim({"dc", "/dev/full"}, {"CARDSNAP_SIM_FLAKY=0"});
    EXPECT_EQ(r.status, 95);
    EXPECT_EQ(r.out, progress("DC00:0000", "/dev/full", 1) + "\n");
    EXPECT_EQ(r.err, cant_write("/dev/full"));
}

// A dump whose log lacks the stores that made it is no dump to trust:
// the log's first failed write is kept, the run goes on to its own end,
// and then the simulator says so, with its status 1.  A run that stored
// nothing lost nothing.
TEST_F(Cardsnap, StoreLogThatCantBeWrittenIsToldWhenTheRunEnds)
{
    std::string card = random_bytes(512 * page, 4);
    write_file(capture / "card.img", card);
    std::string log = (capture / "log").string();
    std::string lost = sim_log_lost(log, "No space left on device");
    struct {
        const char *addr, *file;
        int status;
        std::string out, err, dump;
    } cases[] = {
        {"dc", "out.bin", 1, progress("DC00:0000", "out.bin"), lost, card},
        {"dc", "/dev/full", 1, progress("DC00:0000", "/dev/full", 1) + "\n",
         cant_write("/dev/full") + lost, ""},
        {"zz", "out.bin", 97, "", bad_address("zz"), ""},
    };
    for (auto &c : cases) {
        fs::remove(dir / "out.bin");
        Outcome r = sim({c.addr, c.file}, {"CARDSNAP_SIM_LOG=" + log, std::string("LD_PRELOAD=") + FAULT_SHIM,
                                           "FAULT_FULL=" + log, "CARDSNAP_SIM_CARD=" + (capture / "card.img").string()});
        EXPECT_EQ(r.status, c.status) << c.addr << " " << c.file;
        EXPECT_TRUE(r.out == c.out) << c.addr << " " << c.file;
        EXPECT_EQ(r.err, c.err) << c.addr << " " << c.file;
        if (std::string(c.file) == "out.bin") {
            EXPECT_TRUE(read_file(dir / "out.bin") == c.dump) << c.addr;
        }
    }
}

// The dump would write over the store log, and the log into the dump:
// one file by any name (the same, a symbolic or a hard link) is refused
// before anything is stored, and an earlier file keeps what it held.
TEST_F(Cardsnap, StoreLogThatIsTheDumpsFileIsRefused)
{
    struct {
        const char *log, *file;
        bool existed;
    } cases[] = {
        {"same.bin", "same.bin", false},
        {"same.bin", "same.bin", true},
        {"./same.bin", "same.bin", true},
        {"link.bin", "same.bin", true},
        {"same.bin", "link.bin", true},
        {"hard.bin", "same.bin", true},
    };
    for (auto &c : cases) {
        std::string name = std::string(c.log) + " as " + c.file;
        for (const char *file : {"same.bin", "link.bin", "hard.bin"})
            fs::remove(dir / file);
        if (c.existed) {
            write_file(dir / "same.bin", short_file);
            fs::create_symlink("same.bin", dir / "link.bin");
            fs::create_hard_link(dir / "same.bin", dir / "hard.bin");
        }
        Outcome r = sim({"dc", c.file}, {std::string("CARDSNAP_SIM_LOG=") + c.log});
        EXPECT_EQ(r.status, 1) << name;
        EXPECT_EQ(r.out, "") << name;
        EXPECT_EQ(r.err, sim_log_is_dump(c.log)) << name;
        EXPECT_EQ(read_file(dir / "same.bin"), c.existed ? short_file : "") << name;
    }
}

// Run from cron or a daemon: whichever standard descriptors are closed,
// nothing the tool opens takes their place, and the console's text goes
// nowhere.  The card image and the store log are opened first, as files
// of the tool's own.
TEST_F(Cardsnap, ClosedStandardStreamsLeaveTheDumpAsItIs)
{
    struct {
        std::vector<int> closed;
        const char *addr, *file;
        int status;
        std::string err;
    } cases[] = {
        {{1}, "dc", "out.bin", 0, ""},
        {{2}, "dc", "out.bin", 0, ""},
        {{1, 2}, "dc", "out.bin", 0, ""},
        {{0}, "dc", "out.bin", 0, ""},
        {{0, 1, 2}, "dc", "out.bin", 0, ""},
        {{2}, "zz", "old.bin", 97, ""},
        {{2}, "10", "old.bin", 96, ""},
        {{0}, "zz", "old.bin", 97, bad_address("zz")},
    };
    std::string card = random_bytes(512 * page, 6);
    write_file(capture / "card.img", card);
    fs::path log = capture / "log";
    for (auto &c : cases) {
        std::string name = std::string(c.addr) + " with";
        for (int fd : c.closed)
            name += " " + std::to_string(fd);
        name += " closed";
        write_file(dir / "old.bin", short_file);
        fs::remove(dir / "out.bin");
        fs::remove(log);
        console = [&] {
            for (int fd : c.closed)
                close(fd);
        };
        Outcome r = sim({c.addr, c.file}, {"CARDSNAP_SIM_CARD=" + (capture / "card.img").string(),
                                           "CARDSNAP_SIM_LOG=" + log.string()});
        bool out_open = std::find(c.closed.begin(), c.closed.end(), 1) == c.closed.end();
        EXPECT_EQ(r.status, c.status) << name;
        EXPECT_EQ(r.out, out_open && c.status == 0 ? progress("DC00:0000", c.file) : "") << name;
        EXPECT_EQ(r.err, c.err) << name;
        if (c.status == 0) {
            EXPECT_TRUE(read_file(dir / c.file) == card) << name;
            EXPECT_TRUE(read_file(log) == stores(0xDE000, read_back)) << name;
        } else {
            EXPECT_EQ(read_file(dir / c.file), short_file) << name;
            EXPECT_EQ(read_file(log), "") << name;
        }
    }
}

// `| head -1`, `| grep -q`: the console is a display, and a reader that
// leaves, at once or after the banner, neither stops nor changes the dump.
TEST_F(Cardsnap, ReaderThatGoesAwayLeavesTheDumpWhole)
{
    struct {
        const char *name;
        std::function<void()> console;
    } cases[] = {
        {"reader gone before the start",
         [] {
             int p[2];
             if (pipe(p) != 0 || close(p[0]) != 0 || dup2(p[1], 1) < 0)
                 _exit(123);
         }},
        // A pipe smaller than the progress text: the reader's end comes
        // partway through the dump whenever the reader goes.
        {"reader gone after the banner",
         [] {
             int p[2];
             if (pipe(p) != 0 || fcntl(p[1], F_SETPIPE_SZ, 4096) < 0)
                 _exit(123);
             if (fork() == 0) {
                 char banner[40];
                 close(p[1]);
                 _exit(read(p[0], banner, sizeof banner) > 0 ? 0 : 1);
             }
             if (close(p[0]) != 0 || dup2(p[1], 1) < 0)
                 _exit(123);
         }},
    };
    std::string card = random_bytes(512 * page, 7);
    write_file(capture / "card.img", card);
    for (auto &c : cases) {
        fs::remove(dir / "out.bin");
        console = c.console;
        Outcome r = sim({"dc", "out.bin"}, {"CARDSNAP_SIM_CARD=" + (capture / "card.img").string()});
        EXPECT_EQ(r.status, 0) << c.name;
        EXPECT_EQ(r.err, "") << c.name;
        EXPECT_TRUE(read_file(dir / "out.bin") == card) << c.name;
    }
}

// A pipe that the test holds open and drains as the program writes, so
// that a dump let through ends rather than waits, and shows.
struct DrainedPipe {
    int fds[2] = {-1, -1};
    std::string got;
    std::thread reader;

    DrainedPipe()
    {
        if (pipe(fds) != 0)
            return;
        reader = std::thread([this] {
            char bytes[page];
            ssize_t n;
            while ((n = read(fds[0], bytes, sizeof bytes)) > 0)
                got.append(bytes, size_t(n));
        });
    }

    // In the child: the pipe's one end as descriptor fd, nothing else of it.
    // The pipe's own descriptors may be fd already.
    void give(int end, int fd) const
    {
        if (dup2(fds[end], fd) < 0)
            _exit(123);
        for (int own : fds)
            if (own != fd && close(own) != 0)
                _exit(123);
    }

    // After the run, whose ends are closed by now: what came through.
    std::string finish()
    {
        close(fds[1]);
        reader.join();
        close(fds[0]);
        return got;
    }
};

// A loop device over an image of the test's own, where this machine lets
// the test make one (root, /dev/loop-control).
struct LoopDevice {
    std::string node;

    bool attach(const std::string &image)
    {
        if (geteuid() != 0 || !fs::exists("/dev/loop-control"))
            return false;
        FILE *losetup = popen(("losetup --find --show '" + image + "' 2>/dev/null").c_str(), "r");
        char name[64] = "";
        if (!losetup)
            return false;
        bool named = fgets(name, sizeof name, losetup) != nullptr;
        pclose(losetup);
        node = std::string(name).substr(0, std::strcspn(name, "\n"));
        return named && fs::exists(node);
    }

    // A second node for the same device, or the first where none can be made.
    std::string alias(const fs::path &dir) const
    {
        struct stat st;
        std::string path = (dir / "loop-alias").string();
        return stat(node.c_str(), &st) == 0 && mknod(path.c_str(), S_IFBLK | 0600, st.st_rdev) == 0 ? path : node;
    }

    ~LoopDevice()
    {
        if (!node.empty())
            std::system(("losetup --detach " + node).c_str());
    }
};

// A terminal of the test's own: a pty whose slave the program is given.
struct Pty {
    int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    std::string slave = master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0 ? ptsname(master) : "";
    ~Pty()
    {
        if (master >= 0)
            close(master);
    }
};

// What <file> may not be, each refused with 98 before anything is stored,
// printed or written to it: the same regular file, pipe or storage as
// standard output or error (the file behind a loop device, by either of
// its nodes); the same pipe as standard input; a terminal; the machine's
// memory; what is not storage (a character device that is none of the
// sinks, tapes and printers, /dev/random, a file of the kernel's own
// file systems); a block device that another holds (in use); and a FIFO
// that no one reads, which must not hang the open.  Both Linux programs
// decide it at the open: the one for /dev/mem is sent past 1 MiB, so that
// a file let through ends at the 1 MiB rule and it never reaches memory.
// Devices that keep nothing (/dev/null) or keep it on their medium (a
// tape, a printer: stand-ins), a block device whose second node was
// standard output (which got /dev/null), a standard input that is the
// same regular file, and a file in a closed stdout's place where there is
// no /dev/null (it stays off descriptor 1, and the console prints
// nothing), take the dump.
TEST_F(Cardsnap, FilesThatAreTheConsoleOrTheMemoryAreRefused)
{
    const std::string kept = short_file;
    const std::string shim = std::string("LD_PRELOAD=") + FAULT_SHIM;
    auto as_device = [&](const char *device, const char *files) {
        std::string paths;
        for (const char *at = files; *at;) {
            size_t length = std::strcspn(at, ",");
            paths += (paths.empty() ? "" : ",") + (dir / std::string(at, length)).string();
            at += length + (at[length] == ',');
        }
        return std::vector<std::string>{shim, std::string("FAULT_DEVICE=") + device,
                                        "FAULT_DEVICE_FILES=" + paths};
    };
    auto open_as = [](const char *path, int fd) {
        int opened = open(path, O_WRONLY);
        if (opened < 0 || dup2(opened, fd) < 0)
            _exit(123);
    };
    std::string loop_image = (capture / "loop.img").string(), loop_bytes = random_bytes(1 << 20, 8);
    write_file(loop_image, loop_bytes);
    LoopDevice loop, second_loop;
    bool have_loop = loop.attach(loop_image) && second_loop.attach(loop_image);
    Pty pty;
    ASSERT_NE(pty.slave, "");
    DrainedPipe *drained = nullptr;  // the case's pipe, if it has one

    enum refusal { taken, the_console, the_memory, not_storage, in_use, unopened };
    struct Case {
        std::string name, file;
        std::function<void()> console;
        std::vector<std::string> settings;
        refusal refused;
        // Where standard output went: the capture (nullptr), a file that
        // then holds what it got, or ("") a place that the checks of the
        // files already cover.
        const char *shown;
        bool pipe;
    };
    std::vector<Case> cases = {
        {"/dev/stdout, a file", "/dev/stdout", nullptr, {}, the_console, nullptr, false},
        {"/dev/stderr, a file", "/dev/stderr", nullptr, {}, the_console, nullptr, false},
        {"> same.bin", "same.bin", [&] { open_as("same.bin", 1); }, {}, the_console, "", false},
        {"/dev/stdout, a pipe", "/dev/stdout", [&] { drained->give(1, 1); }, {}, the_console, nullptr, true},
        {"/dev/stdin, a pipe", "/dev/stdin", [&] { drained->give(0, 0); }, {}, the_console, nullptr, true},
        // No store log here: opened before the file, it would take
        // descriptor 1 itself.
        {"no /dev/null for a closed stdout", "out.bin", [] { close(1); },
         {shim, "FAULT_NO_DEV_NULL=1"}, taken, nullptr, false},
        {"a block device by its second node, a stand-in", "b.dev", [&] { open_as("a.dev", 1); },
         as_device("b:7:200", "a.dev,b.dev"), taken, "", false},
        {"a character device that keeps nothing, a stand-in", "b.dev", nullptr, as_device("c:10:200", "b.dev"),
         not_storage, nullptr, false},
        {"usb/lp past its printers, a stand-in", "b.dev", nullptr, as_device("c:180:16", "b.dev"), not_storage,
         nullptr, false},
        {"a tape, a stand-in", "b.dev", nullptr, as_device("c:9:128", "b.dev"), taken, nullptr, false},
        {"a printer, a stand-in", "b.dev", nullptr, as_device("c:6:0", "b.dev"), taken, nullptr, false},
        {"a USB printer, a stand-in", "b.dev", nullptr, as_device("c:180:15", "b.dev"), taken, nullptr, false},
        {"/dev/random", "/dev/random", nullptr, {}, not_storage, nullptr, false},
        {"/proc/self/comm", "/proc/self/comm", nullptr, {}, not_storage, nullptr, false},
        {"a file of sysfs", "/sys/kernel/profiling", nullptr, {}, not_storage, nullptr, false},
        {"/dev/mem by another name, a stand-in", "mem.dev", nullptr, as_device("c:1:1", "mem.dev"),
         the_memory, nullptr, false},
        {"/dev/kmem, a stand-in", "mem.dev", nullptr, as_device("c:1:2", "mem.dev"), the_memory, nullptr,
         false},
        {"/dev/port, a stand-in", "mem.dev", nullptr, as_device("c:1:4", "mem.dev"), the_memory, nullptr,
         false},
        // Should the open wait, the alarm ends the run.
        {"a FIFO with no reader", "reader.fifo", [] { alarm(10); }, {}, unopened, nullptr, false},
        // Should a terminal be taken, the alarm ends the run: no one
        // reads the pty.
        {"/dev/ptmx", "/dev/ptmx", [] { alarm(10); }, {}, the_console, nullptr, false},
        {"a pty's slave", pty.slave, [] { alarm(10); }, {}, the_console, nullptr, false},
        {"/dev/null > /dev/null", "/dev/null", [&] { open_as("/dev/null", 1); }, {}, taken, "", false},
        {"< same.bin", "same.bin",
         [] {
             int fd = open("same.bin", O_RDONLY);
             if (fd < 0 || dup2(fd, 0) < 0)
                 _exit(123);
         },
         {}, taken, nullptr, false},
    };
    int tty = open("/dev/tty", O_WRONLY | O_CLOEXEC);
    if (tty >= 0)
        cases.push_back({"/dev/tty", "/dev/tty", [] { alarm(10); }, {}, the_console, nullptr, false});
    else
        std::printf("No /dev/tty here: the pty shows the terminal rule.\n");
    close(tty);
    if (have_loop) {
        cases.push_back({"the file behind a loop device", loop.node, [&] { open_as(loop_image.c_str(), 1); }, {},
                         the_console, "", false});
        cases.push_back({"the file behind a loop device, by its second node", loop.alias(capture),
                         [&] { open_as(loop_image.c_str(), 1); }, {}, the_console, "", false});
        cases.push_back({"the file behind the second of two loop devices over it", second_loop.node,
                         [&] { open_as(loop_image.c_str(), 1); }, {}, the_console, "", false});
        // Held alone (O_EXCL) by the run's parent, as a mount holds it.
        cases.push_back({"a loop device that another holds", loop.node,
                         [&] {
                             if (open(loop.node.c_str(), O_RDONLY | O_EXCL) < 0)
                                 _exit(123);
                         },
                         {}, in_use, nullptr, false});
    } else {
        std::printf("No loop device can be made here: the stand-in shows the block device rule.\n");
    }

    struct {
        const char *program, *addr;
    } programs[] = {{CARDSNAP_SIM, "dc"}, {CARDSNAP, "ff"}};
    std::string card = random_bytes(512 * page, 9);
    write_file(capture / "card.img", card);
    fs::path log = capture / "log";
    ASSERT_EQ(mkfifo((dir / "reader.fifo").c_str(), 0600), 0);
    for (auto &p : programs) {
        bool sim = p.program == std::string(CARDSNAP_SIM);
        for (auto &c : cases) {
            std::string name = c.name + (sim ? ", cardsnap-sim" : ", cardsnap");
            for (const char *file : {"same.bin", "a.dev", "b.dev", "mem.dev"})
                write_file(dir / file, kept);
            fs::remove(dir / "out.bin");
            fs::remove(log);
            std::optional<DrainedPipe> pipe_for_case;
            if (c.pipe)
                pipe_for_case.emplace();
            drained = c.pipe ? &*pipe_for_case : nullptr;
            console = c.console;
            std::vector<std::string> settings = c.settings;
            settings.push_back("CARDSNAP_SIM_CARD=" + (capture / "card.img").string());
            if (c.name.find("closed stdout") == std::string::npos)
                settings.push_back("CARDSNAP_SIM_LOG=" + log.string());
            Outcome r = run(p.program, {p.addr, c.file}, settings);
            std::string piped = c.pipe ? pipe_for_case->finish() : "";

            std::string err, out;
            int status = 98;
            if (c.refused == the_console)
                err = refused(c.file, is_the_console);
            else if (c.refused == the_memory)
                err = refused(c.file, is_the_memory);
            else if (c.refused == not_storage)
                err = refused(c.file, is_no_storage);
            else if (c.refused == in_use)
                err = refused(c.file, is_in_use);
            else if (c.refused == unopened)
                err = cant_open(c.file);
            else if (sim)
                status = 0, out = progress("DC00:0000", c.file);
            else
                status = 96, err = unreachable("FF00:0000", reason_1mib);
            bool dumped = status == 0;
            bool quiet = c.name.find("closed stdout") != std::string::npos;
            if (quiet)
                out = "";
            EXPECT_EQ(r.status, status) << name;
            EXPECT_EQ(r.err, err) << name;
            if (!c.shown) {
                EXPECT_TRUE(r.out == out) << name << ": standard output " << r.out.substr(0, 40);
            } else if (*c.shown) {
                EXPECT_EQ(read_file(dir / c.shown), dumped ? out : "") << name;
            }
            EXPECT_TRUE(piped == "") << name << ": " << piped.size() << " bytes through the pipe";
            if (quiet && sim) {
                EXPECT_TRUE(read_file(dir / "out.bin") == card) << name << ": out.bin";
            }
            for (const char *file : {"same.bin", "a.dev", "b.dev", "mem.dev"}) {
                bool took_dump = dumped && c.file == file;
                EXPECT_TRUE(read_file(dir / file) == (took_dump ? card : kept)) << name << ": " << file;
            }
            if (have_loop) {
                EXPECT_TRUE(read_file(loop_image) == loop_bytes) << name << ": the loop devices' image";
            }
            if (sim && c.name.find("closed stdout") == std::string::npos) {
                // A character device is written, not read back.
                bool character = c.file == "/dev/null" || c.name.find("a tape") == 0 ||
                                 c.name.find("printer") != std::string::npos;
                int passes = character ? dumped_only : read_back;
                EXPECT_TRUE(read_file(log) == (dumped ? stores(0xDE000, passes) : ""))
                    << name << ": the store log";
            }
        }
    }
}

// A character device is refused by what fstat and sysfs say of it, with
// nothing opened but the look (O_PATH): an open alone starts a watchdog,
// or raises a serial line's control lines.  Stand-ins: a watchdog, the
// screen's memory, /dev/random, and a serial line, which is a terminal.
TEST_F(Cardsnap, CharacterDevicesAreRefusedWithoutAnOpen)
{
    const std::string shim = std::string("LD_PRELOAD=") + FAULT_SHIM;
    const fs::path stand_in = dir / "device", opens = capture / "opens";
    struct Case {
        const char *name, *device, *phrase;
    };
    for (const Case &c : std::vector<Case>{{"a watchdog", "c:10:130", is_no_storage},
                                           {"the screen's memory", "c:7:1", is_no_storage},
                                           {"/dev/random", "c:1:8", is_no_storage},
                                           {"a serial line", "c:4:64", is_the_console}}) {
        write_file(stand_in, short_file);
        fs::remove(opens);
        Outcome r = sim({"dc", "device"},
                        {shim, std::string("FAULT_DEVICE=") + c.device, "FAULT_DEVICE_FILES=" + stand_in.string(),
                         "FAULT_OPENS=" + stand_in.string(), "FAULT_OPENS_LOG=" + opens.string()});
        EXPECT_EQ(r.status, 98) << c.name;
        EXPECT_EQ(r.out, "") << c.name;
        EXPECT_EQ(r.err, refused("device", c.phrase)) << c.name;
        EXPECT_EQ(read_file(opens), "path\n") << c.name << ": the opens of the device";
        EXPECT_EQ(read_file(stand_in), short_file) << c.name;
    }
}

// Once the dump is synced, it is read back and compared with the card: a
// write that the disk took whole but changed, a read back that fails or
// comes up short, a card that changed after its dump.  Each is named by
// its first page, alone; an unsteady page's bytes are not compared.  A
// failed sync ends the dump before any check.
TEST_F(Cardsnap, ReadBackFindsThePagesTheFileDoesNotHold)
{
    std::string card = random_bytes(512 * page, 11);
    write_file(capture / "card.img", card);
    fs::path out = dir / "out.bin", log = capture / "log";
    auto changed_at = [](unsigned k) {
        return std::vector<std::string>{"FAULT_WRITE_CHANGED=@", "FAULT_WRITE_AT=" + std::to_string(k)};
    };
    auto plus = [](std::vector<std::string> a, std::vector<std::string> b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    struct {
        const char *name;
        std::vector<std::string> settings;  // @ is the dump file's path
        int status;
        std::string err;
        int changed;  // the page stored changed; -1: none
        std::vector<size_t> unsteady;
        int passes;
    } cases[] = {
        {"a write changed at page 0", changed_at(0), 90, not_held("out.bin", 0), 0, {}, read_back},
        {"a write changed at page 300", changed_at(300), 90, not_held("out.bin", 300), 300, {}, read_back},
        {"a write changed at page 511", changed_at(511), 90, not_held("out.bin", 511), 511, {}, read_back},
        {"page 0 can't be read back", {"FAULT_READ_EIO=@", "FAULT_READ_AT=0"}, 90, not_held("out.bin", 0), -1,
         {}, read_back},
        {"page 511 can't be read back", {"FAULT_READ_EIO=@", "FAULT_READ_AT=511"}, 90,
         not_held("out.bin", 511), -1, {}, read_back},
        {"the file ends halfway through page 200", {"FAULT_READ_SHORT=@", "FAULT_READ_AT=200"}, 90,
         not_held("out.bin", 200), -1, {}, read_back},
        {"partial and interrupted reads", {"FAULT_SHORT_READS=@"}, 0, "", -1, {}, read_back},
        {"page 10 changes on the card after its dump", {"CARDSNAP_SIM_FLAKY=10+2"}, 90,
         not_held("out.bin", 10), -1, {}, read_back},
        {"unsteady page 300 stored changed", plus({"CARDSNAP_SIM_FLAKY=300"}, changed_at(300)), 92,
         unsteady(1, 300), 300, {300}, read_back},
        {"unsteady page 17, page 300 stored changed", plus({"CARDSNAP_SIM_FLAKY=17"}, changed_at(300)), 90,
         not_held("out.bin", 300), 300, {17}, read_back},
        {"a failed sync", plus({"FAULT_FSYNC_EIO=@"}, changed_at(300)), 255, "", 300, {}, dumped_only},
    };
    for (auto &c : cases) {
        fs::remove(out);
        fs::remove(log);
        std::vector<std::string> settings{std::string("LD_PRELOAD=") + FAULT_SHIM,
                                          "CARDSNAP_SIM_CARD=" + (capture / "card.img").string(),
                                          "CARDSNAP_SIM_LOG=" + log.string()};
        for (std::string setting : c.settings) {
            if (setting.back() == '@')
                setting.replace(setting.size() - 1, 1, out.string());
            settings.push_back(setting);
        }
        Outcome r = sim({"dc", "out.bin"}, settings);
        EXPECT_EQ(r.status, c.status) << c.name;
        EXPECT_TRUE(r.out == progress("DC00:0000", "out.bin") + (c.err.empty() ? "" : "\n"))
            << c.name;
        EXPECT_EQ(r.err, c.err) << c.name;
        EXPECT_TRUE(read_file(log) == stores(0xDE000, c.passes)) << c.name << ": the store log";
        // What was written stays: an unsteady page as its seventh read
        // showed it, a changed write with each of its bytes changed.
        std::string expected = image_as_read(card, c.unsteady);
        if (c.changed >= 0)
            for (size_t at = c.changed * page; at < (c.changed + 1) * page; at++)
                expected[at] = char(~expected[at]);
        EXPECT_TRUE(read_file(out) == expected) << c.name << ": the file";
    }
}

// Standard output through an alias of the file that no descriptor check
// can see: the dump through an overlay's merged folder, standard output
// into its upper folder (one file, two device numbers), where root may
// mount one in a mount namespace of its own; everywhere the shim's
// stand-in, which writes the console's bytes into the file at standard
// output's offset.  Either way the counts land in page 0.
TEST_F(Cardsnap, ConsoleThroughAnAliasOfTheFileIsFound)
{
    std::string card = random_bytes(512 * page, 12);
    write_file(capture / "card.img", card);
    std::string image = "CARDSNAP_SIM_CARD=" + (capture / "card.img").string();
    write_file(dir / "out.bin", "");
    Outcome r = sim({"dc", "out.bin"}, {std::string("LD_PRELOAD=") + FAULT_SHIM,
                                        "FAULT_CONSOLE_INTO=" + (dir / "out.bin").string(), image});
    EXPECT_EQ(r.status, 90);
    EXPECT_TRUE(r.out == progress("DC00:0000", "out.bin") + "\n");
    EXPECT_EQ(r.err, not_held("out.bin", 0));

    for (const char *folder : {"l", "u", "w", "m"})
        fs::create_directories(dir / folder);
    const char *script = "mount -t overlay overlay -o lowerdir=l,upperdir=u,workdir=w m || exit 125\n"
                         "exec \"$0\" dc m/card.bin > u/card.bin";
    if (geteuid() != 0 || !fs::exists("/usr/bin/unshare")) {
        std::printf("No overlay can be mounted here: the stand-in shows the alias.\n");
        return;
    }
    r = run("/usr/bin/unshare", {"-m", "/bin/sh", "-c", script, CARDSNAP_SIM}, {image});
    if (r.status == 125 || (r.status == 1 && r.err.find("unshare") != std::string::npos)) {
        std::printf("No overlay can be mounted here (%s): the stand-in shows the alias.\n",
                    r.err.substr(0, r.err.find('\n')).c_str());
        return;
    }
    EXPECT_EQ(r.status, 90);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, not_held("m/card.bin", 0));
    std::string mixed = read_file(dir / "u" / "card.bin");
    EXPECT_EQ(mixed.size(), dump_size);
    // The page written over the banner and the first count, the rest of
    // the counts after them.
    EXPECT_EQ(mixed.find(counts(512, 2)),
              banner("DC00:0000", "m/card.bin").size() + counts(1).size()) << "the counts in the file";
}

// Another process writes into the file, or cuts it short, or writes into
// the card, while the dump runs: the test itself, once the console shows
// page 12, when page 10 is in the file.  Standard output is a pipe that
// holds 4 KiB, drained only after that, so the dump can't reach its end,
// nor the check pass, first.  A card image that ends inside page 10 is
// compared in two stretches, the image's and the erased bytes past it: a
// difference in the first must count, though the second agrees.
TEST_F(Cardsnap, SecondWriterDuringTheDumpIsFound)
{
    fs::path out = dir / "out.bin", image = capture / "card.img";
    struct {
        const char *name;
        size_t image_length;
        fs::path meddled;
        std::function<bool(int)> meddle;
    } cases[] = {
        {"100 bytes written into page 10", 512 * page, out,
         [](int fd) { return pwrite(fd, std::string(100, 'Z').data(), 100, 10 * page + 100) == 100; }},
        {"the file cut short at page 10", 512 * page, out, [](int fd) { return ftruncate(fd, 10 * page) == 0; }},
        {"the card changed in page 10, before its image ends there", 10 * page + 300, image,
         [](int fd) { return pwrite(fd, std::string(100, 'Z').data(), 100, 10 * page + 100) == 100; }},
    };
    for (auto &c : cases) {
        write_file(image, random_bytes(c.image_length, 13));
        fs::remove(out);
        int p[2];
        ASSERT_EQ(pipe(p), 0);
        ASSERT_GE(fcntl(p[1], F_SETPIPE_SZ, 4096), 0);
        std::string shown;
        bool meddled = false;
        std::thread reader([&] {
            char bytes[64];
            ssize_t n;
            while ((n = read(p[0], bytes, sizeof bytes)) > 0) {
                shown.append(bytes, size_t(n));
                if (!meddled && shown.find(counts(12)) != std::string::npos) {
                    int fd = open(c.meddled.c_str(), O_WRONLY);
                    meddled = fd >= 0 && c.meddle(fd);
                    close(fd);
                }
            }
        });
        console = [&] {
            if (dup2(p[1], 1) < 0 || close(p[0]) != 0 || close(p[1]) != 0)
                _exit(123);
        };
        Outcome r = sim({"dc", "out.bin"}, {"CARDSNAP_SIM_CARD=" + image.string()});
        close(p[1]);
        reader.join();
        close(p[0]);
        EXPECT_TRUE(meddled) << c.name;
        EXPECT_EQ(r.status, 90) << c.name;
        EXPECT_TRUE(shown == progress("DC00:0000", "out.bin") + "\n") << c.name;
        EXPECT_EQ(r.err, not_held("out.bin", 10)) << c.name;
    }
}

// Read back: what keeps what it is given and could be opened for reading
// too, a regular file or a block device.  Dumped as before and not read
// back: a file whose mode refuses reading (0222, which root is made to
// honour), a character device, /dev/null and a pipe.  A write that the
// disk changed shows it: only a file that is read back finds it, and
// only there does the card see its pages selected a second time.
TEST_F(Cardsnap, OnlyFilesThatKeepWhatTheyAreGivenAreReadBack)
{
    const std::string shim = std::string("LD_PRELOAD=") + FAULT_SHIM;
    auto changed_page_300 = [&](const std::string &file) {
        fs::path path = dir / file;  // file itself when it is absolute
        return std::vector<std::string>{"FAULT_WRITE_CHANGED=" + path.string(), "FAULT_WRITE_AT=300"};
    };
    auto as_device = [&](const char *device, const std::string &file) {
        std::vector<std::string> settings = changed_page_300(file);
        settings.push_back(std::string("FAULT_DEVICE=") + device);
        settings.push_back("FAULT_DEVICE_FILES=" + (dir / file).string());
        return settings;
    };
    // A real block device where root can make one: a loop device over an
    // image of the test's own.
    write_file(capture / "loop.img", std::string(dump_size, '\0'));
    LoopDevice loop;
    bool have_loop = loop.attach((capture / "loop.img").string());
    auto honour_modes = [] {
        prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0);
        prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0);
    };
    std::optional<DrainedPipe> drained;
    struct Case {
        const char *name;
        std::string file;
        std::vector<std::string> settings;
        std::function<void()> console;
        int status, passes;
    };
    std::vector<Case> cases = {
        {"a regular file", "out.bin", changed_page_300("out.bin"), nullptr, 90, read_back},
        {"a regular file of mode 0222", "write-only.bin", changed_page_300("write-only.bin"), honour_modes, 0,
         dumped_only},
        {"a block device, a stand-in", "b.dev", as_device("b:7:200", "b.dev"), nullptr, 90, read_back},
        {"a character device, a stand-in", "c.dev", as_device("c:1:3", "c.dev"), nullptr, 0, dumped_only},
        {"/dev/null", "/dev/null", {}, nullptr, 0, dumped_only},
        {"a pipe", "/dev/fd/5", {}, [&] { drained->give(1, 5); }, 0, dumped_only},
    };
    if (have_loop)
        cases.push_back({"a loop device", loop.node, changed_page_300(loop.node), nullptr, 90, read_back});
    else
        std::printf("No loop device can be made here: the stand-in shows a block device read back.\n");
    std::string card = random_bytes(512 * page, 14);
    write_file(capture / "card.img", card);
    fs::path log = capture / "log";
    for (auto &c : cases) {
        fs::remove(log);
        for (const char *file : {"out.bin", "write-only.bin", "b.dev", "c.dev"})
            write_file(dir / file, "");
        fs::permissions(dir / "write-only.bin", fs::perms::owner_write | fs::perms::group_write |
                                                     fs::perms::others_write);
        if (c.file == "/dev/fd/5")
            drained.emplace();
        console = c.console;
        std::vector<std::string> settings = c.settings;
        settings.insert(settings.end(), {shim, "CARDSNAP_SIM_CARD=" + (capture / "card.img").string(),
                                         "CARDSNAP_SIM_LOG=" + log.string()});
        Outcome r = sim({"dc", c.file}, settings);
        EXPECT_EQ(r.status, c.status) << c.name;
        EXPECT_TRUE(r.out == progress("DC00:0000", c.file) + (c.status ? "\n" : "")) << c.name;
        EXPECT_EQ(r.err, c.status ? not_held(c.file, 300) : "") << c.name;
        EXPECT_TRUE(read_file(log) == stores(0xDE000, c.passes)) << c.name << ": the store log";
        if (drained) {
            EXPECT_TRUE(drained->finish() == card) << c.name << ": what came through the pipe";
            drained.reset();
        }
    }
}

// The check pass comes once every page is in the file and the file is
// synced, never between pages, and reads round the cache (O_DIRECT), a
// mebibyte a read; where the file system refuses that, the dump's pages
// are dropped from the cache instead.  Then the close, with no second
// sync.  The shim
// writes down each call on the dump file; the first close is of the
// descriptor that only found the file, given up for one that reads too.
TEST_F(Cardsnap, CheckPassComesOnceTheDumpIsSynced)
{
    fs::path out = dir / "out.bin", calls = capture / "calls";
    for (bool direct : {true, false}) {
        fs::remove(out);
        fs::remove(calls);
        std::vector<std::string> settings = {std::string("LD_PRELOAD=") + FAULT_SHIM, "FAULT_CALLS=" + out.string(),
                                             "FAULT_CALLS_LOG=" + calls.string()};
        if (!direct)
            settings.push_back("FAULT_NO_DIRECT=" + out.string());
        Outcome r = sim({"dc", "out.bin"}, settings);
        EXPECT_EQ(r.status, 0) << direct;
        std::string expected = "close\n";
        for (unsigned k = 0; k < 512; k++)
            expected += "write 8192\n";
        expected += "fsync\nfcntl O_DIRECT\n";
        if (!direct)
            expected += "posix_fadvise 0+4194304 DONTNEED\n";
        for (unsigned k = 0; k < 4; k++)
            expected += "pread " + std::to_string(k << 20) + "+1048576\n";
        expected += "close\n";
        std::string got = read_file(calls);
        EXPECT_TRUE(got == expected) << direct << ": " << got.substr(0, 200);
    }
}

// Standard output or error on the machine's memory or its ports (the
// capture file, shown by the shim as that device) counts as closed:
// nothing the program prints goes there, the usage text first of all,
// and the dump is made as ever.
TEST_F(Cardsnap, ConsoleOnTheMachinesMemoryGetsNothing)
{
    std::string card = random_bytes(512 * page, 11);
    write_file(capture / "card.img", card);
    struct {
        const char *program, *device, *stream;
        std::vector<std::string> args;
        int status;
        std::string other;  // what the other stream shows
    } cases[] = {
        {CARDSNAP_SIM, "c:1:1", "stdout", {"dc", "out.bin"}, 0, ""},
        {CARDSNAP_SIM, "c:1:4", "stderr", {}, 99, ""},
        {CARDSNAP, "c:1:2", "stderr", {"zz", "out.bin"}, 97, ""},
        {CARDSNAP, "c:1:4", "stdout", {}, 99, usage},
    };
    for (auto &c : cases) {
        std::string name = std::string(c.program) + " with " + c.stream + " on " + c.device;
        fs::remove(dir / "out.bin");
        Outcome r = run(c.program, c.args,
                        {std::string("LD_PRELOAD=") + FAULT_SHIM, std::string("FAULT_DEVICE=") + c.device,
                         "FAULT_DEVICE_FILES=" + (capture / c.stream).string(),
                         "CARDSNAP_SIM_CARD=" + (capture / "card.img").string()});
        bool on_stdout = c.stream == std::string("stdout");
        EXPECT_EQ(r.status, c.status) << name;
        EXPECT_EQ(on_stdout ? r.out : r.err, "") << name;
        EXPECT_EQ(on_stdout ? r.err : r.out, c.other) << name;
        if (c.status == 0) {
            EXPECT_TRUE(read_file(dir / "out.bin") == card) << name;
        }
    }
}

// Standard output or error where the console's text would reach storage
// through a device, or the kernel, gets /dev/null before anything is
// printed, as on the machine's memory: a block device (a loop device over
// an image of the test's own, where one can be made; everywhere a
// stand-in that the shim shows as one), a character device that is no
// terminal or sink (a stand-in), a file of the kernel's own file systems
// (another process's /proc/PID/comm, its name).  Nothing of the run lands
// there, and the dump is made as ever.
TEST_F(Cardsnap, ConsoleThatWouldReachStorageOrTheKernelGetsNothing)
{
    std::string card = random_bytes(512 * page, 12);
    write_file(capture / "card.img", card);
    std::string image = (capture / "loop.img").string(), image_bytes = random_bytes(1 << 20, 13);
    write_file(image, image_bytes);
    LoopDevice loop;
    bool have_loop = loop.attach(image);
    pid_t sleeper = fork();
    if (sleeper == 0) {
        prctl(PR_SET_NAME, "sleeper");
        pause();
        _exit(0);
    }
    std::string comm = "/proc/" + std::to_string(sleeper) + "/comm";
    for (int tries = 0; read_file(comm) != "sleeper\n" && tries < 100; tries++)
        usleep(10000);
    ASSERT_EQ(read_file(comm), "sleeper\n");
    const std::string shim = std::string("LD_PRELOAD=") + FAULT_SHIM;
    struct Case {
        std::string name, target;  // where the stream is put
        std::vector<std::string> settings;
        std::string before;        // what the target holds, and must hold after
    };
    std::string stand_in = (capture / "device").string();
    std::vector<Case> cases = {
        {"a block device, a stand-in", stand_in, {shim, "FAULT_DEVICE=b:7:200", "FAULT_DEVICE_FILES=" + stand_in},
         short_file},
        {"a character device, a stand-in", stand_in,
         {shim, "FAULT_DEVICE=c:10:200", "FAULT_DEVICE_FILES=" + stand_in}, short_file},
        {"a tape, a stand-in", stand_in, {shim, "FAULT_DEVICE=c:9:0", "FAULT_DEVICE_FILES=" + stand_in},
         short_file},
        {"another process's name", comm, {}, "sleeper\n"},
    };
    if (have_loop)
        cases.push_back({"a loop device", loop.node, {}, ""});
    else
        std::printf("No loop device can be made here: the stand-in shows the block device rule.\n");
    for (auto &c : cases)
        for (int stream : {1, 2}) {
            std::string name = c.name + (stream == 1 ? ", stdout" : ", stderr");
            write_file(stand_in, short_file);
            fs::remove(dir / "out.bin");
            console = [&] {
                int fd = open(c.target.c_str(), O_WRONLY);
                if (fd < 0 || dup2(fd, stream) < 0)
                    _exit(123);
            };
            std::vector<std::string> settings = c.settings;
            settings.push_back("CARDSNAP_SIM_CARD=" + (capture / "card.img").string());
            // stderr gets the usage, stdout the banner and the count
            Outcome r = sim(stream == 1 ? std::vector<std::string>{"dc", "out.bin"} : std::vector<std::string>{},
                            settings);
            EXPECT_EQ(r.status, stream == 1 ? 0 : 99) << name;
            EXPECT_EQ(stream == 1 ? r.err : r.out, "") << name;
            if (stream == 1) {
                EXPECT_TRUE(read_file(dir / "out.bin") == card) << name;
            }
            if (c.before.empty()) {
                EXPECT_TRUE(read_file(image) == image_bytes) << name << ": the loop device's image";
            } else {
                EXPECT_EQ(read_file(c.target), c.before) << name;
            }
        }
    kill(sleeper, SIGKILL);
    waitpid(sleeper, nullptr, 0);
}

// Where the program's open files' limit ends it, at the first open of
// the dump's file or at the second that reads too, the run ends with 98
// before the banner; never with a file that goes unchecked.  With room
// for both, the page that changed after its dump is found.  The store
// log holds the descriptor past the standard ones, and the program
// starts with room for one more, which the loader needs a moment, and so
// does the store log's check: the first open is refused by the shim.
TEST_F(Cardsnap, OutOfDescriptorsAtEitherOpenIsCantOpen)
{
    fs::path log = capture / "log";
    for (int room : {0, 1, 2}) {
        std::string name = std::to_string(room) + " descriptors past the log's";
        fs::remove(dir / "c.bin");
        fs::remove(log);
        console = [room] {
            rlimit limit = {rlim_t(4 + (room ? room : 2)), rlim_t(4 + (room ? room : 2))};
            if (close_range(3, ~0u, 0) != 0 || setrlimit(RLIMIT_NOFILE, &limit) != 0)
                _exit(123);
        };
        std::vector<std::string> settings = {"CARDSNAP_SIM_FLAKY=17+2", "CARDSNAP_SIM_LOG=" + log.string()};
        if (room == 0) {
            settings.push_back(std::string("LD_PRELOAD=") + FAULT_SHIM);
            settings.push_back("FAULT_OPEN_EMFILE=c.bin");
        }
        Outcome r = sim({"dc", "c.bin"}, settings);
        if (room < 2) {
            EXPECT_EQ(r.status, 98) << name;
            EXPECT_EQ(r.out, "") << name;
            EXPECT_EQ(r.err, cant_open("c.bin")) << name;
            EXPECT_EQ(read_file(log), "") << name;
        } else {
            EXPECT_EQ(r.status, 90) << name;
            EXPECT_EQ(r.err, not_held("c.bin", 17)) << name;
            EXPECT_TRUE(read_file(log) == stores(0xDE000, read_back)) << name;
        }
    }
}

// In the child, before the program starts: a mount namespace of its own
// where /proc is not mounted.
static void without_proc()
{
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        umount2("/proc", MNT_DETACH) != 0 || access("/proc/self", F_OK) == 0)
        _exit(124);
}

// Swaps two names (RENAME_EXCHANGE) as fast as it can until stopped.
struct Swapper {
    std::atomic<bool> stop{false};
    std::thread swapping;
    Swapper(const fs::path &one, const fs::path &other)
        : swapping([this, one, other] {
              while (!stop)
                  renameat2(AT_FDCWD, one.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE);
          })
    {
    }
    ~Swapper()
    {
        stop = true;
        swapping.join();
    }
};

// The dump's file swapped for another while the program opens it: a
// symlink exchanged with one to another file, and a FIFO with no reader
// exchanged with the file.  The file that the checks at the open passed
// is the one that takes the dump and is read back (page 17 changes after
// its dump: always 90), or the run ends at the open (98); a FIFO never
// hangs it.  With /proc the second open is of the first's inode; without
// it, of the name, and what it found must be what the first did.  A run
// that waits ends at an alarm.  The runs are bounded in count and time.
TEST_F(Cardsnap, FileSwappedDuringTheOpenIsCheckedOrRefused)
{
    if (geteuid() != 0) {
        std::printf("Not root: no mount namespace without /proc; /proc alone is tried.\n");
    }
    const std::string link_cant_open = cant_open("link");
    for (bool proc : {true, false}) {
        if (!proc && geteuid() != 0)
            continue;
        for (bool fifo : {false, true}) {
            std::string name = std::string(fifo ? "a FIFO swapped in" : "a symlink swapped") +
                               (proc ? "" : ", without /proc");
            for (const char *file : {"link", "other", "a.bin", "b.bin"})
                fs::remove(dir / file);
            write_file(dir / "a.bin", "");
            write_file(dir / "b.bin", "");
            if (fifo) {
                ASSERT_EQ(mkfifo((dir / "other").c_str(), 0600), 0);
                fs::create_symlink("a.bin", dir / "link");
            } else {
                fs::create_symlink("a.bin", dir / "link");
                fs::create_symlink("b.bin", dir / "other");
            }
            console = [proc] {
                alarm(5);
                if (!proc)
                    without_proc();
            };
            std::map<int, int> statuses;
            auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            {
                Swapper swapper(dir / "link", dir / "other");
                for (int k = 0; k < 100 && std::chrono::steady_clock::now() < until; k++) {
                    Outcome r = sim({"dc", "link"}, {"CARDSNAP_SIM_FLAKY=17+2"});
                    statuses[r.status]++;
                    bool refused = r.status == 98 && r.err == link_cant_open && r.out == "";
                    bool checked = r.status == 90 && r.err == not_held("link", 17);
                    if (!refused && !checked) {
                        ADD_FAILURE() << name << ": run " << k << " ended with " << r.status << ", " << r.err;
                        break;
                    }
                }
            }
            std::printf("%s:", name.c_str());
            for (auto &[status, count] : statuses)
                std::printf(" %d x%d", status, count);
            std::printf("\n");
        }
    }
}

// A card image that ends inside a page: the page is read in two
// stretches, the image's bytes and the erased ones past them.  A byte
// that the disk stored changed in the first stretch is found, though the
// second matches: the compare ends at the first difference.
TEST_F(Cardsnap, DifferenceBeforeTheImagesEndIsFound)
{
    write_file(capture / "card.img", random_bytes(3 * page + 100, 14));
    Outcome r = sim({"dc", "out.bin"}, {"CARDSNAP_SIM_CARD=" + (capture / "card.img").string(),
                                        std::string("LD_PRELOAD=") + FAULT_SHIM,
                                        "FAULT_WRITE_CHANGED=" + (dir / "out.bin").string(), "FAULT_WRITE_AT=3",
                                        "FAULT_WRITE_FIRST=1"});
    EXPECT_EQ(r.status, 90);
    EXPECT_EQ(r.err, not_held("out.bin", 3));
}

// The first line a shell command prints, or "" where it fails.
static std::string first_line_of(const std::string &command)
{
    FILE *shell = popen((command + " 2>/dev/null").c_str(), "r");
    if (!shell)
        return "";
    char line[256] = "";
    bool got = fgets(line, sizeof line, shell) != nullptr;
    int status = pclose(shell);
    return got && status == 0 ? std::string(line).substr(0, std::strcspn(line, "\n")) : "";
}

// Loop devices, partitions and mounts that a case sets up, undone in the
// reverse order when it ends.
struct Stack {
    std::vector<std::string> undo;
    bool failed = false;

    // A loop device over image with losetup's options, or "".
    std::string loop(const std::string &options, const std::string &image)
    {
        std::string node = first_line_of("losetup --find --show " + options + " '" + image + "'");
        if (node.empty())
            failed = true;
        else
            undo.push_back("losetup --detach " + node);
        return node;
    }

    void file_system(const std::string &device, const fs::path &at)
    {
        fs::create_directories(at);
        if (std::system(("mkfs.ext4 -q -F '" + device + "' >/dev/null 2>&1 && mount '" + device + "' '" +
                         at.string() + "'").c_str()) != 0)
            failed = true;
        else
            undo.push_back("umount '" + at.string() + "'");
    }

    ~Stack()
    {
        for (auto at = undo.rbegin(); at != undo.rend(); ++at)
            std::system((*at + " >/dev/null 2>&1").c_str());
    }
};

// An image with two adjacent partitions of 8,192 sectors each, from
// sector 2048: an MBR written here, as fdisk would.  The partitions'
// devices are then the kernel's own, not stand-ins.
static void write_two_partitions(const fs::path &image)
{
    std::string bytes(2048 * 512 + 2 * 8192 * 512, '\0');
    auto put32 = [&](size_t at, uint32_t value) {
        for (int k = 0; k < 4; k++)
            bytes[at + k] = char(value >> 8 * k);
    };
    for (int k = 0; k < 2; k++) {
        size_t entry = 446 + 16 * k;
        bytes[entry + 4] = char(0x83);
        put32(entry + 8, 2048 + 8192 * k);
        put32(entry + 12, 8192);
    }
    bytes[510] = char(0x55);
    bytes[511] = char(0xAA);
    write_file(image, bytes);
}

// Standard output a regular file that shares storage with <file> through
// a stack of devices is the console itself; one that shares none lets
// the dump through (0), and a block device that something holds is in
// use.  The stacks are real, made here as root: a file system on the
// first of two adjacent partitions of a loop disk (the second taken, the
// disk and the first in use); one on a loop over the first 4 MiB of an
// image (a loop over its last 4 MiB taken, one over 1 to 3 MiB and the
// image itself the console); the file behind a loop device whose name
// is gone, or holds a line end, while a file of the name cut there
// shares nothing.  The sectors and offsets decide, not the names.
TEST_F(Cardsnap, ConsoleSharingStorageThroughAStackIsFound)
{
    if (geteuid() != 0 || !fs::exists("/dev/loop-control") || first_line_of("command -v mkfs.ext4").empty()) {
        std::printf("No loop devices or mounts here (root, losetup, mkfs.ext4): nothing to stack.\n");
        return;
    }
    Stack stack;
    fs::path disk_image = capture / "disk.img", image = capture / "lin.img", mounts = capture / "mnt";
    write_two_partitions(disk_image);
    std::string disk = stack.loop("--partscan", disk_image);
    for (int tries = 0; !fs::exists(disk + "p2") && tries < 50; tries++)
        usleep(10000);
    // A kernel that reads no MBR is told the partitions (BLKPG).
    if (!disk.empty() && !fs::exists(disk + "p2") &&
        std::system(("addpart " + disk + " 1 2048 8192 && addpart " + disk + " 2 10240 8192").c_str()) != 0)
        stack.failed = true;
    stack.file_system(disk + "p1", mounts / "p1");
    write_file(image, std::string(12 << 20, '\0'));
    stack.file_system(stack.loop("--sizelimit 4194304", image), mounts / "first4");
    std::string last4 = stack.loop("--offset 8388608", image);
    std::string middle = stack.loop("--offset 1048576 --sizelimit 2097152", image);
    // A name with a line end, a file of the name cut there, and a file
    // whose name is gone but for a second link.
    fs::path newline = capture / "new\nline", cut = capture / "new", gone = capture / "gone", kept = capture / "kept";
    write_file(newline, std::string(dump_size, '\0'));
    write_file(cut, short_file);
    write_file(gone, std::string(dump_size, '\0'));
    fs::create_hard_link(gone, kept);
    std::string over_newline = stack.loop("", newline.string());
    std::string over_gone = stack.loop("", gone.string());
    fs::remove(gone);
    ASSERT_FALSE(stack.failed) << "the stack could not be made";

    struct {
        std::string name, console, file;
        std::string refusal;  // "": dumped
    } cases[] = {
        {"the other partition of the disk", (mounts / "p1" / "console").string(), disk + "p2", ""},
        {"the whole disk, a partition mounted", (mounts / "p1" / "console").string(), disk, is_in_use},
        {"the mounted partition itself", (mounts / "p1" / "console").string(), disk + "p1", is_in_use},
        {"a loop over the image's last 4 MiB", (mounts / "first4" / "console").string(), last4, ""},
        {"a loop over the image's 1 to 3 MiB", (mounts / "first4" / "console").string(), middle,
         is_the_console},
        {"the image itself", (mounts / "first4" / "console").string(), image.string(), is_the_console},
        {"a loop over a name with a line end", newline.string(), over_newline, is_the_console},
        {"a loop over a name with a line end, the name cut there", cut.string(), over_newline, ""},
        {"a loop over a file whose name is gone", kept.string(), over_gone, is_the_console},
    };
    for (auto &c : cases) {
        write_file(c.console, short_file);
        console = [&] {
            int fd = open(c.console.c_str(), O_WRONLY | O_APPEND);
            if (fd < 0 || dup2(fd, 1) < 0)
                _exit(123);
        };
        Outcome r = sim({"dc", c.file});
        if (!c.refusal.empty()) {
            EXPECT_EQ(r.status, 98) << c.name;
            EXPECT_EQ(r.err, refused(c.file, c.refusal)) << c.name;
            EXPECT_EQ(read_file(c.console), short_file) << c.name;
        } else {
            EXPECT_EQ(r.status, 0) << c.name;
            EXPECT_EQ(r.err, "") << c.name;
            EXPECT_TRUE(read_file(c.console) == short_file + progress("DC00:0000", c.file))
                << c.name;
        }
    }
}

// On ext4 (a file system on a loop device over an image of the test's
// own), the read back goes round the cache: O_DIRECT is taken, with no
// fallback.
TEST_F(Cardsnap, ReadBackOnExt4GoesRoundTheCache)
{
    if (geteuid() != 0 || !fs::exists("/dev/loop-control") || first_line_of("command -v mkfs.ext4").empty()) {
        std::printf("No loop devices or mounts here (root, losetup, mkfs.ext4): no ext4 of the test's own.\n");
        return;
    }
    Stack stack;
    fs::path image = capture / "ext4.img", mounted = capture / "mnt";
    write_file(image, std::string(16 << 20, '\0'));
    stack.file_system(stack.loop("", image.string()), mounted);
    ASSERT_FALSE(stack.failed) << "the file system could not be made";
    fs::path out = mounted / "out.bin", calls = capture / "calls";
    Outcome r = sim({"dc", out.string()}, {std::string("LD_PRELOAD=") + FAULT_SHIM, "FAULT_CALLS=" + out.string(),
                                           "FAULT_CALLS_LOG=" + calls.string()});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    std::string got = read_file(calls);
    EXPECT_NE(got.find("fsync\nfcntl O_DIRECT\npread 0+1048576\n"), std::string::npos) << got.substr(0, 200);
    EXPECT_EQ(got.find("posix_fadvise"), std::string::npos);
}

// A FIFO that the test holds open for reading, so that the program's open
// finds a reader, and reads to its end only after a wait.
struct FifoReadLate {
    int reader = -1;
    std::string got;
    std::thread thread;

    explicit FifoReadLate(const fs::path &path)
    {
        if (mkfifo(path.c_str(), 0600) != 0 || (reader = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) < 0)
            return;
        thread = std::thread([this] {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            fcntl(reader, F_SETFL, 0);
            char bytes[page];
            ssize_t n;
            while ((n = read(reader, bytes, sizeof bytes)) > 0)
                got.append(bytes, size_t(n));
        });
    }

    std::string finish()
    {
        if (thread.joinable())
            thread.join();
        return got;
    }

    ~FifoReadLate()
    {
        finish();
        if (reader >= 0)
            close(reader);
    }
};

// The dump and the store log into FIFOs whose reader has them open but
// starts reading only a second later: the writes wait for the reader
// (the dump's pipe is full long before its end), and both come through
// whole.
TEST_F(Cardsnap, FifosReadLateTakeTheWholeDumpAndLog)
{
    std::string card = random_bytes(512 * page, 12);
    write_file(capture / "card.img", card);
    FifoReadLate dump(dir / "late.fifo"), log(capture / "log.fifo");
    ASSERT_GE(dump.reader, 0);
    ASSERT_GE(log.reader, 0);
    Outcome r = sim({"dc", "late.fifo"}, {"CARDSNAP_SIM_CARD=" + (capture / "card.img").string(),
                                          "CARDSNAP_SIM_LOG=" + (capture / "log.fifo").string()});
    std::string dumped = dump.finish(), logged = log.finish();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(dumped == card) << dumped.size() << " bytes came through";
    EXPECT_TRUE(logged == stores(0xDE000, dumped_only)) << logged.size() << " bytes of the store log came through";
}

// A file under another process's read lease: the open waits until the
// lease is given up, as the shell's `>` waits, and the dump is made.  The
// test gives it up only once the kernel shows the break under way.
TEST_F(Cardsnap, LeasedFileIsWaitedFor)
{
    fs::path leased = dir / "leased.bin";
    write_file(leased, "");
    int held = open(leased.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    signal(SIGIO, SIG_IGN);
    ASSERT_EQ(fcntl(held, F_SETLEASE, F_RDLCK), 0) << std::strerror(errno);
    bool broken = false;
    std::thread holder([&] {
        for (int wait = 0; wait < 500 && !broken; wait++) {
            broken = fcntl(held, F_GETLEASE) == F_UNLCK;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        fcntl(held, F_SETLEASE, F_UNLCK);
    });
    Outcome r = sim({"dc", "leased.bin"});
    holder.join();
    close(held);
    signal(SIGIO, SIG_DFL);
    EXPECT_TRUE(broken);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(fs::file_size(leased), dump_size);
}

// A new file gets 0666 less the umask, as the shell's `>` gives it.
TEST_F(Cardsnap, NewFileTakesTheUmask)
{
    console = [] { umask(002); };
    for (auto &p : {std::pair{CARDSNAP_SIM, "dc"}, std::pair{CARDSNAP, "ff"}}) {
        fs::remove(dir / "new.bin");
        run(p.first, {p.second, "new.bin"});
        struct stat st;
        ASSERT_EQ(stat((dir / "new.bin").c_str(), &st), 0) << p.first;
        EXPECT_EQ(st.st_mode & 07777, 0664u) << p.first;
    }
}

// Never with a real /dev/mem: the test would reach physical memory.
TEST_F(Cardsnap, LinuxToolWithoutDevMemCantReachTheCard)
{
    if (fs::exists("/dev/mem")) {
        const char *ci = getenv("CI");
        if (ci && std::string(ci) == "true")
            FAIL() << "this machine has /dev/mem (under CI nothing may be skipped)";
        GTEST_SKIP() << "this machine has /dev/mem";
    }
    struct {
        const char *addr;
        std::string err;
    } cases[] = {
        {"dc", unreachable("DC00:0000", reason_no_device)},
        {"ff", unreachable("FF00:0000", reason_1mib)},
        {"f0", unreachable("F000:0000", reason_rom)},
        {"fd", unreachable("FD00:0000", reason_rom)},
    };
    for (auto &c : cases) {
        Outcome r = run(CARDSNAP, {c.addr, "out.bin"});
        EXPECT_EQ(r.status, 96) << c.addr;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(fs::file_size(dir / "out.bin"), 0u);
    }
}

// what(1) finds "@(#)" and prints what follows, up to a NUL.
TEST(Identification, BothProgramsCarryTheSccsString)
{
    const std::string id = std::string("@(#)cardsnap\t1.1 9/1/88") + '\0';
    for (const char *program : {CARDSNAP, CARDSNAP_SIM})
        EXPECT_NE(read_file(program).find(id), std::string::npos) << program;
}

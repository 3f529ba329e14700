// The option set's defaults and its round trip through the options table.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "C_BellOptions.h"
#include "FileSizeLimit.h"
#include "TempLibrary.h"
#include "dbf_support.h"

namespace {

// Empties the options table and appends one record per pair in the order given, so a later Load
// sees exactly these records, duplicates included; the tables are closed again so each reader
// opens them fresh.
void WriteOptions(TfrmDataMod &data, const std::vector<std::pair<std::string, std::string>> &records)
{
    data.OpenTables("OPTIONS");
    data.dbfOptions.Zap();
    for (const auto &[key, value] : records) {
        data.dbfOptions.ClearRecord();
        data.dbfOptions.SetField("option", key);
        data.dbfOptions.SetField("value", value);
        data.dbfOptions.AppendRec();
    }
    data.CloseTables();
}

// Collects every record in table order as (option, value) texts; the tests pass each one through
// Trimmed before comparing, since only trailing spaces are to be ignored.
std::vector<std::pair<std::string, std::string>> ReadOptions(TfrmDataMod &data)
{
    std::vector<std::pair<std::string, std::string>> out;
    data.OpenTables("OPTIONS");
    for (data.dbfOptions.First(); !data.dbfOptions.Eof(); data.dbfOptions.Skip())
        out.emplace_back(data.dbfOptions.GetField("option"), data.dbfOptions.GetField("value"));
    data.CloseTables();
    return out;
}

// Drops trailing spaces only: " 10 " becomes " 10", and an empty or all-space string becomes
// empty.
std::string Trimmed(std::string s)
{
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

} // namespace

// A new library's options table holds no records, so Load must leave every stored key at the text
// that a default-constructed set gives it.
TEST(Options, EmptyTableLeavesTheDefaults)
{
    TempLibrary lib;
    TBellOptions o;
    o.Load(*lib.Data);
    // The reference set for the comparison; the checks below also pin a few of the default values
    // themselves.
    const TBellOptions d;
    for (const char *key : TBellOptions::StoredKeys) EXPECT_EQ(o.StoredText(key), d.StoredText(key)) << key;
    EXPECT_EQ(o.Bells, 8);
    EXPECT_EQ(o.Treble, 3);
    EXPECT_EQ(o.BlueBell1, 2);
    EXPECT_TRUE(o.ShowBob);
    EXPECT_FALSE(o.ShowSingle);
    EXPECT_EQ(o.PrintOrient, "Portrait");
    EXPECT_EQ(o.Copies, 1);
}

// The table is seeded with a key outside the set and an old Bells value, so the checks show that
// Save replaces the whole table rather than appending to it or updating in place.
TEST(Options, SaveWritesTheTwentyFourKeysInOrderAndLoadReadsThemBack)
{
    TempLibrary lib;
    WriteOptions(*lib.Data, {{"Stray", "1"}, {"Bells", "6"}});
    TBellOptions o;
    o.Bells = 12;
    o.Treble = 4;
    o.BlueBell2 = 16;
    o.Size = 3;
    o.ShowGrid = true;
    o.Colour = false;
    o.PrintPoster = 3;
    o.PrintOrient = "Landscape";
    o.CheckMyLib = true;
    o.LeadToShow = 5; // not stored
    o.Save(*lib.Data);

    const auto records = ReadOptions(*lib.Data);
    // Exactly 24 records: the stray record and the earlier Bells record must both be gone.
    ASSERT_EQ(records.size(), 24u);
    // Records come back in StoredKeys order, one per key.
    for (size_t i = 0; i < 24; ++i) EXPECT_EQ(Trimmed(records[i].first), TBellOptions::StoredKeys[i]);
    EXPECT_EQ(Trimmed(records[0].second), "12");
    // Booleans are written as the words "True" and "False".
    EXPECT_EQ(Trimmed(records[11].second), "False"); // Colour
    EXPECT_EQ(Trimmed(records[21].second), "Landscape");

    TBellOptions back;
    back.Load(*lib.Data);
    for (const char *key : TBellOptions::StoredKeys) EXPECT_EQ(back.StoredText(key), o.StoredText(key)) << key;
    // LeadToShow is not among the stored keys, so its 5 is not written and the reloaded set keeps
    // 0.
    EXPECT_EQ(back.LeadToShow, 0);
}

// Each case gets its own library holding one record; want is the field's StoredText after Load.
// Booleans are true only for "true" in any case, with surrounding spaces allowed, so "Yes", "1"
// and even an empty value load as False. Out-of-range or non-numeric values fall back: Bells 3,
// 17, "6x" or "" give 8, Treble 0 gives 3, BlueBell2 99999999 gives 0, and PrintPoster keeps 4 but
// turns 1 and 5 into 0.
TEST(Options, HandEditedValues)
{
    struct Case {
        std::string key, value;
        std::string want; // the field's stored text after loading
    };
    const Case cases[] = {
        {"ShowGrid", "true", "True"},      {"ShowGrid", " TRUE ", "True"},   {"ShowGrid", "True", "True"},
        {"ShowBob", "Yes", "False"},       {"ShowBob", "1", "False"},        {"ShowBob", "", "False"},
        {"Bells", "12", "12"},             {"Bells", " 10 ", "10"},          {"Bells", "3", "8"},
        {"Bells", "17", "8"},              {"Bells", "eight", "8"},          {"Bells", "-6", "8"},
        {"Bells", "6x", "8"},              {"Bells", "", "8"},               {"Treble", "0", "3"},
        {"Treble", "4", "4"},              {"BlueBell1", "16", "16"},        {"BlueBell2", "99999999", "0"},
        {"Numbers", "4", "0"},             {"Size", "3", "3"},               {"PrintPoster", "1", "0"},
        {"PrintPoster", "4", "4"},         {"PrintPoster", "5", "0"},        {"PrintOrient", "Sideways", "Sideways"},
    };
    // A fresh library for each case, so no earlier case's record is still in the table.
    for (const auto &c : cases) {
        TempLibrary lib;
        WriteOptions(*lib.Data, {{c.key, c.value}});
        TBellOptions o;
        o.Load(*lib.Data);
        EXPECT_EQ(o.StoredText(c.key), c.want) << c.key << "=" << c.value;
    }
}

// Keys match case-sensitively, so "bells" and "BELLS" are ignored. When a key repeats, the later
// record wins: Bells 6 then 10 gives 10, and Colour False then True gives True.
TEST(Options, KeysMatchExactlyAndTheLaterRecordWins)
{
    TempLibrary lib;
    WriteOptions(*lib.Data, {{"bells", "10"}, {"BELLS", "10"}, {"Unknown", "x"}, {"Bells", "6"}, {"Bells", "10"},
                             {"Colour", "False"}, {"Colour", "True"}});
    TBellOptions o;
    o.Load(*lib.Data);
    EXPECT_EQ(o.Bells, 10);
    EXPECT_TRUE(o.Colour);

    // With only the lowercase key present, Bells stays at its default of 8, which shows that the
    // lowercase record is never read.
    WriteOptions(*lib.Data, {{"bells", "10"}});
    TBellOptions lower;
    lower.Load(*lib.Data);
    EXPECT_EQ(lower.Bells, 8);
}

// Only the word "true" in any letter case converts to true; "T" and the empty string convert to
// false. The reverse conversion is always capitalised.
TEST(Options, BooleanTexts)
{
    EXPECT_TRUE(TBellOptions::StrToBool("TRUE"));
    EXPECT_TRUE(TBellOptions::StrToBool("tRuE"));
    EXPECT_FALSE(TBellOptions::StrToBool("T"));
    EXPECT_FALSE(TBellOptions::StrToBool(""));
    EXPECT_EQ(TBellOptions::BoolToStr(true), "True");
    EXPECT_EQ(TBellOptions::BoolToStr(false), "False");
}

// ---------------------------------------------------------------------------------------------
// The save survives a crash and a full disk: the old options are there byte for byte, or all
// 24 new ones, never a table cut short that the next start would take for a first run.

namespace {

// The set that the n-th save of a run writes; PrintOrient tells the saves apart.
TBellOptions SetNumber(int n)
{
    // The fields cycle with n, and PrintOrient names the save. For n = 13: Bells 4 + 0 = 4,
    // BlueBell1 13, ShowGrid true, PrintOrient "Save 13".
    TBellOptions o;
    o.Bells = 4 + n % 13;
    o.BlueBell1 = n % 17;
    o.ShowGrid = n % 2 == 1;
    o.PrintOrient = "Save " + std::to_string(n);
    return o;
}

} // namespace

// Each round forks a child that saves numbered sets without end and reports each one on a pipe.
// The parent kills the child at a random moment, then reopens the folder and requires either the
// last reported set or the next one, in a full 24-record table.
TEST(OptionsSave, KilledAtAnyMomentTheTableHoldsTheOldSetOrTheWholeNewOne)
{
    TempLibrary lib;
    // Save 0 gives the first round a complete table to fall back on.
    SetNumber(0).Save(*lib.Data);
    lib.Data->CloseTables();
    std::vector<std::string> told;
    // Collects any repair notice raised while the table is opened; the end of the test requires
    // that none was raised.
    TDbfTable::SetRepairNotice([&](const std::string &text) { told.push_back(text); });
    // A fixed seed makes the kill delays repeat from run to run.
    std::mt19937 rng(1612);
    int inSave = 0, previous = 0;
    const int rounds = 100;
    for (int round = 0; round < rounds; ++round) {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // The child opens its own data module on the same folder and keeps saving until it is
        // killed.
        if (pid == 0) {
            ::close(fds[0]);
            try {
                TfrmDataMod data(lib.Folder);
                data.CloseTables();
                // Each save is told as it begins (as its number, negated) and once it is in.
                for (int n = previous + 1;; ++n) {
                    // Save n is reported as -n before it begins and as n once Save returns.
                    const int starting = -n;
                    // A short write ends the child with status 3 instead of a signal, and the
                    // WIFSIGNALED assertion then reports it.
                    if (::write(fds[1], &starting, sizeof starting) != sizeof starting) ::_exit(3);
                    SetNumber(n).Save(data);
                    if (::write(fds[1], &n, sizeof n) != sizeof n) ::_exit(3);
                }
            } catch (...) {
                ::_exit(2);
            }
        }
        ::close(fds[1]);
        // The kill falls among the saves however slow the machine is: once the first save is
        // in, at a random moment of the next few.
        int done = previous, value = 0, lastTold = 0;
        bool started = false;
        // Blocks until the first finished save of this round is reported, skipping its "begun"
        // message, so the kill always comes after at least one new save.
        while (!started && ::read(fds[0], &value, sizeof value) == sizeof value) {
            lastTold = value;
            started = value > 0;
        }
        if (started) done = value;
        ::usleep(static_cast<useconds_t>(std::uniform_int_distribution<int>(0, 6000)(rng)));
        ::kill(pid, SIGKILL);
        // The assertions come after waitpid so that a failed round never leaves the child running.
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(started) << "the child saved nothing in round " << round;
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself in round " << round;
        // Once the child is dead, both write ends are closed and the reads stop at end of file,
        // after draining every message it managed to send.
        while (::read(fds[0], &value, sizeof value) == sizeof value) {
            lastTold = value;
            if (value > 0) done = value;
        }
        ::close(fds[0]);
        // The kill fell inside a save when the last save told of had begun and not finished.
        if (lastTold < 0) ++inSave;
        // Setting CRASH_TRACE prints one line per round.
        if (std::getenv("CRASH_TRACE")) std::printf("round %d: killed after save %d%s\n", round, done, lastTold < 0 ? ", inside the next" : "");

        // A new start: the killed save's work file goes, and the table opens as it is.
        TfrmDataMod data(lib.Folder);
        // The table must hold all 24 records in every round, never a short table.
        ASSERT_EQ(data.dbfOptions.RecordCount(), 24) << "round " << round << " after save " << done;
        data.CloseTables();
        // Only the two tables remain in the folder, so the killed save's work file was removed on
        // reopening.
        EXPECT_EQ(FilesIn(lib.Folder), (std::vector<std::string>{"Calls.dbf", "Options.dbf"})) << "round " << round;
        TBellOptions back;
        back.Load(data);
        // The next set is also accepted, because a save can finish before its report is written.
        // For example, done = 7 with "Save 8" in the table means save 8 completed but its 8 never
        // reached the pipe.
        const bool last = back.PrintOrient == "Save " + std::to_string(done);
        const bool next = back.PrintOrient == "Save " + std::to_string(done + 1);
        ASSERT_TRUE(last || next) << "round " << round << ": " << back.PrintOrient << " after save " << done;
        const TBellOptions want = SetNumber(last ? done : done + 1);
        for (const char *key : TBellOptions::StoredKeys) EXPECT_EQ(back.StoredText(key), want.StoredText(key)) << key;
        const RawDbf raw = ReadRawDbf(lib.Folder + "/Options.dbf");
        // The file ends exactly one byte past the 24th record, with nothing half-written after it.
        EXPECT_EQ(raw.FileSize, raw.HeaderLen + 24u * raw.RecLen + 1);
        // The next child numbers its saves from what the table holds: done 7 with save 8 present
        // gives previous = 8, so the next child starts at save 9.
        previous = last ? done : done + 1;
    }
    // The notice callback captures told by reference, so it is removed before told goes out of
    // scope.
    TDbfTable::SetRepairNotice(nullptr);
    EXPECT_TRUE(told.empty()) << told.front();
    // Most kills must have fallen inside a save, or the test proves nothing.
    EXPECT_GT(inSave, rounds / 2) << "of " << rounds << " kills";
}

TEST(OptionsSave, AWriteThatFailsPartWayKeepsTheOldTable)
{
    // Save 1 is the table that every failed save below must leave untouched, byte for byte.
    TempLibrary lib;
    SetNumber(1).Save(*lib.Data);
    const std::string path = lib.Folder + "/Options.dbf";
    const std::string old = ReadBytes(path);
    ASSERT_EQ(ReadRawDbf(path).Count, 24u);
    // The new table is as long as the old: every limit below its size fails some write.
    for (const rlim_t limit : {rlim_t(60), rlim_t(200), rlim_t(700), old.size() - 1}) {
        {
            // The limit lasts only for this scope, so each save under it must throw EDbfError. The
            // limits run from very small up to one byte short of the file's length.
            TFileSizeLimit full(limit);
            EXPECT_THROW(SetNumber(2).Save(*lib.Data), EDbfError) << limit;
        }
        // Closing the tables lets the file be read back from disk as the next open would see it.
        lib.Data->CloseTables();
        EXPECT_EQ(ReadBytes(path), old) << limit;
        // No work file from the failed save may remain in the folder.
        EXPECT_EQ(FilesIn(lib.Folder), (std::vector<std::string>{"Calls.dbf", "Options.dbf"})) << limit;
        TBellOptions back;
        back.Load(*lib.Data);
        EXPECT_EQ(back.PrintOrient, "Save 1") << limit;
    }
    // Once the limit is lifted, the same save succeeds, so no failed attempt left anything in its
    // way.
    SetNumber(2).Save(*lib.Data);
    TBellOptions back;
    back.Load(*lib.Data);
    EXPECT_EQ(back.PrintOrient, "Save 2");
}

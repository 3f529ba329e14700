// A table must survive the program being killed at any moment. A child process appends,
// deletes, packs and zaps, telling the parent after each operation it completed; the parent
// kills it at a random moment and opens the table: it must hold exactly the state after the
// last completed operation, or after the one that was under way, and be a sound table.
#include <gtest/gtest.h>

#include <csignal>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

#include "DbfTable.h"
#include "dbf_support.h"

namespace {

const std::vector<std::string> Layout = {"bells, C, 2, 0", "name, C, 60, 0", "places, C, 98, 0", "group, C, 2, 0"};
const std::vector<TDbfTag> TagList = {{"NAME", "bells + Upper(name)"}, {"PLACES", "bells + Upper(places)"}};

struct Op {
    enum Kind { Append, Delete, Pack, Zap } kind;
    std::string name; // Append
    int recNo = 0;    // Delete
};

// What the file holds, record by record: the delete flag and the name.
using State = std::vector<std::pair<bool, std::string>>;

State Apply(State s, const Op &op)
{
    switch (op.kind) {
    case Op::Append: s.push_back({false, op.name}); break;
    case Op::Delete: s[static_cast<size_t>(op.recNo - 1)].first = true; break;
    case Op::Pack: {
        State kept;
        for (const auto &r : s)
            if (!r.first) kept.push_back(r);
        s = kept;
        break;
    }
    case Op::Zap: s.clear(); break;
    }
    return s;
}

State Read(const std::string &path)
{
    const RawDbf raw = ReadRawDbf(path);
    State s;
    for (size_t r = 0; r < raw.Records.size(); ++r) {
        std::string name = raw.Field(r, 1);
        while (!name.empty() && name.back() == ' ') name.pop_back();
        s.push_back({raw.Deleted(r), name});
    }
    return s;
}

void Open(TDbfTable &t, const std::string &path)
{
    t.FieldList = Layout;
    t.Tags = TagList;
    t.SetDbfFileName(path);
    t.SetActive(true);
}

[[noreturn]] void RunChild(const std::string &path, const std::vector<Op> &ops, int progress)
{
    TDbfTable t;
    try {
        Open(t, path);
        for (size_t i = 0; i < ops.size(); ++i) {
            const Op &op = ops[i];
            switch (op.kind) {
            case Op::Append:
                t.ClearRecord();
                t.SetField("bells", "8");
                t.SetField("name", op.name);
                t.SetField("places", "x18x18x18x18 LH12 " + op.name);
                t.AppendRec();
                break;
            case Op::Delete:
                t.Go(op.recNo);
                t.DeleteRec();
                break;
            case Op::Pack: t.Pack(); break;
            case Op::Zap: t.Zap(); break;
            }
            const auto done = static_cast<uint32_t>(i + 1);
            if (::write(progress, &done, sizeof done) != sizeof done) ::_exit(3);
        }
    } catch (...) {
        ::_exit(2);
    }
    ::_exit(0);
}

} // namespace

TEST(TableCrash, KilledAtAnyMomentTheTableHoldsEveryCompletedOperation)
{
    TempFolder dir;
    const std::string path = dir / "Methods.dbf";
    std::mt19937 rng(1216);
    int serial = 0;
    int killedInside = 0;
    State start;
    for (int round = 0; round < 40; ++round) {
        // The operations of this round and the state after each.
        std::vector<Op> ops;
        std::vector<State> states{start};
        std::uniform_int_distribution<int> pick(0, 999);
        for (int i = 0; i < 1500; ++i) {
            const State &s = states.back();
            std::vector<int> visible;
            for (size_t r = 0; r < s.size(); ++r)
                if (!s[r].first) visible.push_back(static_cast<int>(r + 1));
            const int p = pick(rng);
            Op op{Op::Append, "R" + std::to_string(++serial), 0};
            if (p < 150 && !visible.empty()) op = {Op::Delete, "", visible[static_cast<size_t>(pick(rng)) % visible.size()]};
            else if (p >= 980 && p < 995) op = {Op::Pack, "", 0};
            else if (p >= 995) op = {Op::Zap, "", 0};
            ops.push_back(op);
            states.push_back(Apply(s, op));
        }

        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(fds[0]);
            RunChild(path, ops, fds[1]);
        }
        ::close(fds[1]);
        std::uniform_int_distribution<int> wait(0, 12000);
        ::usleep(static_cast<useconds_t>(wait(rng)));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        uint32_t done = 0, value = 0;
        while (::read(fds[0], &value, sizeof value) == sizeof value) done = value;
        ::close(fds[0]);
        if (WIFEXITED(status)) {
            ASSERT_EQ(WEXITSTATUS(status), 0) << "the child failed in round " << round;
        }
        if (std::getenv("CRASH_TRACE")) std::printf("round %d: %u of %zu done, %s\n", round, done, ops.size(), done < ops.size() ? (ops[done].kind == Op::Append ? "in append" : ops[done].kind == Op::Delete ? "in delete" : ops[done].kind == Op::Pack ? "in pack" : "in zap") : "finished");
        if (done < ops.size()) ++killedInside;

        // The table opens, and holds the state after the last completed operation, or after
        // the one the kill interrupted.
        TDbfTable t;
        ASSERT_NO_THROW(Open(t, path)) << "round " << round << " after " << done << " operations";
        const State now = Read(path);
        const bool matches = now == states[done] || (done + 1 < states.size() && now == states[done + 1]);
        ASSERT_TRUE(matches) << "round " << round << ": " << now.size() << " records after " << done << " operations, expected "
                             << states[done].size();
        int visible = 0;
        for (const auto &r : now) visible += r.first ? 0 : 1;
        t.SetOrderToTag("NAME");
        t.First();
        int walked = 0;
        for (; !t.Eof(); t.Skip(1)) ++walked;
        EXPECT_EQ(walked, visible);
        t.SetActive(false);

        const RawDbf raw = ReadRawDbf(path);
        EXPECT_TRUE(raw.Ok);
        EXPECT_EQ(raw.FileSize, raw.HeaderLen + static_cast<size_t>(raw.Count) * raw.RecLen + 1);
        EXPECT_TRUE(raw.EndsWithMark);
        // The killed child's work file has gone with the opening.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path), std::filesystem::directory_iterator()), 1);
        start = now;
    }
    // Most rounds must really have been cut short, or the test proves nothing.
    EXPECT_GT(killedInside, 30);
}

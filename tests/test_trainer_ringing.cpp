// The ringing rules on a fake clock: the handstroke gap, which rows are hand and back, the
// striking error in every combination, speed changes, and the waits kept to the schedule
// whatever the window thread does.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "C_BellSound.h"
#include "C_MethStore.h"
#include "C_Ringing.h"
#include "Midi.h"

#include <QCoreApplication>
#include <QTimer>

namespace {

// Time passes only when the ringing waits; each wait may run a hook (a person at the
// window) and may end late by Overshoot microseconds.
class FakeClock : public TRingClock {
public:
    int64_t now = 1000000;
    int64_t overshoot = 0;
    int waits = 0;
    std::vector<int64_t> targets;
    std::function<void()> hook;

    int64_t NowMicros() override { return now; }
    void WaitUntil(int64_t Micros) override
    {
        ++waits;
        targets.push_back(Micros);
        if (hook) hook();
        if (now < Micros) now = Micros;
        now += overshoot;
    }
};

struct FakeControls : TRingControls {
    int errorBell = 0, kind = 0, stroke = 0, percent = 50, rhythm = 0, interval = 237;
    bool stopped = false;
    std::vector<std::string> rows;
    int ErrorBell() override { return errorBell; }
    int ErrorKind() override { return kind; }
    int ErrorStroke() override { return stroke; }
    int ErrorPercent() override { return percent; }
    int Rhythm() override { return rhythm; }
    int Interval() override { return interval; }
    bool Stopped() override { return stopped; }
    void ShowRow(const std::string &Text) override { rows.push_back(Text); }
};

struct Blow {
    int bell;
    int64_t due;
    int64_t handed;
};

struct RingFixture : ::testing::Test {
    FakeClock clock;
    std::shared_ptr<TRecordingMidiOut> device =
        std::make_shared<TRecordingMidiOut>([this] { return clock.now; });
    TRecordingMidiOut &out = *device;
    TBellSound sound{device};
    TMethStore store;
    FakeControls controls;
    TRinging ringing{store, sound, controls, clock};
    std::vector<Blow> blows;
    int stopAfter = 32;
    std::function<void(int)> onBlow; // after blow n (1-based) is handed over

    void SetUp() override
    {
        sound.SetBells(8);
        // The recording output answers at once, but its thread may be slow to run on a loaded
        // machine: the opening is waited for, within a bound only a fault reaches.
        sound.OpenWaitMs = 30000;
        sound.Open();
        ASSERT_TRUE(sound.Opened) << "the recording output did not open";
        Use(8, RoundsNotation(8));
        ringing.OnBlow = [this](int bell, int64_t due, int64_t handed) {
            blows.push_back({bell, due, handed});
            if (onBlow) onBlow(static_cast<int>(blows.size()));
            if (static_cast<int>(blows.size()) >= stopAfter) controls.stopped = true;
        };
    }
    void Use(int bells, const std::string &notation)
    {
        sound.SetBells(bells);
        store.Bells = bells;
        store.Notation = notation;
        store.Build();
    }
    void Ring(int count)
    {
        stopAfter = count;
        out.Sent.clear();
        ringing.Ring();
    }
    // Milliseconds from each blow to the next; the first entry is from the press of Ring.
    std::vector<int> Gaps(int64_t start) const
    {
        std::vector<int> g;
        int64_t prev = start;
        for (const Blow &b : blows) {
            g.push_back(static_cast<int>((b.due - prev) / 1000));
            prev = b.due;
        }
        return g;
    }
    // The note-on times the sound was given, in order.
    std::vector<int64_t> NoteOnTimes() const
    {
        std::vector<int64_t> t;
        for (const auto &e : out.Sent)
            if (MidiStatus(e.Msg) == 0x90) t.push_back(e.Micros);
        return t;
    }
};

} // namespace

TEST_F(RingFixture, RoundsAtHandAndBackWithTheHandstrokeGapBeforeEveryOtherRow)
{
    const int64_t start = clock.now;
    Ring(32);
    const std::vector<int> gaps = Gaps(start);
    ASSERT_EQ(gaps.size(), 32u);
    for (int i = 0; i < 32; ++i) {
        const bool handRowStart = i % 16 == 0; // rows 0, 2, 4 ... are handstrokes
        EXPECT_EQ(gaps[static_cast<size_t>(i)], handRowStart ? 474 : 237) << "blow " << i + 1;
        EXPECT_EQ(blows[static_cast<size_t>(i)].bell, i % 8 + 1);
    }
    // Each blow went to the sound with its intended time, as program change, note off, note on.
    EXPECT_EQ(NoteOnTimes().size(), 32u);
    EXPECT_EQ(NoteOnTimes()[5], blows[5].due);
    EXPECT_EQ(out.Sent[0].Msg, MidiShortMsg(0xC0, 14, 0));
    EXPECT_EQ(controls.rows.front(), "12345678");
}

// The striking error, one table: for each rhythm, direction and size, the wait of the erring
// blow (E) and of the blow after it (N), checked at every stroke setting with the error bell
// leading, in the middle and lying behind, in rounds at hand and back.
TEST_F(RingFixture, TheStrikingErrorInEveryCombination)
{
    struct Case {
        int rhythm, kind, percent;
        int E, N;
    } cases[] = {
        // Strict: only the erring blow is out of place.
        {0, 0, 50, 118, 355}, {0, 1, 50, 355, 118},
        {0, 0, 100, 0, 474},  {0, 1, 100, 474, 0},
        {0, 0, 0, 237, 237},  {0, 1, 0, 237, 237},
        // Natural: the blow after the erring one follows it at the normal interval.
        {1, 0, 50, 118, 237}, {1, 1, 50, 355, 237},
        {1, 0, 100, 0, 237},  {1, 1, 100, 474, 237},
        {1, 0, 0, 237, 237},  {1, 1, 0, 237, 237},
    };
    const char *strokeNames[] = {"Both", "Hand", "Back"};
    for (const Case &c : cases) {
        for (int stroke = 0; stroke < 3; ++stroke) {
            for (int bell : {1, 4, 8}) {
                SCOPED_TRACE(::testing::Message() << "rhythm " << c.rhythm << " kind " << c.kind << " "
                                                  << c.percent << "% " << strokeNames[stroke] << " bell "
                                                  << bell);
                blows.clear();
                controls.stopped = false;
                controls.rhythm = c.rhythm;
                controls.kind = c.kind;
                controls.percent = c.percent;
                controls.stroke = stroke;
                controls.errorBell = bell;
                const int64_t start = clock.now;
                Ring(33); // four rows and the next row's first blow
                const std::vector<int> gaps = Gaps(start);
                // Normal gaps, with the error's two waits put in where the stroke matches; the
                // handstroke gap stays in front of a handstroke row's first blow.
                std::vector<int> expected(33);
                std::vector<int> wait(34, 237);
                for (int row = 0; row < 5; ++row) {
                    const bool hand = row % 2 == 0;
                    const bool applies = stroke == 0 || (stroke == 1 && hand) || (stroke == 2 && !hand);
                    if (!applies) continue;
                    const int k = row * 8 + bell - 1;
                    if (k >= 33) continue;
                    wait[static_cast<size_t>(k)] = c.E;
                    wait[static_cast<size_t>(k + 1)] = c.N;
                }
                for (int i = 0; i < 33; ++i) {
                    const bool handRowStart = i % 16 == 0;
                    expected[static_cast<size_t>(i)] = wait[static_cast<size_t>(i)] + (handRowStart ? 237 : 0);
                }
                EXPECT_EQ(gaps, expected);
            }
        }
    }
}

TEST_F(RingFixture, NoErrorBellNeverMatchesAndTheErrorIsReadAtEveryBlow)
{
    controls.errorBell = 0;
    controls.percent = 100;
    const int64_t start = clock.now;
    Ring(16);
    for (int g : Gaps(start)) EXPECT_TRUE(g == 237 || g == 474) << g;

    // Switched on during the first row: the very next blows of that row feel it.
    blows.clear();
    controls.stopped = false;
    controls.errorBell = 0;
    onBlow = [this](int n) {
        if (n == 2) controls.errorBell = 5;
    };
    const int64_t again = clock.now;
    Ring(8);
    EXPECT_EQ(Gaps(again)[4], 0); // bell 5, 100% quick
    EXPECT_EQ(Gaps(again)[5], 474);
}

TEST_F(RingFixture, QuickAndSlowAreWholeMillisecondsOfTheInterval)
{
    // I x (100 - p) div 100 and I x (100 + p) div 100, exactly, at every speed and size.
    controls.errorBell = 2;
    controls.rhythm = 0;
    for (int interval : {140, 166, 205, 237, 270, 335, 530}) {
        for (int percent = 0; percent <= 100; percent += 5) {
            for (int kind : {0, 1}) {
                blows.clear();
                controls.stopped = false;
                controls.interval = interval;
                controls.percent = percent;
                controls.kind = kind;
                const int64_t start = clock.now;
                Ring(3);
                const auto g = Gaps(start);
                const int quick = interval * (100 - percent) / 100;
                const int slow = interval * (100 + percent) / 100;
                EXPECT_EQ(g[1], kind == 0 ? quick : slow) << interval << " " << percent;
                EXPECT_EQ(g[2], kind == 0 ? slow : quick) << interval << " " << percent;
            }
        }
    }
    // Where (1 - p/100) x I in floating point falls a millisecond short.
    struct Exact {
        int interval, percent, kind, wait;
    } exact[] = {{140, 35, 0, 91}, {140, 95, 0, 7}, {180, 15, 1, 207}, {200, 15, 1, 230}};
    for (const Exact &e : exact) {
        blows.clear();
        controls.stopped = false;
        controls.interval = e.interval;
        controls.percent = e.percent;
        controls.kind = e.kind;
        const int64_t start = clock.now;
        Ring(2);
        EXPECT_EQ(Gaps(start)[1], e.wait) << e.interval << " " << e.percent;
    }
}

TEST_F(RingFixture, StrokesAlternateAcrossPassesOfACourseOfOddLength)
{
    // 12.1234.12 on four bells: a course of three rows, so each pass starts on the other stroke.
    Use(4, "12.1234.12");
    ASSERT_EQ(store.RowCount, 3);
    controls.errorBell = 4;
    controls.stroke = 1; // Hand
    controls.percent = 100;
    controls.kind = 1; // slow: the erring blow waits twice the interval
    const int64_t start = clock.now;
    Ring(4 * 9);
    // Rows rung: rounds (hand), rounds (back), then course rows 1, 2, 3, 1, 2, 3, 1.
    const std::vector<std::string> shown = controls.rows;
    ASSERT_GE(shown.size(), 9u);
    EXPECT_EQ(std::vector<std::string>(shown.begin(), shown.begin() + 9),
              (std::vector<std::string>{"1234", "1234", "1243", "1243", "1234", "1243", "1243", "1234", "1243"}));
    const auto g = Gaps(start);
    // The slow blow (474) of bell 4 appears only in the handstroke rows 0, 2, 4, 6, 8.
    std::vector<int> rowsWithError;
    for (int row = 0; row < 9; ++row)
        for (int p = 0; p < 4; ++p)
            if (g[static_cast<size_t>(row * 4 + p)] - (p == 0 && row % 2 == 0 ? 237 : 0) == 474)
                rowsWithError.push_back(row);
    EXPECT_EQ(rowsWithError, (std::vector<int>{0, 2, 4, 6, 8}));
}

TEST_F(RingFixture, ASpeedChangeTakesEffectAtTheNextRow)
{
    onBlow = [this](int n) {
        if (n == 11) controls.interval = 140; // during the second row (backstroke rounds)
    };
    const int64_t start = clock.now;
    Ring(32);
    const auto g = Gaps(start);
    for (int i = 11; i < 16; ++i) EXPECT_EQ(g[static_cast<size_t>(i)], 237) << i;
    // The next row, a handstroke: its gap is the wait carried from the row before (237), its
    // first blow and every blow after at the new speed.
    EXPECT_EQ(g[16], 237 + 140);
    for (int i = 17; i < 32; ++i) EXPECT_EQ(g[static_cast<size_t>(i)], 140) << i;
}

TEST_F(RingFixture, LateWakeUpsDoNotPushLaterBlowsBack)
{
    // Every wait ends 3 ms late (a busy window thread): each blow keeps its intended time.
    clock.overshoot = 3000;
    const int64_t start = clock.now;
    Ring(40);
    int64_t t = start;
    for (size_t i = 0; i < blows.size(); ++i) {
        t += (i % 16 == 0 ? 474 : 237) * 1000;
        EXPECT_EQ(blows[i].due, t) << "blow " << i + 1;
    }
}

TEST_F(RingFixture, AStallLongerThanAnIntervalPicksUpTheRhythmFromNow)
{
    // A box held open for 5 seconds during the wait for blow 6.
    bool stalled = false;
    onBlow = [&](int n) {
        if (n == 5) clock.hook = [&] {
            if (!stalled) clock.now += 5000000;
            stalled = true;
        };
        if (n == 6) clock.hook = nullptr;
    };
    const int64_t start = clock.now;
    Ring(12);
    const auto g = Gaps(start);
    // Blow 6 sounds when the box closes; the rest follow it at the interval, no burst.
    const int64_t intended6 = start + (474 + 5 * 237) * 1000;
    EXPECT_GE(blows[5].due, intended6 + 5000000 - 237000);
    for (int i = 6; i < 12; ++i) EXPECT_EQ(g[static_cast<size_t>(i)], 237) << i;
}

TEST_F(RingFixture, AShortStallIsCaughtUpWithoutShiftingTheSchedule)
{
    onBlow = [&](int n) {
        // The wait for blow 6 ends 63 ms after its time: late, but by less than an interval.
        if (n == 5) clock.hook = [&] { clock.now += 300000; };
        if (n == 6) clock.hook = nullptr;
    };
    const int64_t start = clock.now;
    Ring(12);
    // Blow 6 is handed over late but keeps its time, and so does every blow after it.
    EXPECT_EQ(blows[5].due, start + (474 + 5 * 237) * 1000);
    EXPECT_EQ(blows[5].handed - blows[5].due, 63000);
    EXPECT_EQ(blows[11].due, start + (474 + 11 * 237) * 1000);
}

TEST_F(RingFixture, BlowsAreHandedOverTheLeadAheadOfTheirTime)
{
    out.Lead = 20000;
    const int64_t start = clock.now;
    Ring(4);
    ASSERT_GE(clock.targets.size(), 5u);
    // The handstroke gap, then each blow: woken 20 ms early, the blow still timed exactly.
    EXPECT_EQ(clock.targets[0], start + 237000 - 20000);
    EXPECT_EQ(clock.targets[1], start + 474000 - 20000);
    EXPECT_EQ(blows[0].due, start + 474000);
    EXPECT_EQ(NoteOnTimes()[0], start + 474000);
}

TEST_F(RingFixture, StopIsSeenBeforeTheNextBlow)
{
    onBlow = [this](int n) {
        if (n == 3) controls.stopped = true;
    };
    Ring(100);
    EXPECT_EQ(blows.size(), 3u);
    EXPECT_EQ(NoteOnTimes().size(), 3u);
}

// With blows handed to the sound ahead of their time, the blow handed over last is the one
// still to be heard when Stop comes in the wait after it: the ring ends with it. Without, the
// blow whose wait was running is still struck.
TEST_F(RingFixture, AStopDuringAWaitEndsTheRingWithTheBlowStillToBeHeard)
{
    for (const int64_t lead : {int64_t{0}, int64_t{20000}}) {
        SCOPED_TRACE(lead);
        out.Lead = lead;
        blows.clear();
        controls.stopped = false;
        onBlow = [this](int n) {
            if (n == 3) clock.hook = [this] { controls.stopped = true; };
        };
        Ring(100);
        clock.hook = nullptr;
        const size_t struck = lead > 0 ? 3 : 4;
        EXPECT_EQ(blows.size(), struck);
        EXPECT_EQ(NoteOnTimes().size(), struck);
        // The ring ended on its last blow: a ring following straight on counts from it.
        EXPECT_EQ(ringing.Deadline, blows.back().due);
    }
}

TEST_F(RingFixture, EachRingButOneFollowingStraightOnTiesTheSoundsClockAfresh)
{
    Ring(4);
    EXPECT_EQ(out.Ties, 1);
    blows.clear();
    controls.stopped = false;
    Ring(4);
    EXPECT_EQ(out.Ties, 2);
    blows.clear();
    controls.stopped = false;
    stopAfter = 4;
    ringing.Ring(true);
    EXPECT_EQ(out.Ties, 2);
}

TEST_F(RingFixture, APlainCourseRingsRoundAndGoesOnFromItsFirstRow)
{
    Use(8, "-1-1-1-1 LE2");
    Ring(8 * (2 + 112 + 3));
    ASSERT_GE(controls.rows.size(), 117u);
    EXPECT_EQ(controls.rows[0], "12345678");
    EXPECT_EQ(controls.rows[1], "12345678");
    EXPECT_EQ(controls.rows[2], "21436587");
    EXPECT_EQ(controls.rows[113], "12345678"); // the course's last row
    EXPECT_EQ(controls.rows[114], "21436587"); // the next pass begins
    // The bells rung are the rows shown, position by position.
    for (size_t r = 0; r < 117; ++r)
        for (size_t p = 0; p < 8; ++p)
            ASSERT_EQ(blows[r * 8 + p].bell, controls.rows[r][p] - '0') << r;
}

TEST(EventLoopClock, ProcessesMessagesEvenForAWaitThatHasAlreadyEnded)
{
    int argc = 1;
    char name[] = "test_trainer_ringing";
    char *argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    TEventLoopClock clock;
    bool ran = false;
    QMetaObject::invokeMethod(&app, [&] { ran = true; }, Qt::QueuedConnection);
    clock.WaitUntil(clock.NowMicros() - 1000);
    EXPECT_TRUE(ran);

    // A short real wait ends at or after its time and processes what arrives meanwhile.
    bool timerRan = false;
    QTimer::singleShot(5, &app, [&] { timerRan = true; });
    const int64_t target = clock.NowMicros() + 20000;
    clock.WaitUntil(target);
    EXPECT_GE(clock.NowMicros(), target);
    EXPECT_TRUE(timerRan);
}

// The bell sound: the MIDI messages it sends and their order, its note tables and clamps, on
// the recording output; and the synthesiser output opening, failing cleanly and sounding.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>
#include <vector>

#include "C_BellSound.h"
#include "Midi.h"
#include "MidiFluid.h"
#include "StalledMidiOut.h"

namespace {

using Entry = TRecordingMidiOut::Entry;

uint32_t Msg(int s, int d1, int d2) { return MidiShortMsg(s, d1, d2); }

const uint32_t AllOff = Msg(0xB0, 0x7B, 0);

std::vector<uint32_t> Messages(const TRecordingMidiOut &out)
{
    std::vector<uint32_t> m;
    for (const Entry &e : out.Sent) m.push_back(e.Msg);
    return m;
}

std::vector<int> NoteTable(const TBellSound &s)
{
    std::vector<int> n;
    for (int b = 1; b <= s.Bells; ++b) n.push_back(s.Notes[static_cast<size_t>(b)]);
    return n;
}

struct SoundFixture : ::testing::Test {
    int64_t now = 5000;
    std::shared_ptr<TRecordingMidiOut> device = std::make_shared<TRecordingMidiOut>([this] { return now; });
    TRecordingMidiOut &out = *device;
    TBellSound sound{device};
    // Every opening and closing is waited for, however loaded the machine.
    void SetUp() override
    {
        sound.OpenWaitMs = SoundBoundMs;
        sound.CloseWaitMs = SoundBoundMs;
    }
};

} // namespace

TEST(MidiShortMessage, PacksStatusLowestAndGivesTheBytesOfAStream)
{
    EXPECT_EQ(Msg(0x90, 60, 127), 0x7F3C90u);
    EXPECT_EQ(MidiStatus(0x7F3C90u), 0x90);
    EXPECT_EQ(MidiData1(0x7F3C90u), 60);
    EXPECT_EQ(MidiData2(0x7F3C90u), 127);
    // A program change has one data byte on the wire; the packed form's second is no part of it.
    EXPECT_EQ(MidiMessageBytes(Msg(0xC0, 14, 0)), (std::vector<uint8_t>{0xC0, 14}));
    EXPECT_EQ(MidiMessageBytes(Msg(0xD0, 5, 0)), (std::vector<uint8_t>{0xD0, 5}));
    EXPECT_EQ(MidiMessageBytes(Msg(0x80, 67, 127)), (std::vector<uint8_t>{0x80, 67, 127}));
    EXPECT_EQ(MidiMessageBytes(Msg(0xB0, 7, 63)), (std::vector<uint8_t>{0xB0, 7, 63}));
}

TEST_F(SoundFixture, StartsClosedWithEightBellsFullVolumeAndToneTen)
{
    EXPECT_FALSE(sound.Opened);
    EXPECT_EQ(sound.Bells, 8);
    EXPECT_EQ(sound.Volume, 100);
    EXPECT_EQ(sound.Tone, 10);
    EXPECT_EQ(out.Opens, 0);
}

TEST_F(SoundFixture, OpenSendsAllNotesOffTwiceThenTheVolume)
{
    sound.Open();
    ASSERT_TRUE(sound.Opened);
    EXPECT_EQ(Messages(out), (std::vector<uint32_t>{AllOff, AllOff, Msg(0xB0, 7, 127)}));
    for (const Entry &e : out.Sent) EXPECT_FALSE(e.Timed);
}

TEST_F(SoundFixture, StrikeIsProgramChangeNoteOffNoteOnForThatBellsNote)
{
    sound.Open();
    out.Sent.clear();
    // Eight bells, tone 10: the tenor is 69 and a major scale rises from it; bell 3 is 78.
    sound.Strike(3);
    EXPECT_EQ(Messages(out), (std::vector<uint32_t>{Msg(0xC0, 14, 0), Msg(0x80, 78, 127), Msg(0x90, 78, 127)}));
    // On a byte stream the program change goes as two bytes.
    EXPECT_EQ(out.Bytes(), (std::vector<uint8_t>{0xC0, 14, 0x80, 78, 127, 0x90, 78, 127}));
}

TEST_F(SoundFixture, ATimedStrikeCarriesItsIntendedTimeOnEveryMessage)
{
    sound.Open();
    out.Sent.clear();
    sound.Strike(8, 123456);
    ASSERT_EQ(out.Sent.size(), 3u);
    EXPECT_EQ(out.Sent[0], (Entry{Msg(0xC0, 14, 0), 123456, true}));
    EXPECT_EQ(out.Sent[1], (Entry{Msg(0x80, 69, 127), 123456, true}));
    EXPECT_EQ(out.Sent[2], (Entry{Msg(0x90, 69, 127), 123456, true}));
}

TEST_F(SoundFixture, VolumeIsClampedAndSentAsAShareOf127)
{
    sound.Open();
    struct Case {
        int asked, kept, sent;
    } cases[] = {
        {100, 100, 127}, {50, 50, 63}, {1, 1, 1}, {0, 1, 1}, {-5, 1, 1}, {12, 12, 15},
        // Far out of range is clamped as a whole number, not wrapped into range first.
        {300, 100, 127}, {1000, 100, 127}, {-200, 1, 1},
    };
    for (const Case &c : cases) {
        out.Sent.clear();
        sound.SetVolume(c.asked);
        EXPECT_EQ(sound.Volume, c.kept) << c.asked;
        EXPECT_EQ(Messages(out), (std::vector<uint32_t>{Msg(0xB0, 7, c.sent)})) << c.asked;
    }
}

TEST_F(SoundFixture, ToneChangeWhileOpenSilencesBeforeAndAfterRetuning)
{
    sound.Open();
    out.Sent.clear();
    sound.SetTone(8);
    EXPECT_EQ(Messages(out), (std::vector<uint32_t>{AllOff, AllOff}));
    EXPECT_EQ(sound.Notes[8], 67);
}

TEST_F(SoundFixture, AToneChangeHandsABlowNotYetSoundedOverAgainAtTheNewPitch)
{
    sound.Open();
    out.Lead = 20000;
    out.Sent.clear();
    // Bell 3 (note 78) handed over 15 ms before it sounds, bell 4 long sounded.
    sound.Strike(4, now - 500000);
    sound.Strike(3, now + 15000);
    sound.SetTone(8);
    // Withdrawn whole at the old pitch, never cut short, and struck at its time at the new.
    const Entry sounded[] = {{Msg(0xC0, 14, 0), now - 500000, true},
                             {Msg(0x80, 76, 127), now - 500000, true},
                             {Msg(0x90, 76, 127), now - 500000, true}};
    EXPECT_EQ(out.Withdrawn, (std::vector<Entry>{{Msg(0xC0, 14, 0), now + 15000, true},
                                                {Msg(0x80, 78, 127), now + 15000, true},
                                                {Msg(0x90, 78, 127), now + 15000, true}}));
    EXPECT_EQ(out.Sent, (std::vector<Entry>{sounded[0], sounded[1], sounded[2],
                                           {AllOff, now, false},
                                           {AllOff, now, false},
                                           {Msg(0xC0, 14, 0), now + 15000, true},
                                           {Msg(0x80, 76, 127), now + 15000, true},
                                           {Msg(0x90, 76, 127), now + 15000, true}}));
    // Still to sound at the next change: handed over again at that pitch.
    out.Withdrawn.clear();
    sound.SetTone(9);
    EXPECT_EQ(out.Withdrawn.size(), 3u);
    auto sent = Messages(out);
    EXPECT_EQ(std::vector<uint32_t>(sent.begin() + 5, sent.end()),
              (std::vector<uint32_t>{AllOff, AllOff, Msg(0xC0, 14, 0), Msg(0x80, 77, 127), Msg(0x90, 77, 127)}));
    // Once it has sounded a change leaves it alone.
    now += 20000;
    out.Withdrawn.clear();
    const size_t before = out.Sent.size();
    sound.SetTone(10);
    EXPECT_TRUE(out.Withdrawn.empty());
    sent = Messages(out);
    EXPECT_EQ(std::vector<uint32_t>(sent.begin() + static_cast<long>(before), sent.end()),
              (std::vector<uint32_t>{AllOff, AllOff}));
}

TEST_F(SoundFixture, StopKeepsTheFirstBlowStillToSoundAndWithdrawsTheRest)
{
    sound.Open();
    out.Lead = 300000;
    out.Sent.clear();
    sound.Strike(1, now - 10000); // sounded
    sound.Strike(2, now + 10000); // the one whose wait is running
    sound.Strike(3, now + 247000);
    sound.WithdrawAhead();
    EXPECT_EQ(out.Sent.size(), 6u);
    EXPECT_EQ(out.Sent.back(), (Entry{Msg(0x90, 80, 127), now + 10000, true}));
    EXPECT_EQ(out.Withdrawn, (std::vector<Entry>{{Msg(0xC0, 14, 0), now + 247000, true},
                                                {Msg(0x80, 78, 127), now + 247000, true},
                                                {Msg(0x90, 78, 127), now + 247000, true}}));
    // Nothing more to withdraw.
    out.Withdrawn.clear();
    sound.WithdrawAhead();
    EXPECT_TRUE(out.Withdrawn.empty());
}

// An output that asks for blows well ahead of where it places them (so a ringing thread woken
// late still hands them over in time) holds the next blow while the one before is still to be
// heard: Stop leaves that one as the last heard, and withdraws the next with the rest. Where
// the blow before has long sounded, the next is the one whose wait is running, and is kept.
TEST_F(SoundFixture, StopWithBlowsHandedOverEarlyLeavesOnlyOneStillToBeHeard)
{
    struct Case {
        int64_t before;          // the blow before, gone to the sound
        std::vector<int64_t> kept; // of the blows after it
    } cases[] = {
        {now - 5000, {}},                 // just gone: bell 2 is not yet on its way
        {now - 400000, {now + 232000}},   // long sounded: bell 2's wait is running
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.before);
        sound.Open();
        out.Lead = 313000;
        out.Placement = 113000;
        out.Sent.clear();
        out.Withdrawn.clear();
        sound.Strike(1, c.before);
        sound.Strike(2, now + 232000);
        sound.Strike(3, now + 469000);
        sound.WithdrawAhead();
        std::vector<int64_t> gone;
        for (const Entry &e : out.Withdrawn)
            if ((e.Msg & 0xF0) == 0x90) gone.push_back(e.Micros);
        std::vector<int64_t> all{now + 232000, now + 469000}, left;
        for (int64_t d : all)
            if (std::find(gone.begin(), gone.end(), d) == gone.end()) left.push_back(d);
        EXPECT_EQ(left, c.kept);
        sound.Close();
    }
}

TEST_F(SoundFixture, EachRingTiesTheOutputsClockAfreshOnlyWhileOpen)
{
    sound.TieAfresh();
    EXPECT_EQ(out.Ties, 0);
    sound.Open();
    sound.TieAfresh();
    EXPECT_EQ(out.Ties, 1);
}

TEST_F(SoundFixture, NoteTablesAreAMajorScaleDownToTheTenor)
{
    struct Case {
        int bells, tone;
        std::vector<int> notes; // treble first
    } cases[] = {
        {8, 8, {79, 78, 76, 74, 72, 71, 69, 67}},
        {12, 8, {86, 84, 83, 81, 79, 78, 76, 74, 72, 71, 69, 67}},
        {6, 8, {76, 74, 72, 71, 69, 67}},
        {4, 10, {74, 73, 71, 69}},
        {16, 1, {86, 84, 83, 81, 79, 77, 76, 74, 72, 71, 69, 67, 65, 64, 62, 60}},
        // Tone clamped to 1..20: tenor 60 to 79.
        {8, 0, {72, 71, 69, 67, 65, 64, 62, 60}},
        {8, 25, {91, 90, 88, 86, 84, 83, 81, 79}},
    };
    for (const Case &c : cases) {
        sound.SetBells(c.bells);
        sound.SetTone(c.tone);
        EXPECT_EQ(NoteTable(sound), c.notes) << c.bells << " bells, tone " << c.tone;
    }
}

TEST_F(SoundFixture, FewerBellsKeepTheTenorAndDropTheHighestNotes)
{
    sound.SetBells(8);
    sound.SetTone(8);
    const auto eight = NoteTable(sound);
    sound.SetBells(6);
    EXPECT_EQ(NoteTable(sound), std::vector<int>(eight.begin() + 2, eight.end()));
}

TEST_F(SoundFixture, SettingsOutOfRangeAreClampedAsWholeNumbers)
{
    struct Case {
        int bells, tone;
        int keptBells, keptTone;
    } cases[] = {
        {3, 10, 4, 10}, {17, 10, 16, 10}, {260, 10, 16, 10}, {-250, 10, 4, 10},
        {8, 270, 8, 20}, {8, -250, 8, 1}, {8, 21, 8, 20},
    };
    for (const Case &c : cases) {
        sound.SetBells(c.bells);
        sound.SetTone(c.tone);
        EXPECT_EQ(sound.Bells, c.keptBells) << c.bells;
        EXPECT_EQ(sound.Tone, c.keptTone) << c.tone;
    }
    EXPECT_EQ(TBellSound::Limit(1, 100, 300), 100);
    EXPECT_EQ(TBellSound::Limit(1, 100, 44), 44);
    EXPECT_EQ(TBellSound::Limit(4, 16, -1), 4);
}

TEST_F(SoundFixture, WhileClosedSettingsAreOnlyStoredAndNothingIsStruck)
{
    sound.SetVolume(50);
    sound.SetTone(3);
    sound.SetBells(6);
    sound.Strike(1);
    sound.Strike(2, 1000);
    sound.Close();
    EXPECT_EQ(sound.Volume, 50);
    EXPECT_EQ(sound.Notes[6], 62);
    EXPECT_TRUE(out.Sent.empty());
    EXPECT_TRUE(out.SentWhileClosed.empty());
    EXPECT_EQ(out.Closes, 0);
}

TEST_F(SoundFixture, AFailedOpenStaysClosedAndSendsNothing)
{
    out.FailOpen = true;
    sound.Open();
    // The opening finished, and failed.
    ASSERT_FALSE(sound.Opening()) << "the opening did not finish";
    EXPECT_EQ(out.Opens, 1);
    EXPECT_FALSE(sound.Opened);
    sound.Strike(1);
    sound.SetVolume(20);
    EXPECT_TRUE(out.Sent.empty());
    EXPECT_TRUE(out.SentWhileClosed.empty());
}

TEST(BellSoundOpening, AnOutputThatAnswersLateIsTakenUpWhenAskedAfterwards)
{
    auto device = std::make_shared<StalledMidiOut>();
    StalledMidiOut &out = *device;
    TBellSound sound(device);
    sound.OpenWaitMs = 20;
    sound.SetVolume(50);
    sound.Open(); // returns after its short wait
    EXPECT_FALSE(sound.Opened);
    EXPECT_TRUE(sound.Opening());
    sound.Open(); // still opening: not started twice
    sound.CheckOpen();
    EXPECT_FALSE(sound.Opened);
    sound.Strike(1, 5);
    EXPECT_TRUE(out.Sent.empty());

    out.Answer();
    ASSERT_TRUE(sound.WaitOpen(SoundBoundMs)) << "the opening did not finish";
    EXPECT_TRUE(sound.Opened);
    EXPECT_EQ(out.Opens, 1);
    EXPECT_EQ(Messages(out), (std::vector<uint32_t>{AllOff, AllOff, Msg(0xB0, 7, 63)}));
    sound.Close();
    ASSERT_TRUE(sound.Settle(SoundBoundMs)) << "the closing did not finish";
    EXPECT_EQ(out.Closes, 1);
}

// Asked to open again once the late answer is in, the sound keeps what that answer opened.
TEST(BellSoundOpening, AnOpeningThatFinishedMeanwhileIsKeptByTheNextOpen)
{
    auto device = std::make_shared<StalledMidiOut>();
    StalledMidiOut &out = *device;
    TBellSound sound(device);
    sound.OpenWaitMs = 0;
    sound.Open();
    out.Answer();
    ASSERT_TRUE(sound.Settle(SoundBoundMs)) << "the opening did not finish";
    sound.Open();
    EXPECT_TRUE(sound.Opened);
    EXPECT_FALSE(sound.Opening());
    EXPECT_EQ(out.Opens, 1);
    EXPECT_EQ(out.Closes, 0);
    sound.Close();
}

TEST(BellSoundOpening, ClosedBeforeTheOutputAnswersItIsClosedWhenItDoes)
{
    auto device = std::make_shared<StalledMidiOut>();
    {
        TBellSound sound(device);
        sound.OpenWaitMs = 0;
        sound.Open();
        sound.Close();
        EXPECT_TRUE(sound.Opening()); // still inside the output
    }
    AnswerAndExpectClosedOnce(*device);
}

// Neither the sound nor the owner of the output waits for a thread still using it, and
// neither leaves that thread with freed memory, whenever they are dropped.
TEST(BellSoundLifetime, DroppedWhileTheOutputIsOpeningOrClosingTheThreadKeepsItAlive)
{
    for (const bool inClosing : {false, true}) {
        SCOPED_TRACE(inClosing ? "closing" : "opening");
        auto device = std::make_shared<StalledMidiOut>();
        StalledMidiOut *out = device.get();
        std::weak_ptr<TMidiOut> alive = device;
        {
            TBellSound sound(device);
            sound.OpenWaitMs = 0;
            sound.CloseWaitMs = 0;
            if (inClosing) {
                out->Answer();
                sound.OpenWaitMs = SoundBoundMs;
                sound.Open();
                ASSERT_TRUE(sound.Opened);
                out->BlockClose();
                sound.Close(); // returns with the output still closing
                ASSERT_TRUE(out->WaitClosing());
                EXPECT_TRUE(out->CloseHeld());
            } else {
                sound.Open();
                EXPECT_TRUE(sound.Opening());
            }
        }
        device.reset();
        // Only the thread holds the output now, and it is still inside it.
        ASSERT_FALSE(alive.expired());
        if (inClosing) out->Release();
        else out->Answer();
        // Once done, the thread lets the output go.
        bool freed = false;
        for (int i = 0; i < SoundBoundMs && !freed; ++i) {
            freed = alive.expired();
            if (!freed) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_TRUE(freed) << "the thread never let the output go";
    }
}

TEST(BellSoundLifetime, ClosedOnceByTheWindowIsNotClosedAgainByTheDestructor)
{
    auto device = std::make_shared<TRecordingMidiOut>();
    TRecordingMidiOut &out = *device;
    {
        TBellSound sound(device);
        sound.OpenWaitMs = SoundBoundMs;
        sound.Open();
        sound.Close();
        sound.Close();
        ASSERT_TRUE(sound.Settle(SoundBoundMs)) << "the closing did not finish";
        // The blow whose wait was running when the window closed.
        sound.Strike(4, 99);
        sound.Strike(4);
    }
    EXPECT_EQ(out.Closes, 1);
    EXPECT_TRUE(out.SentWhileClosed.empty());
    {
        TBellSound sound(device);
        sound.OpenWaitMs = SoundBoundMs;
        sound.CloseWaitMs = SoundBoundMs;
        sound.Open();
    }
    EXPECT_EQ(out.Closes, 2);
}

// ---------------------------------------------------------------------------------------
// The synthesiser output

TEST(FluidOutput, FailsCleanlyWithoutASoundfontOrAnAudioOutput)
{
    TFluidMidiOut noFont(TFluidOptions{"/nonexistent/none.sf2", {"file"}, "/dev/null", 40000});
    EXPECT_TRUE(noFont.Withdraw(0).empty()); // harmless while closed
    EXPECT_FALSE(noFont.Open());
    noFont.ShortMsg(Msg(0x90, 60, 127)); // harmless while closed
    noFont.Close();

    if (BestSoundFont().empty()) GTEST_SKIP() << "no GM soundfont installed";
    auto noDriver = std::make_shared<TFluidMidiOut>(TFluidOptions{"", {"no-such-driver"}, "", 40000});
    EXPECT_FALSE(noDriver->Open());

    TBellSound sound(noDriver);
    sound.OpenWaitMs = SoundBoundMs;
    sound.Open();
    // The opening finished, and failed.
    ASSERT_FALSE(sound.Opening()) << "the opening did not finish";
    EXPECT_FALSE(sound.Opened);
    sound.Strike(1, MonotonicMicros());
}

TEST(FluidOutput, BestSoundFontIsAnInstalledFile)
{
    const std::string font = BestSoundFont();
    if (font.empty()) GTEST_SKIP() << "no GM soundfont installed";
    EXPECT_TRUE(std::filesystem::is_regular_file(font)) << font;
}

namespace {

// The 16-bit stereo samples of a WAV file's data chunk, left channel only.
std::vector<int16_t> ReadWavLeft(const std::string &path, int &channels, int &rate)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    std::vector<int16_t> left;
    auto u32 = [&](size_t at) {
        uint32_t v = 0;
        for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(bytes[at + static_cast<size_t>(i)]);
        return v;
    };
    channels = 0;
    rate = 0;
    size_t at = 12;
    while (at + 8 <= bytes.size()) {
        const std::string id(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + 4));
        const uint32_t size = u32(at + 4);
        if (id == "fmt ") {
            channels = static_cast<uint8_t>(bytes[at + 10]);
            rate = static_cast<int>(u32(at + 12));
        } else if (id == "data" && channels > 0) {
            for (size_t p = at + 8; p + 2 <= at + 8 + size && p + 2 <= bytes.size(); p += 2u * channels)
                left.push_back(static_cast<int16_t>(static_cast<uint8_t>(bytes[p]) | (bytes[p + 1] << 8)));
        }
        at += 8 + size + (size & 1);
    }
    return left;
}

} // namespace

namespace {

// Waits until the file the file output renders holds Seconds of sound on the synthesiser's
// clock: it is written a whole audio period at a time, at the real-time pace or slower on a
// loaded machine (44.1 kHz, two channels of 16 bits).
void WaitRendered(const std::string &wav, double Seconds)
{
    const auto wanted = static_cast<std::uintmax_t>(44 + Seconds * 44100 * 4);
    for (int i = 0; i < SoundBoundMs / 10; ++i) {
        std::error_code ec;
        if (std::filesystem::file_size(wav, ec) >= wanted && !ec) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// A folder of the run's own under the temporary folder: test programs that run at once
// (this one and its sanitiser build) never write the same file. Removed with the object.
struct TempFolder {
    std::filesystem::path Path;
    TempFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "test_sound.XXXXXX").string();
        if (mkdtemp(pattern.data())) Path = pattern;
    }
    ~TempFolder()
    {
        std::error_code ec;
        if (!Path.empty()) std::filesystem::remove_all(Path, ec);
    }
    std::string File(const std::string &Name) const { return (Path / Name).string(); }
};

// Where a bell is struck in the file: the loudest moment of each 5 ms rises well above the
// loudest of the 30 ms before (a bell's tail only dies away). Gives the sample of each.
std::vector<size_t> Strikes(const std::vector<int16_t> &left, int rate)
{
    const size_t window = static_cast<size_t>(rate / 200);
    std::vector<int> peaks;
    for (size_t at = 0; at + window <= left.size(); at += window) {
        int p = 0;
        for (size_t i = at; i < at + window; ++i) p = std::max(p, std::abs(static_cast<int>(left[i])));
        peaks.push_back(p);
    }
    std::vector<size_t> strikes;
    for (size_t k = 0; k < peaks.size(); ++k) {
        int before = 0;
        for (size_t j = k >= 6 ? k - 6 : 0; j < k; ++j) before = std::max(before, peaks[j]);
        // The attack may take two windows: it counts once.
        if (peaks[k] > 30 && peaks[k] > 2 * before + 30 && (strikes.empty() || k * window > strikes.back() + 4 * window))
            strikes.push_back(k * window);
    }
    return strikes;
}

// The strikes heard between two times on the synthesiser's clock (microseconds).
size_t StrikesBetween(const std::vector<size_t> &strikes, int rate, int64_t From, int64_t To)
{
    return static_cast<size_t>(std::count_if(strikes.begin(), strikes.end(), [&](size_t s) {
        const double us = 1e6 * static_cast<double>(s) / rate;
        return us >= static_cast<double>(From) && us < static_cast<double>(To);
    }));
}

// The left channel of the file, once the output has closed it.
std::vector<int16_t> RenderedLeft(TBellSound &sound, const std::string &wav, int &rate)
{
    sound.Close();
    EXPECT_TRUE(sound.Settle(SoundBoundMs)) << "the file output did not close";
    int channels = 0;
    return ReadWavLeft(wav, channels, rate);
}

size_t FirstSound(const std::vector<int16_t> &left)
{
    for (size_t i = 0; i < left.size(); ++i)
        if (std::abs(left[i]) > 30) return i;
    return left.size();
}

// Silence until the blow's time on the synthesiser's clock, and the blow within the next few
// audio blocks.
void ExpectFirstSoundAt(const std::vector<int16_t> &left, int rate, int64_t synthDue, const char *unheard)
{
    const size_t first = FirstSound(left);
    ASSERT_LT(first, left.size()) << unheard;
    const double firstMs = 1000.0 * static_cast<double>(first) / rate;
    EXPECT_GE(firstMs, synthDue / 1000.0 - 0.5);
    EXPECT_LT(firstMs, synthDue / 1000.0 + 6.0);
}

} // namespace

// The file output on the best soundfont, rendering into a file of the test's own.
struct RenderedFile : ::testing::Test {
    TempFolder folder;
    std::string wav;
    std::shared_ptr<TFluidMidiOut> out;
    std::unique_ptr<TBellSound> sound;
    void SetUp() override
    {
        if (BestSoundFont().empty()) GTEST_SKIP() << "no GM soundfont installed";
        ASSERT_FALSE(folder.Path.empty()) << "no temporary folder";
        wav = folder.File("rendered.wav");
        out = std::make_shared<TFluidMidiOut>(TFluidOptions{"", {"file"}, wav, 40000});
        sound = std::make_unique<TBellSound>(out);
        sound->OpenWaitMs = SoundBoundMs;
        sound->CloseWaitMs = SoundBoundMs;
        sound->Open();
        ASSERT_TRUE(sound->Opened) << "the file output did not open";
    }
    void TearDown() override
    {
        sound.reset();
        out.reset();
    }
};

TEST_F(RenderedFile, ATimedBlowSoundsAtItsTimeInTheRenderedFile)
{
    const int64_t due = MonotonicMicros() + 120000;
    sound->Strike(1, due);
    const int64_t synthDue = out->SynthMicros(due);
    WaitRendered(wav, synthDue / 1e6 + 0.15);
    int rate = 0;
    const auto left = RenderedLeft(*sound, wav, rate);

    ASSERT_GT(rate, 0);
    ASSERT_GT(left.size(), static_cast<size_t>(rate / 5));
    ExpectFirstSoundAt(left, rate, synthDue, "nothing was heard");
}

// Stop and a tone change withdraw blows the synthesiser holds: they are never rendered.
TEST_F(RenderedFile, AWithdrawnBlowIsNeverRendered)
{
    // Far enough ahead that it cannot have been rendered when it is withdrawn.
    const int64_t due = MonotonicMicros() + 2 * out->PeriodMicros() + 300000;
    sound->Strike(1, due);
    const int64_t synthDue = out->SynthMicros(due);
    EXPECT_EQ(out->Withdraw(due), (std::vector<int64_t>{due}));
    EXPECT_TRUE(out->Withdraw(due).empty());
    WaitRendered(wav, synthDue / 1e6 + 0.2);
    int rate = 0;
    const auto left = RenderedLeft(*sound, wav, rate);
    ASSERT_GT(rate, 0);
    ASSERT_GT(left.size(), static_cast<size_t>((synthDue / 1e6 + 0.1) * rate)) << "the file is too short";
    EXPECT_EQ(FirstSound(left), left.size()) << "the withdrawn blow was heard";
}

// Stop withdraws the blows after the one whose wait is running: that one stays where it was
// handed over, and is rendered at its time; the file goes on past the times of the blows
// withdrawn, and no bell is struck there.
TEST_F(RenderedFile, StopLeavesTheFirstBlowAtItsTimeInTheRenderedFile)
{
    const int64_t due = MonotonicMicros() + 2 * out->PeriodMicros() + 300000;
    sound->Strike(1, due);
    const int64_t synthDue = out->SynthMicros(due);
    sound->Strike(2, due + 200000);
    sound->Strike(3, due + 400000);
    sound->WithdrawAhead();
    EXPECT_TRUE(out->Withdraw(due + 1).empty()) << "the later blows were not withdrawn";
    WaitRendered(wav, synthDue / 1e6 + 0.8);
    int rate = 0;
    const auto left = RenderedLeft(*sound, wav, rate);
    ASSERT_GT(rate, 0);
    ASSERT_GT(left.size(), static_cast<size_t>((synthDue / 1e6 + 0.7) * rate)) << "the file is too short";
    ExpectFirstSoundAt(left, rate, synthDue, "the kept blow was not heard");
    const auto strikes = Strikes(left, rate);
    EXPECT_EQ(StrikesBetween(strikes, rate, synthDue - 5000, synthDue + 10000), 1u) << "the kept blow";
    EXPECT_EQ(StrikesBetween(strikes, rate, synthDue + 10000, synthDue + 700000), 0u)
        << "a withdrawn blow was heard";
}

// Far more blows held at once than ringing ever hands over (a lead of seconds, blows a few
// milliseconds apart): the sequencer's clients are the ones registered before the output
// started, the blows beyond them share a client, and a withdrawal still takes exactly the
// blows withdrawn; a blow that shared a client with one is rendered at its time all the same.
TEST_F(RenderedFile, BlowsHeldAtOnceBeyondItsClientsEachSoundOrAreWithdrawnAlone)
{
    const int clients = out->SequencerClients();
    EXPECT_GE(clients, TFluidMidiOut::SourcePool);
    // A pool's worth of blows and more, 10 ms apart, then the two that matter once those have
    // died down: one that shares the client of the blow due last before it, and one a second
    // on that shares it too.
    const int64_t first = MonotonicMicros() + 2 * out->PeriodMicros() + 300000;
    std::vector<int64_t> dues;
    for (int i = 0; i < TFluidMidiOut::SourcePool + 8; ++i) dues.push_back(first + i * 10000);
    const int64_t kept = dues.back() + 1500000, gone = kept + 1000000;
    dues.push_back(kept);
    dues.push_back(gone);
    for (size_t i = 0; i < dues.size(); ++i) sound->Strike(1 + static_cast<int>(i % 8), dues[i]);
    const int64_t synthFirst = out->SynthMicros(first), synthKept = out->SynthMicros(kept), synthGone = out->SynthMicros(gone);
    EXPECT_EQ(out->SequencerClients(), clients) << "a client was registered while the output ran";

    sound->SetTone(9); // withdraws every blow not yet sounded and hands them over again
    EXPECT_EQ(out->SequencerClients(), clients);
    EXPECT_EQ(out->Withdraw(gone), (std::vector<int64_t>{gone}));
    WaitRendered(wav, synthGone / 1e6 + 0.3);
    EXPECT_EQ(out->SequencerClients(), clients);
    int rate = 0;
    const auto left = RenderedLeft(*sound, wav, rate);
    ASSERT_GT(rate, 0);
    ASSERT_GT(left.size(), static_cast<size_t>((synthGone / 1e6 + 0.2) * rate)) << "the file is too short";
    ExpectFirstSoundAt(left, rate, synthFirst, "none of the blows was heard");
    const auto strikes = Strikes(left, rate);
    EXPECT_EQ(StrikesBetween(strikes, rate, synthKept - 5000, synthKept + 10000), 1u)
        << "the blow sharing a client with a withdrawn one was not heard at its time";
    EXPECT_EQ(StrikesBetween(strikes, rate, synthKept + 10000, synthGone + 200000), 0u)
        << "the withdrawn blow was heard";
}

// The output and the sound dropped at any moment of an opening (the synthesiser loading its
// soundfont): the opening's thread keeps what it uses alive, and lets it go once it is done.
TEST(FluidOutput, DroppedAtAnyMomentOfAnOpeningNothingIsUsedAfterItIsFreed)
{
    if (BestSoundFont().empty()) GTEST_SKIP() << "no GM soundfont installed";
    const TempFolder folder;
    ASSERT_FALSE(folder.Path.empty()) << "no temporary folder";
    const std::string wav = folder.File("dropped.wav");
    for (const int afterMs : {0, 1, 20, 150, 400}) {
        SCOPED_TRACE(afterMs);
        std::weak_ptr<TMidiOut> alive;
        {
            auto out = std::make_shared<TFluidMidiOut>(TFluidOptions{"", {"file"}, wav, 40000});
            alive = out;
            TBellSound sound(out);
            sound.OpenWaitMs = afterMs;
            sound.CloseWaitMs = 0;
            sound.Open();
        }
        bool freed = false;
        for (int i = 0; i < SoundBoundMs && !freed; ++i) {
            freed = alive.expired();
            if (!freed) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_TRUE(freed) << "the output was never let go";
    }
}

// The tie between our clock and the synthesiser's, which runs on the audio output's crystal
// and moves in bursts: blows keep their spacing through bursts and slow drift, and the tie is
// made afresh only when the output jumps.
TEST(ClockTie, TheFirstMessageTiesTheClocks)
{
    TClockTie tie(40000);
    EXPECT_EQ(tie.Offset(1000000, 0, 1040000), 1000000);
    EXPECT_EQ(tie.Anchors, 1);
    EXPECT_EQ(tie.Offset(1000100, 100, 1040000), 1000000); // the same blow's next message
}

TEST(ClockTie, BurstsOfTheOutputLeaveTheBlowsWhereTheyAre)
{
    TClockTie tie(40000);
    tie.Offset(0, 0, 40000);
    // The output takes audio in 20 ms bursts: its clock reads up to 15 ms ahead or behind.
    for (int blow = 1; blow < 2000; ++blow) {
        const int64_t now = blow * 237000;
        const int64_t burst = ((blow * 7919) % 31 - 15) * 1000;
        EXPECT_EQ(tie.Offset(now, now + burst, now + 40000), 0) << blow;
    }
    EXPECT_EQ(tie.Anchors, 1);
}

TEST(ClockTie, ASlowDriftIsFollowedInStepsTooSmallToHear)
{
    TClockTie tie(40000);
    tie.Offset(0, 0, 40000);
    // A sound card 150 ppm slow, for two hours of blows at 237 ms.
    int64_t previous = tie.Current();
    int64_t worstSkew = 0;
    for (int64_t blow = 1; blow < 30000; ++blow) {
        const int64_t now = blow * 237000;
        const int64_t synth = now - now * 150 / 1000000;
        const int64_t offset = tie.Offset(now, synth, now + 40000);
        EXPECT_LE(std::llabs(offset - previous), 50) << blow;
        previous = offset;
        worstSkew = std::max<int64_t>(worstSkew, std::llabs(synth - (now - offset)));
    }
    EXPECT_EQ(tie.Anchors, 1);
    EXPECT_LT(worstSkew, 10000); // kept well inside the lead
}

TEST(ClockTie, AJumpOfTheOutputTiesTheClocksAfresh)
{
    TClockTie tie(40000);
    tie.Offset(0, 0, 40000);
    tie.Offset(237000, 237000, 277000);
    // The output restarted and its clock is now 50 ms ahead: a blow a lead ahead would land in
    // audio already rendered.
    EXPECT_EQ(tie.Offset(474000, 524000, 514000), 474000 - 524000);
    EXPECT_EQ(tie.Anchors, 2);
    // Far behind (a stall of the output) does the same.
    EXPECT_EQ(tie.Offset(711000, 524000, 751000), 711000 - 524000);
    EXPECT_EQ(tie.Anchors, 3);
}

TEST(ClockTie, AnOutputThatMovesAWholeLongPeriodAtATimeLeavesTheTieWhereItWas)
{
    // A 4096-frame period (about 93 ms): the output's clock is a staircase, and wherever in a
    // step the tie was made, its skew from ours averages up to half a step away.
    const int64_t period = 92880, lead = LeadForPeriod(4096, 44100.0);
    EXPECT_GE(lead, period);
    for (int64_t tiedAt : {int64_t{0}, period / 4, period / 2, period - 1000}) {
        TClockTie tie(lead, period);
        auto synth = [&](int64_t now) { return (now + tiedAt) / period * period; };
        const int64_t first = tie.Offset(0, synth(0), lead);
        for (int blow = 1; blow < 3000; ++blow) {
            const int64_t now = blow * 237000 + (blow * 7919) % 3000;
            ASSERT_EQ(tie.Offset(now, synth(now), now + lead), first) << tiedAt << " blow " << blow;
        }
        EXPECT_EQ(tie.Anchors, 1);
    }
}

TEST(ClockTie, WithTheOutputsFrontKnownEveryRingIsTiedToTheSameDelay)
{
    // The output renders a 4096-frame period at a time; just after each, its clock stands
    // Phase behind ours (the front). A ring may begin anywhere in a period.
    const int64_t period = 92880, lead = LeadForPeriod(4096, 44100.0);
    for (const int64_t phase : {int64_t{0}, period / 3, period - 1000}) {
        SCOPED_TRACE(phase);
        auto synth = [&](int64_t now) { return (now + phase) / period * period; };
        const int64_t front = -phase;
        TClockTie tie(lead, period);
        std::set<int64_t> offsets, oldWay;
        for (int ring = 0; ring < 12; ++ring) {
            const int64_t now = 10000000 + ring * 1234567;
            tie.Retie();
            const int64_t offset = tie.Offset(now, synth(now), now + lead, front);
            offsets.insert(offset);
            // A blow handed over a margin late is still ahead of what has been rendered.
            const int64_t late = now + TClockTie::Margin;
            EXPECT_GE(late + lead - offset, synth(late)) << "ring " << ring;
            TClockTie plain(lead, period);
            oldWay.insert(plain.Offset(now, synth(now), now + lead));
        }
        EXPECT_EQ(offsets, (std::set<int64_t>{front + lead - TClockTie::Margin}));
        EXPECT_EQ(tie.Anchors, 12);
        EXPECT_GT(oldWay.size(), 1u); // tied at the moment, the delay wanders from ring to ring
    }
}

TEST(ClockTie, AStalledOutputIsToldAndTiedAfresh)
{
    TClockTie tie(112880, 92880);
    tie.Offset(0, 0, 112880);
    EXPECT_FALSE(tie.FellBehind);
    tie.Offset(237000, 237000, 349880);
    EXPECT_FALSE(tie.FellBehind);
    // The server stopped taking audio for a second: the synthesiser's clock stood still.
    tie.Offset(1237000, 240000, 1349880);
    EXPECT_TRUE(tie.FellBehind);
    EXPECT_EQ(tie.Anchors, 2);
    EXPECT_EQ(tie.Current(), 1237000 - 240000);
    // Running again: the next blow is placed as usual.
    tie.Offset(1474000, 477000, 1586880);
    EXPECT_FALSE(tie.FellBehind);
    EXPECT_EQ(tie.Anchors, 2);
}

// A ring of ten minutes on an output whose crystal runs off ours, as every sound card's
// does: each blow is placed where the output's clock will be at its time, along a straight
// line through the output's front, so the blows keep their beat however far the clocks have
// drifted apart, and the drift is never taken for a stall.
TEST(ClockTie, ATenMinuteRingFollowsTheOutputsCrystalOnAStraightLine)
{
    const int64_t period = 92880, lead = LeadForPeriod(4096, 44100.0);
    // A card 200 ppm either way, and one 1200 ppm slow (an output paced by a timer that
    // counts whole milliseconds).
    for (const double ppm : {200.0, -200.0, -1200.0}) {
        SCOPED_TRACE(ppm);
        TClockTie tie(lead, period);
        // The output renders a period at a time on its own clock: just after each, its clock
        // stands Front behind ours, and the front is seen a little late now and then.
        const double rate = 1.0 + ppm * 1e-6;
        auto synth = [&](int64_t now) {
            return static_cast<int64_t>(std::floor(static_cast<double>(now) * rate / period)) * period;
        };
        auto front = [&](int64_t now) {
            const int64_t rendered = synth(now);
            const auto at = static_cast<int64_t>(std::ceil(static_cast<double>(rendered) / rate));
            return at - rendered + (now / 237000 * 7919) % 3 * 300;
        };
        const int64_t first = tie.Offset(0, synth(0), lead, front(0));
        int64_t worst = 0;
        for (int blow = 1; blow < 2532; ++blow) {
            const int64_t due = blow * int64_t{237000} + lead, now = due - lead + (blow * 7919) % 5000;
            const int64_t offset = tie.Offset(now, synth(now), due, front(now));
            ASSERT_FALSE(tie.FellBehind) << "blow " << blow;
            // Where the blow belongs on the output's clock: its time on ours, carried over at
            // the output's rate from the tie.
            const double belongs = static_cast<double>(first) - ppm * 1e-6 * static_cast<double>(due - lead);
            worst = std::max<int64_t>(worst, std::llabs(offset - std::llround(belongs)));
            // And it is still handed over ahead of what the output has rendered.
            EXPECT_GT(due - offset, synth(now)) << "blow " << blow;
        }
        EXPECT_EQ(tie.Anchors, 1);
        EXPECT_LT(worst, 1000) << "a blow was off its beat by " << worst << " us";
        EXPECT_NEAR(tie.Rate(), -ppm, 5.0);
    }
}

// Through a sound server the front is unsteady: now and then the server takes audio late, for
// a few blows at a time. That moves no blow off the line of the output's clock, and is never
// taken for the output having moved.
TEST(ClockTie, AServerTakingAudioLateNowAndThenMovesNoBlow)
{
    const int64_t period = 92880, lead = LeadForPeriod(4096, 44100.0);
    const double ppm = 180;
    TClockTie tie(lead, period);
    auto synth = [&](int64_t now) { return static_cast<int64_t>(static_cast<double>(now) * (1 + ppm * 1e-6)); };
    // The output's front at its steadiest: its clock against ours.
    auto steadiest = [&](int64_t now) { return now - synth(now) - 60000; };
    uint32_t random = 12345;
    auto next = [&] { return random = random * 1103515245u + 12345u; };
    int lateFor = 0;
    int64_t lateBy = 0;
    const int64_t first = tie.Offset(0, synth(0), lead, steadiest(0), steadiest(0));
    int64_t worst = 0;
    for (int blow = 1; blow < 760; ++blow) {
        const int64_t due = blow * int64_t{237000} + lead, now = due - lead;
        if (lateFor == 0 && next() % 10 == 0) {
            lateFor = 1 + static_cast<int>(next() % 12);
            lateBy = static_cast<int64_t>(next() % 30000);
        }
        const int64_t front = steadiest(now) + (lateFor > 0 ? lateBy : 0) + static_cast<int64_t>(next() % 2000);
        lateFor = std::max(0, lateFor - 1);
        const int64_t offset = tie.Offset(now, synth(now), due, front, steadiest(now));
        const double belongs = static_cast<double>(first) - ppm * 1e-6 * static_cast<double>(due - lead);
        worst = std::max<int64_t>(worst, std::llabs(offset - std::llround(belongs)));
    }
    EXPECT_EQ(tie.Anchors, 1);
    EXPECT_LT(worst, 1000) << "a blow was off its beat by " << worst << " us";
}

// A hole in the sound (the server ran dry and took up again later) moves the output's clock
// for good: every blow after it would be heard that much late. The tie goes with it within a
// few blows, not after seconds of blows heard late; a smaller unsteadiness still moves none.
TEST(ClockTie, AHoleInTheSoundIsFollowedWithinAFewBlows)
{
    const int64_t period = 92880, lead = LeadForPeriod(4096, 44100.0);
    for (const int64_t hole : {int64_t{50000}, int64_t{180000}}) {
        SCOPED_TRACE(hole);
        TClockTie tie(lead, period);
        auto synth = [&](int64_t now, int blow) { return now - 60000 - (blow >= 40 ? hole : 0); };
        auto front = [&](int64_t now, int blow) { return now - synth(now, blow) - 60000; };
        const int64_t first = tie.Offset(0, synth(0, 0), lead, front(0, 0), front(0, 0));
        int lateBlows = 0;
        for (int blow = 1; blow < 80; ++blow) {
            const int64_t due = blow * int64_t{237000} + lead, now = due - lead;
            const int64_t offset = tie.Offset(now, synth(now, blow), due, front(now, blow), front(now, blow));
            const int64_t belongs = first + (blow >= 40 ? hole : 0);
            if (std::llabs(offset - belongs) > 1000) ++lateBlows;
        }
        EXPECT_LE(lateBlows, 3) << "blows heard late after the hole";
        EXPECT_EQ(tie.Anchors, 2);
    }
}

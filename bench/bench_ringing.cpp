// The ringing's timing, measured where the ear meets it: eight bells of Plain Bob Major at
// 237 ms, one bell 50 % quick with Strict rhythm, rung for two and a half minutes through the
// real ringing and the real synthesiser rendering into a WAV file at the pace of a sound card
// whose clock runs 150 parts per million fast. Each blow's onset is found in the file and set
// against the ideal schedule of the striking rules: the output's rate against our clock is
// the straight line through them, and a blow's error is how far it is off that line.
//
//   bench_ringing [seconds] [file.wav] [period frames] [file clock ppm]
#include <QCoreApplication>

#include <fluidsynth.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchRinging.h"
#include "C_BellSound.h"
#include "C_MethStore.h"
#include "C_Ringing.h"
#include "Midi.h"
#include "MidiFluid.h"
#include "WavFrames.h"

namespace {

struct Blow {
    int bell;
    int64_t due, handed;
};

double ThreadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// The blow times (ms from the press of Ring) that the striking rules give, worked out
// directly from the rows: rounds at hand and back, then the course over and over; the
// handstroke gap; the erring blow quick and the next blow slow by the same amount.
std::vector<int64_t> IdealSchedule(const TMethStore &store, size_t count)
{
    std::vector<int64_t> t;
    int64_t now = 0;
    int carried = IntervalMs;
    bool hand = true;
    const int quick = IntervalMs * (100 - ErrorPercent) / 100;
    const int slow = IntervalMs * (100 + ErrorPercent) / 100;
    for (int pass = 0; t.size() < count; ++pass) {
        const int first = pass == 0 ? 0 : 1;
        for (int r = first; r <= (pass == 0 ? 0 : store.RowCount) && t.size() < count; ++r) {
            for (int stroke = 0; stroke < (pass == 0 ? 2 : 1) && t.size() < count; ++stroke) {
                if (hand) {
                    now += carried;
                    carried = IntervalMs;
                }
                Row row;
                store.GetRow(row, r);
                for (int p = 1; p <= Bells && t.size() < count; ++p) {
                    int wait = carried, next = IntervalMs;
                    if (row[p] == ErrorBell) {
                        wait = quick;
                        next = slow;
                    }
                    now += wait;
                    t.push_back(now);
                    carried = next;
                }
                hand = !hand;
            }
        }
    }
    return t;
}

// A WAV file's 16-bit samples, the channels summed.
std::vector<float> ReadWav(const std::string &path, int &rate)
{
    std::vector<float> mono;
    ForEachWavFrame(path, rate, [&](const std::vector<int16_t> &frame) {
        float s = 0;
        for (int16_t v : frame) s += v;
        mono.push_back(s);
    });
    return mono;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const double seconds = argc > 1 ? std::atof(argv[1]) : 150.0;
    const std::string wav =
        argc > 2 ? argv[2] : (std::filesystem::temp_directory_path() / "bench_ringing.wav").string();

    // The program's own audio period and look-ahead, unless a period is asked for.
    TFluidOptions options{"", {"file"}, wav};
    options.PeriodFrames = argc > 3 ? std::atoi(argv[3]) : 0;
    options.FileClockPpm = argc > 4 ? std::atof(argv[4]) : 150.0;
    BenchSound bench(options);
    TFluidMidiOut &out = *bench.Out;
    TBellSound &sound = bench.Sound;
    if (!sound.Opened) {
        std::printf("ringing: the synthesiser could not start (no soundfont?)\n");
        return 1;
    }

    TMethStore store;
    TEventLoopClock clock;
    BenchControls controls;
    std::vector<Blow> blows;
    // Where each blow was put on the synthesiser's clock, which follows the output's: known
    // once it has been handed over, so when the next one comes.
    std::vector<int64_t> synthDue;
    const double cpu0 = ThreadCpuSeconds();
    const int64_t start = RingPlainBobMajor(sound, store, clock, controls, seconds, [&](int bell, int64_t due, int64_t handed) {
        if (!blows.empty()) synthDue.push_back(out.SynthMicros(blows.back().due));
        blows.push_back({bell, due, handed});
    });
    if (!blows.empty()) synthDue.push_back(out.SynthMicros(blows.back().due));
    const double cpu = ThreadCpuSeconds() - cpu0;
    const double wall = static_cast<double>(clock.NowMicros() - start) * 1e-6;
    // The last blows are still in the synthesiser's queue: let them be rendered.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    const std::string font = out.SoundFontUsed();
    const int ties = out.Anchors(), dropped = out.Dropped;
    const double rateSetting = out.SampleRate();
    sound.Close();

    // The schedule handed to the sound against the rules' own.
    const auto ideal = IdealSchedule(store, blows.size());
    // (The ringing's own start is the moment Ring began, a few microseconds after ours.)
    int mismatches = 0;
    const int64_t rang = blows.empty() ? start : blows[0].due - ideal[0] * 1000;
    for (size_t i = 0; i < blows.size(); ++i)
        if (blows[i].due - rang != ideal[i] * 1000) ++mismatches;

    int rate = 0;
    const auto x = ReadWav(wav, rate);
    if (rate <= 0 || x.empty()) {
        std::printf("ringing: no sound file was written\n");
        return 1;
    }
    const char *tl = std::getenv("BENCH_RINGING_TEMPLATE");
    const auto templates = RenderTemplates(sound, font, rateSetting, tl ? static_cast<size_t>(std::atoi(tl)) : 1024);

    // Onsets in the file against the ideal schedule: the straight line through them is the
    // output's rate against our clock (and the fixed latency of the whole run); the error of
    // each blow is how far it is off that line. A blow handed over later than the tie's margin
    // (the ringing thread woke that late on a busy machine) could not be placed on its time,
    // and is counted apart.
    std::vector<double> offsetMs, timeS, latencyMs;
    int onGrid = 0, found = 0, handedLate = 0;
    long firstSample = -1;
    for (size_t i = 0; i < blows.size(); ++i) {
        if (HandedOverTooLateToPlace(blows[i].handed, blows[i].due, out.PlacementMicros())) {
            ++handedLate;
            continue;
        }
        const long around = static_cast<long>(std::llround(static_cast<double>(synthDue[i]) * 1e-6 * rate));
        const long s = FindOnset(x, templates[static_cast<size_t>(blows[i].bell)], around, rate / 500, rate / 100);
        if (s < 0) continue;
        ++found;
        if (firstSample < 0) firstSample = s;
        if ((s - firstSample) % 64 == 0) ++onGrid;
        offsetMs.push_back(1000.0 * static_cast<double>(s) / rate - static_cast<double>(ideal[i]));
        if (std::getenv("BENCH_RINGING_DETAIL"))
            std::printf("blow %zu bell %d ideal %ld expected %ld found %ld (%+ld) grid %ld\n", i + 1, blows[i].bell,
                        static_cast<long>(ideal[i]), around, s, s - around, (s - firstSample) % 64);
        timeS.push_back(static_cast<double>(ideal[i]) * 1e-3);
        latencyMs.push_back(1000.0 * static_cast<double>(s) / rate - static_cast<double>(synthDue[i]) * 1e-3);
    }
    const TLine line = FitLine(timeS, offsetMs);
    const double slope = line.Slope; // ms a second
    const double intercept = line.Intercept;
    const double span = timeS.empty() ? 0 : timeS.back() - timeS.front();
    std::vector<double> err;
    double sum = 0, maxErr = 0, worstAt = 0;
    for (size_t i = 0; i < offsetMs.size(); ++i) {
        err.push_back(std::fabs(offsetMs[i] - (intercept + slope * timeS[i])));
        sum += err.back();
        if (err.back() > maxErr) {
            maxErr = err.back();
            worstAt = timeS[i];
        }
    }
    std::vector<double> lateMs;
    for (const Blow &b : blows)
        lateMs.push_back(static_cast<double>(b.handed - (b.due - out.LeadMicros())) * 1e-3);

    std::printf("audio_period: %d frames\n", out.PeriodFrames());
    std::printf("lead: %.1f ms\n", static_cast<double>(out.PlacementMicros()) * 1e-3);
    std::printf("hand_over: %.1f ms\n", static_cast<double>(out.LeadMicros()) * 1e-3);
    std::printf("ringing_seconds: %.1f s\n", wall);
    std::printf("blows: %zu count\n", blows.size());
    std::printf("schedule_mismatches: %d count\n", mismatches);
    std::printf("onsets_found: %d count\n", found);
    std::printf("onsets_on_audio_block_grid: %.1f %%\n", found ? 100.0 * onGrid / found : 0.0);
    std::printf("clock_ties: %d count\n", ties);
    std::printf("blows_dropped_late: %d count\n", dropped);
    std::printf("blows_handed_over_late: %d count\n", handedLate);
    std::printf("file_clock_set: %+.1f ppm\n", options.FileClockPpm);
    std::printf("output_rate: %+.1f ppm\n", slope * 1000.0);
    std::printf("onset_drift_over_run: %.3f ms\n", slope * span);
    std::printf("onset_error_after_rate_mean: %.3f ms\n", err.empty() ? 0.0 : sum / static_cast<double>(err.size()));
    std::printf("onset_error_after_rate_p99: %.3f ms\n", Percentile(err, 0.99));
    std::printf("onset_error_after_rate_max: %.3f ms\n", maxErr);
    std::printf("onset_error_after_rate_worst_at: %.1f s\n", worstAt);
    // From a blow's intended time to its onset in the file: the synthesiser's audio block.
    std::printf("output_latency: %.3f ms\n", Percentile(latencyMs, 0.5));
    std::printf("wakeup_late_p99: %.3f ms\n", Percentile(lateMs, 0.99));
    std::printf("wakeup_late_max: %.3f ms\n", Percentile(lateMs, 1.0));
    std::printf("ringing_thread_cpu: %.2f %%\n", wall > 0 ? 100.0 * cpu / wall : 0.0);
    std::printf("wav: %s\n", wav.c_str());
    return 0;
}

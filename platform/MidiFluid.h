// The MIDI output of the programs: an embedded General MIDI synthesiser (FluidSynth) with the
// best GM soundfont installed, playing through the default audio output, or rendering into a
// sound file at the real-time pace (the "file" driver) for measuring the timing.
//
// Timed messages go through the synthesiser's sequencer, which places them on the
// synthesiser's own sample clock; messages sent at once go straight to the synthesiser.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Midi.h"

struct _fluid_hashtable_t;
struct _fluid_synth_t;
struct _fluid_audio_driver_t;
struct _fluid_sequencer_t;
struct _fluid_file_renderer_t;
class TPulseOutput;

struct TFluidOptions {
    // Empty: the best General MIDI soundfont installed (BestSoundFont).
    std::string SoundFont;
    // The audio drivers tried in turn; empty: the default audio output.
    std::vector<std::string> Drivers;
    // With the driver "file": the sound file written (its type from the extension). It is
    // written as a sound card plays: a period at a time, each when the sound before it has
    // had its time on the file's own clock.
    std::string FileName;
    // How far ahead of its time a timed message is placed on the output's clock: enough to
    // cover the audio output's own buffering, short enough that the bells do not lag the
    // rows shown. 0: worked out from the audio period (LeadForPeriod).
    int64_t LeadMicros = 0;
    // The audio period, in frames: how much sound the synthesiser renders at a time and, through
    // a sound server, how much it keeps queued there. Too short a period lets a busy machine
    // run the server dry, and the ringing drops out. 0: DefaultPeriodFrames.
    int PeriodFrames = 0;
    // With the driver "file": how much faster the file's clock runs than the system's, in
    // parts per million, as a sound card's crystal runs a little off (a slower one negative).
    double FileClockPpm = 0;
    // Through a sound server: how much sound is kept queued there beyond a period, which is
    // how long a busy machine may hold the output's thread up without a hole in the sound
    // (and how much later than through a sound card the bells are heard). 0: ServerQueueSpare.
    int64_t QueueSpareMicros = 0;
};

// How much earlier than its placement the ringing hands a blow over (LeadMicros() of the
// output), so a ringing thread woken late on a machine busy building software still hands it
// over before the output needs it; the blow is placed at its own time all the same. More than
// the ringing thread has been seen to wake late with every core busy compiling (up to 160 ms).
constexpr int64_t HandOverSpare = 200000;

// How much sound a sound server holds beyond a period unless asked otherwise: more than the
// output's thread has been seen to wake late, real-time as it is, with every core of a
// virtual machine busy compiling.
constexpr int64_t ServerQueueSpare = 250000;

// The audio period used unless another is asked for.
constexpr int DefaultPeriodFrames = 4096;

// The look-ahead that goes with an audio period: the synthesiser's clock moves a whole period
// at a time, so a blow must be handed over more than a period ahead to land in sound not yet
// rendered, with room for the output thread waking late on a busy machine.
int64_t LeadForPeriod(int PeriodFrames, double SampleRate);

// The GM soundfont to use: the system's default GM soundfont (which the package system points
// at the best one installed), else any soundfont in the usual folders; empty when none.
std::string BestSoundFont();

// Ties our clock to the synthesiser's (the audio output's): Offset gives clock time minus
// synthesiser time for a message due at Due, handed over at Now when the synthesiser's clock
// reads SynthNow (all in microseconds). Front, when known, is clock time minus synthesiser
// time at the output's most advanced (just after it has rendered a period): with it the tie
// puts a blow as little ahead of what is rendered as is safe, the same in every ring.
class TClockTie {
public:
    // BurstMicros: how far the output's clock moves at a time (its audio period).
    explicit TClockTie(int64_t LeadMicros, int64_t BurstMicros = 0) : Lead(LeadMicros), Burst(BurstMicros) {}
    // Steady, when known, is the front at its earliest over the last few seconds: the output's
    // clock itself, without the moments a sound server takes audio a little late.
    int64_t Offset(int64_t Now, int64_t SynthNow, int64_t Due, std::optional<int64_t> Front = std::nullopt,
                   std::optional<int64_t> Steady = std::nullopt);
    int64_t Current() const { return offset; }
    // The next message ties the clocks afresh.
    void Retie() { anchored = false; }

    // How late a message may be handed over (the window thread waking late) and still be
    // placed ahead of what the output has rendered.
    static constexpr int64_t Margin = 20000;

    int64_t Lead;
    int64_t Burst;
    int Anchors = 0; // how often it was tied afresh
    // The last message found the output's clock fallen behind ours (a stall of the output):
    // what was handed over before it would be heard late.
    bool FellBehind = false;

    // The output's clock against ours as learnt from its front: how many microseconds a
    // second the front gains (a slow output's front gains on ours).
    double Rate() const { return rate; }

private:
    int64_t offset = 0;
    bool anchored = false;
    // The front (as the offset it asks for) against our clock over the last minutes of
    // blows, fitted with a straight line: the output's rate against ours, so a blow follows
    // the output's crystal smoothly, whatever the drift, without the front's own unsteadiness.
    // Times in seconds from fitFrom, offsets in microseconds from fitBase; older blows count
    // for less.
    double fitW = 0, fitX = 0, fitY = 0, fitXX = 0, fitXY = 0;
    int64_t fitFrom = 0, fitBase = 0, fitLast = 0;
    double rate = 0, priorRate = 0;
    // Blows in a row whose steady front was off the line.
    int strays = 0;
    // Of those, the last in a row that were far off it.
    int jumps = 0;
    void Feed(int64_t At, int64_t Wanted);
    void ForgetFit(int64_t At, int64_t Wanted);
    int64_t Fitted(int64_t At);
    // The output's clock against ours, smoothed over the last blows, and the blow it was
    // last measured for.
    double meanSkew = 0;
    int64_t lastDue = 0;
};

class TFluidMidiOut : public TMidiOut {
public:
    explicit TFluidMidiOut(TFluidOptions Options = {});
    ~TFluidMidiOut() override;
    TFluidMidiOut(const TFluidMidiOut &) = delete;
    TFluidMidiOut &operator=(const TFluidMidiOut &) = delete;

    // Fails, leaving everything closed, when there is no soundfont or no audio output.
    bool Open() override;
    void Close() override;
    void ShortMsg(uint32_t Msg) override;
    void ShortMsgAt(uint32_t Msg, int64_t DueMicros) override;
    // How far ahead the ringing is to hand a blow over: the placement lead and a spare.
    int64_t LeadMicros() const override { return handOver; }
    // How far ahead of its time a blow is placed on the output's clock.
    int64_t PlacementMicros() const { return lead; }
    int64_t OnItsWayMicros() const override { return MonotonicMicros() + lead; }
    // The due time of the messages the synthesiser is rendering now.
    int64_t NowMicros() const override;
    std::vector<int64_t> Withdraw(int64_t FromMicros) override;
    void TieAfresh() override { tie.Retie(); }

    // A timed message later than this is dropped: it could not be heard near its time.
    static constexpr int64_t LateMicros = 30000;
    // Timed blows (note-ons) dropped as too late to be heard near their time, and ties made
    // afresh, since the output was made.
    int Dropped = 0;
    int Anchors() const { return tie.Anchors; }
    // The real-time priority asked for the thread that renders the sound (0: none), and
    // whether the system granted it.
    int RealtimePriority() const { return realtimePrio; }
    bool RealtimeGranted() const;
    // The thread the open output renders on, once it has rendered.
    std::vector<int> AudioThreads() const;
    // Through the sound server: the times it found no sound queued (a hole) since it opened.
    int ServerUnderruns() const;
    // How much sound is kept queued in the sound server.
    int64_t ServerQueueMicros() const
    {
        return PeriodMicros() + (options.QueueSpareMicros > 0 ? options.QueueSpareMicros : ServerQueueSpare);
    }

    // Where a clock time falls on the synthesiser's sample clock, in microseconds from its
    // first sample (the first sample of a sound file it writes). Valid once a timed message
    // has been sent.
    int64_t SynthMicros(int64_t Micros) const { return Micros - tie.Current(); }
    double SampleRate() const { return sampleRate; }
    const std::string &SoundFontUsed() const { return soundFont; }
    const std::string &DriverUsed() const { return driverName; }
    int PeriodFrames() const { return options.PeriodFrames > 0 ? options.PeriodFrames : DefaultPeriodFrames; }
    int64_t PeriodMicros() const { return static_cast<int64_t>(1e6 * PeriodFrames() / sampleRate); }

    // The sequencer clients a blow can be sent from, all registered before any sound is
    // rendered: the sequencer's list of clients is not guarded against the audio thread, which
    // walks it for every message it renders, so it is never changed while the output runs.
    // Blows held at once beyond these share the client of the blow due last.
    static constexpr int SourcePool = 32;
    // The clients registered with the sequencer now (the synthesiser, the clock probe and
    // the blows' own); 0 while closed.
    int SequencerClients() const;

private:
    TFluidOptions options;
    _fluid_hashtable_t *settings = nullptr;
    _fluid_synth_t *synth = nullptr;
    _fluid_sequencer_t *sequencer = nullptr;
    _fluid_audio_driver_t *driver = nullptr;
    // The file output: the renderer and the thread that paces it, a period at a time.
    _fluid_file_renderer_t *renderer = nullptr;
    std::thread fileThread;
    std::mutex fileLock;
    std::condition_variable fileWake;
    bool fileRunning = false;
    bool StartFile();
    void StopFile();
    void RunFile();
    // The output through the sound server: a stream of our own, with sound queued ahead.
    std::unique_ptr<TPulseOutput> server;
    bool StartServer();
    // Sound is being made (through an audio driver, the sound server or into the file).
    bool Sounding() const { return driver || renderer || server; }
    short synthDest = -1;
    double sampleRate = 44100.0;
    std::string soundFont;
    std::string driverName;
    int64_t lead = 0, handOver = 0;
    void SetLeads();
    TClockTie tie{0, 0};
    int realtimePrio = 0;
    // Where the synthesiser's clock stands against ours as it renders, measured on its own
    // audio thread, which calls back into it through the sequencer: Close takes the output and
    // the sequencer down (no callback can come after) before it.
    struct TProbe;
    std::unique_ptr<TProbe> probe;
    short probeDest = -1;
    // The timed messages handed over and not yet rendered, with their sequencer times and
    // the sequencer client they were sent from: one of its own for each blow (due time), so
    // a blow can be withdrawn without touching the others.
    struct THeld {
        uint32_t Msg;
        unsigned int Tick;
        int64_t Due;
        short Source;
    };
    std::vector<THeld> held;
    // The sending clients registered with the sequencer before the output started.
    std::vector<short> sources;
    // The client of the blow due at Due: the one its messages already have, else one that no
    // held message has, else that of the held blow due last (-1, any, should the sequencer
    // have taken none).
    short SourceFor(int64_t Due);
    // The sequencer's time (milliseconds) for a message due at SynthMicros on its clock.
    int64_t BlockTick(int64_t SynthMicros) const;
    void Send(uint32_t Msg, unsigned int Tick, short Source);
    // Forgets the held messages the synthesiser has rendered; gives its time in milliseconds.
    unsigned int PruneHeld();
};

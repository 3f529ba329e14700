// Sound played through the desktop's sound server (PulseAudio, or PipeWire's PulseAudio
// service) from a stream of our own: the server asks for sound as it plays, and the stream's
// thread renders just that much and hands it over at once.
//
// The stream keeps a chosen amount of sound queued in the server ahead of what is heard. A
// machine busy building software can hold any thread up, even a real-time one, for a tenth of
// a second and more before it wakes: what the server already holds plays on meanwhile, so the
// sound has no hole unless the thread is held up for longer than that.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

struct pa_threaded_mainloop;
struct pa_context;
struct pa_stream;

class TPulseOutput {
public:
    // Fills Count frames of interleaved stereo samples; called on the stream's own thread.
    using TRender = std::function<void(float *Frames, int Count)>;

    TPulseOutput() = default;
    ~TPulseOutput() { Close(); }
    TPulseOutput(const TPulseOutput &) = delete;
    TPulseOutput &operator=(const TPulseOutput &) = delete;

    // Connects to the sound server and starts playing: QueuedMicros of sound are kept in the
    // server, and it is asked for ChunkFrames or more at a time. False, with everything closed,
    // when there is no server or it does not take the stream within a few seconds.
    bool Open(const char *Name, double SampleRate, int64_t QueuedMicros, int ChunkFrames, TRender Render);
    // Stops the stream and its thread; nothing is rendered after it returns. Does not wait on
    // the server, so a server that has stopped answering does not hold it up.
    void Close();
    bool IsOpen() const { return loop != nullptr; }

    // Times the server found the stream's queue empty (a hole in the sound) since it opened.
    int Underruns() const { return underruns.load(); }

private:
    pa_threaded_mainloop *loop = nullptr;
    pa_context *context = nullptr;
    pa_stream *stream = nullptr;
    TRender render;
    std::atomic<int> underruns{0};
    static void Write(pa_stream *Stream, size_t Bytes, void *Self);
    static void Underflow(pa_stream *Stream, void *Self);
};

#include "PulseOut.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

constexpr size_t FrameBytes = 2 * sizeof(float);
// How long the server may take to accept the connection and then the stream.
constexpr auto ConnectWait = std::chrono::seconds(3);

// Waits, with the loop unlocked, until Ready says the object is ready (true) or has failed
// (false), for at most ConnectWait.
template <class TState> bool WaitReady(pa_threaded_mainloop *Loop, TState State)
{
    const auto until = std::chrono::steady_clock::now() + ConnectWait;
    for (;;) {
        pa_threaded_mainloop_lock(Loop);
        const int state = State();
        pa_threaded_mainloop_unlock(Loop);
        if (state != 0) return state > 0;
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

} // namespace

bool TPulseOutput::Open(const char *Name, double SampleRate, int64_t QueuedMicros, int ChunkFrames, TRender Render)
{
    Close();
    render = std::move(Render);
    underruns = 0;
    loop = pa_threaded_mainloop_new();
    if (!loop) return false;
    context = pa_context_new(pa_threaded_mainloop_get_api(loop), Name);
    if (!context || pa_context_connect(context, nullptr, PA_CONTEXT_NOFLAGS, nullptr) < 0 ||
        pa_threaded_mainloop_start(loop) < 0) {
        Close();
        return false;
    }
    const bool connected = WaitReady(loop, [this] {
        const pa_context_state_t s = pa_context_get_state(context);
        return s == PA_CONTEXT_READY ? 1 : PA_CONTEXT_IS_GOOD(s) ? 0 : -1;
    });
    if (!connected) {
        Close();
        return false;
    }

    pa_sample_spec format{};
    format.format = PA_SAMPLE_FLOAT32NE;
    format.rate = static_cast<uint32_t>(SampleRate);
    format.channels = 2;
    // The server keeps QueuedMicros of sound from us, and asks for more once a chunk has
    // played: it asks early, so the sound card's own buffer is kept to about a chunk and the
    // queue is what stands between a thread held up and a hole in the sound.
    const auto bytesFor = [&](double Micros) {
        return static_cast<uint32_t>(static_cast<int64_t>(Micros * SampleRate * 1e-6) * static_cast<int64_t>(FrameBytes));
    };
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.tlength = bytesFor(static_cast<double>(QueuedMicros));
    attr.prebuf = static_cast<uint32_t>(-1);
    attr.minreq = static_cast<uint32_t>(std::max(1, ChunkFrames) * FrameBytes);
    attr.fragsize = static_cast<uint32_t>(-1);

    pa_threaded_mainloop_lock(loop);
    stream = pa_stream_new(context, "bells", &format, nullptr);
    bool started = stream != nullptr;
    if (started) {
        pa_stream_set_write_callback(stream, &TPulseOutput::Write, this);
        pa_stream_set_underflow_callback(stream, &TPulseOutput::Underflow, this);
        started = pa_stream_connect_playback(stream, nullptr, &attr, PA_STREAM_EARLY_REQUESTS, nullptr, nullptr) == 0;
    }
    pa_threaded_mainloop_unlock(loop);
    if (!started || !WaitReady(loop, [this] {
            const pa_stream_state_t s = pa_stream_get_state(stream);
            return s == PA_STREAM_READY ? 1 : PA_STREAM_IS_GOOD(s) ? 0 : -1;
        })) {
        Close();
        return false;
    }
    return true;
}

void TPulseOutput::Close()
{
    if (!loop) return;
    pa_threaded_mainloop_lock(loop);
    if (stream) {
        // Nothing more is rendered once the callbacks are gone; the server is told and not
        // waited on.
        pa_stream_set_write_callback(stream, nullptr, nullptr);
        pa_stream_set_underflow_callback(stream, nullptr, nullptr);
        pa_stream_disconnect(stream);
        pa_stream_unref(stream);
        stream = nullptr;
    }
    if (context) {
        pa_context_disconnect(context);
        pa_context_unref(context);
        context = nullptr;
    }
    pa_threaded_mainloop_unlock(loop);
    pa_threaded_mainloop_stop(loop);
    pa_threaded_mainloop_free(loop);
    loop = nullptr;
    render = nullptr;
}

void TPulseOutput::Write(pa_stream *Stream, size_t Bytes, void *Self)
{
    auto *self = static_cast<TPulseOutput *>(Self);
    while (Bytes >= FrameBytes) {
        void *data = nullptr;
        size_t length = Bytes;
        if (pa_stream_begin_write(Stream, &data, &length) < 0 || !data) return;
        length = std::min(length, Bytes) / FrameBytes * FrameBytes;
        if (length == 0) {
            pa_stream_cancel_write(Stream);
            return;
        }
        self->render(static_cast<float *>(data), static_cast<int>(length / FrameBytes));
        if (pa_stream_write(Stream, data, length, nullptr, 0, PA_SEEK_RELATIVE) < 0) return;
        Bytes -= length;
    }
}

void TPulseOutput::Underflow(pa_stream *, void *Self) { ++static_cast<TPulseOutput *>(Self)->underruns; }

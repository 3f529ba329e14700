// An output whose opening waits until the test lets it answer, as a stalled sound server does.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "Midi.h"

class StalledMidiOut : public TRecordingMidiOut {
public:
    using TRecordingMidiOut::TRecordingMidiOut;
    bool Open() override
    {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [this] { return answered; });
        return TRecordingMidiOut::Open();
    }
    void Close() override
    {
        std::lock_guard<std::mutex> lock(m);
        TRecordingMidiOut::Close();
        cv.notify_all();
    }
    void Answer()
    {
        std::lock_guard<std::mutex> lock(m);
        answered = true;
        cv.notify_all();
    }
    // Waits (a while at most) until the output has been closed.
    bool WaitClosed()
    {
        std::unique_lock<std::mutex> lock(m);
        return cv.wait_for(lock, std::chrono::seconds(5), [this] { return Closes > 0; });
    }

private:
    std::mutex m;
    std::condition_variable cv;
    bool answered = false;
};

// An output whose opening waits until the test lets it answer, as a stalled sound server does;
// its closing can be made to wait likewise.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "Midi.h"

// The bound of every wait for an output's thread in the tests: long, since only a fault
// reaches it, however loaded the machine.
inline constexpr int SoundBoundMs = 30000;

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
        std::unique_lock<std::mutex> lock(m);
        closing = true;
        cv.notify_all();
        cv.wait(lock, [this] { return !closeBlocks || released; });
        TRecordingMidiOut::Close();
        cv.notify_all();
    }
    void Answer()
    {
        std::lock_guard<std::mutex> lock(m);
        answered = true;
        cv.notify_all();
    }
    // From now on a closing waits until Release, as with a server that stopped answering.
    void BlockClose()
    {
        std::lock_guard<std::mutex> lock(m);
        closeBlocks = true;
    }
    void Release()
    {
        std::lock_guard<std::mutex> lock(m);
        released = true;
        cv.notify_all();
    }
    // Waits (a while at most) until the output has been closed.
    bool WaitClosed()
    {
        std::unique_lock<std::mutex> lock(m);
        return cv.wait_for(lock, std::chrono::milliseconds(SoundBoundMs), [this] { return Closes > 0; });
    }
    // Waits (a while at most) until a closing has begun.
    bool WaitClosing()
    {
        std::unique_lock<std::mutex> lock(m);
        return cv.wait_for(lock, std::chrono::milliseconds(SoundBoundMs), [this] { return closing; });
    }
    // A closing has begun and has not returned.
    bool CloseHeld()
    {
        std::lock_guard<std::mutex> lock(m);
        return closing && Closes == 0;
    }

private:
    std::mutex m;
    std::condition_variable cv;
    bool answered = false;
    bool closeBlocks = false, released = false, closing = false;
};

// The output answers after its sound (or the window) has let it go: what it opened is closed
// again, once, and nothing reached it.
inline void AnswerAndExpectClosedOnce(StalledMidiOut &Out)
{
    Out.Answer();
    EXPECT_TRUE(Out.WaitClosed()) << "what the late answer opened was never closed";
    EXPECT_EQ(Out.Opens, 1);
    EXPECT_EQ(Out.Closes, 1);
    EXPECT_TRUE(Out.Sent.empty());
}

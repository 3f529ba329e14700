#include "C_Ringing.h"

#include <algorithm>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <thread>

#include "C_BellSound.h"
#include "C_MethStore.h"
#include "Midi.h"

int64_t TEventLoopClock::NowMicros() { return MonotonicMicros(); }

void TEventLoopClock::WaitUntil(int64_t Micros)
{
    QCoreApplication::processEvents();
    for (;;) {
        const int64_t left = Micros - NowMicros();
        if (left <= 0) return;
        QEventLoop loop;
        QTimer timer;
        timer.setTimerType(Qt::PreciseTimer);
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        timer.start(static_cast<int>((left + 999) / 1000));
        loop.exec();
        if (timer.isActive()) {
            // The loop ended before its time: the program is ending and processes no more
            // messages. The rest of the wait is slept, not spun.
            const int64_t rest = Micros - NowMicros();
            if (rest > 0) std::this_thread::sleep_for(std::chrono::microseconds(rest));
            return;
        }
    }
}

void TRinging::Pause(int Ms)
{
    Deadline += static_cast<int64_t>(Ms) * 1000;
    clock.WaitUntil(Deadline - sound.LeadMicros());
    // After a stall longer than an interval (a box opened while ringing) the rhythm starts
    // again from now, instead of a burst of late blows catching up.
    const int64_t now = clock.NowMicros();
    if (now - Deadline > static_cast<int64_t>(controls.Interval()) * 1000) Deadline = now;
}

int TRinging::RingRow(int RowNumber, int W, int I, bool Handstroke)
{
    // The handstroke gap: the first blow of a handstroke row comes one whole interval later
    // than the rhythm of the blows would put it.
    if (Handstroke) {
        Pause(W);
        W = I;
        // Stop during the gap: the row is not shown, so the label stays empty once idle.
        if (controls.Stopped()) return W;
    }
    Row row;
    store.GetRow(row, RowNumber);
    controls.ShowRow(store.RowText(RowNumber));

    for (int position = 1; position <= store.Bells; ++position) {
        const int bell = row[position];
        if (controls.Stopped()) return W;

        int thisWait = W;
        int nextWait = I;
        const int stroke = controls.ErrorStroke();
        const bool strokeMatches = stroke == 0 || (stroke == 1 && Handstroke) || (stroke == 2 && !Handstroke);
        if (controls.ErrorBell() == bell && strokeMatches) {
            // Worked in whole milliseconds: I x (100 - p) div 100 is exact where the
            // floating-point form falls a millisecond short at some speeds.
            const int p = controls.ErrorPercent();
            const int quick = I * (100 - p) / 100;
            const int slow = I * (100 + p) / 100;
            const bool strict = controls.Rhythm() == 0;
            if (controls.ErrorKind() == 0) {
                thisWait = quick;
                nextWait = strict ? slow : I;
            } else {
                thisWait = slow;
                nextWait = strict ? quick : I;
            }
        }
        const int64_t before = Deadline;
        Pause(thisWait);
        // Stopped during the wait, with blows handed to the sound ahead of their time: the
        // blow handed over last is the one still to be heard (or just heard), so this one is
        // not struck, and the ring has ended with that one.
        if (controls.Stopped() && sound.LeadMicros() > 0) {
            Deadline = before;
            return W;
        }
        if (OnBlow) OnBlow(bell, Deadline, clock.NowMicros());
        sound.Strike(bell, Deadline);
        W = nextWait;
    }
    return W;
}

void TRinging::Ring(bool After)
{
    // A ring that follows one just ended counts from that ring's last blow, which may still
    // be ahead of the clock when the sound is handed blows ahead of time. Any other ring ties
    // the sound's clock to ours afresh, so every ring is heard as promptly as the first.
    if (!After) sound.TieAfresh();
    Deadline = After ? Deadline : clock.NowMicros();
    bool handstroke = true;
    int W = controls.Interval();

    // Rounds at handstroke and at backstroke before the method.
    for (int i = 0; i < 2; ++i) {
        W = RingRow(0, W, controls.Interval(), handstroke);
        handstroke = !handstroke;
        if (controls.Stopped()) return;
    }
    // The last row of the course is rounds, so each pass goes on with row 1 of the course;
    // the strokes keep alternating across passes. The interval is read afresh for every row.
    for (;;) {
        const int rows = store.RowCount > 0 ? store.RowCount : 1;
        for (int k = 1; k <= rows; ++k) {
            W = RingRow(store.RowCount > 0 ? k : 0, W, controls.Interval(), handstroke);
            handstroke = !handstroke;
            if (controls.Stopped()) return;
        }
    }
}

// Tandrel, the striking ear-trainer: one window, one thread, one running copy.
#include <QApplication>
#include <QFont>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "C_Ringing.h"
#include "MidiFluid.h"
#include "SingleCopy.h"
#include "U_Main.h"

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("Tandrel");
    QFont::insertSubstitution("MS Sans Serif", "Liberation Sans");
    QApplication::setFont(QFont("MS Sans Serif", 9));

    TSingleCopy guard("Tandrel");
    if (!guard.Acquire()) return 0;

    auto midi = std::make_shared<TFluidMidiOut>(); // the best GM soundfont, the default audio output
    TEventLoopClock clock;
    int result = 0;
    bool settled = true;
    {
        TfrmMain frmMain(midi, clock);
        guard.SetWindow(&frmMain);
        frmMain.show();
        result = app.exec();
        // The window has closed the output on a thread of its own (closed here too should
        // the program end another way); a normal closing ends within a moment.
        frmMain.Sound.Close();
        settled = frmMain.Sound.Settle(1500);
    }
    if (!settled) {
        // A sound server that does not answer holds an opening or a closing inside the sound
        // library, on its own thread: the program ends without taking the library down under it.
        std::fflush(nullptr);
        std::_Exit(result);
    }
    return result;
}

// Tandrel, the striking ear-trainer: one window, one thread, one running copy.
#include <QApplication>
#include <QFont>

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

    auto midi = std::make_unique<TFluidMidiOut>(); // the best GM soundfont, the default audio output
    TEventLoopClock clock;
    TfrmMain frmMain(*midi, clock);
    guard.SetWindow(&frmMain);
    frmMain.show();
    const int result = app.exec();
    // An output still opening (a sound server that never answered) is inside the sound
    // library on its own thread: it is left to the end of the program, not taken down under it.
    if (frmMain.Sound.Opening()) (void)midi.release();
    return result;
}

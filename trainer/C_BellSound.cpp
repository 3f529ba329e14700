#include "C_BellSound.h"

namespace {

constexpr int ControlChange = 0xB0; // channel 1
constexpr int ProgramChange = 0xC0;
constexpr int NoteOff = 0x80;
constexpr int NoteOn = 0x90;
constexpr int ChannelVolume = 7;
constexpr int AllNotesOff = 0x7B;
constexpr int TubularBells = 14; // General MIDI program 15
constexpr int Velocity = 127;

} // namespace

TBellSound::~TBellSound() { Close(); }

int TBellSound::Limit(int Low, int High, int Value)
{
    if (Value < Low) return Low;
    if (Value > High) return High;
    return Value;
}

void TBellSound::Send(uint32_t Msg)
{
    if (Opened) Handle->ShortMsg(Msg);
}

void TBellSound::Open()
{
    Opened = device.Open();
    Handle = Opened ? &device : nullptr;
    if (Opened) {
        SetBells(Bells);
        SetVolume(Volume);
    }
}

void TBellSound::Close()
{
    // The window closes the output itself and the destructor closes it again; only an open
    // output is closed.
    if (!Opened) return;
    Handle->Close();
    Opened = false;
}

void TBellSound::SetBells(int Number)
{
    Bells = static_cast<int8_t>(Limit(4, 16, Number));
    SetTone(Tone);
}

void TBellSound::SetVolume(int Value)
{
    Volume = static_cast<int8_t>(Limit(1, 100, Value));
    Send(MidiShortMsg(ControlChange, ChannelVolume, Volume * 127 / 100));
}

void TBellSound::SetTone(int Value)
{
    Tone = static_cast<int8_t>(Limit(1, 20, Value));
    // All notes off before and after the re-tuning: a bell still sounding at the old pitch
    // would otherwise be left without its note off.
    Send(MidiShortMsg(ControlChange, AllNotesOff, 0));
    // A major scale with the tenor as its key note: going up, a semitone above the 3rd, 7th,
    // 10th and 14th notes, a tone elsewhere.
    Notes[static_cast<size_t>(Bells)] = static_cast<int8_t>(Tone + 59);
    for (int i = Bells - 1; i >= 1; --i) {
        const int d = Bells - i;
        const int step = (d == 3 || d == 7 || d == 10 || d == 14) ? 1 : 2;
        Notes[static_cast<size_t>(i)] = static_cast<int8_t>(Notes[static_cast<size_t>(i + 1)] + step);
    }
    Send(MidiShortMsg(ControlChange, AllNotesOff, 0));
}

void TBellSound::Strike(int Bell)
{
    // A blow that was already on its way when the output closed is not struck.
    if (!Opened || Bell < 1 || Bell > 16) return;
    const int note = Notes[static_cast<size_t>(Bell)];
    // The note off just before the note on ends this bell's previous blow; the program is
    // set before every blow.
    Handle->ShortMsg(MidiShortMsg(ProgramChange, TubularBells, 0));
    Handle->ShortMsg(MidiShortMsg(NoteOff, note, Velocity));
    Handle->ShortMsg(MidiShortMsg(NoteOn, note, Velocity));
}

void TBellSound::Strike(int Bell, int64_t DueMicros)
{
    if (!Opened || Bell < 1 || Bell > 16) return;
    const int note = Notes[static_cast<size_t>(Bell)];
    Handle->ShortMsgAt(MidiShortMsg(ProgramChange, TubularBells, 0), DueMicros);
    Handle->ShortMsgAt(MidiShortMsg(NoteOff, note, Velocity), DueMicros);
    Handle->ShortMsgAt(MidiShortMsg(NoteOn, note, Velocity), DueMicros);
}

// The main window's status line as the views see it: a view writes its progress text there
// and has it shown at once, since no window messages are handled while it draws.
#pragma once

#include <string>
#include <vector>

class TStatusLine {
public:
    virtual ~TStatusLine() = default;
    virtual void SetText(const std::string &Text) = 0;
    // Shows the text now, without waiting for the window's next turn.
    virtual void Repaint() = 0;
};

// For tests: keeps every text in the order it was set, and what was on show at each repaint.
class TRecordingStatusLine : public TStatusLine {
public:
    std::string Text;
    std::vector<std::string> Texts;
    std::vector<std::string> Shown;

    void SetText(const std::string &T) override
    {
        Text = T;
        Texts.push_back(T);
    }
    void Repaint() override { Shown.push_back(Text); }
};

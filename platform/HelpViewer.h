// The help viewer: shows the pages of a compiled help file (.chm) in a window of the program
// itself. Each help file gets one window, made when it is first asked for and brought forward
// on every later request; links, pictures and style sheets are all read from the same file.
//
// A help window belongs to the window it was asked from (the modal dialog that runs, else the
// main window): it shows in front of it and takes input while a dialog runs; when that dialog
// closes, it passes to the main window and stays where it was.
//
// A request names the file and, optionally, a page inside it, the way the help command writes
// it: "/path/Orvane3.chm" for the file's start page, "/path/Orvane3.chm::/options.htm" for a
// page (an "#anchor" after the page name is honoured).
#pragma once

#include <QTextBrowser>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

class ChmFile;
class QTreeWidget;

namespace HelpViewer {

enum class Result {
    Shown,       // the window shows the page (or says that the file has no such page)
    FileMissing, // the help file is not there or is no help file: no window
    NoViewer     // this program runs without windows: no help can be shown at all
};

// Whether help windows can be shown at all: the program runs as a widget application.
bool CanStart();

Result DisplayTopic(const std::string &FileAndTopic);

// Closes every help window the program opened.
void CloseAll();

// The folder of the running program followed by "/" and Name, as the file system spells it.
std::string ProgramFile(const std::string &Name);

class HelpWindow;
// The help windows open now, in the order they were made.
std::vector<HelpWindow *> Windows();

// The URL of a page of the file shown in a help window: "chm:/options.htm".
QUrl PageUrl(const std::string &PageName);

class HelpWindow : public QWidget {
public:
    HelpWindow(std::shared_ptr<ChmFile> File, QWidget *Parent = nullptr);
    ~HelpWindow() override;

    // Shows a page of the file ("options.htm", "/options.htm", or empty for the start page).
    void ShowPage(const std::string &PageName);

    const ChmFile &File() const { return *file; }
    QTextBrowser *Browser() const { return browser; }
    QTreeWidget *Contents() const { return contents; }

private:
    void FillContents();

    std::shared_ptr<ChmFile> file;
    QTextBrowser *browser;
    QTreeWidget *contents;
};

} // namespace HelpViewer

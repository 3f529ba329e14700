// The help command: every help button and help menu item of the program comes here, and so
// do the main window's first activation (which prepares help) and its closing (which closes
// the help windows). Kept out of the rest of A_Funcs so that the method engine itself needs
// no windows.
#include "A_Funcs.h"

#include "HelpViewer.h"
#include "Messages.h"

std::string HelpFile;

namespace {

const char *const NoHelpMsg = "No online help is available because \ryour system does not support HTML Help.";
const char *const OrvaneHelpMissingMsg =
    "No online help is available because the\rOrvane Help File (Orvane3.chm) is missing.";

} // namespace

void HelpCommand(const std::string &Action, const std::string &File, const std::string &Topic,
                 std::string &State, const std::string &MissingMsg)
{
    if (Action == "OPEN") {
        // Whether the file is there is found out when it is first shown, not now.
        State = HelpViewer::CanStart() ? File : "NONE";
        return;
    }

    // Help is unavailable under "NONE", and before "OPEN" has run there is nothing to close.
    bool available = File != "NONE" && !File.empty();

    if (Action == "SHOW") {
        if (File == "NONE") {
            Messages::Message(NoHelpMsg);
            return;
        }
        if (File.empty()) {
            Messages::Message(MissingMsg);
            return;
        }
        std::string text = Topic.empty() ? File : File + "::/" + Topic;
        switch (HelpViewer::DisplayTopic(text)) {
        case HelpViewer::Result::Shown: break;
        case HelpViewer::Result::FileMissing: Messages::Message(MissingMsg); break;
        case HelpViewer::Result::NoViewer: Messages::Message(NoHelpMsg); break;
        }
        return;
    }

    if (Action == "CLOSE" && available) HelpViewer::CloseAll();
}

void HelpCommand(const std::string &Action, const std::string &File, const std::string &Topic)
{
    HelpCommand(Action, File, Topic, HelpFile, OrvaneHelpMissingMsg);
}

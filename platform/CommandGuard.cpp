#include "CommandGuard.h"

#include <cstdlib>
#include <exception>
#include <string>

#include "DbfTable.h"
#include "Messages.h"

namespace CommandGuard {

namespace {

std::function<void()> &CloseTables()
{
    static std::function<void()> close;
    return close;
}

std::function<void()> &EndProgram()
{
    static std::function<void()> end = [] { std::exit(EXIT_FAILURE); };
    return end;
}

} // namespace

void SetCloseTables(std::function<void()> Close) { CloseTables() = std::move(Close); }
void SetEndProgram(std::function<void()> End) { EndProgram() = End ? std::move(End) : [] { std::exit(EXIT_FAILURE); }; }

bool Run(const std::function<void()> &Command)
{
    try {
        Command();
        return true;
    } catch (const EDbfError &e) {
        if (e.Code == TDbfErrorCode::InUse) {
            // A table another program holds was not opened, so nothing of it was touched: the
            // command ends, with the tables it opened closed, and the program goes on.
            try {
                if (CloseTables()) CloseTables()();
            } catch (...) {
            }
            Messages::Warning(e.Message + "\r" + e.Context + "\r\rThe command could not be completed.");
            return false;
        }
        Messages::Halted(e.HaltText());
        // Closing may fail in its turn on a table in that state; the program ends all the same.
        try {
            if (CloseTables()) CloseTables()();
        } catch (...) {
        }
        EndProgram()();
    } catch (const std::exception &e) {
        Messages::Warning(std::string("The command could not be completed:\r\r") + e.what());
    } catch (...) {
        Messages::Warning("The command could not be completed.");
    }
    return false;
}

} // namespace CommandGuard

// The top of every command of a window. A table error means the libraries can no longer be
// trusted: it shows the layer's message in the "Program halted." box, closes the tables and
// ends the program. A table that another program holds is the exception: it was never
// opened, so the command ends with a message and the tables closed, and the program goes on.
// Any other error ends only the command, with a message. Nothing thrown inside a command
// reaches the window system's event loop.
#pragma once

#include <functional>

namespace CommandGuard {

// What a table error does after its box: close the tables (set by the program at start), then
// end the program (std::exit by default; tests put something of their own here).
void SetCloseTables(std::function<void()> Close);
void SetEndProgram(std::function<void()> End);

// Runs one command under the guard; false when it ended with an error.
bool Run(const std::function<void()> &Command);

} // namespace CommandGuard

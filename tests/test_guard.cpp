// The top of every command: a table error halts the program, any other error ends the command.
#include <gtest/gtest.h>

#include <stdexcept>

#include "CommandGuard.h"
#include "DbfTable.h"
#include "Messages.h"

TEST(CommandGuard, TableErrorShowsProgramHaltedClosesTheTablesAndEnds)
{
    Messages::Catcher boxes;
    std::vector<std::string> order;
    CommandGuard::SetCloseTables([&] { order.push_back("close"); });
    CommandGuard::SetEndProgram([&] { order.push_back("end"); });

    const EDbfError error(TDbfErrorCode::Write, "AppendRec, Methods.dbf");
    EXPECT_FALSE(CommandGuard::Run([&] { throw error; }));
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].kind, Messages::Kind::Halted);
    EXPECT_EQ(boxes.Boxes()[0].text, error.HaltText());
    EXPECT_EQ(order, (std::vector<std::string>{"close", "end"}));

    // A failure while closing still ends the program.
    order.clear();
    CommandGuard::SetCloseTables([&] { throw EDbfError(TDbfErrorCode::Write, "close"); });
    CommandGuard::Run([&] { throw error; });
    EXPECT_EQ(order, std::vector<std::string>{"end"});

    CommandGuard::SetCloseTables(nullptr);
    CommandGuard::SetEndProgram(nullptr);
}

TEST(CommandGuard, OtherErrorsEndOnlyTheCommand)
{
    Messages::Catcher boxes;
    int ended = 0;
    CommandGuard::SetEndProgram([&] { ++ended; });
    EXPECT_FALSE(CommandGuard::Run([] { throw std::runtime_error("The diagram could not be printed."); }));
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].kind, Messages::Kind::Warning);
    EXPECT_EQ(boxes.Boxes()[0].text, "The command could not be completed:\r\rThe diagram could not be printed.");
    EXPECT_EQ(ended, 0);

    bool ran = false;
    EXPECT_TRUE(CommandGuard::Run([&] { ran = true; }));
    EXPECT_TRUE(ran);
    EXPECT_EQ(boxes.Boxes().size(), 1u);
    CommandGuard::SetEndProgram(nullptr);
}

// A table that another program holds was never opened, so the libraries can still be trusted:
// the command ends with the layer's message, the tables closed, and the program goes on.
TEST(CommandGuard, ATableInUseEndsOnlyTheCommand)
{
    Messages::Catcher boxes;
    std::vector<std::string> order;
    CommandGuard::SetCloseTables([&] { order.push_back("close"); });
    CommandGuard::SetEndProgram([&] { order.push_back("end"); });
    const EDbfError error(TDbfErrorCode::InUse, "Open /lib/Methods.dbf: the table is already open, here or in another program");
    EXPECT_FALSE(CommandGuard::Run([&] { throw error; }));
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].kind, Messages::Kind::Warning);
    EXPECT_EQ(boxes.Boxes()[0].text, "Table is in use\rOpen /lib/Methods.dbf: the table is already open, here or in "
                                     "another program\r\rThe command could not be completed.");
    EXPECT_EQ(order, std::vector<std::string>{"close"});
    CommandGuard::SetCloseTables(nullptr);
    CommandGuard::SetEndProgram(nullptr);
}

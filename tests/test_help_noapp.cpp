// The help command in a program that has no windows at all: there help cannot start, so
// "OPEN" leaves "NONE" and every "SHOW" says why no help is available.
#include "A_Funcs.h"
#include "HelpViewer.h"
#include "Messages.h"

#include <gtest/gtest.h>

namespace {

TEST(HelpWithoutWindows, OpenGivesNoneAndShowTheFirstMessage)
{
    Messages::Catcher boxes;
    ASSERT_FALSE(HelpViewer::CanStart());
    HelpCommand("OPEN", HelpViewer::ProgramFile("Orvane3.chm"), "");
    EXPECT_EQ(HelpFile, "NONE");
    HelpCommand("SHOW", HelpFile, "options.htm");
    HelpCommand("CLOSE", HelpFile, "");
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].kind, Messages::Kind::Plain);
    EXPECT_EQ(boxes.Boxes()[0].text, "No online help is available because \ryour system does not support HTML Help.");
    EXPECT_EQ(HelpViewer::DisplayTopic(HelpViewer::ProgramFile("Orvane3.chm")), HelpViewer::Result::NoViewer);
}

} // namespace

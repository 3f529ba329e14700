// The surroundings a view draws in, all recording: the picture, the status line, the printer
// and the shared analysis objects; and a card that draws into them.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "A_Funcs.h"
#include "C_BellCard.h"
#include "C_BellFCH.h"
#include "C_BellRolls.h"
#include "CanvasRecording.h"
#include "StatusLine.h"

class RecordingViewTest : public testing::Test {
protected:
    TRecordingPicture Picture;
    TRecordingStatusLine Status;
    TRecordingPrinter Paper;

    void SetUp() override
    {
        Picture.ClientW = 1000;
        Picture.ClientH = 600;
        StatusLine = &Status;
        SetPrinter(&Paper);
        BellFCH = std::make_unique<TBellFCH>();
        BellRolls = std::make_unique<TBellRolls>();
    }
    void TearDown() override
    {
        StatusLine = nullptr;
        SetPrinter(nullptr);
        BellFCH.reset();
        BellRolls.reset();
    }
};

class RecordingCardTest : public RecordingViewTest {
protected:
    TBellCard Card;

    void SetUp() override
    {
        RecordingViewTest::SetUp();
        Card.CreateParts();
        Card.Image = &Picture;
    }

    TBellStore &Store() { return *Card.Store; }
    TBellOptions &Opt() { return *Card.Options; }
};

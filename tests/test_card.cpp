// Method cards and the card-system variables: a new card, its parts, clearing it, and the
// state that the windows and views share before the main window sets it up.
#include <QImage>

#include <gtest/gtest.h>

#include "A_Funcs.h"
#include "C_BellCard.h"
#include "C_BellFCH.h"
#include "C_BellRolls.h"
#include "C_BellStats.h"
#include "PictureImage.h"
#include "StatusLine.h"

namespace {

// Only the RGB bits are compared and alpha is masked off. An image with no pixels counts as all
// white.
bool AllWhite(const QImage &Img)
{
    for (int y = 0; y < Img.height(); ++y)
        for (int x = 0; x < Img.width(); ++x)
            if ((Img.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF) return false;
    return true;
}

TEST(Card, ANewCardShowsTheDiagramWithBothFlagsOffAndNoPartsYet)
{
    TBellCard card;
    EXPECT_EQ(card.View, 0);
    EXPECT_FALSE(card.Changed);
    EXPECT_FALSE(card.Edited);
    EXPECT_EQ(card.Store, nullptr);
    EXPECT_EQ(card.Draw, nullptr);
    EXPECT_EQ(card.Options, nullptr);
    EXPECT_EQ(card.Image, nullptr);
    EXPECT_EQ(card.TabSheet, nullptr);
}

TEST(Card, CreatePartsMakesTheStoreTheDiagramAndDefaultOptionsOwnedByTheCard)
{
    TBellCard card;
    card.CreateParts();
    ASSERT_NE(card.Store, nullptr);
    ASSERT_NE(card.Draw, nullptr);
    ASSERT_NE(card.Options, nullptr);
    EXPECT_EQ(card.Store->Owner, &card);
    EXPECT_EQ(card.Draw->Owner, &card);
    EXPECT_EQ(card.Options->Bells, 8);
    EXPECT_EQ(card.Options->BlueBell1, 2);
    EXPECT_TRUE(card.Options->ShowBob);
    ASSERT_NE(card.Stats, nullptr);
    EXPECT_EQ(card.Stats->Owner, &card);
    // Comp and IntMeth are only checked to exist. Their owners are not compared.
    EXPECT_NE(card.Comp, nullptr);
    EXPECT_NE(card.IntMeth, nullptr);
}

TEST(Card, ClearPaintsThePictureWhiteAndResetsTheViewAndFlags)
{
    TBellCard card;
    card.CreateParts();
    TImagePicture pic;
    card.Image = &pic;
    card.Store->Bells = 6;
    card.Store->Name = "Plain Bob Minor";
    card.Store->Notation = "-16-16-16 LH12";
    card.Store->Build();
    // Drawing the built method puts ink on the picture, so Clear has something to wipe.
    card.Draw->Show();
    ASSERT_GT(pic.Width(), 0);
    ASSERT_FALSE(AllWhite(pic.ShownImage()));

    card.View = 2;
    card.Changed = true;
    card.Edited = true;
    // The repaint count is taken just before Clear, which must repaint exactly once.
    const int repaints = pic.Repaints;
    card.Clear();
    EXPECT_TRUE(AllWhite(pic.ShownImage()));
    // The white area must have the picture's shown width and height.
    EXPECT_EQ(pic.ShownImage().size(), QSize(pic.Width(), pic.Height()));
    EXPECT_EQ(pic.Repaints, repaints + 1);
    EXPECT_EQ(card.View, 0);
    EXPECT_FALSE(card.Changed);
    EXPECT_FALSE(card.Edited);

    // A card with no picture yet clears as well.
    TBellCard bare;
    // This card has no parts and no Image. Clear must still reset the flag without reaching for a
    // picture.
    bare.Edited = true;
    bare.Clear();
    EXPECT_FALSE(bare.Edited);
}

// A static counter tracks live instances, so the test can see whether the holder destroyed the
// object it held.
struct Counted {
    static int Alive;
    explicit Counted(int) { ++Alive; }
    ~Counted() { --Alive; }
};
int Counted::Alive = 0;

TEST(Card, APartMadeWhereItsClassIsKnownIsFreedByItsHolder)
{
    {
        // A holder made from two nulls starts empty and compares equal to nullptr.
        TOwnedPart<Counted> part{nullptr, nullptr};
        EXPECT_EQ(part, nullptr);
        part = MakePart<Counted>(1);
        EXPECT_EQ(Counted::Alive, 1);
    }
    // Leaving the scope destroys the holder. A count back at zero shows that it freed its Counted.
    EXPECT_EQ(Counted::Alive, 0);
}

TEST(CardSystem, BeforeTheMainWindowNothingIsMadeAndNoCardIsCurrent)
{
    // The loop runs to MaxCards inclusive, so Cards has MaxCards + 1 entries. The set-up test
    // below fills only 1 to MaxCards and leaves entry 0 null.
    for (int k = 0; k <= MaxCards; ++k) EXPECT_EQ(Cards[static_cast<size_t>(k)], nullptr) << k;
    EXPECT_EQ(CurrentCard, 0);
    EXPECT_EQ(SecondCard, 0);
    EXPECT_EQ(DefaultOptions, nullptr);
    EXPECT_EQ(BellFCH, nullptr);
    EXPECT_EQ(BellRolls, nullptr);
    EXPECT_FALSE(OpenListStale);
    EXPECT_EQ(StatusLine, nullptr);
    ShowStatus(" Drawing Lead 1..."); // nowhere to write: nothing happens
}

TEST(CardSystem, TheMainWindowsSetUpGivesFiveCardsAndTheSharedObjects)
{
    for (int k = 1; k <= MaxCards; ++k) {
        Cards[static_cast<size_t>(k)] = std::make_unique<TBellCard>();
        Cards[static_cast<size_t>(k)]->CreateParts();
    }
    DefaultOptions = std::make_unique<TBellOptions>();
    BellFCH = std::make_unique<TBellFCH>();
    BellRolls = std::make_unique<TBellRolls>();
    OpenListStale = true;
    TRecordingStatusLine status;
    // StatusLine holds the address of this local, so it is set back to null before the test ends.
    StatusLine = &status;

    for (int k = 1; k <= MaxCards; ++k) {
        ASSERT_NE(Cards[static_cast<size_t>(k)], nullptr);
        EXPECT_EQ(Cards[static_cast<size_t>(k)]->Store->Owner, Cards[static_cast<size_t>(k)].get());
    }
    ShowStatus(" Drawing Bob ...");
    EXPECT_EQ(status.Texts, std::vector<std::string>{" Drawing Bob ..."});
    EXPECT_EQ(status.Shown, std::vector<std::string>{" Drawing Bob ..."});

    // These globals live across tests in the same run. Each one is emptied again so a later test
    // finds the state that the previous test checks.
    StatusLine = nullptr;
    for (auto &c : Cards) c.reset();
    DefaultOptions.reset();
    BellFCH.reset();
    BellRolls.reset();
    OpenListStale = false;
}

} // namespace

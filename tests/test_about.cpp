// The about box: its texts at every showing, each on one line within its label, and OK as the
// only way out.
#include <gtest/gtest.h>

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <functional>

#include "RunModal.h"
#include "U_About.h"

// Called only on the first of the two showings, so this test writes the box's picture to a file
// once.
void SaveRender(QWidget &W, const char *File);

namespace {

TEST(AboutBox, ShowsTitleVersionNoticeAndCreditsAtEveryShowing)
{
    TfrmAbout about;
    EXPECT_EQ(about.windowTitle(), "About Orvane");
    // One dialog object is shown twice. The version must read the same on the second showing and
    // the notice must still be set, so these texts cannot be ones filled in only at construction.
    for (int showing = 1; showing <= 2; ++showing) {
        QString version, notice;
        // The texts are read into locals while the dialog is up and checked after RunModal
        // returns. The click on OK is the lambda's last step, and its result must be Accepted.
        const int result = RunModal(about, [&] {
            version = about.lblVersion->text();
            notice = about.lblNotice->text();
            if (showing == 1) SaveRender(about, "about_box.png");
            about.butOK->click();
        });
        EXPECT_EQ(result, QDialog::Accepted);
        EXPECT_EQ(version, "Version 3.3b");
        EXPECT_FALSE(notice.isEmpty());
    }
    EXPECT_EQ(about.lblTitle->text(), "Orvane");
    // The credit is for the method library, and names nothing of the ear trainer's.
    EXPECT_TRUE(about.lblLibrary->text().contains(QStringLiteral("Method Library"))) << about.lblLibrary->text().toStdString();
    EXPECT_TRUE(about.lblLibrary->text().contains(QStringLiteral("Central Council"))) << about.lblLibrary->text().toStdString();
    // These names are compared ignoring case. A credit such as "midi" or "Soundfont" fails as
    // well.
    for (const char *other : {"FluidSynth", "Tandrel", "soundfont", "MIDI"})
        EXPECT_FALSE(about.lblLibrary->text().contains(QString::fromLatin1(other), Qt::CaseInsensitive)) << other;

    // Each text stands on one line inside its label, on the fonts every machine has.
    for (QLabel *label : {about.lblTitle, about.lblVersion, about.lblNotice, about.lblLibrary}) {
        // The label's own font measures its text: a single-line advance within the width means the
        // text is neither wrapped nor cut, and one line's height must fit the label's height.
        const QFontMetrics fm(label->font());
        EXPECT_LE(fm.horizontalAdvance(label->text()), label->width()) << label->objectName().toStdString();
        EXPECT_LE(fm.height(), label->height()) << label->objectName().toStdString();
        // Only the horizontal centring bit is compared, so any vertical alignment passes.
        EXPECT_EQ(label->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
    }
    EXPECT_EQ(about.imgIcon->pixmap().size(), QSize(48, 48));
    EXPECT_EQ(about.lblTitle->parentWidget(), about.pnlTitle);
}

TEST(AboutBox, OnlyItsOkButtonClosesIt)
{
    TfrmAbout about;
    const Qt::WindowFlags flags = about.windowFlags();
    // None of the title-bar buttons or the system menu may be set, so the window offers no way to
    // close it besides its own button.
    EXPECT_FALSE(flags & (Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                          Qt::WindowContextHelpButtonHint | Qt::WindowSystemMenuHint));
    EXPECT_TRUE(flags & Qt::WindowStaysOnTopHint);

    bool openAfterEsc = false, openAfterClose = false;
    const int result = RunModal(about, [&] {
        // Escape would reject an ordinary dialog. Here the box must still be visible after Escape
        // and after close(), both read inside the same modal run.
        QTest::keyClick(&about, Qt::Key_Escape);
        openAfterEsc = about.isVisible();
        about.close();
        openAfterClose = about.isVisible();
        about.butOK->click();
    });
    EXPECT_TRUE(openAfterEsc);
    EXPECT_TRUE(openAfterClose);
    // Once Escape and close were both refused, OK still ends the run with Accepted.
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_FALSE(about.isVisible());
}

} // namespace

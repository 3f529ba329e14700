/*
 * Builds the about box with fixed, hand-placed geometry, and paints the program's icon. OrvaneIcon
 * draws two bell paths over six place lines on a 48-pixel map. The dialog shows that icon, a title
 * and two labels in a sunken panel, with a credit line and an OK button below. On each show the
 * program itself requests, the dialog removes its title-bar buttons, centres itself and fills its
 * text through FormActivate.
 */
#include "U_About.h"

#include "WindowLook.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>

#include "Canvas.h"
#include "TitleBar.h"

namespace {

QFont Face(const char *Name, int Pixels, bool Bold)
{
    // The family is resolved through CanvasFontFamily, and the size is set in pixels so that text
    // fits the fixed geometry.
    QFont f(QString::fromStdString(CanvasFontFamily(Name)));
    f.setPixelSize(Pixels);
    f.setBold(Bold);
    return f;
}

QLabel *CentredLabel(const QString &Text, QWidget *Parent, const char *Name, const QFont &Font, bool Blue)
{
    auto *l = new QLabel(Text, Parent);
    l->setObjectName(QString::fromLatin1(Name));
    l->setFont(Font);
    l->setAlignment(Qt::AlignCenter);
    // Plain text format stops any label text from being read as rich text.
    l->setTextFormat(Qt::PlainText);
    if (Blue) {
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, Qt::blue);
        l->setPalette(p);
    }
    return l;
}

} // namespace

QIcon OrvaneIcon()
{
    // Plain Bob Minor's first lead, the treble hunting from lead and the 2 dodging down to the
    // lead end: the two lines a ringer looks at first on any diagram.
    const int treble[] = {1, 2, 3, 4, 5, 6, 6, 5, 4, 3, 2, 1};
    const int two[] = {2, 1, 1, 2, 3, 4, 5, 6, 6, 5, 4, 3};
    QPixmap pix(48, 48);
    pix.fill(Qt::white);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(200, 200, 200), 1));
    for (int place = 1; place <= 6; ++place) p.drawLine(place * 7 - 1, 3, place * 7 - 1, 45);
    auto line = [&](const int *path, QColor colour, qreal width) {
        p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // Each of the 11 steps joins one row's place to the next row's place, with rows 3.8 pixels
        // apart, so the 12 rows run from y 3 to 3 + 11 × 3.8 = 44.8.
        for (int row = 0; row + 1 < 12; ++row)
            p.drawLine(QPointF(path[row] * 7 - 1, 3 + row * 3.8), QPointF(path[row + 1] * 7 - 1, 3 + (row + 1) * 3.8));
    };
    line(treble, QColor(200, 0, 0), 2.5);
    line(two, QColor(0, 0, 220), 2.5);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::NoBrush);
    // The border runs from 0 to 47, so it lies on the outermost pixels of the 48-pixel map.
    p.drawRect(0, 0, 47, 47);
    p.end();
    return QIcon(pix);
}

TfrmAbout::TfrmAbout(QWidget *Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("About Orvane"));
    // A border with a title and no title-bar button at all: OK is the way out.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
    setModal(true);
    setFont(Face("MS Sans Serif", 11, false));
    // The fixed size matches the hand-placed geometry of every child below.
    setFixedSize(349, 203);

    pnlTitle = new QFrame(this);
    pnlTitle->setObjectName(QStringLiteral("pnlTitle"));
    pnlTitle->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    pnlTitle->setLineWidth(2);
    pnlTitle->setGeometry(8, 8, 333, 142);

    imgIcon = new QLabel(pnlTitle);
    imgIcon->setObjectName(QStringLiteral("imgIcon"));
    imgIcon->setAlignment(Qt::AlignCenter);
    imgIcon->setPixmap(OrvaneIcon().pixmap(48, 48));
    // (333 - 49) / 2 = 142 centres the 49-pixel icon label in the 333-wide panel.
    imgIcon->setGeometry((333 - 49) / 2, 6, 49, 49);

    lblTitle = CentredLabel(QStringLiteral("Orvane"), pnlTitle, "lblTitle", Face("Times New Roman", 32, true), true);
    lblTitle->setGeometry(4, 56, 325, 38);
    lblVersion = CentredLabel(QString(), pnlTitle, "lblVersion", Face("MS Sans Serif", 19, true), true);
    lblVersion->setGeometry(4, 94, 325, 22);
    lblNotice = CentredLabel(QString(), pnlTitle, "lblNotice", Face("MS Sans Serif", 16, true), false);
    lblNotice->setGeometry(4, 116, 325, 20);

    // The credit for the method library the program is shipped to import.
    lblLibrary = CentredLabel(QStringLiteral("Method Library from the Central Council of Church Bell Ringers"), this,
                              "lblLibrary", font(), false);
    lblLibrary->setGeometry(4, 154, 341, 16);

    butOK = new QPushButton(QStringLiteral("OK"), this);
    butOK->setObjectName(QStringLiteral("butOK"));
    QFont bold = butOK->font();
    bold.setBold(true);
    butOK->setFont(bold);
    butOK->setDefault(true);
    // (349 - 84) / 2 = 132 centres the button in the 349-wide dialog.
    butOK->setGeometry((349 - 84) / 2, 172, 84, 26);
    connect(butOK, &QPushButton::clicked, this, &QDialog::accept);
}

void TfrmAbout::showEvent(QShowEvent *Event)
{
    QDialog::showEvent(Event);
    // Shows sent by the window system, such as a restore, skip the setup; it runs only for shows
    // the program requests.
    if (Event->spontaneous()) return;
    // Before the window manager first sees the window: the flags alone would get every button.
    TitleBar::NoButtons(this);
    CentreOnScreen(this);
    FormActivate();
}

void TfrmAbout::FormActivate()
{
    lblVersion->setText(QStringLiteral("Version 3.3b"));
    lblNotice->setText(QStringLiteral("Method study for change ringers"));
}

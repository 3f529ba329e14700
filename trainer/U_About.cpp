/*
 * Paints the program's bell icon into a transparent pixmap and builds the modal about dialog
 * around it. The dialog shows that icon beside two blue labels, the title and the version, with a
 * centred OK button that accepts it. Its layout fixes its size, and each time it is shown it moves
 * itself to the centre of the primary screen's free area.
 */
#include "U_About.h"

#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

QIcon TandrelIcon()
{
    QPixmap pix(32, 32);
    // The transparent fill leaves only the painted bell visible, with antialiasing smoothing its
    // curves at this small size.
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    // A bell mouth down: crown, waist flaring to the lip, and the clapper below.
    QPainterPath bell;
    // The outline runs from the crown at (16,3) down the left side to the lip at y 25, then back
    // up the right side, mirrored about x 16.
    bell.moveTo(16, 3);
    bell.cubicTo(9, 3, 9, 10, 9, 15);
    bell.cubicTo(9, 20, 5, 23, 3, 25);
    bell.lineTo(29, 25);
    bell.cubicTo(27, 23, 23, 20, 23, 15);
    bell.cubicTo(23, 10, 23, 3, 16, 3);
    p.setPen(QPen(QColor(90, 60, 10), 1.5));
    p.setBrush(QColor(205, 160, 40));
    p.drawPath(bell);
    p.setBrush(QColor(90, 60, 10));
    p.drawEllipse(QPointF(16, 27.5), 2.5, 2.5);
    // The painter is ended before the pixmap is copied into the icon.
    p.end();
    return QIcon(pix);
}

TfrmAbout::TfrmAbout(QWidget *Parent) : QDialog(Parent)
{
    setObjectName("frmAbout");
    setWindowTitle("About Tandrel");
    // A dialog border without title-bar buttons, always on top.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
    setModal(true);

    auto *outer = new QVBoxLayout(this);
    outer->setSizeConstraint(QLayout::SetFixedSize);
    auto *panel = new QFrame(this);
    panel->setFrameShape(QFrame::StyledPanel);
    auto *inside = new QHBoxLayout(panel);
    auto *icon = new QLabel(panel);
    icon->setPixmap(TandrelIcon().pixmap(32, 32));
    icon->setAlignment(Qt::AlignTop);
    inside->addWidget(icon);
    auto *texts = new QVBoxLayout;
    lblTitle = new QLabel("Tandrel", panel);
    lblTitle->setObjectName("lblTitle");
    QFont title("Times New Roman", 18, QFont::Bold);
    lblTitle->setFont(title);
    lblTitle->setStyleSheet("QLabel { color: blue; }");
    lblVersion = new QLabel("Version 1.2a", panel);
    lblVersion->setObjectName("lblVersion");
    QFont version = lblVersion->font();
    version.setBold(true);
    lblVersion->setFont(version);
    lblVersion->setStyleSheet("QLabel { color: blue; }");
    texts->addWidget(lblTitle);
    texts->addWidget(lblVersion);
    inside->addLayout(texts);
    inside->addSpacing(40);
    outer->addWidget(panel);

    butOK = new QPushButton("OK", this);
    butOK->setObjectName("butOK");
    butOK->setDefault(true);
    // With no title-bar buttons, this is the dialog's only way out.
    connect(butOK, &QPushButton::clicked, this, &QDialog::accept);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(butOK);
    buttons->addStretch(1);
    outer->addLayout(buttons);
}

void TfrmAbout::showEvent(QShowEvent *Event)
{
    QDialog::showEvent(Event);
    // Runs on every show, e.g. an area of 1920x1040 at the origin gives centre (959,519), and a
    // 300x120 frame lands at (809,459).
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - QPoint(frameGeometry().width() / 2, frameGeometry().height() / 2));
    }
}

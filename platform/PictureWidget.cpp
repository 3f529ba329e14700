#include "PictureWidget.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>

TPictureWidget::TPictureWidget(QScrollArea *ScrollBox) : QWidget(nullptr), Box(ScrollBox)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);
    resize(0, 0);
    Box->setWidgetResizable(false);
    Box->setBackgroundRole(QPalette::Base);
    Box->setFrameShape(QFrame::NoFrame);
    Box->setWidget(this);
}

void TPictureWidget::SetWidth(int W)
{
    TImagePicture::SetWidth(W);
    Fit();
}

void TPictureWidget::SetHeight(int H)
{
    TImagePicture::SetHeight(H);
    Fit();
}

void TPictureWidget::Fit()
{
    resize(ShownWidth, ShownHeight);
    // By itself the scroll box shows or hides its bars a turn later. The views read the client
    // area straight after sizing the picture (a sheet made tall first to learn the width left
    // beside the vertical bar), so the box settles its bars and client area now.
    QEvent layout(QEvent::LayoutRequest);
    QCoreApplication::sendEvent(Box, &layout);
}

void TPictureWidget::Repaint()
{
    TImagePicture::Repaint();
    PictureCanvas.End();
    repaint();
}

int TPictureWidget::ClientWidth() const
{
    return Box->viewport()->width();
}

int TPictureWidget::ClientHeight() const
{
    return Box->viewport()->height();
}

int TPictureWidget::ScreenWidth() const
{
    const QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen();
    return s ? s->size().width() : ScreenW;
}

int TPictureWidget::ScreenHeight() const
{
    const QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen();
    return s ? s->size().height() : ScreenH;
}

void TPictureWidget::paintEvent(QPaintEvent *Event)
{
    PictureCanvas.End();
    QPainter p(this);
    const QRect shown = Event->rect() & QRect(0, 0, Image.width(), Image.height());
    p.fillRect(Event->rect(), Qt::white);
    if (!shown.isEmpty()) p.drawImage(shown.topLeft(), Image, shown);
}

// The card's picture on the screen: a widget inside the card's scroll box, showing the top-left
// Width x Height part of the bitmap. The scroll box scrolls when the picture is larger than
// its client area; the views read that client area and the screen size to lay out a diagram.
#pragma once

#include <QWidget>

#include "PictureImage.h"

class QScrollArea;

class TPictureWidget : public QWidget, public TImagePicture {
public:
    // Puts itself into Box, which keeps it at the size the views give it.
    explicit TPictureWidget(QScrollArea *Box);

    void SetWidth(int W) override;
    void SetHeight(int H) override;
    void Repaint() override;
    int ClientWidth() const override;
    int ClientHeight() const override;
    int ScreenWidth() const override;
    int ScreenHeight() const override;

    QScrollArea *ScrollBox() const { return Box; }

protected:
    void paintEvent(QPaintEvent *Event) override;

private:
    // The widget to the shown size, and the scroll box's bars and client area to match, at once.
    void Fit();

    QScrollArea *Box;
};

#pragma once
// A segmented progress gauge: ItemsCount segments, each ItemsHeight high, lit in proportion to
// Position / Max, inside a stack of bevels.
#include "PlatformTypes.h"

#include <QWidget>
#include <vector>

enum TBevelCut { bcLowered, bcRaised, bcNone, bcTransparent };

struct TGaugeBevel {
    TColor HighlightColor = 0; // clBlack
    TColor ShadowColor = 0;
    int Width = 1;
    TBevelCut Style = bcLowered;
};

class TcySimpleGauge : public QWidget
{
    Q_OBJECT
public:
    explicit TcySimpleGauge(QWidget *parent = nullptr);

    int ItemsCount = 10;
    int ItemsHeight = 12;
    TColor ItemOnBrushColor = 0x008000;  // green
    TColor ItemOnPenColor = 0x00FF00;    // lime
    TColor ItemOffBrushColor = 0x808080; // grey
    TColor ItemOffPenColor = 0xC0C0C0;   // silver
    int DegradeBalance = 50;
    std::vector<TGaugeBevel> Bevels;
    int Step = 1;

    double Max() const { return fMax; }
    void SetMax(double value);
    double Position() const { return fPosition; }
    void SetPosition(double value);
    // Number of segments lit at the current position.
    int LitItems() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // Screen readers hear the gauge move.
    void announceValue();
    double fMax = 100;
    double fPosition = 0;
};

#pragma once
// A status bar of panels, each with its own width, text and alignment.
#include <QString>
#include <QWidget>
#include <vector>

struct TStatusPanel {
    int Width = 50;
    Qt::Alignment Alignment = Qt::AlignLeft;
    QString Text;
};

class TStatusBar : public QWidget
{
    Q_OBJECT
public:
    explicit TStatusBar(QWidget *parent = nullptr);

    void AddPanel(int width, Qt::Alignment alignment, const QString &text);
    int PanelCount() const { return int(fPanels.size()); }
    const TStatusPanel &Panel(int index) const { return fPanels.at(size_t(index)); }
    QString PanelText(int index) const { return Panel(index).Text; }
    void SetPanelText(int index, const QString &text);
    // Where the panel is drawn, in the bar's coordinates (the last panel takes what is left of the bar). A
    // panel is as wide as it was added, or wider when its text needs it in the bar's font.
    QRect PanelRect(int index) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    int PanelWidth(int index) const;
    std::vector<TStatusPanel> fPanels;
};

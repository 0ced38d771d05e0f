// Cost of one credits-scroller tick with the About window's 15 lines, against the 0.3 ms goal (1 % of a core
// at a 30 ms period) and against a bare tick of the same box without any line.
#include "kscrolling.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QWindow>
#include <cstdio>

namespace
{

const QStringList Credits = { "Palvex Audio Converter v1.0", "", "Mars 2024 : Auteur du convertisseur",
    "auteur@example.com", "https://www.example.com/", "", "Codec EALayer3   Auteur du codec", "",
    "Musique : Éditeur et Studio (Palvex)", "", "Ce programme est un logiciel libre ;",
    "vous pouvez le redistribuer selon les", "termes de sa licence.", "", "https://www.example.com/licence" };

// Milliseconds per tick over `ticks` ticks (several full cycles), best of three runs.
double TimeTicks(TkScrolling &s, int ticks)
{
    double best = 1e9;
    for (int run = 0; run < 3; ++run) {
        s.Reset();
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < ticks; ++i)
            s.TimerFired(nullptr);
        best = std::min(best, double(clock.nsecsElapsed()) / 1e6 / ticks);
    }
    return best;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    QWidget window;
    window.resize(304, 134);
    auto *scroll = new TkScrolling(&window);
    scroll->setGeometry(0, 0, 310, 96);
    QFont font(QStringLiteral("Lucida Sans Unicode"));
    font.setPixelSize(13);
    scroll->SetCreditsFont(font);
    scroll->SetCreditsFontColor(clMaroon);
    scroll->SetBackgroundColor(RGB(192, 220, 192));
    scroll->SetBorderColor(RGB(192, 220, 192));
    scroll->SetCredits(Credits);
    scroll->SetInterval(30);
    window.show();
    QElapsedTimer wait;
    wait.start();
    while (!(window.windowHandle() && window.windowHandle()->isExposed()) && wait.elapsed() < 5000)
        QApplication::processEvents();
    QApplication::processEvents();
    scroll->SetAnimate(true);

    const int ticks = 20000;
    TimeTicks(*scroll, 1000); // warm the glyph caches
    const double full = TimeTicks(*scroll, ticks);

    scroll->SetCredits({});
    const double bare = TimeTicks(*scroll, ticks);

    scroll->SetCredits(Credits);
    window.hide();
    const double composeOnly = TimeTicks(*scroll, ticks);

    const double goal = 0.3;
    std::printf("scroller tick, 15 lines, 310 x 96, shown:  %.4f ms  (goal %.1f ms: ratio %.2f; %.2f %% of a "
                "core at 30 ms)\n",
        full, goal, full / goal, full / 30.0 * 100.0);
    std::printf("bare tick, no line (fill, frame, copy):    %.4f ms  (15-line tick / bare tick: %.2f)\n",
        bare, full / bare);
    std::printf("15-line tick, hidden (composition only):   %.4f ms  (shown / hidden: %.2f)\n", composeOnly,
        full / composeOnly);
    return full <= goal ? 0 : 1;
}

// text_ink FAMILY PIXELS BACKGROUND TEXT: draws TEXT whole in the face Qt resolves for FAMILY at PIXELS, in
// black on the BACKGROUND colour (#rrggbb), as a widget draws it, and prints the face it got and how many
// columns the ink spans (columns with a pixel at least 40 levels darker than the background).
// Run where the program runs (same fonts, same platform), it is what a panel showing TEXT whole looks like.
#include <QColor>
#include <QFont>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: text_ink FAMILY PIXELS BACKGROUND TEXT\n");
        return 2;
    }
    QGuiApplication app(argc, argv);
    QFont font(QString::fromUtf8(argv[1]));
    font.setPixelSize(QByteArray(argv[2]).toInt());
    const QColor background(QString::fromLatin1(argv[3]));
    const QString text = QString::fromUtf8(argv[4]);
    const QFontMetrics metrics(font);
    QImage image(metrics.horizontalAdvance(text) + 40, metrics.height() + 10, QImage::Format_RGB32);
    image.fill(background);
    {
        QPainter p(&image);
        p.setFont(font);
        p.setPen(Qt::black);
        p.drawText(
            QRect(20, 5, image.width() - 40, metrics.height()), Qt::AlignLeft | Qt::AlignVCenter, text);
    }
    const int limit = qGray(background.rgb()) - 40;
    int first = -1, last = -1;
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (qGray(image.pixel(x, y)) <= limit) {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
    std::printf("%s\t%d\n", QFontInfo(font).family().toUtf8().constData(), first < 0 ? 0 : last - first + 1);
    return 0;
}

#include "Dialogs.h"
#include "InputHelpers.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QToolTip>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <gtest/gtest.h>

namespace
{

struct SeenBox {
    QRect frame;
    QString text;
    Qt::TextFormat format = Qt::AutoText;
    QFont font;
    QRect ok; // the OK button, in screen coordinates
    // All of the text can be brought into view: it fits, or it scrolls far enough.
    bool allReachable = false;
};

// Shows the box as the program does and reads it as the user would, then presses OK.
SeenBox ShowAndRead(const QString &text)
{
    SeenBox seen;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        poll.stop();
        seen.frame = box->frameGeometry();
        if (auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"))) {
            seen.format = label->textFormat();
            seen.font = label->font();
        }
        seen.text = box->text();
        QAbstractButton *ok = box->button(QMessageBox::Ok);
        seen.ok = QRect(ok->mapToGlobal(QPoint(0, 0)), ok->size());
        if (auto *scroll = box->findChild<QScrollArea *>()) {
            QScrollBar *bar = scroll->verticalScrollBar();
            bar->setValue(bar->maximum());
            const QWidget *text = scroll->widget();
            seen.allReachable = text->mapTo(scroll->viewport(), QPoint(0, text->height())).y()
                <= scroll->viewport()->height();
        } else if (auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"))) {
            seen.allReachable = label->isVisible(); // the box's own size holds all of it
        }
        ok->click();
    });
    poll.start(10);
    ShowMessage(text);
    return seen;
}

QString WithoutBreaks(QString text)
{
    return text.remove(QLatin1Char('\n')).remove(QLatin1Char(' '));
}

} // namespace

TEST(MessageBox, LongLinesWrapSoTheBoxNeverLeavesTheScreen)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QString path = QStringLiteral("/home/joueur/Palvex Audio Tools/Mp3/")
        + QString(3000, QLatin1Char('x')) + QStringLiteral(".mp3");
    const QString sentence = QStringLiteral("une phrase ordinaire faite de mots courts ").repeated(40);
    const struct {
        const char *name;
        QString text;
    } cases[] = {
        { "endless path",
            QStringLiteral("Impossible d'ouvrir le fichier \"%1\" : format non reconnu.").arg(path) },
        { "long sentence", sentence },
        { "several lines",
            QStringLiteral("La conversion a échoué pour 2 fichier(s) :\n\na.snr : ") + QString(5000, 'e')
                + QStringLiteral("\nb.snr : ") + sentence },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const SeenBox box = ShowAndRead(c.text);
        ASSERT_TRUE(box.frame.isValid());
        EXPECT_LE(box.frame.width(), screen.width());
        // No piece the box cannot break is wider than the screen; nothing of the text is lost, only line
        // breaks are added.
        const QFontMetrics metrics(box.font);
        for (const QString &line : box.text.split('\n'))
            for (const QString &word : line.split(' '))
                EXPECT_LE(metrics.horizontalAdvance(word), screen.width()) << word.left(40).toStdString();
        EXPECT_EQ(WithoutBreaks(box.text), WithoutBreaks(c.text));
    }
}

TEST(MessageBox, AShortTextIsShownAsItIsAndMarkupInANameIsText)
{
    const QString plain
        = QStringLiteral("Fichier \"ealayer3.exe\" non trouvé. L'application va se terminer.");
    EXPECT_EQ(ShowAndRead(plain).text, plain);
    const QString name
        = QStringLiteral("Impossible d'ouvrir le fichier \"<b>gras</b><img src=x>.mp3\" : accès refusé.");
    const SeenBox box = ShowAndRead(name);
    EXPECT_EQ(box.text, name);
    EXPECT_EQ(box.format, Qt::PlainText);
}

TEST(MessageBox, ALongListOfFailuresScrollsSoTheBoxAndItsOkStayOnTheScreen)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // As the job reports them: a heading, twenty names with their reasons, the number of the others.
    auto failures = [](int count, const QString &reason) {
        QString text = QStringLiteral("La conversion a échoué pour %1 fichier(s) :\n").arg(count);
        for (int i = 0; i < count && i < 20; ++i)
            text += QStringLiteral("\nressource_%1.snr : %2").arg(i).arg(CutForMessage(reason));
        if (count > 20)
            text += QStringLiteral("\n… et %1 autre(s)").arg(count - 20);
        return text;
    };
    const struct {
        const char *name;
        QString text;
    } cases[] = {
        { "25 refused", failures(25, QStringLiteral("aucun son MPEG trouvé dans le fichier")) },
        { "27 with long reasons", failures(27, QStringLiteral("raison très longue ").repeated(50)) },
        { "one line each, more than a screen", QStringLiteral("ligne\n").repeated(200) + QStringLiteral("fin") },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const SeenBox box = ShowAndRead(c.text);
        ASSERT_TRUE(box.frame.isValid());
        EXPECT_GE(box.frame.top(), screen.top());
        EXPECT_LE(box.frame.bottom(), screen.bottom());
        EXPECT_LE(box.frame.width(), screen.width());
        EXPECT_TRUE(screen.contains(box.ok));
        EXPECT_TRUE(box.allReachable);
        EXPECT_EQ(WithoutBreaks(box.text), WithoutBreaks(c.text));
    }
    // A short text keeps the plain box.
    const SeenBox plain = ShowAndRead(QStringLiteral("Job terminé."));
    EXPECT_TRUE(plain.allReachable);
    EXPECT_EQ(plain.text, QStringLiteral("Job terminé."));
}

TEST(ToolTipText, EveryLineFitsTheWidthAndNothingIsLost)
{
    const QFont font = QToolTip::font();
    const QFontMetrics metrics(font);
    const int width = ToolTipTextWidth(QGuiApplication::primaryScreen());
    EXPECT_LE(width, QGuiApplication::primaryScreen()->availableGeometry().width());
    const struct {
        const char *name;
        QString text;
        int lines; // at least
    } cases[] = {
        { "short", QStringLiteral("porte.snr"), 1 },
        { "244 characters, no space", QString(240, QLatin1Char('n')) + QStringLiteral(".snr"), 2 },
        { "words", QStringLiteral("Thème du château ").repeated(30) + QStringLiteral(".sns"), 2 },
        { "surrogate pairs", QString::fromUtf8("\xF0\x9F\x8E\xB5").repeated(120), 2 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString wrapped = WrapToWidth(c.text, font, width);
        const QStringList lines = wrapped.split(QLatin1Char('\n'));
        EXPECT_GE(lines.size(), c.lines);
        for (QString line : lines) {
            EXPECT_FALSE(!line.isEmpty() && line.back().isHighSurrogate());
            while (line.endsWith(QLatin1Char(' '))) // a space broken at takes no room
                line.chop(1);
            EXPECT_LE(metrics.horizontalAdvance(line), width);
        }
        EXPECT_EQ(QString(wrapped).remove(QLatin1Char('\n')), c.text);
    }
}

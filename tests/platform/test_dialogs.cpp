#include "Dialogs.h"
#include "InputHelpers.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <gtest/gtest.h>

namespace
{

struct SeenBox {
    QRect frame;
    QString text;
    Qt::TextFormat format = Qt::AutoText;
    QFont font;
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
        box->button(QMessageBox::Ok)->click();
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

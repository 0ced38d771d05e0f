/*
 * Tests how a message box and a wrapped tool tip show long text. ShowAndRead starts a 10 ms poll
 * timer and then calls ShowMessage, which does not return while the box is open. The timer's
 * handler finds the active modal QMessageBox, records into a SeenBox what the user would see, hear
 * and copy, then clicks OK, which lets ShowMessage return. The tests check that laid-out lines fit
 * their width, that the box and its OK button stay on the screen, and that the text, spoken name
 * and copied text are unchanged. WrapToWidth is tested directly.
 */
#include "Dialogs.h"
#include "InputHelpers.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>
#include <QToolTip>
#include <algorithm>
#include <gtest/gtest.h>

namespace
{

// Fields taken from the "MessageText" edit keep these defaults when the box has no such child, so
// allReachable stays false and the lists stay empty.
struct SeenBox {
    QRect frame;
    QString text; // the box's text, as the box gives it
    // Stays AutoText if no label named "qt_msgbox_label" is found.
    Qt::TextFormat format = Qt::AutoText;
    QFont font;
    QRect ok; // the OK button, in screen coordinates
    // All of the text can be brought into view: it fits, or it scrolls far enough.
    bool allReachable = false;
    QStringList lines; // the lines as laid out on the screen, invisible marks left out
    int lineWidth = 0; // the width they are laid out in
    QString spoken; // what a screen reader reads: the text's name, the box's value
    QString boxValue;
    QString copied; // the clipboard after "select all" and "copy"
};

// Removes U+2060 and U+200B from the laid-out lines so they can be compared and joined against a
// text that has none of them. The argument is taken by value, so the caller's string is left as it
// is.
QString withoutMarks(QString text)
{
    return text.remove(QChar(0x2060)).remove(QChar(0x200B));
}

// Shows the box as the program does and reads it as the user would, then presses OK.
SeenBox ShowAndRead(const QString &text)
{
    SeenBox seen;
    QTimer poll;
    // The lambda captures by reference. These references stay valid because ShowMessage only
    // returns after this handler has clicked OK.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        // Stops first, so no later tick reads the box again while the rest of this handler serves
        // events.
        poll.stop();
        seen.frame = box->frameGeometry();
        if (auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label")))
            seen.format = label->textFormat();
        seen.text = box->text();
        QAbstractButton *ok = box->button(QMessageBox::Ok);
        // Gives OK's place in screen coordinates, so it can be checked against the screen's
        // available geometry.
        seen.ok = QRect(ok->mapToGlobal(QPoint(0, 0)), ok->size());
        if (auto *shown = box->findChild<QTextEdit *>(QStringLiteral("MessageText"))) {
            seen.font = shown->font();
            // Uses the viewport width, not the edit's width, because the text is laid out in the
            // viewport once the frame and the scroll bar take their room.
            seen.lineWidth = shown->viewport()->width();
            // Each block is one paragraph of the text, split at '\n'. Each layout line is a slice
            // of that paragraph.
            for (QTextBlock b = shown->document()->begin(); b.isValid(); b = b.next())
                for (int i = 0; i < b.layout()->lineCount(); ++i) {
                    const QTextLine line = b.layout()->lineAt(i);
                    seen.lines << withoutMarks(b.text().mid(line.textStart(), line.textLength()));
                }
            QScrollBar *bar = shown->verticalScrollBar();
            // Scrolls to the bottom first. The end cursor's rectangle is then in viewport
            // coordinates, and the last line can be reached only if its bottom is within the
            // viewport's height.
            bar->setValue(bar->maximum());
            QTextCursor end(shown->document());
            end.movePosition(QTextCursor::End);
            seen.allReachable
                = shown->isVisible() && shown->cursorRect(end).bottom() <= shown->viewport()->height();
            if (QAccessibleInterface *a = QAccessible::queryAccessibleInterface(shown))
                seen.spoken = a->text(QAccessible::Name);
            if (QAccessibleInterface *a = QAccessible::queryAccessibleInterface(box))
                seen.boxValue = a->text(QAccessible::Value);
            // Clears the clipboard first so that older clipboard content cannot pass the check.
            QApplication::clipboard()->clear();
            shown->selectAll();
            shown->copy();
            seen.copied = QApplication::clipboard()->text();
        }
        // Ends the modal loop, which lets ShowMessage, and with it ShowAndRead, return.
        ok->click();
    });
    // Must start before ShowMessage, since ShowMessage does not return until the box is closed.
    poll.start(10);
    ShowMessage(text);
    return seen;
}

} // namespace

TEST(MessageBox, LongLinesWrapSoTheBoxNeverLeavesTheScreen)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // A 3000-character name with no space or slash, wider than any screen, so it can only fit if
    // the box breaks it.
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
        // Every line fits the box, which fits the screen; the text itself is untouched.
        const QFontMetrics metrics(box.font);
        // More than two lines in each case shows that wrapping took place.
        EXPECT_GT(box.lines.size(), 2);
        for (QString line : box.lines) {
            // A line broken at a space keeps that space at its end, and the space takes no room.
            while (line.endsWith(QLatin1Char(' ')))
                line.chop(1);
            EXPECT_LE(metrics.horizontalAdvance(line), box.lineWidth) << line.left(40).toStdString();
        }
        // The text itself, the name a screen reader speaks and the clipboard all equal the input,
        // so wrapping added nothing to the text.
        EXPECT_EQ(box.text, c.text);
        EXPECT_EQ(box.spoken, c.text);
        EXPECT_EQ(box.copied, c.text);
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
    // Markup in a file name must show as literal characters, so the label's format must be
    // PlainText and not rich text.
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
        { "one line each, more than a screen",
            QStringLiteral("ligne\n").repeated(200) + QStringLiteral("fin") },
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
        EXPECT_EQ(box.text, c.text);
        EXPECT_EQ(box.copied, c.text);
    }
    // A short text keeps the plain box.
    const SeenBox plain = ShowAndRead(QStringLiteral("Job terminé."));
    EXPECT_TRUE(plain.allReachable);
    EXPECT_EQ(plain.text, QStringLiteral("Job terminé."));
}

// Paths break between their folders, after a "/", never inside a name; a screen reader and the clipboard
// get the text without any break.
TEST(MessageBox, PathsBreakAfterASlashOnlyAndTheTextReadAndCopiedHasNoBreak)
{
    const QString mp3 = QStringLiteral("/home/joueur/Musique/Palvex Audio Tools/Mp3/");
    const QString deep = QStringLiteral("/home/joueur/Documents/sauvegardes-2026/jeux/palvex/ressources/");
    const QString text
        = QStringLiteral("Fichier(s) converti(s) dans %1 :\n%1MENU_CLICK.SNR.mp3\n%2about.mp3\n"
                         "%2sous-dossier/rain-light.snr\n%2trois_fichiers/01.snr : accès refusé.")
              .arg(mp3, deep);
    const SeenBox box = ShowAndRead(text);
    ASSERT_FALSE(box.lines.isEmpty());
    EXPECT_EQ(box.text, text);
    EXPECT_EQ(box.spoken, text);
    EXPECT_EQ(box.boxValue, text);
    EXPECT_EQ(box.copied, text);
    EXPECT_EQ(box.format, Qt::PlainText);
    // The box was narrower than the longest path: it broke paths, and only after a "/" or a space.
    EXPECT_GT(box.lines.size(), text.count(QLatin1Char('\n')) + 2);
    QString joined;
    for (const QString &line : box.lines) {
        SCOPED_TRACE(line.toStdString());
        // end is where this line stops in the original text. The line may end there because its
        // paragraph ends there, or otherwise only after '/' or ' '.
        const qsizetype end = joined.size() + line.size();
        const bool paragraphEnd = end == text.size() || text.at(end) == QLatin1Char('\n');
        EXPECT_TRUE(paragraphEnd || line.endsWith(QLatin1Char('/')) || line.endsWith(QLatin1Char(' ')));
        joined += line;
        // Layout lines do not include the '\n' between paragraphs, so it is put back before the
        // next line is joined.
        if (joined.size() < text.size() && text.at(joined.size()) == QLatin1Char('\n'))
            joined += QLatin1Char('\n');
    }
    // Rebuilding the whole text shows that no character was lost or added, apart from the marks
    // that were stripped.
    EXPECT_EQ(joined, text);
    // Each file name, and "sauvegardes-2026/" with its slash, appears whole on some line, so no
    // break falls inside a name.
    for (const char *name :
        { "MENU_CLICK.SNR.mp3", "about.mp3", "rain-light.snr", "sauvegardes-2026/", "01.snr" })
        EXPECT_TRUE(std::any_of(box.lines.begin(), box.lines.end(),
            [&](const QString &l) { return l.contains(QLatin1String(name)); }))
            << name << " is on one line";
}

// Copying part of the text gives that part as it is, with an invisible character of a name's own.
TEST(MessageBox, ASelectionCopiesTheTextAsItIs)
{
    // The name itself contains U+200B and U+2060. The copied part must keep them even though break
    // marks are left out.
    const QString text
        = QStringLiteral("/home/joueur/Documents/sauvegardes/jeux/palvex/ressources/sous-dossier/"
                         "rain-light\u200B\u2060.snr");
    QString copied;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        poll.stop();
        if (auto *shown = box->findChild<QTextEdit *>(QStringLiteral("MessageText"))) {
            // From "palvex" to the end, as a mouse drag would select it.
            QTextCursor c = shown->document()->find(QStringLiteral("palvex"));
            c.setPosition(c.selectionStart());
            c.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
            shown->setTextCursor(c);
            QApplication::clipboard()->clear();
            shown->copy();
            copied = QApplication::clipboard()->text();
        }
        box->button(QMessageBox::Ok)->click();
    });
    poll.start(10);
    ShowMessage(text);
    // "palvex" occurs once in the text, so indexOf gives the start of the selection.
    EXPECT_EQ(copied, text.mid(text.indexOf(QStringLiteral("palvex"))));
}

TEST(ToolTipText, EveryLineFitsTheWidthAndNothingIsLost)
{
    const QFont font = QToolTip::font();
    const QFontMetrics metrics(font);
    // The width given by ToolTipTextWidth must not exceed the screen's available width.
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
            // A line ending on a high surrogate would mean a pair was split across two lines.
            EXPECT_FALSE(!line.isEmpty() && line.back().isHighSurrogate());
            while (line.endsWith(QLatin1Char(' '))) // a space broken at takes no room
                line.chop(1);
            EXPECT_LE(metrics.horizontalAdvance(line), width);
        }
        // Removing '\n' gives back the input, so WrapToWidth only inserts line breaks and keeps
        // the spaces it breaks at.
        EXPECT_EQ(QString(wrapped).remove(QLatin1Char('\n')), c.text);
    }
}

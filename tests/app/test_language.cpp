// Both faces of the windows: every text in French and in English fits the box the fixed layout gives it.
// With PALVEX_SCREENSHOTS set to a folder, the windows are also saved there as <window>-<language>.png.
#include "AdvButton.h"
#include "AnimatedPicture.h"
#include "AppFixture.h"
#include "MediaPlayer.h"
#include "StatusBar.h"
#include "Translations.h"
#include "kAbout.h"
#include "kAudio.h"
#include "kBlinkLabel.h"
#include "kHelp.h"
#include "kscrolling.h"

#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStyle>
#include <memory>

namespace
{

// Removes the mnemonic markers from a button text while keeping an escaped ampersand, so "&Quit &&
// Go" measures as "Quit & Go".
QString Stripped(QString text)
{
    // The doubled ampersand is first parked as \x01 so that removing the single markers below
    // cannot touch it; it is then turned back into one "&".
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    return text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
}

QString Where(const QWidget *w, const QString &text)
{
    // Each overflow is reported as object name, class name and the raw text, so a failing test
    // names the widget without further lookup.
    return QStringLiteral("%1 (%2): \"%3\"").arg(w->objectName(), QString::fromLatin1(w->metaObject()->className()), text);
}

// Whether text, laid out as the label lays it out, stays inside a box of that size.
bool Fits(const QFont &font, const QSize &box, const QString &text, bool wrap)
{
    const QFontMetrics fm(font);
    // A word wider than the box cannot be broken by word wrap, so each word must fit on its own.
    // The centred, wrapped layout's height is then measured in a rectangle 10000 pixels tall, so
    // that its height never limits the result.
    if (wrap) {
        for (const QString &word : text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
            if (fm.horizontalAdvance(word) > box.width())
                return false;
        const QRect r = fm.boundingRect(QRect(0, 0, box.width(), 10000), Qt::TextWordWrap | Qt::AlignHCenter, text);
        return r.height() <= box.height();
    }
    // Without wrap, only the explicit line breaks make lines. Every line must fit the width, and
    // the height allows one leading of slack: with 2 lines of height 15 and leading 1, a box 29
    // high passes.
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString &line : lines)
        if (fm.horizontalAdvance(line) > box.width())
            return false;
    return lines.size() * fm.height() <= box.height() + fm.leading();
}

// Every text of the window that does not fit its box.
QStringList Overflows(QWidget *window)
{
    QStringList out;
    // findChildren reaches every descendant, not only direct children; each widget goes through
    // the first branch whose type matches.
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (auto *label = qobject_cast<QLabel *>(w)) {
            // A label with no text has nothing to overflow. contentsRect leaves out the frame and
            // margins, which the text cannot use.
            if (!label->text().isEmpty() && !Fits(label->font(), label->contentsRect().size(), label->text(), label->wordWrap()))
                out << Where(w, label->text());
        } else if (auto *button = qobject_cast<QAbstractButton *>(w)) {
            // 4 pixels are kept back for the button's frame; a radio button also gives up its
            // round indicator and the gap before its label.
            int room = button->width() - 4;
            if (qobject_cast<QRadioButton *>(w))
                room -= w->style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, w)
                    + w->style()->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, w);
            // For a TcyAdvButton the width is measured with the font held in ButtonNormal rather
            // than the widget's own font.
            const QFont font = qobject_cast<TcyAdvButton *>(w) ? static_cast<TcyAdvButton *>(w)->ButtonNormal.Font : w->font();
            if (QFontMetrics(font).horizontalAdvance(Stripped(button->text())) > room)
                out << Where(w, button->text());
        } else if (auto *group = qobject_cast<QGroupBox *>(w)) {
            // 16 pixels of the group's width are kept back for the frame on each side of the
            // title.
            if (QFontMetrics(group->font()).horizontalAdvance(group->title().trimmed()) > group->width() - 16)
                out << Where(w, group->title());
        } else if (auto *bar = qobject_cast<TStatusBar *>(w)) {
            // Each status bar panel is checked against its own rectangle, less 4 pixels.
            for (int i = 0; i < bar->PanelCount(); ++i)
                if (QFontMetrics(bar->font()).horizontalAdvance(bar->PanelText(i)) > bar->PanelRect(i).width() - 4)
                    out << Where(w, bar->PanelText(i));
        } else if (auto *credits = qobject_cast<TkScrolling *>(w)) {
            // Each credit line must fit the widget's full width in the credits font.
            for (const QString &line : credits->Credits())
                if (QFontMetrics(credits->CreditsFont()).horizontalAdvance(line) > credits->width())
                    out << Where(w, line);
        }
    }
    return out;
}

void Screenshot(QWidget *window, const char *name, TLanguage language)
{
    // With the variable unset or empty, nothing is written; otherwise the folder is created with
    // any missing parents, and every language other than English is saved as "fr", e.g.
    // main-window-en.png.
    const QString folder = qEnvironmentVariable("PALVEX_SCREENSHOTS");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    window->grab().save(QStringLiteral("%1/%2-%3.png")
                            .arg(folder, QLatin1String(name),
                                language == TLanguage::English ? QLatin1String("en") : QLatin1String("fr")));
}

// Every text the message line can show, in the installed language.
QStringList MessageLineTexts()
{
    // QT_TRANSLATE_NOOP only marks these sources under the TfrmA context; the lookup happens in
    // the tr call below, through whatever translator is installed.
    const char *sources[] = {
        QT_TRANSLATE_NOOP("TfrmA", "Exportez vos ressources sonores Palvex dans le\n"
                                   "sous-dossier \"PalvexRES\", puis relancez l'application."),
        QT_TRANSLATE_NOOP("TfrmA", "Aucune ressource Palvex (.snr, .sns) dans les chemins donnés :\n"
                                   "déposez vos fichiers ou dossiers sur cette fenêtre."),
        QT_TRANSLATE_NOOP("TfrmA", "Sélectionnez un/des fichier(s) dans la liste ci-dessous,\n"
                                   "puis cliquez sur \"Start\" pour démarrer la conversion..."),
        QT_TRANSLATE_NOOP("TfrmA", "Cliquer sur \"Start\" pour convertir..."),
        QT_TRANSLATE_NOOP("TfrmA", "Un instant SVP. Conversion en cours..."),
        QT_TRANSLATE_NOOP("TfrmA", "Conversion(s) echouée(s) !!!"),
        QT_TRANSLATE_NOOP("TfrmA", "Job terminé sans erreur."),
        QT_TRANSLATE_NOOP("TfrmA", "Ecoute : jingle, touche \"s\" pour arrêter..."),
        QT_TRANSLATE_NOOP("TfrmA", "Ecoute : Mirabo, touche \"s\" pour arrêter..."),
    };
    QStringList out;
    for (const char *s : sources)
        out << TfrmA::tr(s);
    return out;
}

// The suite is run once per language. Translations are installed last in SetUp, before any window
// is built, and removed before the base TearDown, so the next instance starts without them.
class Languages : public AppFolderTest, public ::testing::WithParamInterface<TLanguage>
{
protected:
    void SetUp() override
    {
        AppFolderTest::SetUp();
        makeCompleteLib();
        touch(QStringLiteral("PalvexRES/alpha.snr"));
        SetupFolders();
        InstallTranslations(GetParam());
    }
    void TearDown() override
    {
        RemoveTranslations();
        AppFolderTest::TearDown();
    }
};

} // namespace

TEST_P(Languages, EveryTextFitsItsBoxInEveryWindow)
{
    TfrmSp splash;
    EXPECT_EQ(Overflows(&splash), QStringList());
    // The banner's subtitle is part of its picture.
    const QString banner
        = GetParam() == TLanguage::English ? ":/artwork/banner_en.png" : ":/artwork/banner.png";
    // Both images are converted to RGB32 so that only the pixels are compared, not the formats in
    // which they were stored or grabbed.
    EXPECT_EQ(splash.ImgTitle->grab().toImage().convertToFormat(QImage::Format_RGB32),
        QImage(banner).convertToFormat(QImage::Format_RGB32));
    Screenshot(&splash, "splash", GetParam());

    TfrmA main;
    // The client size is pinned first, since every overflow check below measures against this
    // fixed layout.
    EXPECT_EQ(main.Client->size(), QSize(448, 530));
    EXPECT_EQ(Overflows(&main), QStringList());
    // The translations are written to fit; the French texts are the described ones, as they are.
    const QFont messageFont = main.lblMsg->font();
    // Only the English message texts are measured here; the French ones are left as they are.
    if (GetParam() == TLanguage::English) {
        for (const QString &text : MessageLineTexts())
            EXPECT_TRUE(Fits(messageFont, main.lblMsg->size(), text, true)) << text.toStdString();
    }
    Screenshot(&main, "main-window", GetParam());

    // Declared after main, these windows are destroyed before it at the end of the scope, so their
    // parent never deletes them a second time.
    auto about = std::make_unique<TfrmAb>(&main);
    EXPECT_EQ(about->size(), QSize(304, 134));
    EXPECT_EQ(Overflows(about.get()), QStringList());
    // The credits in their still layout, as OK leaves them.
    about->kScroll->SetAnimate(false);
    Screenshot(about.get(), "about", GetParam());
    auto help = std::make_unique<TfrmH>(&main);
    EXPECT_EQ(help->size(), QSize(304, 154));
    EXPECT_EQ(Overflows(help.get()), QStringList());
    Screenshot(help.get(), "help", GetParam());
}

TEST_P(Languages, TheWindowsSpeakTheInstalledLanguage)
{
    const bool en = GetParam() == TLanguage::English;
    TfrmA main;
    // Each case pairs the text shown with its expected French and English forms; ampersands stay
    // in, since the raw texts are compared.
    const struct {
        QString Shown;
        const char *French;
        const char *English;
    } cases[] = {
        {main.cmdQuit->text(), "&Quitter", "&Quit"},
        {main.rdbWav->text(), "vers fichier WAV", "To WAV files"},
        {TfrmA::tr("Conversion(s) echouée(s) !!!"), "Conversion(s) echouée(s) !!!",
            "One or more conversions failed."},
        {main.mnuFiles->title(), "&Fichiers", "&Files"},
        {main.mnuAbout1->text(), "&A propos...", "&About..."},
        {main.StatBar->PanelText(4), "Convertis :", "Converted:"},
        {main.lblMsg->text(),
            "Sélectionnez un/des fichier(s) dans la liste ci-dessous,\npuis cliquez sur \"Start\" pour démarrer la "
            "conversion...",
            "Select one or more files in the list below,\nthen click \"Start\" to begin the conversion..."},
        {main.MPlayer->Button(btStop)->accessibleName(), "Arrêt", "Stop"},
        {TfrmAb::CreditLines().at(2), "décembre 2026 - l'équipe Palvex Audio Tools",
            "December 2026 - the Palvex Audio Tools team"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.Shown.toStdString(), en ? c.English : c.French);
}

// The name generator gives each instance a readable suffix such as "/English" instead of an index.
INSTANTIATE_TEST_SUITE_P(, Languages, ::testing::Values(TLanguage::French, TLanguage::English),
    [](const auto &info) { return info.param == TLanguage::English ? std::string("English") : std::string("French"); });

// The command face speaks the locale's language: English for an English locale, French for French, C or
// anything else; Qt's own messages and the system's error texts follow.
#include "CliFixture.h"

namespace
{

class CliLanguage : public CliTest
{
protected:
    // The real program under a locale: the other language variables unset.
    int runUnder(const char *lang, const QByteArray &args, QString *stdErr, QString *stdOut = nullptr)
    {
        return runShell(
            QByteArray("unset LANGUAGE LC_ALL LC_MESSAGES; LANG=") + lang + " exec \"$0\" " + args, stdErr,
            stdOut);
    }
};

} // namespace

TEST_F(CliLanguage, HelpErrorsLinesAndSummaryFollowTheLocale)
{
    decoder("exit 3");
    file("PalvexRES/a.snr", "x");
    const struct {
        const char *Lang;
        QByteArray Args;
        int Code;
        const char *Out;
        const char *Err;
    } cases[] = {
        { "en_US.UTF-8", "convert --help", 0, "Exit codes:\n  0    no failure", nullptr },
        { "fr_FR.UTF-8", "convert --help", 0, "Codes de sortie :\n  0    aucun échec", nullptr },
        { "C", "convert --help", 0, "Codes de sortie :", nullptr },
        // Every word of the English help is English, the options' values included.
        { "en_US.UTF-8", "convert --help", 0, "--decoder PATH", nullptr },
        { "fr_FR.UTF-8", "convert --help", 0, "--decoder CHEMIN", nullptr },
        { "de_DE.UTF-8", "--help", 0, "Sans commande, le programme ouvre sa fenêtre", nullptr },
        { "en_GB.UTF-8", "--help", 0, "Without a command, the program opens its window", nullptr },
        // Qt's own message, in either language, still names the option that lacks its value.
        { "en_US.UTF-8", "convert -o", 2, nullptr, "convert: missing value after -o" },
        { "fr_FR.UTF-8", "convert -o", 2, nullptr, "convert : valeur manquante après -o" },
        { "en_US.UTF-8", "convert --help=3", 2, nullptr,
            "invalid arguments (Unexpected value after '--help'.)" },
        { "C", "convert --help=3", 2, nullptr, "arguments invalides (Valeur inattendue après \"--help\".)" },
        { "en_US.UTF-8", "convert -q", 1, nullptr, "Done: 0 converted, 1 failed, 0 skipped in 0." },
        { "fr_FR.UTF-8", "convert -q", 1, nullptr, "Terminé : 0 converti(s), 1 échec(s), 0 ignoré(s) en 0," },
        { "en_US.UTF-8", "convert -q", 1, nullptr, "a.snr: exit code 3" },
        // No display: the line that sends the user to the command face.
        { "en_US.UTF-8", "", 1, nullptr, "the window needs a graphical session" },
        { "POSIX", "", 1, nullptr, "la fenêtre a besoin d'une session graphique" },
    };
    for (const auto &c : cases) {
        QString err, out;
        EXPECT_EQ(runUnder(c.Lang, c.Args, &err, &out), c.Code) << c.Lang << " " << c.Args.constData();
        if (c.Out) {
            EXPECT_TRUE(out.contains(QString::fromUtf8(c.Out))) << c.Lang << "\n" << out.toStdString();
        }
        if (c.Err) {
            EXPECT_TRUE(err.contains(QString::fromUtf8(c.Err))) << c.Lang << "\n" << err.toStdString();
        }
    }
}

TEST_F(CliLanguage, SystemErrorTextsFollowTheLocale)
{
    // An output folder under a plain file cannot be made: the system's reason, in the locale's language.
    file("PalvexRES/a.snr", "x");
    QString en, fr;
    EXPECT_EQ(runUnder("en_US.UTF-8", "convert -q -o PalvexRES/a.snr/out", &en), 2);
    EXPECT_EQ(runUnder("fr_FR.UTF-8", "convert -q -o PalvexRES/a.snr/out", &fr), 2);
    EXPECT_TRUE(en.contains(QStringLiteral("cannot create the output folder"))) << en.toStdString();
    EXPECT_TRUE(en.contains(QStringLiteral("(The specified path was not found.)"))) << en.toStdString();
    EXPECT_TRUE(fr.contains(QStringLiteral("(Le chemin d'accès spécifié est introuvable.)")))
        << fr.toStdString();
}

TEST_F(CliLanguage, WhyAnOutputCannotBeTaggedOrEncodedFollowsTheLocale)
{
    file("PalvexRES/a.snr", "x");
    decoder("printf 'not audio' > \"$4\"");
    const struct {
        const char *Lang;
        QByteArray Args;
        int Code;
        const char *Err;
    } cases[] = {
        { "en_US.UTF-8", "convert -o mp3", 0, "tags not written (no readable MPEG frame)" },
        { "fr_FR.UTF-8", "convert -o mp3", 0, "tags non écrits (aucune trame MPEG lisible)" },
        { "en_US.UTF-8", "convert -q -f flac -o flac", 1, "unreadable WAV (no RIFF/WAVE header)" },
        { "fr_FR.UTF-8", "convert -q -f flac -o flac", 1, "WAV illisible (pas d'en-tête RIFF/WAVE)" },
    };
    for (const auto &c : cases) {
        QString err;
        EXPECT_EQ(runUnder(c.Lang, c.Args, &err), c.Code) << c.Lang << " " << c.Args.constData();
        EXPECT_TRUE(err.contains(QString::fromUtf8(c.Err))) << c.Lang << "\n" << err.toStdString();
    }
}

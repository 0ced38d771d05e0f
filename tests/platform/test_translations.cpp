/*
 * Checks how the program picks English or French from the POSIX locale variables, and how
 * installing a language switches both its own texts and Qt's. Environment saves LANGUAGE, LC_ALL,
 * LC_MESSAGES and LANG when constructed. Apply sets or unsets them for each case, and the
 * destructor restores them so later tests see the run's own settings.
 */
#include "Translations.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace
{

// The order matches both Apply's value array and the Vars column of the cases.
const char *const kVariables[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};

// Sets the four variables for one case and puts the run's own back afterwards.
class Environment
{
public:
    Environment()
    {
        for (const char *v : kVariables)
            fSaved.push_back({v, qEnvironmentVariableIsSet(v), qgetenv(v)});
    }
    ~Environment()
    {
        for (const auto &s : fSaved) {
            // A variable that was absent before is unset again rather than left empty, since an
            // empty value still counts as set.
            if (s.Set)
                qputenv(s.Name, s.Value);
            else
                qunsetenv(s.Name);
        }
    }
    void Apply(const char *const (&values)[4])
    {
        for (int i = 0; i < 4; ++i) {
            // A null entry unsets the variable, while an empty string sets it empty, which the
            // cases treat like unset.
            if (values[i])
                qputenv(kVariables[i], values[i]);
            else
                qunsetenv(kVariables[i]);
        }
    }

private:
    struct Saved {
        const char *Name;
        bool Set;
        QByteArray Value;
    };
    std::vector<Saved> fSaved;
};

} // namespace

TEST(Language, FollowsTheLocaleVariablesWithFrenchForAnythingElse)
{
    constexpr TLanguage fr = TLanguage::French, en = TLanguage::English;
    // The cases show LC_ALL taking priority over LC_MESSAGES, and LC_MESSAGES over LANG. Any
    // language but English maps to French. LANGUAGE takes the first of English or French it lists,
    // so de:en:fr gives English.
    const struct {
        const char *Vars[4]; // LANGUAGE, LC_ALL, LC_MESSAGES, LANG
        TLanguage Expected;
    } cases[] = {
        {{nullptr, nullptr, nullptr, nullptr}, fr},
        {{nullptr, nullptr, nullptr, "C"}, fr},
        {{nullptr, nullptr, nullptr, "C.UTF-8"}, fr},
        {{nullptr, nullptr, nullptr, "POSIX"}, fr},
        {{nullptr, nullptr, nullptr, "en_US.UTF-8"}, en},
        {{nullptr, nullptr, nullptr, "en_GB"}, en},
        {{nullptr, nullptr, nullptr, "fr_FR.UTF-8"}, fr},
        {{nullptr, nullptr, nullptr, "de_DE.UTF-8"}, fr},
        {{nullptr, nullptr, nullptr, "english"}, fr},
        {{nullptr, nullptr, "en_US.UTF-8", "fr_FR.UTF-8"}, en},
        {{nullptr, "fr_CA.UTF-8", "en_US.UTF-8", "en_US.UTF-8"}, fr},
        {{nullptr, "", "", "en_US.UTF-8"}, en},
        // LANGUAGE picks among the languages it lists, but not under the C locale (as the C library does).
        {{"de:en:fr", nullptr, nullptr, "fr_FR.UTF-8"}, en},
        {{"fr_BE:en", nullptr, nullptr, "en_US.UTF-8"}, fr},
        {{"de", nullptr, nullptr, "en_US.UTF-8"}, en},
        {{"en", "C", nullptr, "en_US.UTF-8"}, fr},
        {{"en", nullptr, nullptr, nullptr}, fr},
    };
    // One guard around the loop restores the run's variables after all cases, and each Apply
    // overwrites all four.
    Environment env;
    for (const auto &c : cases) {
        env.Apply(c.Vars);
        EXPECT_EQ(LanguageFromEnvironment(), c.Expected)
            << (c.Vars[0] ? c.Vars[0] : "-") << " " << (c.Vars[1] ? c.Vars[1] : "-") << " "
            << (c.Vars[2] ? c.Vars[2] : "-") << " " << (c.Vars[3] ? c.Vars[3] : "-");
    }
}

TEST(Language, TheProgramsAndQtsTextsFollowTheInstalledLanguage)
{
    const struct {
        TLanguage Language;
        const char *Player;
        const char *QtCancel;
    } cases[] = {
        {TLanguage::English, "Play", "Cancel"},
        {TLanguage::French, "Lecture", "Annuler"},
    };
    for (const auto &c : cases) {
        // The source texts are French: English turns "Lecture" into "Play", and Qt's own "Cancel"
        // is translated too.
        InstallTranslations(c.Language);
        EXPECT_EQ(InstalledLanguage(), c.Language);
        EXPECT_EQ(QCoreApplication::translate("TMediaPlayer", "Lecture"), QString::fromUtf8(c.Player));
        EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QString::fromUtf8(c.QtCancel));
    }
    // With the translations removed, translate returns the French source text unchanged.
    RemoveTranslations();
    EXPECT_EQ(QCoreApplication::translate("TMediaPlayer", "Lecture"), QStringLiteral("Lecture"));
}

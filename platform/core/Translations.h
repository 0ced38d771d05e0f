#pragma once
// The program's language: English for an English locale, French (the source texts) for French, C, POSIX or
// anything else. Qt's own texts and the system's error texts follow the same choice.
#include "LanguageRule.h"

#include <QString>

// The language the environment asks for: the first of LANGUAGE's entries that names French or English
// (LANGUAGE is ignored under the C or POSIX locale, as the C library does), else the locale of LC_ALL,
// LC_MESSAGES or LANG, the first one set.
TLanguage LanguageFromEnvironment();

// Qt's own texts: loaded with the program's, or only once InstallQtTranslations asks for them (the command
// line meets them only in an error of its parser, and finding Qt's translations costs its start a fifth).
enum class TQtTexts { Now, WhenNeeded };

// Loads the translations of the language into the application object (which must exist): the program's own
// and Qt's. French needs none of the program's. Calling it again replaces the previous choice.
void InstallTranslations(TLanguage language, TQtTexts Qt = TQtTexts::Now);
inline void InstallTranslations(TQtTexts Qt = TQtTexts::Now)
{
    InstallTranslations(LanguageFromEnvironment(), Qt);
}
// Qt's own texts for the language installed, when they were left for later and are not in yet.
void InstallQtTranslations();

// Takes every translation out again: the source texts, and Qt's own untranslated.
void RemoveTranslations();

// The language installed last (French before any call).
TLanguage InstalledLanguage();

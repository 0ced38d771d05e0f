#pragma once
// The program's language: English for an English locale, French (the source texts) for French, C, POSIX or
// anything else. Qt's own texts and the system's error texts follow the same choice.
#include "LanguageRule.h"

#include <QString>

// The language the environment asks for: the first of LANGUAGE's entries that names French or English
// (LANGUAGE is ignored under the C or POSIX locale, as the C library does), else the locale of LC_ALL,
// LC_MESSAGES or LANG, the first one set.
TLanguage LanguageFromEnvironment();

// Loads the translations of the language into the application object (which must exist): the program's own
// and Qt's. French needs none of the program's. Calling it again replaces the previous choice.
void InstallTranslations(TLanguage language);
inline void InstallTranslations()
{
    InstallTranslations(LanguageFromEnvironment());
}

// Takes every translation out again: the source texts, and Qt's own untranslated.
void RemoveTranslations();

// The language installed last (French before any call).
TLanguage InstalledLanguage();

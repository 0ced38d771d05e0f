#include "Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <memory>

namespace
{

TLanguage gInstalled = TLanguage::French;
std::unique_ptr<QTranslator> gOwn;
std::unique_ptr<QTranslator> gQt;
bool gQtWanted = false; // Qt's texts asked for and not tried yet

} // namespace

TLanguage LanguageFromEnvironment()
{
    return LanguageAskedByEnvironment();
}

void RemoveTranslations()
{
    for (auto *t : { &gOwn, &gQt }) {
        if (*t)
            QCoreApplication::removeTranslator(t->get());
        t->reset();
    }
    gInstalled = TLanguage::French;
    gQtWanted = false;
}

namespace
{

QString languageCode(TLanguage language)
{
    return language == TLanguage::English ? QStringLiteral("en") : QStringLiteral("fr");
}

} // namespace

void InstallQtTranslations()
{
    if (!gQtWanted)
        return;
    gQtWanted = false;
    // Qt's own texts (dialog buttons, shortcuts in menus, the command-line parser's errors): Debian's qtbase
    // translations.
    gQt = std::make_unique<QTranslator>();
    if (gQt->load(QStringLiteral("qtbase_") + languageCode(gInstalled),
            QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(gQt.get());
    else
        gQt.reset();
}

void InstallTranslations(TLanguage language, TQtTexts Qt)
{
    RemoveTranslations();
    gInstalled = language;
    gQtWanted = true;
    if (Qt == TQtTexts::Now)
        InstallQtTranslations();
    if (language == TLanguage::French)
        return;
    const QString code = languageCode(language);
    // Built into the program, so both layouts and both faces find them.
    gOwn = std::make_unique<QTranslator>();
    if (gOwn->load(QStringLiteral(":/i18n/palvex_") + code + QStringLiteral(".qm")))
        QCoreApplication::installTranslator(gOwn.get());
    else
        gOwn.reset();
}

TLanguage InstalledLanguage()
{
    return gInstalled;
}

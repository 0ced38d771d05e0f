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
}

void InstallTranslations(TLanguage language)
{
    RemoveTranslations();
    gInstalled = language;
    const QString code = language == TLanguage::English ? QStringLiteral("en") : QStringLiteral("fr");
    // Qt's own texts (dialog buttons, shortcuts in menus): Debian's qtbase translations.
    gQt = std::make_unique<QTranslator>();
    if (gQt->load(QStringLiteral("qtbase_") + code, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(gQt.get());
    else
        gQt.reset();
    if (language == TLanguage::French)
        return;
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

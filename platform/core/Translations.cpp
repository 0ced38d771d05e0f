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

// "en_GB.UTF-8", "en", "fr_CA@euro" ... : the language part only.
QString LanguageOf(const QString &locale)
{
    qsizetype end = 0;
    while (end < locale.size() && locale.at(end).isLetter())
        ++end;
    return locale.left(end).toLower();
}

QString FirstSet(std::initializer_list<const char *> names)
{
    for (const char *n : names) {
        const QString v = qEnvironmentVariable(n);
        if (!v.isEmpty())
            return v;
    }
    return {};
}

} // namespace

TLanguage LanguageFromEnvironment()
{
    const QString locale = FirstSet({"LC_ALL", "LC_MESSAGES", "LANG"});
    const QString base = LanguageOf(locale);
    if (locale.isEmpty() || base == QLatin1String("c") || locale == QLatin1String("POSIX"))
        return TLanguage::French;
    for (const QString &entry : qEnvironmentVariable("LANGUAGE").split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        const QString l = LanguageOf(entry);
        if (l == QLatin1String("en"))
            return TLanguage::English;
        if (l == QLatin1String("fr"))
            return TLanguage::French;
    }
    return base == QLatin1String("en") ? TLanguage::English : TLanguage::French;
}

void RemoveTranslations()
{
    for (auto *t : {&gOwn, &gQt}) {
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

TLanguage InstalledLanguage() { return gInstalled; }

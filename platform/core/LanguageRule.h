#pragma once
// The language the environment asks for, without Qt: the program and the stand-in decoder (a plain program
// whose messages land in the program's boxes and lines) make the same choice from the same variables.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

enum class TLanguage { French, English };

namespace LanguageRule
{

// "en_GB.UTF-8", "en", "fr_CA@euro" ... : the language part only, in lower case.
inline std::string LanguageOf(const char *locale)
{
    std::string out;
    for (; *locale && std::isalpha(static_cast<unsigned char>(*locale)); ++locale)
        out += char(std::tolower(static_cast<unsigned char>(*locale)));
    return out;
}

inline const char *Variable(const char *name)
{
    const char *v = std::getenv(name);
    return v && *v ? v : nullptr;
}

} // namespace LanguageRule

// English for an English locale, French (the source texts) for French, C, POSIX or anything else: the first
// of LANGUAGE's entries that names French or English (LANGUAGE is ignored under the C or POSIX locale, as
// the C library does), else the locale of LC_ALL, LC_MESSAGES or LANG, the first one set.
inline TLanguage LanguageAskedByEnvironment()
{
    using namespace LanguageRule;
    const char *locale = Variable("LC_ALL");
    if (!locale)
        locale = Variable("LC_MESSAGES");
    if (!locale)
        locale = Variable("LANG");
    if (!locale)
        return TLanguage::French;
    const std::string base = LanguageOf(locale);
    if (base == "c" || std::strcmp(locale, "POSIX") == 0)
        return TLanguage::French;
    if (const char *list = Variable("LANGUAGE")) {
        std::string entries(list);
        std::size_t start = 0;
        while (start <= entries.size()) {
            const std::size_t end = std::min(entries.find(':', start), entries.size());
            const std::string l = LanguageOf(entries.substr(start, end - start).c_str());
            if (l == "en")
                return TLanguage::English;
            if (l == "fr")
                return TLanguage::French;
            start = end + 1;
        }
    }
    return base == "en" ? TLanguage::English : TLanguage::French;
}

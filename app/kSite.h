#pragma once
// The project's website: shown in the credits and opened by the Help window's link.
#include <QString>

inline const QString SiteAddress = QStringLiteral("https://palvex-audio-tools.example/");

#pragma once
// Conversions between the program's UTF-8 std::string and Qt's QString.
#include <QString>

#include <string>

inline QString Q(const std::string& s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

inline std::string S(const QString& s)
{
    return s.toStdString();
}

// The user's own text as the caption of a button or a menu entry, shown as
// typed: Qt takes a lone "&" for the mark of a keyboard shortcut.
inline QString LiteralCaption(const std::string& s)
{
    return Q(s).replace(QLatin1Char('&'), QLatin1String("&&"));
}

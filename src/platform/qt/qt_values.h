// qt_values.h - conversions between the protocol's values and Qt's, shared by the catalogue rows.
#pragma once

#include <QString>
#include <QStringList>

#include <cmath>
#include <string>
#include <vector>

#include "platform/widgets.h"

inline QString FromUtf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

inline std::string ToUtf8(const QString& text)
{
    QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

inline QStringList ToQt(const std::vector<std::string>& lines)
{
    QStringList list;
    for (const std::string& line : lines)
        list.append(FromUtf8(line));
    return list;
}

inline std::vector<std::string> FromQt(const QStringList& list)
{
    std::vector<std::string> lines;
    lines.reserve(static_cast<size_t>(list.size()));
    for (const QString& line : list)
        lines.push_back(ToUtf8(line));
    return lines;
}

// An integer: an integer value, or a finite number truncated.
inline bool IntOf(const TWidgetValue& value, int64_t& out)
{
    if (const int64_t* n = std::get_if<int64_t>(&value)) {
        out = *n;
        return true;
    }
    if (const double* d = std::get_if<double>(&value); d && std::isfinite(*d) && std::fabs(*d) < 9.2e18) {
        out = static_cast<int64_t>(*d);
        return true;
    }
    return false;
}

// An integer that fits an int.
inline bool Int32Of(const TWidgetValue& value, int& out)
{
    int64_t n = 0;
    if (!IntOf(value, n) || n < INT32_MIN || n > INT32_MAX)
        return false;
    out = static_cast<int>(n);
    return true;
}

inline bool BoolOf(const TWidgetValue& value, bool& out)
{
    if (const bool* b = std::get_if<bool>(&value)) {
        out = *b;
        return true;
    }
    return false;
}

inline const std::string* TextOf(const TWidgetValue& value)
{
    return std::get_if<std::string>(&value);
}

// Lines: a list, or a text split at its line breaks (CR LF, LF or CR).
inline bool LinesOf(const TWidgetValue& value, QStringList& out)
{
    if (const auto* lines = std::get_if<std::vector<std::string>>(&value)) {
        out = ToQt(*lines);
        return true;
    }
    if (const std::string* text = TextOf(value)) {
        QString all = FromUtf8(*text);
        all.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace('\r', '\n');
        if (all.endsWith('\n'))
            all.chop(1);
        out = all.isEmpty() ? QStringList() : all.split('\n');
        return true;
    }
    return false;
}

// The ordinal of an enumeration value given by name (any case) or by number; -1 when it names none.
inline int EnumOrdinal(const TWidgetValue& value, std::initializer_list<const char*> names)
{
    int64_t n = 0;
    if (IntOf(value, n))
        return n >= 0 && n < static_cast<int64_t>(names.size()) ? static_cast<int>(n) : -1;
    const std::string* text = TextOf(value);
    if (!text)
        return -1;
    int i = 0;
    for (const char* name : names) {
        if (QString::compare(FromUtf8(*text), QLatin1String(name), Qt::CaseInsensitive) == 0)
            return i;
        ++i;
    }
    return -1;
}

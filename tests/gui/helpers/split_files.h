// Sources and part names for the split panel's tests.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTest>

#include "core/format/part_name.h"
#include "core/text/messages.h"

namespace zendril::test {

inline QString Text(MessageId id) {
    return QString::fromStdString(MessageText(id));
}

// Bytes that differ from their neighbours, so a misplaced block shows.
inline QByteArray PatternBytes(int count) {
    QByteArray bytes(count, 0);
    for (int i = 0; i < count; ++i) bytes[i] = static_cast<char>(i * 7 + (i >> 8) + 3);
    return bytes;
}

inline void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

inline QString PartOf(const QString& pattern, int index) {
    return QString::fromStdString(PartPath(pattern.toStdString(), index));
}

}  // namespace zendril::test

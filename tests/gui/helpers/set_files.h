// Files of part sets for the merge panel's tests: random data, whole files
// read and written, and a verified version 2 set written part by part.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QString>
#include <cstdint>
#include <random>

#include "core/format/header.h"

namespace zendril::test {

inline QByteArray RandomData(int size, unsigned seed) {
    std::mt19937 gen(seed);
    QByteArray data(size, Qt::Uninitialized);
    for (char& c : data) c = static_cast<char>(gen());
    return data;
}

inline void WriteBytes(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    file.write(bytes);
}

inline QByteArray ReadBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline QByteArray Header(uint32_t count, int64_t total, bool verify) {
    QByteArray bytes(kHeaderSizeV2, 0);
    EncodeHeaderV2(reinterpret_cast<uint8_t*>(bytes.data()), count, total, verify);
    return bytes;
}

// Writes a verified version 2 set of data at base (base.ZDP, base.ZDP0, ...)
// with the given data bytes per part.
inline void WriteSet(const QString& base, const QByteArray& data, const QList<int>& sizes) {
    int offset = 0;
    for (int i = 0; i < sizes.size(); ++i) {
        QByteArray part = i == 0 ? Header(sizes.size(), data.size(), true) : QByteArray();
        const QByteArray chunk = data.mid(offset, sizes[i]);
        part += chunk;
        part += char(CheckByte(reinterpret_cast<const uint8_t*>(chunk.constData()),
                               static_cast<size_t>(chunk.size())));
        offset += sizes[i];
        WriteBytes(i == 0 ? base + ".ZDP" : base + ".ZDP" + QString::number(i - 1), part);
    }
}

}  // namespace zendril::test

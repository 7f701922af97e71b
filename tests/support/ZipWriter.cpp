#include "support/ZipWriter.h"

#include <zip.h>

#include <stdexcept>

QByteArray ZipWriter::write(const Entries& entries) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t* zip = zip_open_from_source(target, ZIP_TRUNCATE, &error);
    if (!zip)
        throw std::runtime_error("zip_open_from_source failed");
    zip_source_keep(target);
    for (const auto& [name, data] : entries) {
        zip_source_t* source = zip_source_buffer(zip, data.constData(), zip_uint64_t(data.size()), 0);
        const QByteArray utf8 = name.toUtf8();
        if (!source || zip_file_add(zip, utf8.constData(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0)
            throw std::runtime_error("zip_file_add failed");
    }
    if (zip_close(zip) != 0)
        throw std::runtime_error("zip_close failed");
    QByteArray out;
    zip_stat_t stat;
    zip_source_stat(target, &stat);
    out.resize(qsizetype(stat.size));
    zip_source_open(target);
    zip_source_read(target, out.data(), stat.size);
    zip_source_close(target);
    zip_source_free(target);
    zip_error_fini(&error);
    return out;
}

QByteArray ZipWriter::withClaimedSize(QByteArray zip, quint32 size) {
    auto put = [&](qsizetype at) {
        for (int i = 0; i < 4; ++i)
            zip[at + i] = char((size >> (8 * i)) & 0xff);
    };
    const qsizetype local = zip.indexOf(QByteArray("PK\x03\x04", 4));
    const qsizetype central = zip.indexOf(QByteArray("PK\x01\x02", 4));
    put(local + 22);
    put(central + 24);
    return zip;
}

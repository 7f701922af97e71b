// Feeds arbitrary bytes to the config.yaml reader: whatever the text, it must end in a value or in one
// of its errors, never in a crash or a hang.
#include "config/ConfigService.h"

#include <QStringDecoder>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(QByteArrayView(data, qsizetype(size)));
    if (decoder.hasError())
        return 0; // the file reader rejects such bytes before they reach the parser
    tessavo::ConfigService config(tessavo::ConfigService::Sources{{}, {}, {}, [](const QString&) {}});
    try {
        config.applyText(text);
    } catch (...) {
    }
    return 0;
}

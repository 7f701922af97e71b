#pragma once

#include "PageSource.h"

#include <memory>

namespace tessavo {

namespace ofd {
class OfdDocument;
}

// An OFD e-invoice's pages, read by our own OFD reader under its limits.
class OfdPageSource : public PageSource {
public:
    // Reads the whole container and every page's XML: a damaged or hostile file fails here.
    explicit OfdPageSource(const QByteArray& bytes);
    ~OfdPageSource() override;

    int pageCount() const override;
    QSizeF pageSize(int page) override;
    QImage render(int page, QSize pixels) override;
    QByteArray pdf(int page) override;
    QString text(int page) override;
    InvoiceFields taggedFields() override;

private:
    std::unique_ptr<ofd::OfdDocument> _document;
};

} // namespace tessavo

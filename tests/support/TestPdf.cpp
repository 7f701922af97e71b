#include "TestPdf.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QTest>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <string>

namespace tessavo::testing {

namespace {

std::string num(double v) {
    return QByteArray::number(v, 'f', 6).toStdString();
}

// The options of `wanted` that qpdf sets on a page: stamp annotation, /Rotate, /CropBox, /UserUnit.
void finishPage(QPDF& pdf, QPDFObjectHandle page, const TestPage& wanted) {
    if (wanted.rotate != 0)
        page.replaceKey("/Rotate", QPDFObjectHandle::newInteger(wanted.rotate));
    if (!wanted.cropBox.isNull()) {
        const QRectF& crop = wanted.cropBox;
        page.replaceKey("/CropBox", QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(
                                        crop.left(), crop.top(), crop.right(), crop.bottom())));
    }
    if (wanted.userUnit != 0)
        page.replaceKey("/UserUnit", QPDFObjectHandle::newReal(wanted.userUnit, 3));
    if (wanted.stamp) {
        QPDFObjectHandle appearance = QPDFObjectHandle::newStream(&pdf, "0 1 0 rg 0 0 60 60 re f\n");
        appearance.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
        appearance.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
        appearance.getDict().replaceKey(
            "/BBox", QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(0, 0, 60, 60)));
        QPDFObjectHandle ap = QPDFObjectHandle::newDictionary();
        ap.replaceKey("/N", appearance);
        const double x = wanted.width / 2 - 30;
        const double y = wanted.height / 2 - 30;
        QPDFObjectHandle annot = QPDFObjectHandle::newDictionary();
        annot.replaceKey("/Type", QPDFObjectHandle::newName("/Annot"));
        annot.replaceKey("/Subtype", QPDFObjectHandle::newName("/Stamp"));
        annot.replaceKey("/Rect",
                         QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(x, y, x + 60, y + 60)));
        annot.replaceKey("/F", QPDFObjectHandle::newInteger(4));
        annot.replaceKey("/AP", ap);
        page.replaceKey("/Annots", QPDFObjectHandle::newArray({pdf.makeIndirectObject(annot)}));
    }
}

QByteArray written(QPDF& pdf, Protection protection = Protection::None) {
    QPDFWriter writer(pdf);
    writer.setOutputMemory();
    writer.setStaticID(true);
    if (protection == Protection::UserPassword)
        writer.setR6EncryptionParameters("secret", "owner", true, true, true, true, true, true, qpdf_r3p_full,
                                         true);
    writer.write();
    const auto buffer = writer.getBufferSharedPointer();
    return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()), qsizetype(buffer->getSize()));
}

} // namespace

QByteArray makePdf(const QList<TestPage>& pages, Protection protection) {
    QPDF pdf;
    pdf.emptyPDF();
    QPDFPageDocumentHelper helper(pdf);
    for (const TestPage& wanted : pages) {
        const std::string content = "1 0 0 rg 0 " + num(wanted.height - 40) + " 40 40 re f\n";
        QPDFObjectHandle page = QPDFObjectHandle::newDictionary();
        page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
        page.replaceKey("/MediaBox", QPDFObjectHandle::newArray(
                                         QPDFObjectHandle::Rectangle(0, 0, wanted.width, wanted.height)));
        page.replaceKey("/Resources", QPDFObjectHandle::newDictionary());
        page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, content));
        finishPage(pdf, page, wanted);
        helper.addPage(pdf.makeIndirectObject(page), false);
    }
    return written(pdf, protection);
}

QByteArray makeInvoicePdf(const TestPage& wanted, const QString& words) {
    QByteArray drawn;
    {
        QBuffer buffer(&drawn);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QSizeF(wanted.width, wanted.height), QPageSize::Point, QString(),
                                     QPageSize::ExactMatch));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        writer.setResolution(72);
        QPainter painter(&writer);
        painter.fillRect(QRectF(0, 0, 40, 40), Qt::red);
        QFont font(QStringLiteral("Noto Sans CJK SC"));
        font.setPixelSize(16);
        painter.setFont(font);
        painter.drawText(QPointF(50, 30), words);
        painter.setPen(QPen(Qt::darkGray, 1));
        for (double y = 60; y < wanted.height - 20; y += 24)
            painter.drawLine(QPointF(20, y), QPointF(wanted.width - 20, y));
        // A half-transparent ring, drawn twice: one image with a soft mask, used twice.
        QImage ring(64, 64, QImage::Format_ARGB32);
        ring.fill(Qt::transparent);
        {
            QPainter ringPainter(&ring);
            ringPainter.setRenderHint(QPainter::Antialiasing);
            ringPainter.setPen(QPen(QColor(200, 0, 0, 160), 6));
            ringPainter.drawEllipse(QRectF(4, 4, 56, 56));
        }
        painter.drawImage(QRectF(wanted.width - 90, wanted.height - 80, 64, 64), ring);
        painter.drawImage(QRectF(wanted.width - 160, wanted.height - 80, 64, 64), ring);
    }
    QPDF pdf;
    pdf.processMemoryFile("invoice", drawn.constData(), size_t(drawn.size()));
    QPDFPageObjectHelper page = QPDFPageDocumentHelper(pdf).getAllPages().at(0);
    // A seal as e-invoices carry it: multiplied onto the words it covers, so they stay readable.
    QPDFObjectHandle multiply = QPDFObjectHandle::newDictionary();
    multiply.replaceKey("/Type", QPDFObjectHandle::newName("/ExtGState"));
    multiply.replaceKey("/BM", QPDFObjectHandle::newName("/Multiply"));
    QPDFObjectHandle resources = page.getAttribute("/Resources", true);
    if (!resources.hasKey("/ExtGState"))
        resources.replaceKey("/ExtGState", QPDFObjectHandle::newDictionary());
    resources.getKey("/ExtGState").replaceKey("/GSeal", pdf.makeIndirectObject(multiply));
    // QPdfWriter leaves its own coordinates set up; the seal starts from the page's.
    page.addPageContents(QPDFObjectHandle::newStream(&pdf, "q\n"), true);
    page.addPageContents(QPDFObjectHandle::newStream(&pdf, "Q\nq /GSeal gs 1 0.2 0.2 rg 60 " +
                                                               num(wanted.height - 45) + " 70 30 re f Q\n"),
                         false);
    finishPage(pdf, page.getObjectHandle(), wanted);
    return written(pdf);
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write test file %s", qPrintable(path));
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

int openFileCount(const QString& folder) {
    const QDir fds(QStringLiteral("/proc/self/fd"));
    if (!fds.exists())
        return -1;
    int count = 0;
    for (const QFileInfo& fd : fds.entryInfoList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System)) {
        if (fd.symLinkTarget().startsWith(folder))
            ++count;
    }
    return count;
}

} // namespace tessavo::testing

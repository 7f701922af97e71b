#include "TestPdf.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <string>

namespace tessavo::testing {

namespace {

std::string num(double v) {
    return QByteArray::number(v, 'f', 6).toStdString();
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
        if (wanted.rotate != 0)
            page.replaceKey("/Rotate", QPDFObjectHandle::newInteger(wanted.rotate));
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
        helper.addPage(pdf.makeIndirectObject(page), false);
    }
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

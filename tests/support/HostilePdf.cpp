#include "HostilePdf.h"

#include <QFile>
#include <QList>
#include <QtEndian>

#include <zlib.h>

namespace tessavo::testing {

namespace {

// A PDF of the given objects, numbered from 1, object 1 the catalog, with a correct cross-reference
// table: PDFium should meet the attack, not a repair.
QByteArray pdfOf(const QList<QByteArray>& objects) {
    QByteArray out = "%PDF-1.7\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        offsets.append(out.size());
        out += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = out.size();
    out += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const qsizetype offset : offsets)
        out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

QByteArray stream(const QByteArray& dictionary, const QByteArray& data) {
    return "<< /Length " + QByteArray::number(data.size()) + " " + dictionary + " >>\nstream\n" + data +
           "\nendstream";
}

// Deflate bits go out least significant first; Huffman codes most significant bit first.
class BitWriter {
public:
    void bits(quint32 value, int count) {
        for (int i = 0; i < count; ++i)
            bit((value >> i) & 1);
    }
    void code(quint32 code, int length) {
        for (int i = length - 1; i >= 0; --i)
            bit((code >> i) & 1);
    }
    QByteArray finish() {
        if (_used > 0)
            _bytes.append(char(_current));
        return _bytes;
    }

private:
    void bit(quint32 b) {
        _current |= quint8(b << _used);
        if (++_used == 8) {
            _bytes.append(char(_current));
            _current = 0;
            _used = 0;
        }
    }
    QByteArray _bytes;
    quint8 _current = 0;
    int _used = 0;
};

// A zlib stream of `size` spaces written directly, without compressing them: one block with fixed
// codes, a literal space and then copies of 258 bytes from 1 byte back.
QByteArray zlibOfSpaces(qint64 size) {
    BitWriter writer;
    writer.bits(1, 1); // last block
    writer.bits(1, 2); // fixed Huffman codes
    const auto space = [&] { writer.code(0x30 + ' ', 8); };
    space();
    qint64 left = size - 1;
    for (; left >= 258; left -= 258) {
        writer.code(0xC0 + (285 - 280), 8); // length 258
        writer.code(0, 5);                  // distance 1
    }
    for (; left > 0; --left)
        space();
    writer.code(0, 7); // end of block
    QByteArray out = QByteArray("\x78\x01") + writer.finish();

    // Adler-32 of the spaces, doubled up from one byte.
    const Bytef one = ' ';
    uLong piece = adler32(adler32(0, nullptr, 0), &one, 1);
    uLong total = adler32(0, nullptr, 0);
    for (qint64 bit = 0, pieceLength = 1; (size >> bit) > 0; ++bit, pieceLength *= 2) {
        if ((size >> bit) & 1)
            total = adler32_combine(total, piece, z_off_t(pieceLength));
        piece = adler32_combine(piece, piece, z_off_t(pieceLength));
    }
    QByteArray trailer(4, Qt::Uninitialized);
    qToBigEndian(quint32(total), trailer.data());
    return out + trailer;
}

const QByteArray catalog = "<< /Type /Catalog /Pages 2 0 R >>";
const QByteArray onePage = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";

} // namespace

QByteArray selfDrawingFormPdf() {
    return pdfOf({
        catalog,
        onePage,
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /Resources << /XObject << /F 4 0 R >> >> "
        "/Contents 5 0 R >>",
        stream("/Type /XObject /Subtype /Form /BBox [0 0 300 400] /Resources << /XObject << /F 4 0 R >> >>",
               "/F Do /F Do"),
        stream("", "/F Do"),
    });
}

QByteArray formCyclePdf() {
    return pdfOf({
        catalog,
        onePage,
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /Resources << /XObject << /A 4 0 R >> >> "
        "/Contents 6 0 R >>",
        stream("/Type /XObject /Subtype /Form /BBox [0 0 300 400] /Resources << /XObject << /B 5 0 R >> >>",
               "/B Do"),
        stream("/Type /XObject /Subtype /Form /BBox [0 0 300 400] /Resources << /XObject << /A 4 0 R >> >>",
               "/A Do /A Do"),
        stream("", "0 0 1 rg 0 0 50 50 re f /A Do"),
    });
}

QByteArray inflatingResourcePdf(qint64 inflatedBytes) {
    return pdfOf({
        catalog,
        onePage,
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /Resources << /XObject << /F 4 0 R >> >> "
        "/Contents 5 0 R >>",
        stream("/Type /XObject /Subtype /Form /BBox [0 0 300 400] /Filter /FlateDecode",
               zlibOfSpaces(inflatedBytes)),
        stream("", "0 0 1 rg 0 0 50 50 re f"),
    });
}

QByteArray deepPageTreePdf(int levels) {
    QList<QByteArray> objects{catalog};
    // Objects 2 .. levels + 1 are the /Pages nodes, each the only kid of the one before; then the page.
    for (int level = 0; level < levels; ++level) {
        const int self = 2 + level;
        const QByteArray parent =
            level == 0 ? QByteArray() : "/Parent " + QByteArray::number(self - 1) + " 0 R ";
        objects.append("<< /Type /Pages " + parent + "/Kids [" + QByteArray::number(self + 1) +
                       " 0 R] /Count 1 >>");
    }
    objects.append("<< /Type /Page /Parent " + QByteArray::number(levels + 1) +
                   " 0 R /MediaBox [0 0 300 400] >>");
    return pdfOf(objects);
}

QByteArray inflatingContentPdf(qint64 inflatedBytes) {
    const QByteArray inner = zlibOfSpaces(inflatedBytes);
    uLongf outerSize = compressBound(uLong(inner.size()));
    QByteArray outer(qsizetype(outerSize), Qt::Uninitialized);
    compress2(reinterpret_cast<Bytef*>(outer.data()), &outerSize,
              reinterpret_cast<const Bytef*>(inner.constData()), uLong(inner.size()), 9);
    outer.truncate(qsizetype(outerSize));
    return pdfOf({
        catalog,
        onePage,
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /Contents 4 0 R >>",
        stream("/Filter [/FlateDecode /FlateDecode]", outer),
    });
}

QByteArray pageTreeWithoutArray() {
    return pdfOf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids 3 0 R /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /Contents 4 0 R /Resources << >> >>",
        stream("", "1 0 0 rg 0 0 40 40 re f"),
    });
}

QByteArray repeatedPagePdf(int references) {
    QByteArray kids;
    kids.reserve(references * 7);
    for (int i = 0; i < references; ++i)
        kids += "3 0 R ";
    return pdfOf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(references) + " >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] /Contents 4 0 R /Resources << >> >>",
        stream("", "1 0 0 rg 0 0 40 40 re f"),
    });
}

void writeSparsePdf(const QString& path, qint64 size) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write("%PDF-1.7\n") != 9 || !file.resize(size))
        qFatal("cannot write sparse test file %s", qPrintable(path));
}

} // namespace tessavo::testing

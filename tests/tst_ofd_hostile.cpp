/*
 * Feeds damaged and hostile OFD files to the reader and checks that each one ends in an OfdError
 * of the expected cause. A table of rows starts from a well-formed fixture and changes its bytes,
 * its parts or the limits. One test then opens every row's file and draws its pages, so an error
 * may surface at opening or only at drawing. The last test is the counterpart: a seal that is
 * itself an OFD has to be drawn when the limits allow it.
 */
#include "ofd/OfdDocument.h"
#include "ofd/OfdError.h"
#include "ofd/OfdRenderer.h"
#include "support/OfdFixture.h"

#include <QtTest>

using namespace tessavo::ofd;

// Qt Test carries table columns in QVariant, so both types have to be known to the meta-type
// system before addColumn and QFETCH can use them.
Q_DECLARE_METATYPE(OfdErrorCause)
Q_DECLARE_METATYPE(OfdLimits)

namespace {

QByteArray xml(const QString& s) {
    return s.toUtf8();
}

// Opening and closing tags balance (depth 2 gives <a><a></a></a>), so only the depth can be
// objected to.
QByteArray deepXml(int depth) {
    return "<?xml version=\"1.0\"?>" + QByteArray("<a>").repeated(depth) + QByteArray("</a>").repeated(depth);
}

// At four bytes a pixel, a picture of this size would take 14.4 GB once decoded.
QByteArray hugePngHeader() {
    return OfdFixture::pngClaiming(60000, 60000);
}

} // namespace

class TestOfdHostile : public QObject {
    Q_OBJECT

private slots:
    // Qt Test finds this slot by its _data suffix and runs endsInItsError once for each row it
    // adds.
    void endsInItsError_data();
    void endsInItsError();
    void sealThatIsAnOfdShowsItsFirstPage();
};

// Rows share one fixture, and bytes() fixes its state at the moment a row is added. Changes
// therefore carry over to later rows until f = {} resets them, so moving a row can change what it
// tests.
void TestOfdHostile::endsInItsError_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<OfdLimits>("limits");
    QTest::addColumn<OfdErrorCause>("cause");

    const OfdLimits defaults;
    const QByteArray good = OfdFixture().bytes();

    QTest::addRow("not a ZIP") << QByteArray("%PDF-1.7 hello") << defaults << OfdErrorCause::NotAContainer;
    QTest::addRow("empty") << QByteArray() << defaults << OfdErrorCause::NotAContainer;
    // A ZIP keeps its central directory at the end, so the first half has entries but no
    // directory.
    QTest::addRow("truncated") << good.left(good.size() / 2) << defaults << OfdErrorCause::NotAContainer;

    OfdFixture f;
    f.extra = {{QStringLiteral("../../x"), "boom"}};
    QTest::addRow("entry named ../../x") << f.bytes() << defaults << OfdErrorCause::UnsafeEntryName;
    // Doc_0/.. leads back to the root and the second .. climbs above it, which a check of the
    // name's start alone would miss.
    f.extra = {{QStringLiteral("Doc_0/../../etc/x"), "boom"}};
    QTest::addRow("entry climbing out in the middle")
        << f.bytes() << defaults << OfdErrorCause::UnsafeEntryName;
    f.extra = {{QStringLiteral("/etc/x"), "boom"}};
    QTest::addRow("absolute entry name") << f.bytes() << defaults << OfdErrorCause::UnsafeEntryName;

    f = {};
    // Twenty extra entries exceed the limit of 16 by themselves, whatever the fixture adds.
    for (int i = 0; i < 20; ++i)
        f.extra.append({QStringLiteral("Doc_0/Res/%1.bin").arg(i), "x"});
    OfdLimits fewEntries;
    fewEntries.maxEntries = 16;
    QTest::addRow("too many entries") << f.bytes() << fewEntries << OfdErrorCause::TooManyEntries;

    // 65 MiB of spaces after the XML deflate to about 64 KiB: past the default limit of one entry.
    f = {};
    f.ofdXml = OfdFixture().entries().first().second + QByteArray(65 << 20, ' ');
    QTest::addRow("ZIP bomb") << f.bytes() << defaults << OfdErrorCause::TooLarge;

    OfdLimits smallTotal;
    smallTotal.maxTotalBytes = 800;
    QTest::addRow("entries together beyond the limit") << good << smallTotal << OfdErrorCause::TooLarge;

    f = {};
    f.ofdXml = OfdFixture().entries().first().second + QByteArray(4000, ' ');
    // The entry holds over 4,000 bytes but claims 300. Both are far below the default limits, so
    // the mismatch itself has to be noticed while inflating.
    QTest::addRow("entry inflating past its declared size")
        << ZipWriter::withClaimedSize(f.bytes(), 300) << defaults << OfdErrorCause::TooLarge;

    f = {};
    // Each level multiplies by ten: a is 10 characters, b is 100 and c is 1,000.
    f.ofdXml = xml(
        QStringLiteral("<?xml version=\"1.0\"?><!DOCTYPE ofd:OFD [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b "
                       "\"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]>"
                       "<ofd:OFD xmlns:ofd=\"http://www.ofdspec.org/2016\"><ofd:DocBody><ofd:DocRoot>&c;"
                       "</ofd:DocRoot></ofd:DocBody></ofd:OFD>"));
    QTest::addRow("entity expansion") << f.bytes() << defaults << OfdErrorCause::BadXml;
    f.ofdXml =
        xml(QStringLiteral("<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
                           "<r>&x;</r>"));
    QTest::addRow("external entity") << f.bytes() << defaults << OfdErrorCause::BadXml;
    f.ofdXml = deepXml(100000);
    QTest::addRow("nesting beyond the limit") << f.bytes() << defaults << OfdErrorCause::BadXml;
    f.ofdXml = "<ofd:OFD><ofd:DocBody>";
    QTest::addRow("malformed XML") << f.bytes() << defaults << OfdErrorCause::BadXml;

    f = {};
    f.docRoot = QStringLiteral("Doc_9/Document.xml");
    QTest::addRow("DocRoot pointing nowhere") << f.bytes() << defaults << OfdErrorCause::NoDocument;
    f.docRoot = QString();
    QTest::addRow("no DocRoot") << f.bytes() << defaults << OfdErrorCause::NoDocument;
    // Entry names are fine here; the path inside the XML has to meet the same rule as they do.
    f.docRoot = QStringLiteral("../../Doc_0/Document.xml");
    QTest::addRow("DocRoot climbing out") << f.bytes() << defaults << OfdErrorCause::UnsafeEntryName;
    f = {};
    f.pageBox = QStringLiteral("0 0 100000 50");
    QTest::addRow("page of 100 m") << f.bytes() << defaults << OfdErrorCause::NoDocument;
    // Scale 1 means 72 pixels an inch, so 4,000 mm become about 11,339 pixels a side, or some 514
    // MB at four bytes a pixel.
    f.pageBox = QStringLiteral("0 0 4000 4000");
    QTest::addRow("page too large to draw as a picture") << f.bytes() << defaults << OfdErrorCause::BadImage;
    OfdLimits fewElements;
    fewElements.maxXmlElements = 15; // each entry of the plain fixture has fewer, all of them together more
    QTest::addRow("XML elements of all entries beyond the limit")
        << good << fewElements << OfdErrorCause::BadXml;
    f = {};
    // Without pages the drawing loop has nothing to do, so the error has to come from opening.
    f.pages = {};
    QTest::addRow("no pages") << f.bytes() << defaults << OfdErrorCause::NoDocument;

    f = {};
    f.sealDer = QByteArray::fromHex("30847fffffff3000");
    QTest::addRow("DER that lies about its length") << f.bytes() << defaults << OfdErrorCause::BadSignature;
    const QByteArray seal = OfdFixture::sesSignature(OfdFixture::png({8, 8}, Qt::red));
    // The outer length still promises the 40 bytes that were cut off.
    f.sealDer = seal.left(seal.size() - 40);
    QTest::addRow("DER cut short") << f.bytes() << defaults << OfdErrorCause::BadSignature;
    f.sealDer = OfdFixture::der(0x30, OfdFixture::der(0x02, "\x05"));
    QTest::addRow("DER without a picture") << f.bytes() << defaults << OfdErrorCause::BadSignature;
    // Wrapping from the inside out keeps every length correct, leaving the depth of 100 sequences
    // as the only fault.
    QByteArray deep = OfdFixture::der(0x04, "x");
    for (int i = 0; i < 100; ++i)
        deep = OfdFixture::der(0x30, deep);
    f.sealDer = deep;
    QTest::addRow("DER nested too deep") << f.bytes() << defaults << OfdErrorCause::BadSignature;
    // From here on the signature's structure is sound and its picture is at fault, so the cause
    // changes to BadImage.
    f.sealDer = OfdFixture::sesSignature("not a picture");
    QTest::addRow("seal picture that is no picture") << f.bytes() << defaults << OfdErrorCause::BadImage;
    f.sealDer = OfdFixture::sesSignature(hugePngHeader());
    QTest::addRow("seal picture of 60,000 x 60,000") << f.bytes() << defaults << OfdErrorCause::BadImage;
    f.sealDer = OfdFixture::sesSignature(OfdFixture().bytes(), "OFD");
    OfdLimits flat;
    flat.maxNestedDocuments = 0;
    QTest::addRow("seal that is an OFD, nesting refused") << f.bytes() << flat << OfdErrorCause::BadImage;

    f = {};
    f.documentRes =
        QStringLiteral("<ofd:MultiMedias><ofd:MultiMedia ID=\"6\" Type=\"Image\"><ofd:MediaFile>big.png"
                       "</ofd:MediaFile></ofd:MultiMedia></ofd:MultiMedias>");
    f.pages = {QStringLiteral(
        "<ofd:ImageObject ID=\"30\" Boundary=\"0 0 20 20\" CTM=\"20 0 0 20 0 0\" ResourceID=\"6\"/>")};
    // The name has to match the MediaFile above, or this row would end in MissingEntry like the
    // next one.
    f.extra = {{QStringLiteral("Doc_0/Res/big.png"), hugePngHeader()}};
    QTest::addRow("image of 60,000 x 60,000 in a few bytes")
        << f.bytes() << defaults << OfdErrorCause::BadImage;
    f.extra = {};
    QTest::addRow("image resource missing from the archive")
        << f.bytes() << defaults << OfdErrorCause::MissingEntry;
}

void TestOfdHostile::endsInItsError() {
    QFETCH(QByteArray, file);
    QFETCH(OfdLimits, limits);
    QFETCH(OfdErrorCause, cause);
    try {
        auto document = OfdDocument::open(file, limits);
        // Some faults, such as a missing image, may show only when a page is drawn, so opening
        // alone would not be enough.
        for (int page = 0; page < document->pageCount(); ++page)
            OfdRenderer::renderImage(*document, page, 1);
        QFAIL("the file was read without an error");
    } catch (const OfdError& error) {
        // The message gives the actual cause as its enum number, along with the error's own
        // detail.
        if (error.cause() != cause)
            QFAIL(qPrintable(QStringLiteral("cause %1: %2").arg(int(error.cause())).arg(error.detail())));
    }
}

void TestOfdHostile::sealThatIsAnOfdShowsItsFirstPage() {
    // A seal nested as an OFD inside the signature renders as its first page (here: a blue rectangle).
    OfdFixture inner;
    inner.pages = {
        QStringLiteral("<ofd:PathObject ID=\"10\" Boundary=\"0 0 100 50\" Fill=\"true\" Stroke=\"false\">"
                       "<ofd:FillColor Value=\"0 0 255\"/><ofd:AbbreviatedData>M 0 0 L 100 0 L 100 50 "
                       "L 0 50 C</ofd:AbbreviatedData></ofd:PathObject>")};
    OfdFixture f;
    f.sealDer = OfdFixture::sesSignature(inner.bytes(), "OFD");
    auto document = OfdDocument::open(f.bytes());
    const QImage image = OfdRenderer::renderImage(*document, 0, 25.4 / 72); // a pixel a millimetre
    // With a pixel a millimetre, the first point lies 80 mm across, inside the seal; the second,
    // 20 mm further left, has to stay blank, so a seal spread over the whole page would fail.
    QCOMPARE(QColor(image.pixel(80, 15)), QColor(Qt::blue));
    QCOMPARE(QColor(image.pixel(60, 15)), QColor(Qt::white));
}

QTEST_MAIN(TestOfdHostile)
#include "tst_ofd_hostile.moc"

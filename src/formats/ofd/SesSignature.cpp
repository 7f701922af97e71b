/*
 * Digs a seal's picture out of a DER-encoded signature without decoding the rest of the structure.
 * SesSignature::picture checks that the input is one constructed element, then DerWalker searches
 * it depth first, splitting constructed nodes into their children until a run of the right types
 * turns up. Nodes are offsets into the caller's bytes, which must outlive the walker, as must the
 * entry name it keeps for error texts. A single element counter runs through the whole walk, so
 * its limit holds for the document, not per level.
 */
#include "ofd/SesSignature.h"

#include "ofd/OfdError.h"

#include <optional>
#include <vector>

namespace tessavo::ofd {

namespace {

struct Node {
    quint32 tag = 0; // the tag number, class bits dropped
    bool constructed = false;
    quint8 tagClass = 0;
    qsizetype start = 0; // of the contents
    qsizetype length = 0;
};

class DerWalker {
public:
    DerWalker(const QByteArray& der, const QString& entry)
        : _der(der)
        , _entry(entry) {}

    // The nodes directly inside [begin, end). Every length must stay inside that range.
    std::vector<Node> children(qsizetype begin, qsizetype end) {
        std::vector<Node> out;
        qsizetype p = begin;
        while (p < end) {
            if (++_nodes > 200000)
                fail(QStringLiteral("too many DER elements"));
            Node n;
            const quint8 first = byte(p++, end);
            n.tagClass = first >> 6;
            n.constructed = first & 0x20;
            n.tag = first & 0x1f;
            // A low tag of 0x1f means the number follows in base 128, with the high bit set on
            // every byte but the last: 0x81 0x02 gives (1 << 7) | 2 = 130. Four bytes carry 28
            // bits, which fit the 32-bit field.
            if (n.tag == 0x1f) {
                n.tag = 0;
                for (int i = 0;; ++i) {
                    if (i >= 4)
                        fail(QStringLiteral("DER tag too long"));
                    const quint8 b = byte(p++, end);
                    n.tag = (n.tag << 7) | (b & 0x7f);
                    if (!(b & 0x80))
                        break;
                }
            }
            const quint8 l = byte(p++, end);
            qsizetype length = 0;
            if (l < 0x80) {
                length = l;
            } else {
                // Long form: the low bits count the length bytes, so 0x82 0x01 0xF4 reads as 1 *
                // 256 + 244 = 500. A count of zero is BER's indefinite length, which DER forbids.
                const int count = l & 0x7f;
                if (count == 0 || count > 4)
                    fail(QStringLiteral("DER length of %1 bytes").arg(count));
                for (int i = 0; i < count; ++i)
                    length = (length << 8) | byte(p++, end);
            }
            // Compared with what is left, and before p moves, so the contents of every node
            // returned lie inside its parent.
            if (length > end - p)
                fail(QStringLiteral("a DER length points past its parent"));
            n.start = p;
            n.length = length;
            out.push_back(n);
            p += length;
        }
        return out;
    }

    std::optional<SesSignature::Picture> findPicture(const Node& node, int depth) {
        if (depth > 32)
            fail(QStringLiteral("DER nested too deep"));
        const std::vector<Node> kids = children(node.start, node.start + node.length);
        // Only the first four children are checked, so a longer sequence still matches.
        if (node.tagClass == 0 && node.tag == 0x10 && kids.size() >= 4 && isString(kids[0]) &&
            kids[1].tagClass == 0 && kids[1].tag == 0x04 && !kids[1].constructed && kids[2].tag == 0x02 &&
            kids[3].tag == 0x02) {
            SesSignature::Picture picture;
            picture.type = QString::fromLatin1(_der.mid(kids[0].start, kids[0].length)).trimmed().toUpper();
            picture.data = _der.mid(kids[1].start, kids[1].length);
            return picture;
        }
        for (const Node& kid : kids)
            if (kid.constructed)
                if (auto found = findPicture(kid, depth + 1))
                    return found;
        return std::nullopt;
    }

    [[noreturn]] void fail(const QString& why) { throw OfdError(OfdErrorCause::BadSignature, why, _entry); }

private:
    static bool isString(const Node& n) {
        return n.tagClass == 0 && !n.constructed && (n.tag == 0x16 || n.tag == 0x0c || n.tag == 0x13);
    }
    quint8 byte(qsizetype p, qsizetype end) {
        if (p >= end)
            fail(QStringLiteral("DER cut short"));
        return quint8(_der.at(p));
    }

    const QByteArray& _der;
    const QString& _entry;
    int _nodes = 0;
};

} // namespace

SesSignature::Picture SesSignature::picture(const QByteArray& der, const QString& entry) {
    DerWalker walker(der, entry);
    const std::vector<Node> top = walker.children(0, der.size());
    if (top.size() != 1 || !top[0].constructed)
        walker.fail(QStringLiteral("not a DER signature"));
    auto found = walker.findPicture(top[0], 0);
    if (!found || found->data.isEmpty())
        walker.fail(QStringLiteral("no seal picture in the signature"));
    return *found;
}

} // namespace tessavo::ofd

#pragma once

#include "invoices/InvoiceKind.h"

#include <QDate>
#include <QList>
#include <QString>

#include <array>
#include <optional>

namespace tessavo {

// Where the value of a field came from. Hand may stand for an empty value: a field the user cleared, so
// that what a reading finds does not come back.
enum class FieldSource { None, Text, Qr, Hand };

// What can be read off an invoice, each field empty when it could not be read: a missing amount on a
// claim is better than a wrong one. Money is whole fen.
struct InvoiceFields {
    enum class Field {
        Kind,
        Code, // the 10 or 12 digits of a classic invoice; digital invoices have none
        Number,
        Date,
        BuyerName,
        BuyerTaxId,
        SellerName,
        SellerTaxId,
        Amount, // before tax
        Tax,
        Total, // with tax
    };
    static constexpr int fieldCount = 11;

    // A field that the QR and the text both gave, with different values; `kept` names the one kept.
    struct Disagreement {
        Field field = Field::Number;
        QString qrValue;
        QString textValue;
        FieldSource kept = FieldSource::None;
        bool operator==(const Disagreement&) const = default;
    };

    InvoiceKind kind = InvoiceKind::Unknown;
    QString code;
    QString number;
    QDate date;
    QString buyerName;
    QString buyerTaxId;
    QString sellerName;
    QString sellerTaxId;
    std::optional<qint64> amountFen;
    std::optional<qint64> taxFen;
    std::optional<qint64> totalFen;

    std::array<FieldSource, fieldCount> sources{};
    QList<Disagreement> disagreements;

    bool operator==(const InvoiceFields&) const = default;

    FieldSource source(Field field) const { return sources[static_cast<int>(field)]; }
    void setSource(Field field, FieldSource from) { sources[static_cast<int>(field)] = from; }
    bool has(Field field) const;
    // Nothing was read at all: not an invoice, or one neither its text nor a QR could be read from.
    bool isEmpty() const;

    // The field as a list shows it: the kind in words, the date as YYYY-MM-DD, money as plain decimals
    // with two places ("1886.79"); empty when unknown.
    QString text(Field field) const;
    // Sets a field from what a user typed (the same forms text() gives; a date as YYYY-MM-DD, money with
    // up to two decimals, the kind in its words), or clears it when `value` is empty, and marks it
    // corrected by hand either way. False, changing nothing, when the value is not one the field can
    // hold.
    bool correct(Field field, const QString& value);

    // The key that tells one invoice from another, as InvoiceNumber::find gives it from the text: the
    // 20-digit number of a digital invoice, or code + ":" + number for a classic one; empty when the
    // number, or a classic invoice's code, is unknown.
    QString identityKey() const;

    // "二维码与文字不一致：价税合计 二维码 ¥300.00，文字 ¥318.00（采用文字）；…", for a row's hover; empty
    // when the QR and the text agreed.
    QString disagreementText() const;

    // The label of a field in the interface: "类型", "发票代码", "发票号码", "开票日期", "购买方", …
    static QString label(Field field);

    // The fields of one invoice from both readings: the QR wins the number, its code and the date, the
    // text wins the total with tax and every other field; where one of them is empty the other serves.
    // Each difference is kept in `disagreements`.
    static InvoiceFields reconcile(const InvoiceFields& fromText, const InvoiceFields& fromQr);
};

} // namespace tessavo
